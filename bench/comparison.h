// Ours against a baseline in one process: rounds rotate which side runs
// first, so drift of the machine (wineserver load, caches) hits all sides alike.
#pragma once

#include <functional>
#include <vector>

namespace bench {

struct Timing {
    double oursMicroseconds = 0;  // median over rounds of the mean time per call
    double baselineMicroseconds = 0;
};

using Body = std::function<void()>;
// A block of calls of one side: runs `calls` calls, gives their total time
// in microseconds. A side in another process measures itself this way.
using TimedBlock = std::function<double(int calls)>;

// A body timed from here, the block as a whole.
TimedBlock Timed(Body body);

// Each round times `calls` calls of every side in turn, starting with a
// different side each round; `between` runs untimed after every timed block.
// Gives each side's median over rounds of its mean time per call.
std::vector<double> TimeSides(int rounds, int calls, const std::vector<TimedBlock>& sides,
                              const Body& between = nullptr);

Timing Compare(int rounds, int calls, const Body& ours, const Body& baseline, const Body& between = nullptr);

double Median(std::vector<double> values);

}  // namespace bench
