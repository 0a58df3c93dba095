// Corner normals through an OBJ file: a mesh with sharp-edge corner normals,
// with smooth node normals, and with normals on some triangles only, written
// by write_obj and read back by read_obj, gives every triangle its corner
// normals again, bit for bit as "%12.7e" prints them.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "inout.h"
#include "smooth_fixtures.h"
#include "smoothutil.h"
#include "test_files.h"

namespace {

// The value that the text "%12.7e" prints for v reads back as.
double printed(double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%12.7e", v);
  return std::strtod(buf, nullptr);
}

bool same_printed(vec original, vec read) {
  return printed(original.x) == read.x && printed(original.y) == read.y && printed(original.z) == read.z;
}

std::string write_to_text(tri* list) {
  char arg0[] = "prog";
  char* argv[] = {arg0};
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  write_obj(list, 1, argv);
  out_flush();
  testing::internal::GetCapturedStderr();
  return testing::internal::GetCapturedStdout();
}

tri* read_text(const std::string& text) {
  std::string name = scratch_file(text, "obj");
  reset_store();
  testing::internal::CaptureStderr();
  tri* list = read_obj(name.c_str(), 0);
  testing::internal::GetCapturedStderr();
  std::remove(name.c_str());
  return list;
}

int count_lines(const std::string& text, const std::string& start) {
  int n = 0;
  for (size_t p = 0; p < text.size(); p = text.find('\n', p) + 1) {
    if (text.compare(p, start.size(), start) == 0) n++;
    if (text.find('\n', p) == std::string::npos) break;
  }
  return n;
}

struct normals_case {
  const char* name;
  int sharp;            // compute_normals_3's sharp flag (tarvorelax -a)
  int without_every;    // every k-th triangle of the list loses its normals (0: none)
  bool smooth_numbers;  // every face names its vertex numbers as normal numbers
};

}  // namespace

TEST(ObjNormals, EveryCornerReadsBackBitForBit) {
  const normals_case cases[] = {
      {"sharp edges", 1, 0, false},
      {"smooth node normals", 0, 0, true},
      {"sharp edges, some triangles without normals", 1, 3, false},
      {"smooth, the first and every other triangle without normals", 0, 2, false},
  };
  for (const normals_case& c : cases) {
    SCOPED_TRACE(c.name);
    tri* list = read_mesh(icosphere_raw(2, 0.05));
    testing::internal::CaptureStderr();
    compute_normals_3(list, WEIGHT_ANGLE, c.sharp, 30);
    testing::internal::GetCapturedStderr();
    std::vector<tri*> tris = as_vector(list);
    for (size_t i = 0; c.without_every && i < tris.size(); i += size_t(c.without_every)) tris[i]->has_normals = 0;

    std::string text = write_to_text(list);
    if (c.smooth_numbers) {
      // Node normals: one "vn" per "v", and the old form "f a//a b//b c//c".
      EXPECT_EQ(count_lines(text, "vn "), count_lines(text, "v "));
      for (size_t p = text.find("\nf "); p != std::string::npos; p = text.find("\nf ", p + 1)) {
        int a, na, b, nb, d, nd;
        ASSERT_EQ(std::sscanf(text.c_str() + p + 1, "f %d//%d %d//%d %d//%d", &a, &na, &b, &nb, &d, &nd), 6);
        EXPECT_TRUE(a == na && b == nb && d == nd) << text.substr(p + 1, text.find('\n', p + 1) - p - 1);
      }
    } else if (c.sharp) {
      EXPECT_GT(count_lines(text, "vn "), count_lines(text, "v "));
    }

    std::vector<tri*> again = as_vector(read_text(text));
    ASSERT_EQ(again.size(), tris.size());
    for (size_t i = 0; i < tris.size(); i++) {
      const tri* a = tris[i];
      const tri* b = again[tris.size() - 1 - i];  // reading reverses the list
      ASSERT_EQ(b->has_normals, a->has_normals) << "triangle " << i;
      for (int k = 0; k < 3; k++) {
        EXPECT_TRUE(same_printed(a->nodes[k]->loc, b->nodes[k]->loc)) << "triangle " << i << " corner " << k;
        if (a->has_normals) {
          EXPECT_TRUE(same_printed(a->normal[k], b->normal[k])) << "triangle " << i << " corner " << k;
        }
      }
    }
  }
}
