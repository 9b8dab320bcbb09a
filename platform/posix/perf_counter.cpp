/*
 * Reads a monotonic clock in nanoseconds, with a matching frequency of one billion ticks per
 * second.
 */
#include "quenzil/platform/perf_counter.h"

#include <time.h>

namespace quenzil::platform {

int64_t PerformanceCounter() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return int64_t(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

int64_t PerformanceFrequency() { return 1000000000; }

}  // namespace quenzil::platform
