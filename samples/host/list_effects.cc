// A minimal host of the effect manager: lists the installed effects and
// makes each effect's filter once.
//
// effectmanager::EffectHost does what every host must do before its first
// query: COM for this thread, the factories of the two messages the effect
// manager makes but does not register ("EffectQueryMessage",
// "SchemaErrorMessage"), a sink for dispatched messages, and the effect
// manager itself, made through the framework by its name "CEffectManager".
//
// Exit codes: 0 every effect listed and made, 1 no answer to the query,
// 2 some filter could not be made.
#include <EffectHost.h>

#include <cstdio>
#include <string>
#include <vector>

int main() {
    effectmanager::EffectHost host("SampleHost");
    if (!host.ready()) {
        std::fprintf(stderr, "SampleHost: %s\n", host.error().c_str());
        return 1;
    }

    std::vector<effectmanager::Effect> effects;
    const effectmanager::QueryStatus status = host.QueryEffects(effects);
    if (status != effectmanager::QueryStatus::Listed) {
        std::fprintf(stderr, "SampleHost: %s\n", effectmanager::Describe(status));
        return 1;
    }
    std::printf("%u effects installed\n", static_cast<unsigned>(effects.size()));

    int failed = 0;
    for (const effectmanager::Effect& effect : effects) {
        char classId[39];
        if (QXConvertCLSIDToString(effect.classId, classId, sizeof classId) != QXINTRFC_OK) classId[0] = '\0';

        effectmanager::EffectHost::FilterRequest request = host.CreateFilter(effect);
        if (request.filter) {
            std::printf("%s %s: made filter %s\n", effect.name.c_str(), classId, request.filter->GetName().c_str());
        } else {
            ++failed;
            std::printf("%s %s: no filter (%s)\n", effect.name.c_str(), classId,
                        request.outOfMemory ? "out of memory"
                        : request.replied   ? "its module or class could not be made"
                                            : "no answer");
        }
        // request.filter is released here, before the host and its effect manager.
    }
    return failed ? 2 : 0;
}
