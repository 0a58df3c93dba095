// Heightmaps that GDAL reads: GeoTIFF, and the other single-file raster
// formats of heights allowed below, of one band.  GDAL reads the input's
// bytes from memory (/vsimem/), never the name itself: a name that GDAL
// would take for a connection or a network address opens nothing, and no
// file beside the input (a world file, a sidecar) is consulted.  The
// geotransform places the pixels, GDAL's no-data value makes holes.
#include <gdal.h>
#include <cpl_conv.h>
#include <cpl_error.h>
#include <cpl_vsi.h>

#include <cmath>
#include <cstdio>
#include <string>

#include "inout.h"
#include "raster.h"

namespace {

const char* const ALLOWED_DRIVERS[] = {"GTiff", "AAIGrid", "GSAG", "GSBG", "GS7BG", "USGSDEM", nullptr};
const char INPUT_PATH[] = "/vsimem/tarvo_heights_input";

[[noreturn]] void gdal_failed(const char* name, GDALDatasetH ds, const char* what) {
  std::string detail = CPLGetLastErrorMsg();
  if (ds) GDALClose(ds);
  VSIUnlink(INPUT_PATH);
  CPLPopErrorHandler();
  if (detail.empty()) raster_error("%s %s", name, what);
  raster_error("%s %s: %s", name, what, detail.c_str());
}

}  // namespace

void start_gdal() {
  static bool started = false;
  if (started) return;
  started = true;
  GDALAllRegister();
}

void decode_gdal_heights(const unsigned char* data, size_t n, const char* name, raster_heights* out) {
  start_gdal();
  CPLPushErrorHandler(CPLQuietErrorHandler);
  CPLErrorReset();
  VSILFILE* mem = VSIFileFromMemBuffer(INPUT_PATH, const_cast<GByte*>(data), vsi_l_offset(n), FALSE);
  if (!mem) gdal_failed(name, nullptr, "cannot be handed to GDAL");
  VSIFCloseL(mem);
  GDALDatasetH ds = GDALOpenEx(INPUT_PATH, GDAL_OF_RASTER | GDAL_OF_READONLY, ALLOWED_DRIVERS, nullptr, nullptr);
  if (!ds) gdal_failed(name, nullptr, "is no raster that GDAL reads here");
  int bands = GDALGetRasterCount(ds);
  if (bands != 1) {
    GDALClose(ds);
    VSIUnlink(INPUT_PATH);
    CPLPopErrorHandler();
    raster_error("%s has %d bands: a heightmap has one", name, bands);
  }
  long long w = GDALGetRasterXSize(ds), h = GDALGetRasterYSize(ds);
  if (w < 2 || h < 2 || w > 2147483647ll / h) {
    GDALClose(ds);
    VSIUnlink(INPUT_PATH);
    CPLPopErrorHandler();
    check_raster_size(w, h);
  }
  check_raster_size(w, h);
  raster_grid& g = out->grid;
  g.columns = int(w);
  g.rows = int(h);
  if (GDALGetGeoTransform(ds, g.t) != CE_None) {
    set_unit_grid(&g);
  } else {
    bool finite = true;
    for (double v : g.t) finite = finite && std::isfinite(v);
    if (!finite || g.t[1] * g.t[5] - g.t[2] * g.t[4] == 0) gdal_failed(name, ds, "has a geotransform that places no grid");
  }
  const char* wkt = GDALGetProjectionRef(ds);
  if (wkt) out->projection = wkt;
  GDALRasterBandH band = GDALGetRasterBand(ds, 1);
  int has_no_data = 0;
  double no_data = GDALGetRasterNoDataValue(band, &has_no_data);
  const size_t count = size_t(w) * size_t(h);
  out->z.resize(count);
  if (GDALRasterIO(band, GF_Read, 0, 0, int(w), int(h), out->z.data(), int(w), int(h), GDT_Float64, 0, 0) !=
      CE_None) {
    gdal_failed(name, ds, "cannot be read to its end");
  }
  GDALClose(ds);
  VSIUnlink(INPUT_PATH);
  CPLPopErrorHandler();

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
