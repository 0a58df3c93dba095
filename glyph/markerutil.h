// Module markerutil: scatters marker solids (spheres, dual cones, open boxes)
// over the triangles of a mesh and writes them as Radiance primitives.
//
// write_markers decides how many markers every triangle receives and builds
// each marker's frame (centre, unit normal, first edge, base size); the solid
// writers turn one frame into primitives, applying the random variations that
// concern them.  All randomness comes from tarvo_rand, in a fixed order per
// marker: density draw, size factor(s), in-plane jitter, normal tilt,
// rotation.
#ifndef TARVO_MARKERUTIL_H
#define TARVO_MARKERUTIL_H

#include "utils.h"

// Marker solids.
constexpr int MARKER_SPHERE = 0;
constexpr int MARKER_RECTANGLE = 1;  // open box around the normal
constexpr int MARKER_CONE = 2;       // dual cone

// The settings of one run, passed by value to every writer.
struct marker_settings {
  int kind = MARKER_SPHERE;
  double size = 1.0;        // marker size relative to the triangle's size
  int random_size = 0;      // draw a random size factor per marker (per box axis)
  double size_small = 0.6;  // smallest size factor
  double size_large = 1.6;  // largest size factor
  double size_range = 1.0;  // size_large - size_small, set after the option scan
  int per_element = 1;      // 1: density per triangle; 0: per unit area
  double density = 1.0;     // mean marker count
  int random_position = 0;  // move each marker randomly about the triangle's centre
  int random_rotation = 0;  // turn each box by a random angle about its normal
  int random_normal = 0;    // tilt each box's normal randomly
  double normal_pert = 1.0; // scale of the normal tilt
  double position_planar = 1.0;  // jitter radius in the triangle's plane (x marker size)
  double position_normal = 0.0;  // jitter reach along the normal (x marker size)
};

// Places and writes the markers of every triangle of the list, in list order.
// Returns the number of markers written.
int write_markers(tri* list, marker_settings settings, const char* format_key);

// The solid writers, one marker per call.  Each numbers its primitives with
// its own counter (0, 1, 2, ... over the run).
void write_sphere(vec marker_center, vec marker_normal, double marker_size,
                  marker_settings settings, const char* format_key);
void write_cone(vec marker_center, vec marker_normal, double marker_size,
                marker_settings settings, const char* format_key);
void write_rectangle(vec marker_center, vec marker_normal, vec marker_edge, double marker_size,
                     marker_settings settings, const char* format_key);

// One quadrilateral as a Radiance polygon "p<marker>_<face>", corners in the
// given order.  Returns 0.
int write_rad_rectangle(int marker, int face, vec c0, vec c1, vec c2, vec c3);

// ---------------------------------------------- shared by the solid writers

// One random size factor, from just above size_small to just above
// size_large; one draw.
double random_size_factor(const marker_settings& settings);
// A random point of the unit ball: three draws per attempt, repeated until
// the point lies inside.
vec random_unit_ball();
// The marker centre moved by a random offset: within a disc of radius
// position_planar x marker_size in the plane normal to `normal`, plus up to
// position_normal x marker_size along it.  Draws one unit-ball point.
vec jitter_center(vec center, vec normal, double marker_size, const marker_settings& settings);

// The size D of a sphere or dual cone (one size factor when random_size is
// set), then its centre jittered when random_position is set, in that draw
// order.  Returns D; moves *center.
double vary_round_marker(vec* center, vec normal, double marker_size,
                         const marker_settings& settings);

// Ends the run (status 1) unless the key selects Radiance output.
void check_format_key(const char* format_key);

// Writes the values as "%g" numbers separated by single blanks.
void out_g_values(const double* values, int n);

#endif
