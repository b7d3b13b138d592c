// fxbench_doctor_by_hand: the hand-written single pass of doctor's checks
// (DoctorByHand) as a program of its own, so that qxreg doctor can also be
// set against the same work timed from a process start, as the tool's own
// run is, its modules loaded in a process as small as the tool's worker. The
// registry is the one QXREG_SANDBOX names; prints the number of problems
// found and exits 0 when there were none.
//
//   fxbench_doctor_by_hand
#include "bench/tool_baselines.h"
#include "qxreg/sandbox_hook.h"

#include <cstdio>
#include <string>

int main() {
    std::string error;
    if (!qxreg::ApplySandboxFromEnvironment(error)) {
        std::fprintf(stderr, "fxbench_doctor_by_hand: %s\n", error.c_str());
        return 1;
    }
    const std::size_t problems = bench::DoctorByHand();
    std::printf("%u\n", static_cast<unsigned>(problems));
    return problems == 0 ? 0 : 1;
}
