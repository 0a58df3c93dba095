// The JSON of a glTF asset, parsed with RapidJSON and checked field by
// field into the plain records of gltf.h: every reference names something
// that exists, every number is of the kind and range the format allows,
// every buffer view lies inside its buffer, and no required extension is
// one the reader does not know.  What the reader does not use (materials,
// textures, animations, cameras, skins) is not looked at.
#include <cmath>
#include <cstdint>
#include <cstring>

// This must stand before the first RapidJSON include, since the headers read it to turn on their
// std::string overloads.
#define RAPIDJSON_HAS_STDSTRING 1
#include <rapidjson/document.h>
#include <rapidjson/error/en.h>
#include <rapidjson/memorystream.h>

#include "gltf.h"
#include "inout.h"

namespace {

using json = rapidjson::Value;

// A place in the JSON, for messages: "accessors[3].count".
struct where {
  // Each nested place copies its parent's text and adds a key or an index, so a where may outlive
  // the one it was made from.
  std::string text;
  where(const char* t) : text(t) {}
  where(const where& w, const char* key) : text(w.text + "." + key) {}
  where(const where& w, size_t i) : text(w.text + "[" + std::to_string(i) + "]") {}
  // The pointer lives as long as this object. A temporary, as in where(w, key).c(), lasts to the
  // end of the full expression, long enough for the gltf_error call it is an argument of.
  const char* c() const { return text.c_str(); }
};

// Gives null both for an absent key and for a value that is no object, so callers may look into
// unchecked values. A key whose value is JSON null counts as present and then fails the callers'
// type checks. Of duplicate keys the first is found.
const json* member(const json& object, const char* key) {
  if (!object.IsObject()) return nullptr;
  json::ConstMemberIterator m = object.FindMember(key);
  return m == object.MemberEnd() ? nullptr : &m->value;
}

// Takes a pointer so that the result of member() can be passed straight in: a missing value and
// one of the wrong type end in the same message. The dereference relies on gltf_error not
// returning.
const json& need_object(const json* v, const where& w) {
  if (!v || !v->IsObject()) gltf_error("%s is not a JSON object", w.c());
  return *v;
}

// An array member (an empty one when absent).
const json* optional_array(const json& object, const char* key, const where& w) {
  const json* v = member(object, key);
  if (v && !v->IsArray()) gltf_error("%s is not an array", where(w, key).c());
  return v;
}

// Counts an absent array as empty, so the loops over optional arrays never touch a null pointer.
size_t array_size(const json* v) { return v ? size_t(v->Size()) : 0; }

// A whole number in [0, limit]: JSON writers may give 3 as 3.0.
bool whole_number(const json& v, uint64_t limit, uint64_t* out) {
  // Integers arrive here as RawNumber stored them. A negative one is neither Uint64 nor Double and
  // falls through to the final false.
  if (v.IsUint64()) {
    *out = v.GetUint64();
    return *out <= limit;
  }
  // Numbers written with a point or an exponent are doubles: 3.0 gives 3 and 1e2 gives 100, while
  // 2.5 is refused. So are integers too long for 64 bits, which lie above the limits used here.
  if (v.IsDouble()) {
    double d = v.GetDouble();
    // The range is tested before the cast, because converting a double that does not fit uint64_t
    // is undefined. Writing !(d >= 0) refuses a NaN as well as negative values.
    if (!(d >= 0) || d > double(limit) || d != std::floor(d)) return false;
    *out = uint64_t(d);
    return true;
  }
  return false;
}

// Up to this limit the conversion to double in whole_number is exact, and the sum of two such
// values still fits 64 bits.
constexpr uint64_t MAX_BYTES = uint64_t(1) << 53;  // what a JSON number holds exactly
constexpr uint64_t MAX_COUNT = 2147483647;          // counts and references fit an int

uint64_t need_number(const json& object, const char* key, const where& w, uint64_t limit) {
  const json* v = member(object, key);
  if (!v) gltf_error("%s is missing", where(w, key).c());
  uint64_t n = 0;
  if (!whole_number(*v, limit, &n)) gltf_error("%s is not a whole number in range", where(w, key).c());
  return n;
}

// Only an absent key gives `otherwise`, which is not itself held to the limit; a key that is
// present must pass the same checks as a required one.
uint64_t optional_number(const json& object, const char* key, const where& w, uint64_t limit, uint64_t otherwise) {
  return member(object, key) ? need_number(object, key, w, limit) : otherwise;
}

// A reference to item i of a top-level array of `count` items.
size_t need_reference(const json& object, const char* key, const where& w, size_t count, const char* what) {
  // The caller must already have sized the array referred to. With count 3 the references 0 to 2
  // pass and 3 is refused; with count 0 every reference is refused.
  uint64_t i = need_number(object, key, w, MAX_COUNT);
  if (i >= count) gltf_error("%s is %llu: there is no %s %llu", where(w, key).c(), (unsigned long long)i, what,
                             (unsigned long long)i);
  return size_t(i);
}

// When the key is absent *out is left as it was, so the returned flag decides whether the index
// means anything.
bool optional_reference(const json& object, const char* key, const where& w, size_t count, const char* what,
                        size_t* out) {
  if (!member(object, key)) return false;
  *out = need_reference(object, key, w, count, what);
  return true;
}

// Despite its name the value may be absent, which reads as false. The numbers 0 and 1 are not
// taken for booleans.
bool need_bool(const json& object, const char* key, const where& w) {
  const json* v = member(object, key);
  if (!v) return false;
  if (!v->IsBool()) gltf_error("%s is not true or false", where(w, key).c());
  return v->GetBool();
}

// An array of n numbers; false when absent.
bool numbers(const json& object, const char* key, const where& w, size_t n, double* out) {
  const json* v = member(object, key);
  // An absent key leaves `out` untouched; take_nodes relies on this to keep the defaults it has
  // filled in.
  if (!v) return false;
  if (!v->IsArray() || v->Size() != n) gltf_error("%s is not an array of %zu numbers", where(w, key).c(), n);
  for (size_t i = 0; i < n; i++) {
    const json& x = (*v)[rapidjson::SizeType(i)];
    if (!x.IsNumber()) gltf_error("%s is not an array of %zu numbers", where(w, key).c(), n);
    // GetDouble also converts values stored as integers, so [0, 0, 1] and [0.0, 0.0, 1.0] read
    // alike.
    out[i] = x.GetDouble();
  }
  return true;
}

// The returned pointer belongs to the JSON document and lasts only as long as it does; text kept
// in the asset must be copied.
const char* optional_string(const json& object, const char* key, const where& w) {
  const json* v = member(object, key);
  if (!v) return nullptr;
  if (!v->IsString()) gltf_error("%s is not a string", where(w, key).c());
  return v->GetString();
}

// Extensions whose meaning the reader knows: it reads the first two; the
// others change only how surfaces look.
const char* const KNOWN_EXTENSIONS[] = {"KHR_mesh_quantization", "EXT_meshopt_compression", "KHR_texture_transform",
                                        "KHR_materials_unlit",   "KHR_texture_basisu",      "EXT_texture_webp"};

// Runs before anything else is read, so that a file of another version gets a message about its
// version and not about some field that differs.
void check_asset(const json& doc) {
  const json* asset = member(doc, "asset");
  const char* version = asset && asset->IsObject() ? optional_string(*asset, "version", where("asset")) : nullptr;
  if (!version) gltf_error("the JSON is no glTF asset (it has no \"asset\" with a \"version\")");
  // Any 2.x version passes, since a minor version alone does not shut out a reader of 2.0;
  // minVersion does. Version "2.1" without minVersion is read, and with minVersion "2.1" it is
  // refused below.
  if (std::strncmp(version, "2.", 2) != 0) gltf_error("glTF version %s is not read (only version 2)", version);
  // A version was found, so asset is known to be an object here.
  const char* least = optional_string(*asset, "minVersion", where("asset"));
  if (least && std::strcmp(least, "2.0") != 0) gltf_error("glTF version %s is not read (only version 2.0)", least);
  // Only the required extensions can stop the reading; those a file merely uses are not looked at.
  const json* required = optional_array(doc, "extensionsRequired", where("glTF"));
  for (size_t i = 0; i < array_size(required); i++) {
    const json& e = (*required)[rapidjson::SizeType(i)];
    if (!e.IsString()) gltf_error("extensionsRequired[%zu] is not a string", i);
    bool known = false;
    for (const char* k : KNOWN_EXTENSIONS) known = known || std::strcmp(k, e.GetString()) == 0;
    if (!known) gltf_error("the file requires the extension %s, which is not read", e.GetString());
  }
}

void take_buffers(const json& doc, gltf_asset* a) {
  const json* list = optional_array(doc, "buffers", where("glTF"));
  // One record is made for each item, at the same index as in the file, so a checked reference
  // serves directly as an index into the vector. The other take_ functions do the same.
  a->buffers.resize(array_size(list));
  for (size_t i = 0; i < a->buffers.size(); i++) {
    where w(where("buffers"), i);
    const json& b = need_object(&(*list)[rapidjson::SizeType(i)], w);
    gltf_buffer& out = a->buffers[i];
    out.byte_length = need_number(b, "byteLength", w, MAX_BYTES);
    const char* uri = optional_string(b, "uri", w);
    // Keeps an absent uri apart from one that is present but empty.
    out.has_uri = uri != nullptr;
    if (uri) out.uri.assign(uri, member(b, "uri")->GetStringLength());
  }
}

void check_range(uint64_t offset, uint64_t length, uint64_t total, const char* what) {
  // Written with a subtraction so that offset + length is never formed; the first test keeps total
  // - offset from wrapping. With total 100 and offset 40 a length of 60 passes and 61 does not;
  // offset 100 with length 0 passes.
  if (offset > total || length > total - offset) gltf_error("%s reaches beyond its buffer", what);
}

// Reads where the compressed bytes lie. This buffer and range are separate from those of the
// enclosing view, and are checked against their own buffer. Needs a.buffers to be filled.
void take_meshopt(const json& e, const where& w, const gltf_asset& a, gltf_meshopt* m) {
  m->buffer = need_reference(e, "buffer", w, a.buffers.size(), "buffer");
  m->byte_offset = optional_number(e, "byteOffset", w, MAX_BYTES, 0);
  m->byte_length = need_number(e, "byteLength", w, MAX_BYTES);
  m->byte_stride = need_number(e, "byteStride", w, 256);
  m->count = need_number(e, "count", w, MAX_COUNT);
  check_range(m->byte_offset, m->byte_length, a.buffers[m->buffer].byte_length, w.c());
  const char* mode = optional_string(e, "mode", w);
  // The mode must be given, whereas an absent filter below means the same as "NONE".
  if (!mode) gltf_error("%s.mode is missing", w.c());
  if (std::strcmp(mode, "ATTRIBUTES") == 0) {
    m->mode = MESHOPT_ATTRIBUTES;
  } else if (std::strcmp(mode, "TRIANGLES") == 0) {
    m->mode = MESHOPT_TRIANGLES;
  } else if (std::strcmp(mode, "INDICES") == 0) {
    m->mode = MESHOPT_INDICES;
  } else {
    gltf_error("%s.mode is %s: no compression mode", w.c(), mode);
  }
  const char* filter = optional_string(e, "filter", w);
  if (!filter || std::strcmp(filter, "NONE") == 0) {
    m->filter = MESHOPT_NONE;
  } else if (std::strcmp(filter, "OCTAHEDRAL") == 0) {
    m->filter = MESHOPT_OCTAHEDRAL;
  } else if (std::strcmp(filter, "QUATERNION") == 0) {
    m->filter = MESHOPT_QUATERNION;
  } else if (std::strcmp(filter, "EXPONENTIAL") == 0) {
    m->filter = MESHOPT_EXPONENTIAL;
  } else {
    gltf_error("%s.filter is %s: no compression filter", w.c(), filter);
  }
  // Attribute strides are the multiples of 4 from 4 to 256; 0 needs its own test as it too divides
  // by 4. The two index modes take strides of 2 or 4 bytes only.
  bool stride_ok = m->mode == MESHOPT_ATTRIBUTES ? m->byte_stride % 4 == 0 && m->byte_stride > 0
                                                 : m->byte_stride == 2 || m->byte_stride == 4;
  if (!stride_ok) gltf_error("%s.byteStride does not suit its mode", w.c());
  // In this mode count is the number of indices, three to a triangle: 6 passes and 7 does not.
  if (m->mode == MESHOPT_TRIANGLES && m->count % 3 != 0) gltf_error("%s.count is no whole number of triangles", w.c());
}

// Must follow take_buffers, since each view's buffer reference and byte range are checked against
// the records made there.
void take_views(const json& doc, gltf_asset* a) {
  const json* list = optional_array(doc, "bufferViews", where("glTF"));
  a->views.resize(array_size(list));
  for (size_t i = 0; i < a->views.size(); i++) {
    where w(where("bufferViews"), i);
    const json& v = need_object(&(*list)[rapidjson::SizeType(i)], w);
    gltf_view& out = a->views[i];
    out.buffer = need_reference(v, "buffer", w, a->buffers.size(), "buffer");
    out.byte_offset = optional_number(v, "byteOffset", w, MAX_BYTES, 0);
    out.byte_length = need_number(v, "byteLength", w, MAX_BYTES);
    out.byte_stride = optional_number(v, "byteStride", w, 252, 0);
    // A stride of 0 in the record means none was given. Testing for the key as well refuses a
    // written 0 but lets the default through.
    if (member(v, "byteStride") && out.byte_stride < 4) gltf_error("%s.byteStride is below 4", w.c());
    check_range(out.byte_offset, out.byte_length, a->buffers[out.buffer].byte_length, w.c());
    const json* ext = member(v, "extensions");
    // An "extensions" value that is no object counts as having no compression, because member()
    // gives null for it.
    const json* meshopt = ext ? member(*ext, "EXT_meshopt_compression") : nullptr;
    if (meshopt) {
      where mw(where(where(w, "extensions"), "EXT_meshopt_compression"));
      take_meshopt(need_object(meshopt, mw), mw, *a, &out.meshopt);
      out.compressed = true;
      // Stride is at most 256 and count fits an int, so the product cannot overflow 64 bits.
      // Stride 12 and count 100 call for a byteLength of 1200.
      if (out.byte_length != out.meshopt.byte_stride * out.meshopt.count)
        gltf_error("%s.byteLength is not the decoded size of its compressed data", w.c());
    }
  }
}

// Gives 1 to 4 for scalars and vectors, 0 for the matrix types and -1 for an unknown name. The 0
// lets a file hold matrix accessors, while the tests in take_meshes keep them from serving as
// positions, normals or indices.
int components_of(const char* type) {
  if (std::strcmp(type, "SCALAR") == 0) return 1;
  if (std::strcmp(type, "VEC2") == 0) return 2;
  if (std::strcmp(type, "VEC3") == 0) return 3;
  if (std::strcmp(type, "VEC4") == 0) return 4;
  if (std::strcmp(type, "MAT2") == 0 || std::strcmp(type, "MAT3") == 0 || std::strcmp(type, "MAT4") == 0) return 0;
  return -1;
}

int component_type(const json& object, const char* key, const where& w) {
  // The limit keeps the value within an int; which numbers are really types is left to
  // gltf_component_bytes, where 0 means unknown.
  int t = int(need_number(object, key, w, 99999));
  if (gltf_component_bytes(t) == 0) gltf_error("%s is %d: no component type", where(w, key).c(), t);
  return t;
}

// Needs the views to be taken first: an accessor refers to one view for its plain data, and to two
// more when it is sparse.
void take_accessors(const json& doc, gltf_asset* a) {
  const json* list = optional_array(doc, "accessors", where("glTF"));
  a->accessors.resize(array_size(list));
  for (size_t i = 0; i < a->accessors.size(); i++) {
    where w(where("accessors"), i);
    const json& v = need_object(&(*list)[rapidjson::SizeType(i)], w);
    gltf_accessor& out = a->accessors[i];
    // An accessor may have no view; out.view is then not set here and has_view must be asked
    // first.
    out.has_view = optional_reference(v, "bufferView", w, a->views.size(), "bufferView", &out.view);
    out.byte_offset = optional_number(v, "byteOffset", w, MAX_BYTES, 0);
    out.component_type = component_type(v, "componentType", w);
    out.normalized = need_bool(v, "normalized", w);
    out.count = need_number(v, "count", w, MAX_COUNT);
    const char* type = optional_string(v, "type", w);
    if (!type) gltf_error("%s.type is missing", w.c());
    out.components = components_of(type);
    if (out.components < 0) gltf_error("%s.type is %s: no accessor type", w.c(), type);
    const json* sparse = member(v, "sparse");
    if (sparse) {
      where sw(w, "sparse");
      // Called for its check alone, which makes the uses of *sparse below valid.
      need_object(sparse, sw);
      out.has_sparse = true;
      gltf_sparse& s = out.sparse;
      s.count = need_number(*sparse, "count", sw, MAX_COUNT);
      // Sparse values replace elements of the accessor, so there cannot be more of them than
      // elements.
      if (s.count > out.count) gltf_error("%s.count is above the accessor's count", sw.c());
      where iw(sw, "indices");
      const json& ind = need_object(member(*sparse, "indices"), iw);
      s.indices_view = need_reference(ind, "bufferView", iw, a->views.size(), "bufferView");
      s.indices_offset = optional_number(ind, "byteOffset", iw, MAX_BYTES, 0);
      s.indices_type = component_type(ind, "componentType", iw);
      // component_type also lets signed and float types through, which cannot serve as indices.
      if (s.indices_type != GLTF_UNSIGNED_BYTE && s.indices_type != GLTF_UNSIGNED_SHORT &&
          s.indices_type != GLTF_UNSIGNED_INT)
        gltf_error("%s.componentType is no unsigned integer type", iw.c());
      where vw(sw, "values");
      const json& val = need_object(member(*sparse, "values"), vw);
      s.values_view = need_reference(val, "bufferView", vw, a->views.size(), "bufferView");
      s.values_offset = optional_number(val, "byteOffset", vw, MAX_BYTES, 0);
    }
  }
}

void take_meshes(const json& doc, gltf_asset* a) {
  const json* list = optional_array(doc, "meshes", where("glTF"));
  a->meshes.resize(array_size(list));
  for (size_t i = 0; i < a->meshes.size(); i++) {
    where w(where("meshes"), i);
    const json& m = need_object(&(*list)[rapidjson::SizeType(i)], w);
    const json* prims = optional_array(m, "primitives", w);
    // A missing array is refused, but an empty one passes and gives a mesh without primitives.
    if (!prims) gltf_error("%s.primitives is missing", w.c());
    gltf_mesh& out = a->meshes[i];
    out.primitives.resize(array_size(prims));
    for (size_t j = 0; j < out.primitives.size(); j++) {
      where pw(where(w, "primitives"), j);
      const json& p = need_object(&(*prims)[rapidjson::SizeType(j)], pw);
      gltf_primitive& q = out.primitives[j];
      // An absent mode becomes 4, which is triangles in glTF; values above 6 are refused.
      q.mode = int(optional_number(p, "mode", pw, 6, 4));
      where aw(pw, "attributes");
      const json& attributes = need_object(member(p, "attributes"), aw);
      size_t n = a->accessors.size();
      q.has_position = optional_reference(attributes, "POSITION", aw, n, "accessor", &q.position);
      q.has_normal = optional_reference(attributes, "NORMAL", aw, n, "accessor", &q.normal);
      q.has_indices = optional_reference(p, "indices", pw, n, "accessor", &q.indices);
      // The flag is tested first, since q.position is an index only when the attribute was given.
      if (q.has_position && a->accessors[q.position].components != 3)
        gltf_error("%s.POSITION is no VEC3 accessor", aw.c());
      if (q.has_normal && a->accessors[q.normal].components != 3) gltf_error("%s.NORMAL is no VEC3 accessor", aw.c());
      if (q.has_indices) {
        const gltf_accessor& x = a->accessors[q.indices];
        // Asking for exactly one component also shuts out matrix accessors, whose count is 0.
        if (x.components != 1 || x.normalized ||
            (x.component_type != GLTF_UNSIGNED_BYTE && x.component_type != GLTF_UNSIGNED_SHORT &&
             x.component_type != GLTF_UNSIGNED_INT))
          gltf_error("%s.indices is no accessor of unsigned integer scalars", pw.c());
      }
    }
  }
}

void take_nodes(const json& doc, gltf_asset* a) {
  const json* list = optional_array(doc, "nodes", where("glTF"));
  // All the nodes exist before the first is read, so a child may have a higher index than its
  // parent.
  a->nodes.resize(array_size(list));
  for (size_t i = 0; i < a->nodes.size(); i++) {
    where w(where("nodes"), i);
    const json& v = need_object(&(*list)[rapidjson::SizeType(i)], w);
    gltf_node& out = a->nodes[i];
    out.has_mesh = optional_reference(v, "mesh", w, a->meshes.size(), "mesh", &out.mesh);
    const json* children = optional_array(v, "children", w);
    for (size_t k = 0; k < array_size(children); k++) {
      where cw(where(w, "children"), k);
      uint64_t c = 0;
      // Calls whole_number directly because array items have no key for need_number to look up.
      // Only existence is checked here; a node reached twice is found later, in the walk of
      // gltf_scene_instances.
      if (!whole_number((*children)[rapidjson::SizeType(k)], MAX_COUNT, &c) || c >= a->nodes.size())
        gltf_error("%s names no node", cw.c());
      out.children.push_back(size_t(c));
    }
    double m[16];
    // A given matrix wins: translation, rotation and scale are then not read at all. The array m
    // holds values only when this call returns true.
    if (numbers(v, "matrix", w, 16, m)) {
      // Columns first in the file.
      for (int r = 0; r < 3; r++) {
        // Column c of the file starts at item 4 * c, so the translation in items 12, 13 and 14
        // lands in column 3 of the three rows. Items 3, 7, 11 and 15, the bottom row, are dropped.
        for (int c = 0; c < 4; c++) out.local.m[r][c] = m[4 * c + r];
      }
    } else {
      // The defaults make up the identity, with the quaternion's w last; each of the three calls
      // below overwrites its own array only if the key is there.
      double t[3] = {0, 0, 0}, r[4] = {0, 0, 0, 1}, s[3] = {1, 1, 1};
      numbers(v, "translation", w, 3, t);
      numbers(v, "rotation", w, 4, r);
      numbers(v, "scale", w, 3, s);
      out.local = gltf_trs_matrix(t, r, s);
    }
  }
}

void take_scene(const json& doc, gltf_asset* a) {
  const json* scenes = optional_array(doc, "scenes", where("glTF"));
  size_t scene = 0;
  // A "scene" in a file without scenes fails inside this call, as the count is 0. Past the next
  // test there is therefore at least one scene: the named one, or the first when none is named.
  bool named = optional_reference(doc, "scene", where("glTF"), array_size(scenes), "scene", &scene);
  if (!named && array_size(scenes) == 0) {
    // No scene: every node that is no other node's child.
    std::vector<char> child(a->nodes.size(), 0);
    // Marks every node that some node lists as a child. If node 0 lists node 1 and node 2 stands
    // alone, the roots are 0 and 2; nodes that are only each other's children give no root.
    for (const gltf_node& n : a->nodes) {
      for (size_t c : n.children) child[c] = 1;
    }
    for (size_t i = 0; i < a->nodes.size(); i++) {
      if (!child[i]) a->roots.push_back(i);
    }
    return;
  }
  where w(where("scenes"), scene);
  const json& s = need_object(&(*scenes)[rapidjson::SizeType(scene)], w);
  const json* nodes = optional_array(s, "nodes", w);
  for (size_t k = 0; k < array_size(nodes); k++) {
    uint64_t c = 0;
    if (!whole_number((*nodes)[rapidjson::SizeType(k)], MAX_COUNT, &c) || c >= a->nodes.size())
      gltf_error("%s names no node", where(where(w, "nodes"), k).c());
    // Roots keep the order of the file, and with it the order in which the meshes are later
    // walked.
    a->roots.push_back(size_t(c));
  }
}

}  // namespace

