// The values of glTF accessors: elements of one to four components at a
// stride in a buffer view (or zeros when there is no view), with sparse
// substitutions on top.  Attribute values become doubles: floats as they
// are, normalized integers by the format's rules (c / 127 at least -1 for
// signed bytes, c / 255 for unsigned ones, and the same for shorts), other
// integers (KHR_mesh_quantization) as their values.  Elements are decoded
// on the pool's threads; each writes its own entries only.
#include <algorithm>
#include <cstring>

#include "byte_order.h"
#include "gltf.h"

namespace {

constexpr size_t ELEMENT_SHARE = 1 << 15;  // elements a thread takes at once

// Decodes one little-endian component. Types without a case of their own are read as four unsigned
// bytes, so the type has to be a known one before this is called.
double component_value(const unsigned char* p, int type, bool normalized) {
  switch (type) {
    case GLTF_FLOAT:
      return double(load_f32(p, false));
    case GLTF_BYTE: {
      // The cast gives the byte its sign: 0xFF becomes -1, not 255.
      double c = double(static_cast<signed char>(p[0]));
      if (!normalized) return c;
      double v = c / 127.0;
      // Signed types have one more negative value than positive ones: -128 / 127 is about -1.008
      // and is raised to -1, so -128 and -127 give the same result.
      return v < -1.0 ? -1.0 : v;
    }
    case GLTF_UNSIGNED_BYTE:
      return normalized ? double(p[0]) / 255.0 : double(p[0]);
    case GLTF_SHORT: {
      // load_u16 yields an unsigned value, so 0xFFFF has to pass through int16_t to become -1.
      double c = double(static_cast<int16_t>(load_u16(p, false)));
      if (!normalized) return c;
      double v = c / 32767.0;
      return v < -1.0 ? -1.0 : v;
    }
    case GLTF_UNSIGNED_SHORT:
      return normalized ? double(load_u16(p, false)) / 65535.0 : double(load_u16(p, false));
    default:  // GLTF_UNSIGNED_INT
      return normalized ? double(load_u32(p, false)) / 4294967295.0 : double(load_u32(p, false));
  }
}

uint32_t index_value(const unsigned char* p, int type) {
  if (type == GLTF_UNSIGNED_BYTE) return p[0];
  if (type == GLTF_UNSIGNED_SHORT) return load_u16(p, false);
  return load_u32(p, false);
}

// Where `count` elements of `element` bytes at `stride` begin in a view,
// after checking that they lie inside it.
const unsigned char* elements_at(gltf_loader* l, size_t view, uint64_t offset, uint64_t count, uint64_t element,
                                 uint64_t stride, size_t accessor) {
  uint64_t size = 0;
  // Loads the buffer or decodes the view if that is still to be done. Callers get their pointer
  // here before they start parallel_for, so the threads only read bytes already in place.
  const unsigned char* data = gltf_view_bytes(l, view, &size);
  // The last element needs its own bytes but no full stride: 3 elements of 12 bytes at stride 16
  // need 16 * 2 + 12 = 44. A count of 0 is taken apart because count - 1 would wrap around.
  uint64_t need = count == 0 ? 0 : stride * (count - 1) + element;
  // Testing the offset first keeps size - offset from wrapping, and subtracting avoids a sum
  // offset + need that could overflow.
  if (offset > size || need > size - offset) gltf_error("accessor %zu reaches beyond its buffer view", accessor);
  return data + offset;
}

// Gives the distance between element starts, with the view's 0 turned into the element's own size.
// A shorter stride would make neighbouring elements overlap, so it stops the run.
uint64_t stride_of(const gltf_asset& a, size_t view, uint64_t element, size_t accessor) {
  uint64_t stride = a.views[view].byte_stride;
  if (stride == 0) return element;
  if (stride < element) gltf_error("accessor %zu: its elements are longer than the view's byteStride", accessor);
  return stride;
}

// Must run before sizes are worked out: a matrix has 0 components here, which would make its
// elements 0 bytes long.
void check_type(const gltf_accessor& x, size_t accessor) {
  if (x.components == 0) gltf_error("accessor %zu: a matrix where vectors are read", accessor);
  if (x.component_type == GLTF_UNSIGNED_INT && x.normalized)
    gltf_error("accessor %zu: normalized unsigned ints are no attribute type", accessor);
}

// The sparse indices of accessor x, each checked against its count.
void sparse_indices(gltf_loader* l, const gltf_accessor& x, size_t accessor, std::vector<uint32_t>* out) {
  const gltf_sparse& s = x.sparse;
  uint64_t bytes = uint64_t(gltf_component_bytes(s.indices_type));
  // Sparse indices are packed, so their size serves as the stride too; the view's byteStride plays
  // no part.
  const unsigned char* p = elements_at(l, s.indices_view, s.indices_offset, s.count, bytes, bytes, accessor);
  out->resize(size_t(s.count));
  for (size_t k = 0; k < out->size(); k++) {
    uint32_t i = index_value(p + k * bytes, s.indices_type);
    // Callers use these values as write positions without another test, so this check is what
    // keeps the substitutions inside the output.
    if (i >= x.count) gltf_error("accessor %zu: a sparse index beyond its count", accessor);
    (*out)[k] = i;
  }
}

}  // namespace

