// tarvoweather's Radiance output: the terrain polygons, then the water: a
// sphere at every node that carries water and a cylinder from it to its
// downstream node, both with a radius that grows with the square root of the
// flow.  It takes the place of the library's Radiance writer in this program.
#include <cmath>
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "erodeutil.h"
#include "inout.h"

namespace {

// A node carries water when its flow is above this.
constexpr double WATER_THRESHOLD = 0.0001;

char* put_lf_point(char* p, const vec& l) {
  *p++ = ' ';
  p = format_lf(p, l.x);
  *p++ = ' ';
  p = format_lf(p, l.y);
  *p++ = ' ';
  return format_lf(p, l.z);
}

// The water objects of one node, numbered from w; returns the end of the
// text and advances w.
char* put_water(char* p, const node* v, int& w) {
  double r = std::sqrt(v->total_flow) * 0.01;
  p = put_text(p, "water sphere w_");
  p = format_int(p, w);
  p = put_text(p, "\n0 0 4");
  p = put_lf_point(p, v->loc);
  *p++ = ' ';
  p = format_lf(p, r);
  *p++ = '\n';
  w++;
  if (const node* d = v->downstream) {
    p = put_text(p, "water cylinder w_");
    p = format_int(p, w);
    p = put_text(p, "\n0 0 7");
    p = put_lf_point(p, v->loc);
    p = put_lf_point(p, d->loc);
    *p++ = ' ';
    p = format_lf(p, r);
    *p++ = '\n';
    w++;
  }
  return p;
}

constexpr size_t WATER_ROOM = 11 * FORMAT_ROOM + 64;
constexpr size_t NODES_PER_BLOCK = 4096;

inline bool carries_water(const node* v) { return v->total_flow > WATER_THRESHOLD; }

// The water objects, named w_0, w_1, ... in one sequence: a cylinder takes
// the number after its node's sphere.  Blocks of nodes are formatted side by
// side, each from the first number of its block (a prefix sum of the
// objects before it), into buffers of their own that are written in order,
// a window of blocks at a time.
void write_water() {
  const std::vector<node*>& nodes = flow_nodes();
  size_t blocks = (nodes.size() + NODES_PER_BLOCK - 1) / NODES_PER_BLOCK;
  std::vector<int> first(blocks);
  parallel_for(blocks, 1, [&](size_t begin, size_t end) {
    for (size_t b = begin; b < end; b++) {
      int objects = 0;
      size_t last = std::min(nodes.size(), (b + 1) * NODES_PER_BLOCK);
      for (size_t i = b * NODES_PER_BLOCK; i < last; i++) {
        if (carries_water(nodes[i])) objects += nodes[i]->downstream ? 2 : 1;
      }
      first[b] = objects;
    }
  });
  int w = 0;
  for (int& f : first) {
    int objects = f;
    f = w;
    w += objects;
  }
  size_t window = size_t(thread_count()) * 2;
  std::vector<std::string> text(std::min(window, blocks));
  for (size_t from = 0; from < blocks; from += window) {
    size_t count = std::min(window, blocks - from);
    parallel_for(count, 1, [&](size_t begin, size_t end) {
      char room[WATER_ROOM];
      for (size_t k = begin; k < end; k++) {
        size_t b = from + k;
        std::string& out = text[k];
        out.clear();
        int number = first[b];
        size_t last = std::min(nodes.size(), (b + 1) * NODES_PER_BLOCK);
        for (size_t i = b * NODES_PER_BLOCK; i < last; i++) {
          if (!carries_water(nodes[i])) continue;
          char* e = put_water(room, nodes[i], number);
          out.append(room, size_t(e - room));
        }
      }
    });
    for (size_t k = 0; k < count; k++) out_write(text[k].data(), text[k].size());
  }
}

}  // namespace

int write_rad(tri* list) {
  std::fprintf(stderr, "Writing triangles to stdout");
  int count = write_rad_polygons(list);
  std::fprintf(stderr, "\n");
  write_water();
  std::fprintf(stderr, "Wrote Radiance ASCII information, %d triangles\n", count);
  return count;
}
