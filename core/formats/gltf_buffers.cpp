// The bytes of a glTF asset's buffers and buffer views.
//
// A buffer is the glb's binary chunk, a base64 data URI, or a file that a
// relative URI names.  Only files inside the folder of the .gltf are
// opened: the URI must be a relative path (no scheme, no leading "/", no
// query or fragment) with no ".." segment, both as written and once its
// %XX escapes are decoded (glTF writes file names as URI paths, escaped);
// a decoded name may not hold a NUL byte either.  Standard input has no
// folder, so there only data URIs are read.
//
// A view compressed with EXT_meshopt_compression is decoded with
// meshoptimizer's decoders (and filters) when it is first read.
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include <meshoptimizer.h>

#include "gltf.h"
#include "inout.h"

namespace {

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Whether a path has a ".." segment, or begins with "/".
bool leaves_folder(const std::string& path) {
  if (!path.empty() && path[0] == '/') return true;
  size_t start = 0;
  for (;;) {
    size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    if (end - start == 2 && path.compare(start, 2, "..") == 0) return true;
    if (end == path.size()) return false;
    start = end + 1;
  }
}

void read_file_bytes(const std::string& path, const std::string& uri, uint64_t n, std::vector<unsigned char>* out) {
  text_file f;
  if (!open_text_file(&f, path.c_str())) gltf_error("cannot open the buffer file %s", uri.c_str());
  // (nothing is allocated for a length that the file does not hold)
  unsigned long long size = 0;
  if (text_file_size(&f, &size) && size < n) {
    close_text_file(&f);
    gltf_error("the buffer file %s holds fewer bytes than its byteLength", uri.c_str());
  }
  out->resize(size_t(n));
  size_t got = read_bytes(&f, out->data(), size_t(n));
  bool failed = f.failed;
  close_text_file(&f);
  if (failed) gltf_error("error reading the buffer file %s", uri.c_str());
  if (got < n) gltf_error("the buffer file %s holds fewer bytes than its byteLength", uri.c_str());
}

// A data URI: "data:", a media type and parameters, ";base64,", the data.
bool is_data_uri(const std::string& uri) { return uri.compare(0, 5, "data:") == 0; }

void decode_data_uri(const std::string& uri, size_t i, std::vector<unsigned char>* out) {
  size_t comma = uri.find(',');
  if (comma == std::string::npos || comma < 12 || uri.compare(comma - 7, 7, ";base64") != 0)
    gltf_error("buffer %zu: a data URI that is not base64", i);
  if (!decode_gltf_base64(uri.data() + comma + 1, uri.size() - comma - 1, out))
    gltf_error("buffer %zu: its data URI is not valid base64", i);
}

}  // namespace

bool decode_gltf_base64(const char* text, size_t n, std::vector<unsigned char>* out) {
  while (n > 0 && text[n - 1] == '=') n--;
  if (n % 4 == 1) return false;
  out->resize(n / 4 * 3 + (n % 4 ? n % 4 - 1 : 0));
  static signed char table[256];
  static bool made = false;
  if (!made) {
    std::memset(table, -1, sizeof table);
    const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    for (int k = 0; k < 64; k++) table[static_cast<unsigned char>(alphabet[k])] = static_cast<signed char>(k);
    made = true;
  }
  unsigned char* p = out->data();
  uint32_t acc = 0;
  int bits = 0;
  for (size_t k = 0; k < n; k++) {
    int v = table[static_cast<unsigned char>(text[k])];
    if (v < 0) return false;
    acc = (acc << 6) | uint32_t(v);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      *p++ = static_cast<unsigned char>(acc >> bits);
    }
  }
  return true;
}

std::string gltf_buffer_path(const std::string& uri, const gltf_place& place) {
  const char* u = uri.c_str();
  // A scheme is letters, digits, "+", "-" and "." before a ":", which a
  // relative path may hold only after a "/".
  size_t colon = uri.find(':'), slash = uri.find('/');
  if (colon != std::string::npos && (slash == std::string::npos || colon < slash))
    gltf_error("the buffer URI %s is not a relative path (only files beside the glTF file are read)", u);
  if (uri.find_first_of("?#") != std::string::npos)
    gltf_error("the buffer URI %s has a query or fragment (only plain relative file names are read)", u);
  if (uri.empty() || leaves_folder(uri))
    gltf_error("the buffer URI %s leaves the glTF file's folder (only files beside it are read)", u);
  std::string name;
  for (size_t k = 0; k < uri.size(); k++) {
    if (uri[k] == '%') {
      int hi = k + 2 < uri.size() ? hex_value(uri[k + 1]) : -1;
      int lo = hi >= 0 ? hex_value(uri[k + 2]) : -1;
      if (lo < 0) gltf_error("the buffer URI %s has a %% that begins no escape", u);
      name.push_back(char(hi * 16 + lo));
      k += 2;
    } else {
      name.push_back(uri[k]);
    }
  }
  if (name.find('\0') != std::string::npos || leaves_folder(name))
    gltf_error("the buffer URI %s leaves the glTF file's folder (only files beside it are read)", u);
  if (!place.has_folder)
    gltf_error("the buffer URI %s names a file, but standard input has no folder (only data URIs are read there)", u);
  return place.folder + name;
}