void read_gltf_floats(gltf_loader* l, size_t accessor, std::vector<double>* out) {
  const gltf_accessor& x = l->asset->accessors[accessor];
  check_type(x, accessor);
  const size_t c = size_t(x.components);
  const uint64_t bytes = uint64_t(gltf_component_bytes(x.component_type));
  const uint64_t element = bytes * c;
  // The zeros are the result for an accessor without a view, and the base that sparse values then
  // replace in part.
  out->assign(size_t(x.count) * c, 0.0);
  double* o = out->data();
  if (x.has_view) {
    const uint64_t stride = stride_of(*l->asset, x.view, element, accessor);
    const unsigned char* p = elements_at(l, x.view, x.byte_offset, x.count, element, stride, accessor);
    const int type = x.component_type;
    const bool normalized = x.normalized;
    // Gives the same values as component_value, but chooses the type once instead of for each
    // component.
    if (type == GLTF_FLOAT) {
      parallel_for(size_t(x.count), ELEMENT_SHARE, [&](size_t from, size_t to) {
        for (size_t i = from; i < to; i++) {
          const unsigned char* e = p + i * stride;
          // Output is packed whatever the input stride: for a VEC3, component 1 of element 2 goes
          // to o[2 * 3 + 1], entry 7.
          for (size_t k = 0; k < c; k++) o[i * c + k] = double(load_f32(e + 4 * k, false));
        }
      });
    } else {
      parallel_for(size_t(x.count), ELEMENT_SHARE, [&](size_t from, size_t to) {
        for (size_t i = from; i < to; i++) {
          const unsigned char* e = p + i * stride;
          for (size_t k = 0; k < c; k++) o[i * c + k] = component_value(e + bytes * k, type, normalized);
        }
      });
    }
  }
  // Has to follow the pass over the view, which would otherwise overwrite the substitutions. This
  // loop runs in order on one thread, so the last value wins if an index is repeated.
  if (x.has_sparse) {
    std::vector<uint32_t> where;
    sparse_indices(l, x, accessor, &where);
    const unsigned char* p = elements_at(l, x.sparse.values_view, x.sparse.values_offset, x.sparse.count, element,
                                         element, accessor);
    for (size_t k = 0; k < where.size(); k++) {
      for (size_t j = 0; j < c; j++)
        o[size_t(where[k]) * c + j] = component_value(p + k * element + bytes * j, x.component_type, x.normalized);
    }
  }
}

// Blocks may reach put from several threads at once and in no fixed order, so put must cope with
// concurrent calls. The values pointer is good only during the call.
void for_each_gltf_vec3(gltf_loader* l, size_t accessor,
                        const std::function<void(size_t begin, size_t end, const double* values)>& put) {
  const gltf_accessor& x = l->asset->accessors[accessor];
  check_type(x, accessor);
  // A sparse index may point at any element, so no block is final until the substitutions are
  // applied; the whole array is built first.
  if (!x.has_view || x.has_sparse || x.components != 3) {
    std::vector<double> all;
    read_gltf_floats(l, accessor, &all);
    put(0, size_t(x.count), all.data());
    return;
  }
  const uint64_t bytes = uint64_t(gltf_component_bytes(x.component_type));
  const uint64_t element = 3 * bytes;
  const uint64_t stride = stride_of(*l->asset, x.view, element, accessor);
  const unsigned char* p = elements_at(l, x.view, x.byte_offset, x.count, element, stride, accessor);
  const int type = x.component_type;
  const bool normalized = x.normalized;
  constexpr size_t BLOCK = 1024;
  parallel_for(size_t(x.count), BLOCK, [&](size_t from, size_t to) {
    // Each call has its own 24 KB array on the stack (3 * 1024 doubles). It relies on parallel_for
    // handing out at most BLOCK elements at a time.
    double values[3 * BLOCK];
    for (size_t i = from; i < to; i++) {
      const unsigned char* e = p + i * stride;
      // Positions count from the start of the block: in a block from 1024, element 1030 is written
      // at values + 18.
      double* v = values + 3 * (i - from);
      for (size_t k = 0; k < 3; k++) {
        v[k] = type == GLTF_FLOAT ? double(load_f32(e + 4 * k, false)) : component_value(e + bytes * k, type, normalized);
      }
    }
    put(from, to, values);
  });
}

// The caller provides room for the accessor's count of entries at o. Each element is read as a
// single component, and the normalized flag is not consulted.
void read_gltf_indices(gltf_loader* l, size_t accessor, uint32_t* o) {
  const gltf_accessor& x = l->asset->accessors[accessor];
  const uint64_t element = uint64_t(gltf_component_bytes(x.component_type));
  // Needed only without a view, since the loop below otherwise writes each entry. Sparse values
  // then land on the zeros.
  if (!x.has_view) std::fill(o, o + x.count, 0u);
  if (x.has_view) {
    const uint64_t stride = stride_of(*l->asset, x.view, element, accessor);
    const unsigned char* p = elements_at(l, x.view, x.byte_offset, x.count, element, stride, accessor);
    const int type = x.component_type;
    parallel_for(size_t(x.count), ELEMENT_SHARE, [&](size_t from, size_t to) {
      for (size_t i = from; i < to; i++) o[i] = index_value(p + i * stride, type);
    });
  }
  if (x.has_sparse) {
    std::vector<uint32_t> where;
    sparse_indices(l, x, accessor, &where);
    const unsigned char* p = elements_at(l, x.sparse.values_view, x.sparse.values_offset, x.sparse.count, element,
                                         element, accessor);
    // The substituted values have the accessor's component type, which may differ from that of the
    // sparse indices: byte-sized positions can carry 32-bit values.
    for (size_t k = 0; k < where.size(); k++) o[where[k]] = index_value(p + k * element, x.component_type);
  }
}
