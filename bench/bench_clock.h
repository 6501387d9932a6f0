// bench_clock: the one clock of the map benchmarks (real time, milliseconds).
#pragma once

#include <chrono>

using clock_type = std::chrono::steady_clock;

inline double ms_since(clock_type::time_point t) {
    return std::chrono::duration<double, std::milli>(clock_type::now() - t).count();
}
