// The module's static objects, in the order the framework must meet them:
// they are constructed in this order when the module loads (before DllMain
// records the instance handle) and destroyed in the reverse order when it
// unloads (after DllMain has seen the detach).
#include "CEffectManager.h"
#include "EffectMessages.h"
#include "effects/effect_manager_app.h"
#include "registry/loaded_library_list.h"

namespace {

ambrel::ObjectFactoryClass<ambrel::CEffectManager> effectManagerFactory(
    "CEffectManager", "Component", false, 8, 1, "Unspecified description", "No usage notes provided");

ambrel::ObjectFactoryClass<ambrel::CreateEffectFilterMessage> createEffectFilterMessageFactory(
    "CreateEffectFilterMessage", "Message", false, 2, 1, "Unspecified description", "No usage notes provided");

CEffectManagerApp theApp(nullptr);

qx::LoadedLibraryList loadedLibraries;

}  // namespace

CEffectManagerApp& EffectManagerApp() {
    return theApp;
}

qx::LoadedLibraryList& qx::LoadedLibraries() {
    return loadedLibraries;
}
