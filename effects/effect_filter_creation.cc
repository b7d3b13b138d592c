// The answer to a filter request: a framework filter from the filter module
// that the effect's component key names, or a DirectShow filter made through
// COM and wrapped.
#include "CEffectManager.h"

#include "common/com_ptr.h"
#include "common/registry_layout.h"
#include "common/unique_handle.h"
#include "effects/filter_module_cache.h"
#include "registry/key_paths.h"
#include "registry/module_location.h"
#include "registry/registry_workers.h"
#include "support/lazy_import.h"

#include <memory>
#include <new>

namespace ambrel {
namespace {

using qx::kClassNameValue;
using qx::kEffectValueCapacity;
using qx::kFileValue;

// A filter not yet handed to anyone: released if the reply cannot carry it.
using PendingFilter = qx::ComponentPtr<CFilter>;

CFilter* CreateDirectShowFilter(const std::string& effectName, const GUID& classId) {
    qx::ComPtr<IBaseFilter> filter;
    HRESULT hr = qx::lazy::CoCreateInstance(classId, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                                  reinterpret_cast<void**>(filter.put()));
    if (FAILED(hr)) {
        filter.release();  // a failed call promises nothing about the pointer
        return nullptr;
    }
    if (!filter) return nullptr;
    auto* wrapper = new CDirectShowFilter(effectName, filter.get());
    filter.reset();  // the wrapper holds its own reference
    wrapper->AddRef();
    return wrapper;
}

}  // namespace

CMessage* CEffectManager::CreateEffectFilterMessageHandler(CreateEffectFilterMessage* message) {
    if (!message) return nullptr;
    try {
        std::string effectName;
        GUID classId;
        message->GetEffect(effectName, classId);
        PendingFilter filter(CreateFilter(effectName, classId));

        std::unique_ptr<CBaseObject> object(CreateObject("CreateEffectFilterMessage"));
        auto* reply = dynamic_cast<CreateEffectFilterMessage*>(object.get());
        if (!reply) return nullptr;
        reply->SetFilter(filter.release());
        object.release();
        return reply;
    } catch (const std::bad_alloc&) {
        // Reported below, outside the handler: a failure while reporting
        // passes to the caller.
    }
    ReportOutOfMemory();
    return nullptr;
}

CFilter* CEffectManager::CreateFilter(const std::string& effectName, const GUID& classId) {
    // Without the text there is no key path to build.
    qx::ClassIdText text;
    if (qx::MakeClassIdText(classId, text) != QXINTRFC_OK) return nullptr;
    qx::KeyPath keyPath = qx::ComponentKeyPath(text);

    char className[kEffectValueCapacity];
    if (GetFilterClassName(keyPath.c_str(), className)) return CreateCFilterInstance(keyPath.c_str(), className);
    return CreateDirectShowFilter(effectName, classId);
}

void CEffectManager::ReportOutOfMemory() {
    std::unique_ptr<CBaseObject> object(CreateObject("SchemaErrorMessage"));
    auto* error = dynamic_cast<SchemaErrorMessage*>(object.get());
    if (!error) return;
    error->SetErrorType(SchemaErrorMessage::ERRORTYPE_OUT_OF_MEMORY);
    object.release();
    DispatchMessage(error);
}

bool CEffectManager::GetFilterClassName(const char* keyPath, char* className) {
    if (!keyPath || !className) return false;
    // Only a REG_SZ text that fits with its terminator counts.
    return qx::ReadRegistryText(HKEY_LOCAL_MACHINE, keyPath, kClassNameValue, className, kEffectValueCapacity) ==
           ERROR_SUCCESS;
}

CFilter* CEffectManager::CreateCFilterInstance(const char* keyPath, const char* className) {
    if (!className || !LoadFilter(keyPath)) return nullptr;
    try {
        // Nobody else holds the component that is not a filter.
        qx::ComponentPtr<CComponent> component(CreateComponent(className));
        CFilter* filter = dynamic_cast<CFilter*>(component.get());
        if (filter) component.release();
        return filter;
    } catch (const CExcept&) {
        // The module stays loaded and cached.
        return nullptr;
    }
}

bool CEffectManager::LoadFilter(const char* keyPath) {
    if (!keyPath) return false;
    char path[kEffectValueCapacity];
    // An empty "File" names no module; the loader is not asked for one.
    if (qx::ReadRegistryText(HKEY_LOCAL_MACHINE, keyPath, kFileValue, path, sizeof path) != ERROR_SUCCESS || !*path)
        return false;
    if (filterModules_->Contains(path)) return true;
    qx::UniqueModule module;
    if (qx::IsBareModuleName(path)) {
        // Filter packs install beside the host or in the system folder; the
        // loader's safe search looks in both, and never in the current folder
        // or on PATH.
        module.reset(qx::LoadModuleBySafeSearch(path));
    } else {
        // A path with a folder: a full one as it is, a relative one under the
        // host executable's folder.
        char located[MAX_PATH];
        if (!qx::LocateModuleFile(path, located)) return false;
        module.reset(qx::LoadModuleFile(located));
    }
    if (!module) return false;
    filterModules_->Add(path, std::move(module));
    return true;
}

void CEffectManager::UnloadAllFilters() { filterModules_->FreeAll(); }

}  // namespace ambrel