// Also decides which component types the JSON reader accepts: component_type refuses those that
// give 0, so a case added here lets a new type in.
int gltf_component_bytes(int type) {
  switch (type) {
    case GLTF_BYTE:
    case GLTF_UNSIGNED_BYTE:
      return 1;
    case GLTF_SHORT:
    case GLTF_UNSIGNED_SHORT:
      return 2;
    case GLTF_UNSIGNED_INT:
    case GLTF_FLOAT:
      return 4;
    default:
      return 0;
  }
}

namespace {

// The document's builder, with the numbers converted here: integers exactly
// (to 64 bits, larger ones as doubles), other numbers as strtod converts
// them (core's exact parser), and none through RapidJSON's own conversion.
struct exact_numbers {
  // Not owned; this is the document that Populate is filling while the reader runs.
  rapidjson::Document* d;
  // The calls that are not numbers go to the document unchanged. Numbers come through RawNumber,
  // because the parse flags ask for them as text.
  bool Null() { return d->Null(); }
  bool Bool(bool b) { return d->Bool(b); }
  bool Int(int i) { return d->Int(i); }
  bool Uint(unsigned i) { return d->Uint(i); }
  bool Int64(int64_t i) { return d->Int64(i); }
  bool Uint64(uint64_t i) { return d->Uint64(i); }
  bool Double(double v) { return d->Double(v); }
  bool String(const char* s, rapidjson::SizeType n, bool copy) { return d->String(s, n, copy); }
  bool Key(const char* s, rapidjson::SizeType n, bool copy) { return d->Key(s, n, copy); }
  bool StartObject() { return d->StartObject(); }
  bool EndObject(rapidjson::SizeType n) { return d->EndObject(n); }
  bool StartArray() { return d->StartArray(); }
  bool EndArray(rapidjson::SizeType n) { return d->EndArray(n); }
  bool RawNumber(const char* s, rapidjson::SizeType n, bool) {
    // (JSON's grammar: "-"? digits ("." digits)? ([eE] [+-]? digits)?)
    bool integer = true;
    // A point or an exponent makes the number a double even when its value is whole, which is why
    // whole_number has to deal with 3.0.
    for (rapidjson::SizeType k = 0; k < n; k++) integer = integer && s[k] != '.' && s[k] != 'e' && s[k] != 'E';
    if (integer) {
      const bool negative = s[0] == '-';
      uint64_t v = 0;
      bool fits = true;
      for (rapidjson::SizeType k = negative ? 1 : 0; k < n && fits; k++) {
        uint64_t digit = uint64_t(s[k] - '0');
        // Tests before multiplying whether v * 10 + digit still fits. For 18446744073709551615 the
        // last step compares 1844674407370955161 with the same number and passes; with a final 6
        // the bound is one less and the number does not fit.
        if (v > (UINT64_MAX - digit) / 10) fits = false;
        v = v * 10 + digit;
      }
      if (fits && !negative) return d->Uint64(v);
      // The magnitude is held to INT64_MAX so that its negation is defined; -9223372036854775808
      // therefore becomes a double.
      if (fits && v <= uint64_t(INT64_MAX)) return d->Int64(-int64_t(v));
    }
    return d->Double(parse_double(s, n));
  }
};

}  // namespace

