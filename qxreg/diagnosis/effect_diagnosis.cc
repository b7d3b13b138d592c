#include "qxreg/diagnosis/effect_diagnosis.h"

#include "common/com_ptr.h"
#include "common/unique_handle.h"
#include "qxreg/diagnosis/module_architecture.h"
#include "qxreg/output/result_names.h"
#include "qxreg/output/system_messages.h"
#include "qxreg/registry/framework_record.h"
#include "qxreg/registry/module_location.h"
#include "support/lazy_import.h"
#include "registry/module_location.h"

#include <cxxabi.h>
#include <strmif.h>

#include <cstdlib>
#include <memory>
#include <typeinfo>

namespace qxreg {
namespace {

// The demangler allocates its result with malloc, hence std::free as the deleter.
// "St13runtime_error" becomes "std::runtime_error"; a name it cannot decode is used as it stands.
std::string ClassNameOf(const std::type_info& type) {
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> demangled(abi::__cxa_demangle(type.name(), nullptr, nullptr, &status),
                                                     std::free);
    std::string name = status == 0 && demangled ? demangled.get() : type.name();
    // The framework's own namespace says nothing to a user.
    if (name.compare(0, 8, "ambrel::") == 0) name.erase(0, 8);
    return name;
}

std::string DiagnoseFramework(effectmanager::EffectHost& host, const FrameworkRecord& record) {
    const std::string& className = record.className.text;
    if (!record.file.ok())
        return "it has \"Class Name\" " + className + " but no readable \"File\" (" + ResultName(record.file.result) +
               ")";
    if (!record.fileReadable()) return "its \"File\" is longer than " + LongestEffectValue() + " characters, more than the effect manager reads";
    const std::string& file = record.file.text;
    // Where the effect manager looks for it, and nowhere else.
    const ResolvedFile resolved = LocateModuleFile(file, ModuleUse::kEffectFilter);
    if (resolved.path.empty()) return "its \"File\" \"" + file + "\" leads to no module: " + resolved.how;
    const ModuleArchitecture architecture = ReadModuleArchitecture(resolved.path);
    if (architecture.read && !architecture.OfOwnView())
        return "its module \"" + resolved.path + "\" is " + architecture.Words() + ", which a " + ViewWords(kOwnView) +
               " host cannot load";
    qx::UniqueModule module(qx::LoadModuleFile(resolved.path.c_str()));
    if (!module) return "its module \"" + resolved.path + "\" does not load: " + Win32ErrorText(GetLastError());
    if (!ambrel::FindObjectFactory(className))
        return "the framework knows no class \"" + className + "\" after loading \"" + file + "\"";
    try {
        effectmanager::ComponentPtr<ambrel::CComponent> component(host.component().CreateComponent(className));
        if (!component) return "the framework made nothing for \"" + className + "\"";
        if (!dynamic_cast<ambrel::CFilter*>(component.get()))
            return "\"" + className + "\" is a component (" + component->GetName() + "), not a filter (CFilter)";
        return "the effect manager made no filter, though the framework makes \"" + className + "\" now";
    } catch (const ambrel::CExcept& failure) {
        return "the framework could not create \"" + className + "\": " + failure.GetTypeName() + ": " +
               failure.WhatAsString();
    } catch (const std::exception& failure) {
        return "creating \"" + className + "\" threw " + ClassNameOf(typeid(failure)) + ": " + failure.what();
    }
}

// Reached only when the record is no framework filter. A "Class Name" that was nevertheless read
// must then be too long, and the note adds this to either answer.
std::string DiagnoseDirectShow(const CLSID& classId, const FrameworkRecord& record) {
    std::string note;
    if (record.className.ok())
        note = " (its \"Class Name\" is longer than " + LongestEffectValue() +
               " characters, so the effect manager went through COM)";
    qx::ComPtr<IBaseFilter> filter;
    HRESULT hr = qx::lazy::CoCreateInstance(classId, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                                  reinterpret_cast<void**>(filter.put()));
    if (FAILED(hr)) filter.release();  // a failed call promises nothing about the pointer
    if (!filter) return "COM cannot create it as a DirectShow filter: " + HresultText(hr) + note;
    return "the effect manager made no filter, though COM creates one now" + note;
}

}  // namespace

// The DirectShow wrapper is a CFilter too, so it is tested first; otherwise it would be described
// as a framework filter.
std::string DescribeFilter(ambrel::CFilter& filter) {
    if (dynamic_cast<ambrel::CDirectShowFilter*>(&filter)) return "DirectShow filter (CDirectShowFilter)";
    // Framework components are named after their class.
    return "framework filter " + filter.GetName();
}

std::string DiagnoseMissingFilter(effectmanager::EffectHost& host, const CLSID& classId) {
    FrameworkRecord record = ReadFrameworkRecord(classId);
    return record.isFrameworkFilter() ? DiagnoseFramework(host, record) : DiagnoseDirectShow(classId, record);
}

}  // namespace qxreg
