/*
 * Builds triangle lists in memory and turns the marker pass's printed output back into numbers.
 * Corner positions become a linked list, write_markers prints to a captured stdout, and the text
 * is parsed into primitives. The capture covers the whole process's stdout, so captures must not
 * be nested.
 */
#include "marker_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <random>
#include <sstream>

#include "inout.h"

tri* make_list(const std::vector<std::vector<vec>>& corners) {
  tri* head = nullptr;
  // tail points at the link to fill next, which keeps the input order; empty input returns null.
  tri** tail = &head;
  for (const auto& c : corners) {
    tri* t = new_tri();
    for (int i = 0; i < 3; i++) {
      // Each corner gets its own node, even where positions coincide.
      t->nodes[i] = new_node();
      t->nodes[i]->loc = c[i];
    }
    *tail = t;
    tail = &t->next;
  }
  return head;
}

tri* random_list(int count, unsigned seed) {
  std::mt19937 gen(seed);
  std::uniform_real_distribution<double> pos(-2, 2), size(0.2, 1.5);
  std::vector<std::vector<vec>> corners;
  while (int(corners.size()) < count) {
    vec c{pos(gen), pos(gen), pos(gen)};
    double s = size(gen);
    std::vector<vec> p;
    for (int i = 0; i < 3; i++) p.push_back(plus(c, vscale(s, vec{pos(gen), pos(gen), pos(gen)})));
    // Keep triangles whose area is a fair part of the square of their
    // longest edge, so their plane is well defined.
    vec n = cross(from(p[0], p[1]), from(p[0], p[2]));
    double longest = std::max({lengthsq(from(p[0], p[1])), lengthsq(from(p[1], p[2])),
                               lengthsq(from(p[0], p[2]))});
    // Legs 1 and 1 give 0.5 > 0.2 * 2, kept; legs 1 and 3 give 1.5 < 0.2 * 10, so new corners are
    // drawn.
    if (0.5 * length(n) > 0.2 * longest) corners.push_back(p);
  }
  return make_list(corners);
}

std::string capture_markers(tri* list, const marker_settings& settings, int* written) {
  testing::internal::CaptureStdout();
  int n = write_markers(list, settings, "rad");
  out_flush();
  if (written) *written = n;
  return testing::internal::GetCapturedStdout();
}

std::vector<primitive> markers_of(tri* t, const marker_settings& settings) {
  tri* next = t->next;
  // Cut off the rest of the list for this run; the link is restored below so callers can keep
  // walking.
  t->next = nullptr;
  std::vector<primitive> p = parse_primitives(capture_markers(t, settings));
  t->next = next;
  return p;
}

std::vector<primitive> parse_primitives(const std::string& text) {
  std::vector<primitive> out;
  std::istringstream in(text);
  std::string word;
  // Empty text yields no primitives.
  while (in >> word) {
    primitive p;
    p.modifier = word;
    in >> p.type >> p.name;
    double zero1, zero2;
    int n = 0;
    in >> zero1 >> zero2 >> n;
    p.values.resize(size_t(n));
    for (double& v : p.values) {
      std::string number;
      in >> number;
      v = std::strtod(number.c_str(), nullptr);  // reads "nan" and "inf" too
    }
    out.push_back(p);
  }
  return out;
}
