// fxbench_server.dll registered both ways under one fresh class identifier:
// in the component registry (for QXCreateInstance) and as COM's
// InprocServer32 under the real HKLM\Software\Classes (for CoCreateInstance).
// The module stays loaded while the object lives, so giving back the loads
// that QXCreateInstance keeps never unloads it between calls.
#pragma once

#include "common/unique_handle.h"
#include "testing/scratch/scratch_registry.h"

#include <string>

namespace bench {

class BenchServerRegistration {
public:
    explicit BenchServerRegistration(qxtest::ScratchRegistry& isolation);
    ~BenchServerRegistration();

    BenchServerRegistration(const BenchServerRegistration&) = delete;
    BenchServerRegistration& operator=(const BenchServerRegistration&) = delete;

    // Empty when all went well, else what failed.
    const std::string& error() const { return error_; }
    const CLSID& classId() const { return classId_; }

private:
    qxtest::ScratchRegistry& isolation_;
    CLSID classId_ = {};
    std::string comKey_;
    bool registered_ = false;
    qx::UniqueModule server_;
    std::string error_;
};

// A file in the folder of the running executable.
std::string BesideExecutable(const char* fileName);

}  // namespace bench
