// The tool as a host of the component framework: COM for the calling thread,
// the factories of the two messages a host provides ("EffectQueryMessage",
// "SchemaErrorMessage"), a sink for dispatched messages, and an effect
// manager made through the framework by the factory name "CEffectManager".
#pragma once

#include "EffectManager.h"
#include "common/com_ptr.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace qxreg {

using ComponentPtr = qx::ComponentPtr<ambrel::CComponent>;
using FilterPtr = qx::ComponentPtr<ambrel::CFilter>;

struct InstalledEffect {
    std::string name;
    CLSID classId;
};

class EffectHost {
public:
    EffectHost();
    ~EffectHost();
    EffectHost(const EffectHost&) = delete;
    EffectHost& operator=(const EffectHost&) = delete;

    // Empty when the host is ready; otherwise what is missing.
    const std::string& error() const { return error_; }

    // The effect manager's answer to an EffectQueryMessage; false when it
    // gave none.
    bool QueryEffects(std::vector<InstalledEffect>& effects);

    struct FilterRequest {
        bool replied = false;
        bool outOfMemory = false;  // a SchemaErrorMessage came instead
        FilterPtr filter;
    };
    // Sends a CreateEffectFilterMessage naming the effect. The filter must be
    // released before the host (and its effect manager) goes.
    FilterRequest RequestFilter(const std::string& name, const CLSID& classId);

    // The host's own component, to ask the framework directly.
    ambrel::CComponent& component() { return host_; }

private:
    static void Sink(ambrel::CComponent* sender, ambrel::CMessage* message, void* context);

    bool comInitialized_ = false;
    std::optional<ambrel::ObjectFactoryClass<ambrel::EffectQueryMessage>> queryFactory_;
    std::optional<ambrel::ObjectFactoryClass<ambrel::SchemaErrorMessage>> errorFactory_;
    ambrel::CComponent host_{"qxreg"};
    ComponentPtr manager_;
    bool outOfMemoryReported_ = false;
    std::string error_;
};

}  // namespace qxreg
