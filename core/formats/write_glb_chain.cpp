// A chain of levels of detail in one binary glTF file, and its HTML page.
//
// Each level is prepared as the single-mesh writer prepares its one mesh
// (make_glb_source: the same vertices, float32 positions, unit normals and
// indices), and the file gathers them: one binary chunk holding every
// level's data one after the other, each on a 4-byte boundary, and a JSON
// chunk whose accessors and buffer views point into it.  Only the scene's
// node, level 0, is in the scene: viewers that do not know MSFT_lod show
// the full level alone, and those that do switch to the levels its
// extension names as the mesh covers less of the screen.
#include "glb_chain.h"

#include <cstdio>
#include <cstring>
#include <memory>

#include "program.h"
#include "text.h"
#include "threads.h"

namespace {

constexpr uint32_t GLB_MAGIC = 0x46546C67;   // "glTF"
constexpr uint32_t CHUNK_JSON = 0x4E4F534A;  // "JSON"
constexpr uint32_t CHUNK_BIN = 0x004E4942;   // "BIN\0"

using source_ptr = std::unique_ptr<glb_source, void (*)(glb_source*)>;

// The JSON of the chain, whose levels' data begin at bin_at[i] of the
// binary chunk.
std::string chain_json(const std::vector<glb_layout>& levels, const std::vector<uint64_t>& bin_at,
                       const std::string& name, uint64_t bin_bytes) {
  std::string json = glb_asset_json();
  const size_t count = levels.size();
  if (count > 1) json += ",\"extensionsUsed\":[\"MSFT_lod\"]";
  json += ",\"scene\":0,\"scenes\":[{\"nodes\":[0]}],\"nodes\":[";
  size_t meshes = 0;
  for (size_t i = 0; i < count; i++) {
    if (i) json += ',';
    json += "{\"name\":\"" + name + "_LOD" + std::to_string(i) + "\"";
    if (levels[i].triangles > 0) {
      json += ",\"mesh\":";
      append_int(&json, meshes++);
    }
    // -90 degrees about x as the quaternion (x, y, z, w): +z becomes +y.
    json += ",\"rotation\":[-0.7071067811865476,0,0,0.7071067811865476]";
    if (i == 0 && count > 1) {
      json += ",\"extensions\":{\"MSFT_lod\":{\"ids\":[";
      for (size_t k = 1; k < count; k++) {
        if (k > 1) json += ',';
        append_int(&json, k);
      }
      // Level i has a quarter of the triangles of level i - 1, so it is
      // meant from a quarter of the screen coverage on: the triangles keep
      // about the same size on the screen.  Below the last value the mesh
      // is not drawn.
      json += "]}},\"extras\":{\"MSFT_screencoverage\":[";
      double coverage = 0.5;
      for (size_t k = 0; k < count; k++, coverage /= 4) {
        if (k) json += ',';
        append_number(&json, coverage);
      }
      json += "]}";
    }
    json += '}';
  }
  json += ']';
  std::string meshes_json, accessors, views;
  size_t accessor = 0, view = 0;
  for (size_t i = 0; i < count; i++) {
    const glb_layout& l = levels[i];
    if (l.triangles == 0) continue;
    if (!meshes_json.empty()) meshes_json += ',';
    meshes_json += "{\"name\":\"" + name + "_LOD" + std::to_string(i) + "\",\"primitives\":[{\"attributes\":{\"POSITION\":";
    append_int(&meshes_json, accessor);
    if (l.with_normals) {
      meshes_json += ",\"NORMAL\":";
      append_int(&meshes_json, accessor + 1);
    }
    meshes_json += "},\"indices\":";
    append_int(&meshes_json, accessor + (l.with_normals ? 2 : 1));
    meshes_json += ",\"material\":0,\"mode\":4}]}";

    if (!accessors.empty()) accessors += ',';
    append_accessor(&accessors, int(view), 5126, l.vertices, "VEC3");
    accessors += ",\"min\":";
    append_vec3(&accessors, l.lo);
    accessors += ",\"max\":";
    append_vec3(&accessors, l.hi);
    accessors += '}';
    if (l.with_normals) {
      accessors += ',';
      append_accessor(&accessors, int(view + 1), 5126, l.vertices, "VEC3");
      accessors += '}';
    }
    accessors += ',';
    append_accessor(&accessors, int(view + (l.with_normals ? 2 : 1)), l.index_bytes == 2 ? 5123 : 5125, 3 * l.triangles,
                    "SCALAR");
    accessors += '}';
    accessor += l.with_normals ? 3 : 2;

    if (!views.empty()) views += ',';
    append_view(&views, bin_at[i], 12 * l.vertices, 34962);
    if (l.with_normals) {
      views += ',';
      append_view(&views, bin_at[i] + l.normals_at, 12 * l.vertices, 34962);
    }
    views += ',';
    append_view(&views, bin_at[i] + l.indices_at, l.bin_bytes - l.indices_at, 34963);
    view += l.with_normals ? 3 : 2;
  }
  if (meshes > 0) {
    json += ",\"meshes\":[" + meshes_json + "]";
    json += GLB_STONE_MATERIALS;
    json += ",\"accessors\":[" + accessors + "],\"bufferViews\":[" + views + "],\"buffers\":[{\"byteLength\":";
    append_int(&json, bin_bytes);
    json += "}]";
  }
  json += '}';
  return json;
}

}  // namespace

