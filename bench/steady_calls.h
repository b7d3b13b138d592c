// The calls the steadiness case repeats, one or a pair per exported
// function, with the registry, files and objects they work on arranged so
// that every call takes its main path and succeeds. Pairs of functions that
// undo each other keep the registry and the files the same size.
#pragma once

#include "bench/bench_server_registration.h"
#include "testing/scratch/scratch_registry.h"

#include "QXServices.h"

#include <EffectHost.h>

#include <functional>
#include <string>
#include <vector>

namespace bench {

struct SteadyCall {
    std::string functions;
    std::function<bool()> call;       // false when the call did not succeed
    std::function<void()> roundEnd;  // for functions that hold something until a later call gives it back
};

class SteadyCalls {
public:
    explicit SteadyCalls(qxtest::ScratchRegistry& isolation);
    ~SteadyCalls();

    SteadyCalls(const SteadyCalls&) = delete;
    SteadyCalls& operator=(const SteadyCalls&) = delete;

    // Empty when everything was arranged, else what was not.
    const std::string& error() const { return error_; }
    // They refer to this object: use them while it lives.
    std::vector<SteadyCall> Calls();

private:
    BenchServerRegistration server_;
    // fxbench gives its thread COM itself.
    effectmanager::EffectHost host_{"fxbench", effectmanager::ComSetUp::ByCaller};
    GUID members_[3] = {};
    GUID object_ = {};
    GUID scratchComponent_ = {};
    QXCLIENTID client_ = {"fxbench"};
    std::string ini_;
    std::string sharedName_;
    char text_[1024] = {};
    DWORD needed_ = 0;
    std::string error_;
};

}  // namespace bench
