// Private to the glTF reader (read_gltf.cpp and its gltf_*.cpp helpers):
// the parts of a glTF 2.0 asset that the reader uses, checked as they are
// taken from the JSON, and the steps that turn them into triangles.
#ifndef TARVO_GLTF_H
#define TARVO_GLTF_H

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "utils.h"

// Stops the run for input that is no glTF the reader can read:
// "ERROR (read_gltf): <message>\nQuitting.", status 1.
[[noreturn]] __attribute__((format(printf, 1, 2))) void gltf_error(const char* format, ...);

constexpr int GLTF_BYTE = 5120;
constexpr int GLTF_UNSIGNED_BYTE = 5121;
constexpr int GLTF_SHORT = 5122;
constexpr int GLTF_UNSIGNED_SHORT = 5123;
constexpr int GLTF_UNSIGNED_INT = 5125;
constexpr int GLTF_FLOAT = 5126;

// Bytes of one component of a component type (0 for no known type).
int gltf_component_bytes(int type);

// A buffer: the binary chunk of a glb, a data URI or a file beside the
// .gltf, loaded when a view that is read needs it.
struct gltf_buffer {
  uint64_t byte_length = 0;
  bool has_uri = false;
  std::string uri;
  bool loaded = false;
  const unsigned char* data = nullptr;  // byte_length bytes once loaded
  std::vector<unsigned char> own;       // the bytes, unless they are the glb's
};

// EXT_meshopt_compression on a buffer view: where the compressed bytes are
// and how they decode.
enum gltf_meshopt_mode { MESHOPT_ATTRIBUTES, MESHOPT_TRIANGLES, MESHOPT_INDICES };
enum gltf_meshopt_filter { MESHOPT_NONE, MESHOPT_OCTAHEDRAL, MESHOPT_QUATERNION, MESHOPT_EXPONENTIAL };
struct gltf_meshopt {
  size_t buffer = 0;
  uint64_t byte_offset = 0, byte_length = 0;
  uint64_t byte_stride = 0, count = 0;
  gltf_meshopt_mode mode = MESHOPT_ATTRIBUTES;
  gltf_meshopt_filter filter = MESHOPT_NONE;
};

struct gltf_view {
  size_t buffer = 0;
  uint64_t byte_offset = 0, byte_length = 0;
  uint64_t byte_stride = 0;  // 0: the elements are packed
  bool compressed = false;
  gltf_meshopt meshopt;
  // The decoded bytes of a compressed view, once it is read.
  bool decoded = false;
  std::vector<unsigned char> bytes;
};

struct gltf_sparse {
  uint64_t count = 0;
  size_t indices_view = 0;
  uint64_t indices_offset = 0;
  int indices_type = 0;
  size_t values_view = 0;
  uint64_t values_offset = 0;
};

struct gltf_accessor {
  bool has_view = false;
  size_t view = 0;
  uint64_t byte_offset = 0;
  int component_type = 0;
  bool normalized = false;
  uint64_t count = 0;
  int components = 0;  // 1 (SCALAR), 2, 3 or 4 (VECn); 0 for a matrix type
  bool has_sparse = false;
  gltf_sparse sparse;
};

struct gltf_primitive {
  int mode = 4;
  bool has_position = false, has_normal = false, has_indices = false;
  size_t position = 0, normal = 0, indices = 0;
};

struct gltf_mesh {
  std::vector<gltf_primitive> primitives;
};

// A transform: the 3 x 4 matrix p' = M (p, 1), rows first.
struct gltf_matrix {
  double m[3][4];
};
gltf_matrix gltf_identity();

struct gltf_node {
  bool has_mesh = false;
  size_t mesh = 0;
  gltf_matrix local;
  std::vector<size_t> children;
};

struct gltf_asset {
  std::vector<gltf_buffer> buffers;
  std::vector<gltf_view> views;
  std::vector<gltf_accessor> accessors;
  std::vector<gltf_mesh> meshes;
  std::vector<gltf_node> nodes;
  std::vector<size_t> roots;  // the nodes of the scene that is read
};

// Reads the JSON text[0, n) into `asset`, checking every field the reader
// uses (types, ranges, references) and the required extensions.
void parse_gltf_json(const char* text, size_t n, gltf_asset* asset);

// Where the buffers' files are: the .gltf's folder ("" for the current
// one), or none (standard input: data URIs only).
struct gltf_place {
  bool has_folder = true;
  std::string folder;
};
// Loads buffer i if it is not loaded yet: the glb's binary chunk (`chunk`,
// chunk_size bytes, for buffer 0 without a URI), a data URI, or a file in
// the folder named by a relative URI.
void load_gltf_buffer(gltf_asset* asset, size_t i, const gltf_place& place, const unsigned char* chunk,
                      size_t chunk_size, bool has_chunk);
// Checks a buffer's URI (not a data URI) and gives the path it names in
// the folder; stops the run for one that leaves it.
std::string gltf_buffer_path(const std::string& uri, const gltf_place& place);
// Decodes base64 text (RFC 4648, "=" padding optional); false for text that
// is no base64.
bool decode_gltf_base64(const char* text, size_t n, std::vector<unsigned char>* out);

// The bytes of view v (loading its buffer, decoding a compressed one):
// *size bytes at the return.
struct gltf_loader {
  gltf_asset* asset;
  gltf_place place;
  const unsigned char* chunk = nullptr;
  size_t chunk_size = 0;
  bool has_chunk = false;
};
const unsigned char* gltf_view_bytes(gltf_loader* l, size_t v, uint64_t* size);

// The values of an accessor as doubles, `components` per element
// (normalized integers mapped to [-1, 1] or [0, 1], sparse values applied).
void read_gltf_floats(gltf_loader* l, size_t accessor, std::vector<double>* out);
// The elements of a VEC3 accessor as doubles, handed over a block at a
// time on the pool's threads: put(begin, end, values) gets elements
// [begin, end), three values each (without a view or with sparse values,
// all of them at once).
void for_each_gltf_vec3(gltf_loader* l, size_t accessor,
                        const std::function<void(size_t begin, size_t end, const double* values)>& put);
// The values of an index accessor (unsigned integers), its count of them
// written at out.
void read_gltf_indices(gltf_loader* l, size_t accessor, uint32_t* out);

// One mesh to read with the transform its node's place in the tree gives.
struct gltf_instance {
  size_t mesh;
  gltf_matrix world;
};
// The meshes the scene's node tree reaches, in the order of a walk of the
// tree (each node before its children, children in order).
void gltf_scene_instances(const gltf_asset& asset, std::vector<gltf_instance>* out);
// The matrix of a node's translation, rotation (x, y, z, w) and scale.
gltf_matrix gltf_trs_matrix(const double t[3], const double r[4], const double s[3]);
gltf_matrix gltf_multiply(const gltf_matrix& a, const gltf_matrix& b);  // a after b
// Applies the linear part and the translation of a matrix to p.  Terms of
// zero entries are not added, so a matrix that only permutes and negates
// axes gives the coordinates exactly (negative zeros included).
vec gltf_transform_point(const gltf_matrix& a, const double p[3]);
vec gltf_transform_vector(const double a[3][3], const double p[3]);

#endif
