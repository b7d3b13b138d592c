// Wall-clock intervals from the performance counter, in microseconds.
#pragma once

#include <windows.h>

namespace bench {

class Stopwatch {
public:
    Stopwatch() { QueryPerformanceCounter(&start_); }

    double ElapsedMicroseconds() const {
        LARGE_INTEGER now;
        QueryPerformanceCounter(&now);
        // Scaling in double before the division keeps fractions: 25 ticks at 10,000,000 per second
        // give 2.5 us.
        return static_cast<double>(now.QuadPart - start_.QuadPart) * 1e6 / Frequency();
    }

private:
    static double Frequency() {
        // The counter's rate is fixed while the system runs, so it is read once and shared by all
        // stopwatches.
        static const double frequency = [] {
            LARGE_INTEGER f;
            QueryPerformanceFrequency(&f);
            return static_cast<double>(f.QuadPart);
        }();
        return frequency;
    }

    LARGE_INTEGER start_;
};

}  // namespace bench