bool build_glb_chain(const std::vector<tri*>& levels, const std::string& name, std::vector<unsigned char>* bytes,
                     std::vector<glb_counts>* counts) {
  std::vector<source_ptr> sources;
  std::vector<glb_layout> layouts;
  std::vector<uint64_t> bin_at;
  counts->assign(levels.size(), glb_counts());
  uint64_t bin = 0;
  for (size_t i = 0; i < levels.size(); i++) {
    sources.emplace_back(make_glb_source(levels[i], &(*counts)[i]), free_glb_source);
    if (!sources.back()) return false;
    layouts.push_back(glb_source_layout(sources.back().get()));
    bin_at.push_back(bin);
    bin += pad4(layouts.back().bin_bytes);
  }
  const std::string json = chain_json(layouts, bin_at, name, bin);
  const uint64_t json_chunk = pad4(json.size());
  const uint64_t total = 12 + 8 + json_chunk + (bin > 0 ? 8 + bin : 0);
  if (total > 0xffffffffu) return false;  // the header's length field
  bytes->assign(size_t(total), 0);
  unsigned char* p = bytes->data();
  p = put_u32(p, GLB_MAGIC);
  p = put_u32(p, 2);
  p = put_u32(p, uint32_t(total));
  p = put_u32(p, uint32_t(json_chunk));
  p = put_u32(p, CHUNK_JSON);
  std::memcpy(p, json.data(), json.size());
  std::memset(p + json.size(), ' ', size_t(json_chunk - json.size()));
  p += json_chunk;
  if (bin == 0) return true;
  p = put_u32(p, uint32_t(bin));
  p = put_u32(p, CHUNK_BIN);
  // Each level's data in pieces, the pieces made at once.
  constexpr size_t PIECE = size_t(1) << 20;
  struct piece {
    size_t level;
    uint64_t at, n;
  };
  std::vector<piece> pieces;
  for (size_t i = 0; i < levels.size(); i++) {
    const uint64_t n = pad4(layouts[i].bin_bytes);
    for (uint64_t at = 0; at < n; at += PIECE) pieces.push_back(piece{i, at, n - at < PIECE ? n - at : PIECE});
  }
  parallel_for(pieces.size(), 1, [&](size_t b, size_t e) {
    for (size_t k = b; k < e; k++) {
      const piece& c = pieces[k];
      glb_source_bytes(sources[c.level].get(), layouts[c.level].bin_at + c.at, size_t(c.n),
                       p + bin_at[c.level] + c.at);
    }
  });
  return true;
}

namespace {

// The end of the writers' messages: a dot per 5000 triangles of every
// level, the line's end, the triangles left out.
void report_chain_counts(const std::vector<glb_counts>& counts) {
  glb_counts all;
  for (const glb_counts& c : counts) {
    all.triangles += c.triangles;
    all.left_out += c.left_out;
  }
  report_glb_counts(all);
}

std::string level_counts(const std::vector<glb_counts>& counts) {
  std::string s;
  for (size_t i = 0; i < counts.size(); i++) {
    if (i) s += ", ";
    s += std::to_string(counts[i].triangles);
  }
  return s;
}

}  // namespace

void write_chain(const std::vector<tri*>& levels, const std::string& name, const char* key, int argc, char** argv) {
  const bool html = std::strncmp(key, "htm", 3) == 0;
  if (!html) refuse_binary_to_terminal("Binary glTF output");
  std::fprintf(stderr, "Writing triangles to stdout");
  std::vector<unsigned char> bytes;
  std::vector<glb_counts> counts;
  if (!build_glb_chain(levels, name, &bytes, &counts)) {
    std::fprintf(stderr, "\nMesh too large for binary glTF: the file would pass 4 GiB\n");
    end_program(STATUS_ERROR);
  }
  if (html) {
    html_page page;
    page.glb = bytes.data();
    page.glb_size = bytes.size();
    page.triangles = counts.empty() ? 0 : counts[0].triangles;
    for (const glb_counts& c : counts) page.levels.push_back(c.triangles);
    if (!levels.empty()) count_html_nodes(levels[0], &page);
    write_html_page(page, argc, argv);
  } else {
    out_write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  }
  report_chain_counts(counts);
  std::fprintf(stderr, "Wrote %s, %zu levels of detail: %s triangles\n", html ? "HTML viewer page" : "binary glTF information",
               counts.size(), level_counts(counts).c_str());
}