// Expects an empty asset: children and roots are appended to what is there. The strings kept are
// copies, so nothing in it depends on the document, which ends with this call.
void parse_gltf_json(const char* text, size_t n, gltf_asset* asset) {
  rapidjson::Document doc;
  // Iterative: no recursion however deep the nesting.
  constexpr unsigned flags =
      rapidjson::kParseIterativeFlag | rapidjson::kParseNumbersAsStringsFlag | rapidjson::kParseValidateEncodingFlag;
  rapidjson::Reader reader;
  // The stream is bounded by n, so the text needs no terminating zero.
  rapidjson::MemoryStream bytes(text, n);
  rapidjson::ParseResult result;
  auto parse = [&](rapidjson::Document& d) {
    exact_numbers handler{&d};
    result = reader.Parse<flags>(bytes, handler);
    return !result.IsError();
  };
  // Populate takes over the finished value only if the function returns true. The outcome is kept
  // in `result` outside it, as a failed parse leaves the document null.
  doc.Populate(parse);
  // Tested before the type of the document, or broken JSON would be reported as not being an
  // object.
  if (result.IsError()) {
    gltf_error("the JSON is not valid at byte %zu: %s", result.Offset(), rapidjson::GetParseError_En(result.Code()));
  }
  if (!doc.IsObject()) gltf_error("the JSON is no glTF asset (it is not an object)");
  check_asset(doc);
  // The order matters from here on: views refer to buffers, accessors to views, meshes to
  // accessors, nodes to meshes and the scene to nodes. Each reference is checked against the
  // records already made, so a step moved forward would refuse good files.
  take_buffers(doc, asset);
  take_views(doc, asset);
  take_accessors(doc, asset);
  take_meshes(doc, asset);
  take_nodes(doc, asset);
  take_scene(doc, asset);
}
