// Trimming in blocks gives the bytes, dots and counts of trimming triangle
// after triangle: random files of every kind of line (lines longer than a
// round, normal lines far from their triangles, garbage), every format,
// settings that cut, drop and keep, rounds and blocks of several sizes (the
// smallest make blocks stop early and continue as they are written).
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "../core/test_files.h"
#include "random_lines.h"
#include "trimutil.h"

namespace {

struct run_result {
  std::string out, err;
  trim_counts counts;
};

// Trims the file one triangle at a time, as tarvoclip does on one thread.
run_result trim_in_order(const std::string& name, const trim_settings& s, int in_format, int out_format) {
  run_result r;
  text_file in;
  EXPECT_TRUE(open_text_file(&in, name.c_str()));
  node n[3];
  tri t{};
  for (int j = 0; j < 3; j++) t.nodes[j] = &n[j];
  std::string normal_line;
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  while (get_tri(&in, in_format, &t, &normal_line)) {
    r.counts.read++;
    trim_tri(s, out_format, &t, normal_line, &r.counts);
    if (r.counts.read % 5000 == 0) std::fputc('.', stderr);
  }
  out_flush();
  r.err = testing::internal::GetCapturedStderr();
  r.out = testing::internal::GetCapturedStdout();
  close_text_file(&in);
  return r;
}

run_result trim_by_blocks(const std::string& name, const trim_settings& s, int in_format, int out_format,
                          size_t round, size_t block) {
  run_result r;
  text_file in;
  EXPECT_TRUE(open_text_file(&in, name.c_str()));
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  r.counts = trim_stream(&in, s, in_format, out_format, round, block);
  out_flush();
  r.err = testing::internal::GetCapturedStderr();
  r.out = testing::internal::GetCapturedStdout();
  close_text_file(&in);
  return r;
}

}  // namespace

TEST(TrimStream, BlocksGiveTheBytesOfTheTriangleLoop) {
  std::mt19937_64 rng(5);
  trim_settings cut;  // smooth cutting against two bounds, with a minimum area
  cut.bound_on[LOWER_X] = true;
  cut.bound[LOWER_X] = 0;
  cut.bound_on[UPPER_Y] = true;
  cut.bound[UPPER_Y] = 300;
  cut.area_on = true;
  cut.min_area = 10;
  trim_settings keep;  // inclusive: whole triangles only
  keep.bound_on[UPPER_Z] = true;
  keep.bound[UPPER_Z] = 0;
  keep.mode = MODE_INCLUSIVE;
  const struct {
    size_t round, block;
  } sizes[] = {{size_t(1) << 20, 1000}, {size_t(3) << 20, size_t(64) << 10}};
  for (int file = 0; file < 2; file++) {
    // Mostly triangle lines, so that the blocks have much to write.
    std::string text;
    while (text.size() < (size_t(4) << 20)) {
      text += random_lines(&rng, 200000);
      for (int i = 0; i < 20000; i++) {
        if (rng() % 7 == 0) text += "n " + std::to_string(i) + " 0 0 1\n";
        text += i % 3 == 0 ? "t " : i % 3 == 1 ? "0 0 9 " : "";
        for (int k = 0; k < 12; k++) text += std::to_string(int(rng() % 2000) - 1000) + " ";
        text += "\n";
      }
    }
    const std::string name = scratch_file(text, "tin");
    for (int in_format : {FORMAT_RAW, FORMAT_TIN, FORMAT_RAD}) {
      for (int out_format : {FORMAT_RAW, FORMAT_TIN, FORMAT_RAD}) {
        for (const trim_settings* s : {&cut, &keep}) {
          const run_result want = trim_in_order(name, *s, in_format, out_format);
          for (const auto& size : sizes) {
            SCOPED_TRACE("file " + std::to_string(file) + " formats " + std::to_string(in_format) + " " +
                         std::to_string(out_format) + (s == &cut ? " cut" : " keep") + " block " +
                         std::to_string(size.block));
            const run_result got = trim_by_blocks(name, *s, in_format, out_format, size.round, size.block);
            EXPECT_EQ(got.counts.read, want.counts.read);
            EXPECT_EQ(got.counts.written, want.counts.written);
            EXPECT_EQ(got.err, want.err);
            ASSERT_TRUE(got.out == want.out);
          }
        }
      }
    }
    std::remove(name.c_str());
  }
}
