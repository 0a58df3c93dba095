// format_g against printf's "%g" and std::to_chars on the numbers a trimmed
// mesh holds: coordinates of a few units with six decimals, cut points with
// full precision, and values across many decades.
#include <benchmark/benchmark.h>

#include <charconv>
#include <cstdio>
#include <random>
#include <vector>

#include "inout.h"

namespace {

std::vector<double> values(int kind) {
  std::mt19937_64 rng(7);
  std::uniform_real_distribution<double> unit(-1, 1);
  std::vector<double> v(1 << 16);
  for (double& x : v) {
    double u = unit(rng);
    if (kind == 0) x = double(int64_t(u * 2e6)) / 1e6;  // "%lf" text read back
    if (kind == 1) x = u * 1.7;                          // cut points
    if (kind == 2) x = u * std::pow(10.0, double(int(rng() % 20) - 10));
  }
  return v;
}

void bm_format_g(benchmark::State& state) {
  std::vector<double> v = values(int(state.range(0)));
  char buf[FORMAT_ROOM];
  size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(format_g(buf, v[i++ & (v.size() - 1)]));
    benchmark::ClobberMemory();
  }
}

void bm_to_chars(benchmark::State& state) {
  std::vector<double> v = values(int(state.range(0)));
  char buf[FORMAT_ROOM];
  size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(std::to_chars(buf, buf + sizeof buf, v[i++ & (v.size() - 1)],
                                           std::chars_format::general, 6));
    benchmark::ClobberMemory();
  }
}

void bm_snprintf(benchmark::State& state) {
  std::vector<double> v = values(int(state.range(0)));
  char buf[FORMAT_ROOM];
  size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(std::snprintf(buf, sizeof buf, "%g", v[i++ & (v.size() - 1)]));
    benchmark::ClobberMemory();
  }
}

}  // namespace

BENCHMARK(bm_format_g)->Arg(0)->Arg(1)->Arg(2);
BENCHMARK(bm_to_chars)->Arg(0)->Arg(1)->Arg(2);
BENCHMARK(bm_snprintf)->Arg(0)->Arg(1)->Arg(2);
BENCHMARK_MAIN();
