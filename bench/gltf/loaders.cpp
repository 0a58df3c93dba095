// Two ways of taking a mesh out of a glb or a .gltf, timed on one file: TinyGLTF
// (Debian's libtinygltf, over nlohmann-json), and the suite's own glTF code
// over RapidJSON.  Each loads the file and decodes the first primitive's
// positions (as doubles) and indices (as 32-bit numbers), what the reader
// needs before it registers the corners as nodes.  One way per run, so that
// the peak memory is that way's own.
//   gltf_loaders tinygltf|ours FILE.glb|FILE.gltf
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <tiny_gltf.h>

#include "byte_order.h"
#include "gltf.h"
#include "inout.h"

namespace {

size_t tinygltf_way(const char* path, std::vector<double>* positions, std::vector<uint32_t>* indices) {
  tinygltf::TinyGLTF loader;
  tinygltf::Model model;
  std::string err, warn;
  const bool binary = std::strstr(path, ".glb") != nullptr;
  if (!(binary ? loader.LoadBinaryFromFile(&model, &err, &warn, path)
               : loader.LoadASCIIFromFile(&model, &err, &warn, path))) {
    std::fprintf(stderr, "tinygltf: %s\n", err.c_str());
    return 0;
  }
  const tinygltf::Primitive& p = model.meshes[0].primitives[0];
  const tinygltf::Accessor& pa = model.accessors[size_t(p.attributes.at("POSITION"))];
  const tinygltf::BufferView& pv = model.bufferViews[size_t(pa.bufferView)];
  const unsigned char* pd = model.buffers[size_t(pv.buffer)].data.data() + pv.byteOffset + pa.byteOffset;
  positions->resize(3 * pa.count);
  for (size_t i = 0; i < 3 * pa.count; i++) (*positions)[i] = double(load_f32(pd + 4 * i, false));
  const tinygltf::Accessor& ia = model.accessors[size_t(p.indices)];
  const tinygltf::BufferView& iv = model.bufferViews[size_t(ia.bufferView)];
  const unsigned char* id = model.buffers[size_t(iv.buffer)].data.data() + iv.byteOffset + ia.byteOffset;
  indices->resize(ia.count);
  for (size_t i = 0; i < ia.count; i++) {
    (*indices)[i] = ia.componentType == TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT ? load_u16(id + 2 * i, false)
                                                                            : load_u32(id + 4 * i, false);
  }
  return ia.count / 3;
}

size_t our_way(const char* path, std::vector<double>* positions, std::vector<uint32_t>* indices) {
  std::vector<unsigned char> file;
  text_file f;
  if (!open_text_file(&f, path)) return 0;
  unsigned long long size = 0;
  text_file_size(&f, &size);
  file.resize(size_t(size));
  read_bytes(&f, file.data(), file.size());
  close_text_file(&f);
  gltf_asset asset;
  gltf_loader l;
  l.asset = &asset;
  if (std::strstr(path, ".glb")) {
    uint32_t json = load_u32(file.data() + 12, false);
    parse_gltf_json(reinterpret_cast<const char*>(file.data()) + 20, json, &asset);
    l.chunk = file.data() + 28 + json;
    l.chunk_size = load_u32(file.data() + 20 + json, false);
    l.has_chunk = true;
  } else {
    parse_gltf_json(reinterpret_cast<const char*>(file.data()), file.size(), &asset);
  }
  const gltf_primitive& p = asset.meshes[0].primitives[0];
  positions->resize(3 * asset.accessors[p.position].count);
  for_each_gltf_vec3(&l, p.position, [&](size_t begin, size_t end, const double* v) {
    std::copy(v, v + 3 * (end - begin), positions->data() + 3 * begin);
  });
  indices->resize(asset.accessors[p.indices].count);
  read_gltf_indices(&l, p.indices, indices->data());
  return indices->size() / 3;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: gltf_loaders tinygltf|ours FILE.glb\n");
    return 2;
  }
  std::vector<double> positions;
  std::vector<uint32_t> indices;
  auto start = std::chrono::steady_clock::now();
  size_t tris = std::strcmp(argv[1], "tinygltf") == 0 ? tinygltf_way(argv[2], &positions, &indices)
                                                       : our_way(argv[2], &positions, &indices);
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  struct rusage u;
  getrusage(RUSAGE_SELF, &u);
  std::printf("%s: %zu triangles, %.3f s, peak %ld MB\n", argv[1], tris, seconds, u.ru_maxrss / 1024);
  return tris > 0 ? 0 : 1;
}