void load_gltf_buffer(gltf_asset* asset, size_t i, const gltf_place& place, const unsigned char* chunk,
                      size_t chunk_size, bool has_chunk) {
  gltf_buffer& b = asset->buffers[i];
  if (b.loaded) return;
  if (!b.has_uri) {
    if (i != 0 || !has_chunk) gltf_error("buffer %zu has no URI and no binary chunk holds it", i);
    if (chunk_size < b.byte_length) gltf_error("the binary chunk holds fewer bytes than buffer 0's byteLength");
    b.data = chunk;
  } else {
    if (is_data_uri(b.uri)) {
      decode_data_uri(b.uri, i, &b.own);
      if (b.own.size() < b.byte_length) gltf_error("buffer %zu: its data URI holds fewer bytes than its byteLength", i);
    } else {
      read_file_bytes(gltf_buffer_path(b.uri, place), b.uri, b.byte_length, &b.own);
    }
    b.data = b.own.data();
  }
  b.loaded = true;
}

namespace {

void decode_meshopt(gltf_loader* l, size_t v) {
  gltf_view& view = l->asset->views[v];
  const gltf_meshopt& m = view.meshopt;
  load_gltf_buffer(l->asset, m.buffer, l->place, l->chunk, l->chunk_size, l->has_chunk);
  const unsigned char* source = l->asset->buffers[m.buffer].data + m.byte_offset;
  const size_t n = size_t(m.byte_length);
  // The codecs take at least a byte per triangle (TRIANGLES) or index
  // (INDICES), and a vertex stream's bytes shrink at most 64-fold (two bits
  // per byte of 16 vertices): larger claims are no such data, and nothing
  // is allocated for them.
  bool fits = m.mode == MESHOPT_ATTRIBUTES  ? m.byte_stride * m.count <= 64 * uint64_t(n)
              : m.mode == MESHOPT_TRIANGLES ? m.count / 3 <= uint64_t(n)
                                            : m.count <= uint64_t(n);
  if (!fits) gltf_error("buffer view %zu: its compressed data are too short for its count", v);
  view.bytes.resize(size_t(m.byte_stride * m.count));
  const size_t count = size_t(m.count), stride = size_t(m.byte_stride);
  int status = 0;
  if (m.mode == MESHOPT_ATTRIBUTES) {
    status = meshopt_decodeVertexBuffer(view.bytes.data(), count, stride, source, n);
  } else if (m.mode == MESHOPT_TRIANGLES) {
    status = meshopt_decodeIndexBuffer(view.bytes.data(), count, stride, source, n);
  } else {
    status = meshopt_decodeIndexSequence(view.bytes.data(), count, stride, source, n);
  }
  if (status != 0) gltf_error("buffer view %zu: its compressed data do not decode", v);
  if (m.filter != MESHOPT_NONE && m.mode != MESHOPT_ATTRIBUTES)
    gltf_error("buffer view %zu: a filter on indices", v);
  if (m.filter == MESHOPT_OCTAHEDRAL) {
    if (stride != 4 && stride != 8) gltf_error("buffer view %zu: the octahedral filter needs 4 or 8 bytes", v);
    meshopt_decodeFilterOct(view.bytes.data(), count, stride);
  } else if (m.filter == MESHOPT_QUATERNION) {
    if (stride != 8) gltf_error("buffer view %zu: the quaternion filter needs 8 bytes", v);
    meshopt_decodeFilterQuat(view.bytes.data(), count, stride);
  } else if (m.filter == MESHOPT_EXPONENTIAL) {
    meshopt_decodeFilterExp(view.bytes.data(), count, stride);
  }
  view.decoded = true;
}

}  // namespace

const unsigned char* gltf_view_bytes(gltf_loader* l, size_t v, uint64_t* size) {
  gltf_view& view = l->asset->views[v];
  *size = view.byte_length;
  if (view.compressed) {
    if (!view.decoded) decode_meshopt(l, v);
    return view.bytes.data();
  }
  load_gltf_buffer(l->asset, view.buffer, l->place, l->chunk, l->chunk_size, l->has_chunk);
  return l->asset->buffers[view.buffer].data + view.byte_offset;
}
