/*
 * Keeps the name-to-factory table behind one mutex. Factories enter it from their constructor and
 * leave it from their destructor, and lookups return the newest one of a name.
 */
#include "factory_registry.h"

#include <map>
#include <mutex>
#include <vector>

namespace ambrel {
namespace {

struct FactoryRegistry {
    // Guards byName. The factory pointers are not owned.
    std::mutex lock;
    std::map<std::string, std::vector<CObjectFactory*>> byName;
};

// Built on first use: modules register their factories from their own static
// constructors, which may run before anything of this library is asked for.
FactoryRegistry& Registry() {
    static FactoryRegistry registry;
    return registry;
}

}  // namespace

void KnowFactory(CObjectFactory* factory) {
    FactoryRegistry& registry = Registry();
    std::lock_guard<std::mutex> hold(registry.lock);
    registry.byName[factory->GetName()].push_back(factory);
}

void WithdrawFactory(CObjectFactory* factory) {
    FactoryRegistry& registry = Registry();
    std::lock_guard<std::mutex> hold(registry.lock);
    auto entry = registry.byName.find(factory->GetName());
    if (entry == registry.byName.end()) return;
    std::vector<CObjectFactory*>& factories = entry->second;
    // Searches the whole list, since factories of one name may be withdrawn in any order.
    for (auto it = factories.begin(); it != factories.end(); ++it) {
        if (*it == factory) {
            factories.erase(it);
            break;
        }
    }
    // An emptied name must go, because FindObjectFactory calls back() on whatever list it finds.
    if (factories.empty()) registry.byName.erase(entry);
}

CObjectFactory* FindObjectFactory(const std::string& name) {
    FactoryRegistry& registry = Registry();
    std::lock_guard<std::mutex> hold(registry.lock);
    auto entry = registry.byName.find(name);
    return entry == registry.byName.end() ? nullptr : entry->second.back();
}

}  // namespace ambrel
