// Module glb_chain: several meshes in one binary glTF file, as levels of
// detail tied together by the MSFT_lod extension, and the HTML viewer page
// that embeds such a file and shows one level at a time.
#ifndef TARVO_GLB_CHAIN_H
#define TARVO_GLB_CHAIN_H

#include <cstdint>
#include <string>
#include <vector>

#include "formats.h"
#include "glb_pieces.h"

// What a prepared single-mesh file (make_glb_source) holds, for a file that
// gathers several: its counts, the bounds of its positions, and where its
// positions, normals and indices lie in its binary chunk, which begins at
// byte `bin_at` of the file and holds `bin_bytes` bytes before its padding.
struct glb_layout {
  uint64_t vertices = 0;
  uint64_t triangles = 0;
  bool with_normals = false;
  uint64_t index_bytes = 4;
  uint64_t normals_at = 0, indices_at = 0, bin_bytes = 0;
  uint64_t bin_at = 0;
  float lo[3] = {0, 0, 0}, hi[3] = {0, 0, 0};
};
glb_layout glb_source_layout(const glb_source* source);

// The chain's file: one scene whose one node, `<name>_LOD0`, shows level 0
// and names the nodes of the further levels, `<name>_LOD1`, ..., in its
// MSFT_lod extension, with the screen coverage from which each level is
// meant to be shown in its extras.  Each level's node holds its own mesh
// (named as the node), turned as build_glb turns its one mesh; a level
// without triangles has a node without a mesh.  Returns false, with
// `bytes` untouched, when the file would not fit the format's 32-bit length.
bool build_glb_chain(const std::vector<tri*>& levels, const std::string& name, std::vector<unsigned char>* bytes,
                     std::vector<glb_counts>* counts);

// The distinct nodes of the triangles of the list that binary glTF keeps,
// and their bounding box, as the single-mesh page counts them.
void count_html_nodes(tri* list, html_page* page);

// Writes the chain to standard output as binary glTF (key "glb") or as the
// HTML page of it (key "htm..."), with the messages of those writers.
void write_chain(const std::vector<tri*>& levels, const std::string& name, const char* key, int argc, char** argv);

#endif
