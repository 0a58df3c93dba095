// The sampling pass of tarvoimage on a large mesh, without the reading and
// the output: seconds per pass and samples per second.
//   bench_xray MESH.raw [google-benchmark options]
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>

#include "inout.h"
#include "xrayutil.h"

namespace {

// Registers three settings of one sampling pass with Google Benchmark. The mesh is loaded once
// into a global that the passes share, and each pass prepares its view, layers and image before
// the timed loop, so the time covers only clearing the image and depositing samples.
tri* mesh = nullptr;

struct xray_case {
  int resolution;
  int quality;
  int volume;
};

void sample_pass(benchmark::State& state, xray_case c) {
  image_bounds none{-1.0, 0, 0};
  xray_frame frame;
  set_view_basis(&frame, vec{0, -1, 0});
  view_extent extent = find_view_extent(&frame);
  frame_image(&frame, extent, none, none, c.resolution, 0, 0.1);
  double thickness = -1;
  int layers = count_layers(thickness, frame.pixel_size, c.quality, c.volume);
  float** image = allocate_2d_array_f(frame.image_width, frame.image_height);
  const size_t bytes = sizeof(float) * size_t(frame.image_width) * size_t(frame.image_height);
  long long samples = 0;
  for (auto _ : state) {
    // A single memset from image[0] relies on the rows lying in one contiguous block. It gives
    // each iteration a zeroed image to start from.
    std::memset(image[0], 0, bytes);
    samples += deposit_samples(mesh, frame, image, thickness, layers, c.quality, c.volume);
    benchmark::DoNotOptimize(image[0][0]);
  }
  // kAvgIterations divides the total by the iteration count, kIsRate by the elapsed time.
  state.counters["samples"] = benchmark::Counter(double(samples), benchmark::Counter::kAvgIterations);
  state.counters["samples/s"] = benchmark::Counter(double(samples), benchmark::Counter::kIsRate);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: bench_xray MESH.raw [benchmark options]\n");
    return 2;
  }
  mesh = read_input(argv[1], 0);
  benchmark::RegisterBenchmark("sample/r512", sample_pass, xray_case{512, 0, 0})
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("sample/r2048_q", sample_pass, xray_case{2048, 1, 0})
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("sample/r512_v", sample_pass, xray_case{512, 0, 1})
      ->Unit(benchmark::kMillisecond);
  // Drops the mesh path before the library parses its options: {prog, m.raw, --x} is passed on as
  // {prog, --x} with rest = 2.
  argv[1] = argv[0];
  int rest = argc - 1;
  benchmark::Initialize(&rest, argv + 1);
  benchmark::RunSpecifiedBenchmarks();
  return 0;
}
