// fxbench_create_by_hand: the hand-written creation of every effect
// (CreateEffectsByHand) as a program of its own, so the tool's command can
// also be set against the same work timed from a process start, as the
// tool's own run is. The registry is the one QXREG_SANDBOX names; prints the
// number of filters made and exits 0 when it made `expected` of them.
//
//   fxbench_create_by_hand EXPECTED
#include "bench/tool_baselines.h"
#include "qxreg/sandbox_hook.h"

#include <objbase.h>

#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: fxbench_create_by_hand EXPECTED\n");
        return 2;
    }
    std::string error;
    if (!qxreg::ApplySandboxFromEnvironment(error)) {
        std::fprintf(stderr, "fxbench_create_by_hand: %s\n", error.c_str());
        return 1;
    }
    // The apartment a host of the effect manager runs in, as the tool's worker and fxbench do.
    const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    const std::size_t made = bench::CreateEffectsByHand();
    if (SUCCEEDED(com)) CoUninitialize();
    std::printf("%u\n", static_cast<unsigned>(made));
    return made == std::strtoul(argv[1], nullptr, 10) ? 0 : 1;
}
