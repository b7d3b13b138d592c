// The benchmark's cases; each adds its rows to the context's report.
#pragma once

#include "bench/bench_context.h"

namespace bench {

void RunRegistryReadCase(BenchContext& context);
void RunIniReadCases(BenchContext& context);
void RunInstantiationCase(BenchContext& context);
void RunTreeCases(BenchContext& context);
void RunEffectQueryCases(BenchContext& context);
void RunSteadinessCases(BenchContext& context);
void RunLoadCase(BenchContext& context);
void RunToolCases(BenchContext& context);

}  // namespace bench
