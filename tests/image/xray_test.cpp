// Unit tests of the X-ray module: where single samples land, the volume
// integral of a closed mesh and its reverse, grey levels and PNG samples,
// and the encoder's failure path.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "xrayutil.h"

namespace {

// PNG rows from allocate_2d_array_pb: the block and the row pointers.
struct png_rows {
  png_bytep* rows;
  png_rows(int width, int height, int bit_depth)
      : rows(allocate_2d_array_pb(width, height, bit_depth)) {}
  ~png_rows() {
    std::free(rows[0]);
    std::free(rows);
  }
};

tri* make_tri(vec a, vec b, vec c, tri* next) {
  tri* t = new_tri();
  vec p[3] = {a, b, c};
  for (int i = 0; i < 3; i++) {
    node* n = new_node();
    n->loc = p[i];
    n->next = node_head;
    node_head = n;
    t->nodes[i] = n;
  }
  t->next = next;
  return t;
}

// Seen along -y with unit pixels: pixel x is minus world x, y is world z.
xray_frame unit_frame(int width, int height) {
  xray_frame f;
  set_view_basis(&f, vec{0, -1, 0});
  f.pixel_size = 1;
  f.image_width = width;
  f.image_height = height;
  f.h_origin = 0;
  f.v_origin = 0;
  f.depth_min = 0;
  return f;
}

// A cleared grid laid out as allocate_2d_array_f lays it out (columns of
// `height` floats in one block), owned by the test.
struct grid {
  int width, height;
  std::vector<float> block;
  std::vector<float*> columns;
  float** image;
  grid(int w, int h) : width(w), height(h), block(size_t(w) * size_t(h)), columns(size_t(w)) {
    for (int c = 0; c < w; c++) columns[size_t(c)] = block.data() + size_t(c) * size_t(h);
    image = columns.data();
  }
  std::vector<int> lit() const {  // column * 100 + row of every non-zero pixel
    std::vector<int> out;
    for (int c = 0; c < width; c++)
      for (int r = 0; r < height; r++)
        if (image[c][r] != 0) out.push_back(c * 100 + r);
    return out;
  }
};

TEST(XrayFrame, DefaultViewLooksAlongMinusYWithZUp) {
  xray_frame f;
  set_view_basis(&f, vec{0, -3, 0});
  EXPECT_EQ(f.view_dir.y, -1);
  EXPECT_EQ(f.h_axis.x, -1);  // larger world x is further left
  EXPECT_EQ(f.h_axis.y, 0);
  EXPECT_EQ(f.h_axis.z, 0);
  EXPECT_EQ(f.v_axis.x, 0);
  EXPECT_EQ(f.v_axis.z, 1);
}

// A triangle smaller than a pixel gets one sample, at its centroid, with its
// whole weight; at integer pixel coordinates that sample lands on one pixel.
TEST(XraySampling, SmallTriangleAtIntegerCoordinatesFillsOnePixel) {
  // Corners summing to x = -3, z = 6: centroid at pixel (1, 2); area 0.375.
  tri* t = make_tri({-1, 0, 2.5}, {-1.5, 0, 1.75}, {-0.5, 0, 1.75}, nullptr);
  grid g(4, 4);
  EXPECT_EQ(deposit_samples(t, unit_frame(4, 4), g.image, 0, 1, 0, 0), 1);
  EXPECT_EQ(g.lit(), std::vector<int>{102});
  EXPECT_EQ(g.image[1][2], float(100000 * find_area(t)));
}

TEST(XraySampling, SampleLeftOfColumnZeroKeepsOnlyItsShareFx) {
  // Centroid at pixel x = -0.25, y = 2: floor -1, fx = 0.75.
  tri* t = make_tri({-0.25, 0, 2.5}, {0.25, 0, 1.75}, {0.75, 0, 1.75}, nullptr);
  grid g(4, 4);
  deposit_samples(t, unit_frame(4, 4), g.image, 0, 1, 0, 0);
  EXPECT_EQ(g.lit(), std::vector<int>{2});
  EXPECT_EQ(g.image[0][2], float(0.75 * (100000 * find_area(t))));
}

TEST(XraySampling, BilinearSharesFollowTheFractions) {
  // Centroid at pixel (1.25, 2.5).
  tri* t = make_tri({-1.25, 0, 3}, {-1.75, 0, 2.25}, {-0.75, 0, 2.25}, nullptr);
  grid g(4, 4);
  deposit_samples(t, unit_frame(4, 4), g.image, 0, 1, 0, 0);
  const double w = 100000 * find_area(t);
  EXPECT_EQ(g.lit(), (std::vector<int>{102, 103, 202, 203}));
  EXPECT_EQ(g.image[1][2], float(0.75 * 0.5 * w));
  EXPECT_EQ(g.image[1][3], float(0.75 * 0.5 * w));
  EXPECT_EQ(g.image[2][2], float(0.25 * 0.5 * w));
  EXPECT_EQ(g.image[2][3], float(0.25 * 0.5 * w));
}

TEST(XraySampling, BigTriangleHasNSquaredSamplesWhoseWeightsSumToTheArea) {
  // Legs of 8 pixels, area 32: n = trunc(2.5 * sqrt(32)) = 14.
  tri* t = make_tri({-1, 0, 1}, {-9, 0, 1}, {-1, 0, 9}, nullptr);
  grid g(12, 12);
  EXPECT_EQ(deposit_samples(t, unit_frame(12, 12), g.image, 0, 1, 0, 0), 14 * 14);
  double sum = 0;
  for (int c = 0; c < 12; c++)
    for (int r = 0; r < 12; r++) sum += g.image[c][r];
  EXPECT_NEAR(sum, 100000 * 32.0, 0.5);
}

TEST(XraySampling, TrianglesFarOutsideAreCulledAndNotCounted) {
  tri* t = make_tri({-100, 0, 1}, {-101, 0, 1}, {-100, 0, 2}, nullptr);
  grid g(4, 4);
  testing::internal::CaptureStderr();
  EXPECT_EQ(deposit_samples(t, unit_frame(4, 4), g.image, 0, 1, 0, 0), 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Writing data to image plane\n");
  EXPECT_TRUE(g.lit().empty());
}

// Volume mode integrates depth along the view: for a closed outward mesh the
// sums are non-negative (but for a little at the silhouette, where front and
// back are sampled at different points), and reversing every triangle
// negates them (up to rounding: the mirrored subdivision visits the same
// points in another order).
TEST(XraySampling, VolumeOfReversedMeshIsExactlyNegated) {
  node_head = nullptr;
  const double t = (1 + std::sqrt(5.0)) / 2;
  const vec v[12] = {{-1, t, 0}, {1, t, 0}, {-1, -t, 0}, {1, -t, 0}, {0, -1, t}, {0, 1, t},
                     {0, -1, -t}, {0, 1, -t}, {t, 0, -1}, {t, 0, 1}, {-t, 0, -1}, {-t, 0, 1}};
  const int f[20][3] = {{0, 11, 5}, {0, 5, 1},  {0, 1, 7},   {0, 7, 10}, {0, 10, 11},
                        {1, 5, 9},  {5, 11, 4}, {11, 10, 2}, {10, 7, 6}, {7, 1, 8},
                        {3, 9, 4},  {3, 4, 2},  {3, 2, 6},   {3, 6, 8},  {3, 8, 9},
                        {4, 9, 5},  {2, 4, 11}, {6, 2, 10},  {8, 6, 7},  {9, 8, 1}};
  tri* list = nullptr;
  for (const auto& c : f) list = make_tri(v[c[0]], v[c[1]], v[c[2]], list);

  image_bounds none{-1, 0, 0};
  xray_frame frame;
  set_view_basis(&frame, vec{1, 0.4, -0.3});
  testing::internal::CaptureStderr();
  frame_image(&frame, find_view_extent(&frame), none, none, 24, 0, 0.1);
  grid out(frame.image_width, frame.image_height), in(frame.image_width, frame.image_height);
  deposit_samples(list, frame, out.image, 0, 1, 0, 1);
  for (tri* x = list; x; x = x->next) std::swap(x->nodes[1], x->nodes[2]);
  deposit_samples(list, frame, in.image, 0, 1, 0, 1);
  testing::internal::GetCapturedStderr();

  const float peak = find_peak(out.image, out.width, out.height);
  int positive = 0;
  for (int c = 0; c < out.width; c++) {
    for (int r = 0; r < out.height; r++) {
      EXPECT_GE(out.image[c][r], -1e-3f * peak);
      EXPECT_NEAR(in.image[c][r], -out.image[c][r], 1e-5 * std::fabs(out.image[c][r]) + 1e-2);
      positive += out.image[c][r] > 1;
    }
  }
  EXPECT_GT(positive, 100);
}

// A lumpy sphere of (2 m) x m quads, each cut into two triangles, centred
// at c with radius r; every triangle is added to the list.
tri* lumpy_sphere(int m, vec c, double r, tri* list) {
  auto at = [&](int i, int j) {
    const double u = 3.141592653589793 * i / m, v = 3.141592653589793 * j / m;
    const double s = r * (1 + 0.1 * std::sin(5 * u) * std::cos(3 * v));
    return vec{c.x + s * std::sin(u) * std::cos(v), c.y + s * std::sin(u) * std::sin(v), c.z + s * std::cos(u)};
  };
  for (int i = 0; i < m; i++)
    for (int j = 0; j < 2 * m; j++) {
      list = make_tri(at(i, j), at(i + 1, j), at(i + 1, j + 1), list);
      list = make_tri(at(i, j), at(i + 1, j + 1), at(i, j + 1), list);
    }
  return list;
}

// The tiles give the grid of the pass in list order bit for bit, and the
// same sample count and messages, whatever the tile size: on many small
// triangles, on triangles far larger than a tile, on a mesh that reaches
// past the picture's edges, with layers, in volume mode, and with a
// triangle whose area is not a number.
TEST(XraySampling, TilesGiveTheBitsOfTheWholePass) {
  struct sampling_case {
    const char* name;
    int spheres;      // small lumpy spheres besides the big one
    int resolution;
    double thickness;
    int quality, volume;
    bool crop;        // image bounds that cut the mesh
  };
  const sampling_case cases[] = {
      {"small triangles", 6, 120, -1, 0, 0, false}, {"big triangles", 0, 150, -1, 1, 0, false},
      {"cropped", 3, 90, -1, 0, 0, true},           {"layers", 2, 80, 0.15, 1, 0, false},
      {"volume", 4, 70, -1, 0, 1, false},
  };
  for (const sampling_case& c : cases) {
    node_head = nullptr;
    tri* list = lumpy_sphere(c.spheres ? 6 : 3, vec{0, 0, 0}, 1.0, nullptr);
    for (int k = 0; k < c.spheres; k++) list = lumpy_sphere(14, vec{0.4 * k - 1, 0.3, 0.2 * k - 0.5}, 0.3, list);
    list = make_tri(vec{0, 0, 0}, vec{NAN, 0, 0}, vec{0, 0, 1}, list);

    image_bounds none{-1, 0, 0}, cut{1, -0.5, 0.7};
    xray_frame frame;
    set_view_basis(&frame, vec{0.3, -1, 0.2});
    testing::internal::CaptureStderr();
    frame_image(&frame, find_view_extent(&frame), c.crop ? cut : none, c.crop ? cut : none, c.resolution, 0, 0.1);
    double thickness = c.thickness;
    const int layers = count_layers(thickness, frame.pixel_size, c.quality, c.volume);
    testing::internal::GetCapturedStderr();

    grid whole(frame.image_width, frame.image_height);
    testing::internal::CaptureStderr();
    const long long samples =
        deposit_samples_in_order(list, frame, whole.image, thickness, layers, c.quality, c.volume);
    const std::string messages = testing::internal::GetCapturedStderr();
    EXPECT_NE(messages.find("nan area"), std::string::npos) << c.name;
    for (int tile : {1, 7, 64}) {
      grid tiled(frame.image_width, frame.image_height);
      testing::internal::CaptureStderr();
      EXPECT_EQ(deposit_samples_by_tiles(list, frame, tiled.image, thickness, layers, c.quality, c.volume, tile),
                samples)
          << c.name << ", tile " << tile;
      EXPECT_EQ(testing::internal::GetCapturedStderr(), messages) << c.name << ", tile " << tile;
      EXPECT_EQ(std::memcmp(tiled.block.data(), whole.block.data(), whole.block.size() * sizeof(float)), 0)
          << c.name << ", tile " << tile;
    }
    EXPECT_GT(whole.lit().size(), whole.block.size() / 8) << c.name;
  }
}

TEST(XrayOutput, GreyLevelsTruncateAndClamp) {
  EXPECT_EQ(grey_level(256.0, 255), 255);  // a pixel at the cropped peak
  EXPECT_EQ(grey_level(255.999, 255), 255);
  EXPECT_EQ(grey_level(254.999, 255), 254);
  EXPECT_EQ(grey_level(0.999, 255), 0);
  EXPECT_EQ(grey_level(-0.5, 255), 0);
  EXPECT_EQ(grey_level(-7, 255), 0);
  EXPECT_EQ(grey_level(NAN, 255), 0);
  EXPECT_EQ(grey_level(INFINITY, 65535), 65535);
  EXPECT_EQ(grey_level(-INFINITY, 65535), 0);
  EXPECT_EQ(grey_level(65536.0, 65535), 65535);
  EXPECT_EQ(grey_level(1e30, 65535), 65535);
}

TEST(XrayOutput, PngRowsStartAtTheTopWithBigEndianSamples) {
  // Volume mode: no cropping, the peak pixel sqrt(65536^2) maps to 65536
  // (stored as 65535) and 258^2 to 258, stored as the bytes 1 and 2.
  grid g(2, 3);
  g.image[0][2] = 65536.0f * 65536.0f;  // top left
  g.image[1][2] = 258.0f * 258.0f;      // top right
  g.image[0][0] = -4;                   // bottom left: negative, written as 0
  g.image[1][0] = 1;                    // bottom right: sqrt 1 maps to 1
  png_rows block(2, 3, 16);
  png_bytep* rows = block.rows;
  testing::internal::CaptureStderr();
  fill_png_rows(g.image, 2, 3, 16, 1, rows);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Writing PNG image, maxval is 65536\n");
  const std::vector<int> top(rows[0], rows[0] + 4), middle(rows[1], rows[1] + 4),
      bottom(rows[2], rows[2] + 4);
  EXPECT_EQ(top, (std::vector<int>{255, 255, 1, 2}));
  EXPECT_EQ(middle, (std::vector<int>{0, 0, 0, 0}));
  EXPECT_EQ(bottom, (std::vector<int>{0, 0, 0, 1}));
}

TEST(XrayOutput, PngShellCropIsFixedAtFourFifths) {
  grid g(2, 1);
  g.image[0][0] = 100;  // sqrt 10 is the peak; cropped to 8
  g.image[1][0] = 16;   // sqrt 4: 256 * 4 / 8 = 128
  png_rows block(2, 1, 8);
  png_bytep* rows = block.rows;
  testing::internal::CaptureStderr();
  fill_png_rows(g.image, 2, 1, 8, 0, rows);
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(rows[0][0], 255);
  EXPECT_EQ(rows[0][1], 128);
}

TEST(XrayOutput, EncoderFailureReturnsMinusOne) {
  png_rows block(2, 2, 8);
  png_bytep* rows = block.rows;
  rows[0][0] = rows[0][1] = rows[1][0] = rows[1][1] = 0;
  testing::internal::CaptureStderr();
  EXPECT_EQ(write_png_image(rows, 2, 2, 7), -1);  // no grey image has 7 bits
  EXPECT_NE(testing::internal::GetCapturedStderr().find("libpng error"), std::string::npos);
}

}  // namespace
