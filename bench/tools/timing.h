// The clock of the benchmark programs: seconds on a steady clock as a
// double, so that a phase is timed as the difference of two readings.
#ifndef TARVO_BENCH_TIMING_H
#define TARVO_BENCH_TIMING_H

#include <chrono>

// Seconds since the steady clock's own start.
inline double now() {
  using clock = std::chrono::steady_clock;
  return std::chrono::duration<double>(clock::now().time_since_epoch()).count();
}

#endif
