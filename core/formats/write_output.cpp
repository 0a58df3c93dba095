// Writer dispatch on the output key, tested in a fixed order on its leading
// characters.  "ply" comes before the "p" of POV-Ray, so that "p", "pl" and
// "pov" still mean POV-Ray; "tif" (GeoTIFF) before the "t" of TIN, so that
// "t" and "ti" still mean TIN; "glbc" (compact binary glTF) before "glb", so
// that every other key beginning with "glb" still means the plain file.
#include <cstdio>
#include <cstring>

#include "formats.h"
#include "mesh.h"
#include "raster.h"

int write_output(tri* list, const char* key, int argc, char** argv) {
  if (std::strncmp(key, "raw", 3) == 0) return write_raw(list);
  if (std::strncmp(key, "ply", 3) == 0) return write_ply(list, argc, argv);
  if (key[0] == 'p') return write_pov(list);
  if (std::strncmp(key, "rad", 3) == 0) return write_rad(list);
  if (std::strncmp(key, "tif", 3) == 0) return write_height_tiff(list);
  if (key[0] == 't') return write_tin(list);
  if (key[0] == 'o') return write_obj(list, argc, argv);
  if (std::strncmp(key, "ri", 2) == 0) return write_rib(list);
  if (std::strncmp(key, "glbc", 4) == 0) return write_glb_compact(list);
  if (std::strncmp(key, "glb", 3) == 0) return write_glb(list);
  if (std::strncmp(key, "hpng", 4) == 0) return write_height_png(list);
  if (std::strncmp(key, "htm", 3) == 0) return write_html(list, argc, argv);
  if (std::strncmp(key, "stl", 3) == 0) return write_stl(list);
  std::fprintf(stderr, "No output file format or unsupported file format given, using raw\n");
  return write_raw(list);
}
