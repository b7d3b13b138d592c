// fxbench_host_start: a new host's set-up and first listing, timed inside a
// process of its own, where nothing has started COM yet. "host" makes an
// effectmanager::EffectHost and sends its first query; "lister" lists the
// effects as a host written by hand does (HandWrittenLister). The registry is
// the one QXREG_SANDBOX names. Prints the microseconds from before the
// set-up to the listing in hand, and exits 0 when it listed EXPECTED effects.
//
//   fxbench_host_start host|lister EXPECTED
#include "bench/effect_query_baseline.h"
#include "bench/stopwatch.h"
#include "qxreg/sandbox_hook.h"

#include <EffectHost.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

int main(int argc, char** argv) {
    if (argc != 3 || (std::strcmp(argv[1], "host") && std::strcmp(argv[1], "lister"))) {
        std::fprintf(stderr, "usage: fxbench_host_start host|lister EXPECTED\n");
        return 2;
    }
    std::string error;
    if (!qxreg::ApplySandboxFromEnvironment(error)) {
        std::fprintf(stderr, "fxbench_host_start: %s\n", error.c_str());
        return 1;
    }
    std::size_t listed = 0;
    double elapsed = 0;
    if (!std::strcmp(argv[1], "host")) {
        bench::Stopwatch watch;
        effectmanager::EffectHost host("fxbench");
        std::vector<effectmanager::Effect> effects;
        if (host.QueryEffects(effects) == effectmanager::QueryStatus::Listed) listed = effects.size();
        elapsed = watch.ElapsedMicroseconds();
    } else {
        bench::Stopwatch watch;
        std::vector<bench::ListedEffect> effects;
        if (bench::HandWrittenLister(effects)) listed = effects.size();
        elapsed = watch.ElapsedMicroseconds();
    }
    std::printf("%.0f\n", elapsed);
    return listed == std::strtoul(argv[2], nullptr, 10) ? 0 : 1;
}
