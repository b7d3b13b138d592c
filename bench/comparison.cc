/*
 * Times several sides in interleaved rounds and reduces each side's samples to a median, which a
 * few disturbed rounds barely move. Compare is the two-sided form: it wraps both bodies with Timed
 * and hands them to TimeSides.
 */
#include "bench/comparison.h"

#include "bench/stopwatch.h"

#include <algorithm>
#include <utility>

namespace bench {

double Median(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    // With an even count the two middle values are averaged: 1, 2, 4, 9 gives 3.
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

TimedBlock Timed(Body body) {
    return [body = std::move(body)](int calls) {
        Stopwatch watch;
        for (int i = 0; i < calls; ++i) body();
        return watch.ElapsedMicroseconds();
    };
}

std::vector<double> TimeSides(int rounds, int calls, const std::vector<TimedBlock>& sides, const Body& between) {
    std::vector<std::vector<double>> times(sides.size());
    for (int round = 0; round < rounds; ++round) {
        for (std::size_t turn = 0; turn < sides.size(); ++turn) {
            // With three sides, round 0 runs 0, 1, 2 and round 1 runs 1, 2, 0. Samples are filed
            // by side, not by turn.
            const std::size_t side = (round + turn) % sides.size();
            times[side].push_back(sides[side](calls) / calls);
            if (between) between();
        }
    }
    std::vector<double> medians;
    for (auto& side : times) medians.push_back(Median(side));
    return medians;
}

Timing Compare(int rounds, int calls, const Body& ours, const Body& baseline, const Body& between) {
    const std::vector<double> medians = TimeSides(rounds, calls, {Timed(ours), Timed(baseline)}, between);
    return Timing{medians[0], medians[1]};
}

}  // namespace bench
