// Meshes built in memory and the marker pass's output read back as numbers,
// for the marker tests.
#ifndef TARVO_MARKER_FIXTURE_H
#define TARVO_MARKER_FIXTURE_H

#include <string>
#include <vector>

#include "markerutil.h"

// A triangle list (in the given order) over fresh nodes at the positions.
tri* make_list(const std::vector<std::vector<vec>>& corners);
// `count` well-shaped triangles of assorted sizes and orientations.
tri* random_list(int count, unsigned seed);

// One Radiance primitive: its header words and the numbers after "0 0 N".
struct primitive {
  std::string modifier, type, name;
  std::vector<double> values;
};

// Runs write_markers and returns what it printed, and the count it returned.
std::string capture_markers(tri* list, const marker_settings& settings, int* written = nullptr);
std::vector<primitive> parse_primitives(const std::string& text);
// The primitives of the markers of one triangle alone.
std::vector<primitive> markers_of(tri* t, const marker_settings& settings);

// Tolerance for numbers printed with six significant digits: the test
// meshes stay within a few units of the origin.
constexpr double PRINT_TOL = 3e-4;

#endif
