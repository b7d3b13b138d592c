// What every case gets: the run's scale, its report and the registry isolation.
#pragma once

#include "bench/report.h"
#include "testing/scratch/scratch_registry.h"

#include <string>

namespace bench {

struct Scale {
    bool smoke = false;  // minimal repetitions: checks that the run works, measures nothing
    int Rounds(int full) const { return smoke ? 1 : full; }
    int Calls(int full) const { return smoke ? 1 : full; }
};

struct BenchContext {
    Scale scale;
    Report& report;
    qxtest::ScratchRegistry& isolation;
    // The installed tree's bin folder (Windows path), for the load case.
    std::string installedBin;
};

}  // namespace bench
