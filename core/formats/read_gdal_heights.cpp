// Heightmaps that GDAL reads (loaded at the first one: gdal_library.h):
// GeoTIFF, and the other single-file raster formats of heights allowed
// below, of one band.  GDAL reads the input's
// bytes from memory (/vsimem/), never the name itself: a name that GDAL
// would take for a connection or a network address opens nothing, and no
// file beside the input (a world file, a sidecar) is consulted.  The
// geotransform places the pixels, GDAL's no-data value makes holes.
#include <cmath>
#include <cstdio>
#include <string>

#include "gdal_library.h"
#include "raster.h"

namespace {

const char* const ALLOWED_DRIVERS[] = {"GTiff", "AAIGrid", "GSAG", "GSBG", "GS7BG", "USGSDEM", nullptr};
const char INPUT_PATH[] = "/vsimem/tarvo_heights_input";

// Closes the raster (when open) and lets go of the copy in memory and of
// the quiet error handler.
void close_input(GDALDatasetH ds) {
  if (ds) gdal().Close(ds);
  gdal().Unlink(INPUT_PATH);
  gdal().PopErrorHandler();
}

[[noreturn]] void gdal_failed(const char* name, GDALDatasetH ds, const char* what) {
  // GDAL's message names the copy in memory: it is given the input's name.
  std::string detail = gdal().GetLastErrorMsg();
  for (size_t at; (at = detail.find(INPUT_PATH)) != std::string::npos;) detail.replace(at, sizeof INPUT_PATH - 1, name);
  close_input(ds);
  if (detail.empty()) raster_error("%s %s", name, what);
  raster_error("%s %s: %s", name, what, detail.c_str());
}

}  // namespace

void decode_gdal_heights(const unsigned char* data, size_t n, const char* name, raster_heights* out) {
  gdal().PushErrorHandler(gdal().QuietErrorHandler);
  gdal().ErrorReset();
  VSILFILE* mem = gdal().FileFromMemBuffer(INPUT_PATH, const_cast<GByte*>(data), vsi_l_offset(n), FALSE);
  if (!mem) gdal_failed(name, nullptr, "cannot be handed to GDAL");
  gdal().FCloseL(mem);
  GDALDatasetH ds = gdal().OpenEx(INPUT_PATH, GDAL_OF_RASTER | GDAL_OF_READONLY, ALLOWED_DRIVERS, nullptr, nullptr);
  if (!ds) gdal_failed(name, nullptr, "is no raster that GDAL reads here");
  int bands = gdal().GetRasterCount(ds);
  if (bands != 1) {
    close_input(ds);
    raster_error("%s has %d bands: a heightmap has one", name, bands);
  }
  long long w = gdal().GetRasterXSize(ds), h = gdal().GetRasterYSize(ds);
  if (!raster_size_fits(w, h)) {
    close_input(ds);
    check_raster_size(w, h);
  }
  raster_grid& g = out->grid;
  g.columns = int(w);
  g.rows = int(h);
  if (gdal().GetGeoTransform(ds, g.t) != CE_None) {
    set_unit_grid(&g);
  } else {
    bool finite = true;
    for (double v : g.t) finite = finite && std::isfinite(v);
    if (!finite || g.t[1] * g.t[5] - g.t[2] * g.t[4] == 0) gdal_failed(name, ds, "has a geotransform that places no grid");
  }
  const char* wkt = gdal().GetProjectionRef(ds);
  if (wkt) out->projection = wkt;
  GDALRasterBandH band = gdal().GetRasterBand(ds, 1);
  int has_no_data = 0;
  double no_data = gdal().GetRasterNoDataValue(band, &has_no_data);
  const size_t count = size_t(w) * size_t(h);
  resize_heights(out, count);
  if (gdal().RasterIO(band, GF_Read, 0, 0, int(w), int(h), out->z.get(), int(w), int(h), GDT_Float64, 0, 0) !=
      CE_None) {
    gdal_failed(name, ds, "cannot be read to its end");
  }
  close_input(ds);

  // No-data pixels are holes; any other height must be a number.
  if (has_no_data) {
    g.has_no_data = true;
    g.no_data = no_data;
    out->valid.assign(count, 1);
  }
  const bool nan_no_data = has_no_data && std::isnan(no_data);
  size_t bad = count;
  for (size_t k = 0; k < count; k++) {
    double z = out->z[k];
    if (has_no_data && (z == no_data || (nan_no_data && std::isnan(z)))) {
      out->valid[k] = 0;
      out->z[k] = 0;
    } else if (!std::isfinite(z)) {
      bad = k;
      break;
    }
  }
  if (bad < count) {
    raster_error("%s: pixel %zu of row %zu holds a height that is not a finite number", name, bad % size_t(w),
                 bad / size_t(w));
  }
}
