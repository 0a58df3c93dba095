// The 32-bit float GeoTIFF heightmap of a terrain mesh seen from above
// (make_height_image), made by GDAL in memory and then copied to standard
// output.  Pixels without a surface hold the no-data value: the read
// raster's when the grid is its own and the value is a float that no height
// takes, else the lowest float, -3.4028234663852886e+38.  The read raster's
// coordinate system goes with its grid.
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <vector>

#include "gdal_library.h"
#include "program.h"
#include "raster.h"
#include "text.h"
#include "threads.h"

namespace {

const char OUTPUT_PATH[] = "/vsimem/tarvo_heights_output.tif";

[[noreturn]] void tiff_failed(const char* what) {
  std::fprintf(stderr, "The GeoTIFF heightmap could not be made: %s: %s\n", what, gdal().GetLastErrorMsg());
  gdal().Unlink(OUTPUT_PATH);
  end_program(STATUS_ERROR);
}

}  // namespace

int write_height_tiff(tri* list) {
  refuse_binary_to_terminal("GeoTIFF heightmap output");
  height_image im;
  make_height_image(list, &im);
  const raster_grid& g = im.grid;
  const size_t w = size_t(g.columns), h = size_t(g.rows);

  std::vector<float> pixels(w * h);
  parallel_for(h, 16, [&](size_t from, size_t to) {
    for (size_t k = from * w; k < to * w; k++) pixels[k] = static_cast<float>(im.z[k]);
  });
  std::vector<double>().swap(im.z);
  double no_data = -FLT_MAX;
  if (im.snapped && g.has_no_data && std::isfinite(g.no_data) && double(float(g.no_data)) == g.no_data) {
    bool taken = false;
    for (float z : pixels) taken = taken || z == float(g.no_data);
    if (!taken) no_data = g.no_data;
  }
  const float fill = static_cast<float>(no_data);
  for (float& z : pixels) {
    if (std::isnan(z)) z = fill;
  }
  std::fprintf(stderr, "Writing a GeoTIFF heightmap of %d x %d pixels to stdout\n", g.columns, g.rows);
  if (im.empty) {
    std::fprintf(stderr, "No pixel has a surface; no data is %.9g\n", no_data);
  } else {
    std::fprintf(stderr, "Heights %.9g to %.9g, no data %.9g\n", double(float(im.min)), double(float(im.max)),
                 no_data);
  }

  gdal().PushErrorHandler(gdal().QuietErrorHandler);
  GDALDriverH driver = gdal().GetDriverByName("GTiff");
  if (!driver) tiff_failed("GDAL has no GeoTIFF driver");
  GDALDatasetH ds = gdal().Create(driver, OUTPUT_PATH, g.columns, g.rows, 1, GDT_Float32, nullptr);
  if (!ds) tiff_failed("creating it");
  double t[6];
  for (int k = 0; k < 6; k++) t[k] = g.t[k];
  gdal().SetGeoTransform(ds, t);
  if (im.snapped && !read_raster.projection.empty()) gdal().SetProjection(ds, read_raster.projection.c_str());
  GDALRasterBandH band = gdal().GetRasterBand(ds, 1);
  gdal().SetRasterNoDataValue(band, no_data);
  if (gdal().RasterIO(band, GF_Write, 0, 0, g.columns, g.rows, pixels.data(), g.columns, g.rows, GDT_Float32, 0, 0) !=
      CE_None) {
    gdal().Close(ds);
    tiff_failed("writing its pixels");
  }
  gdal().Close(ds);
  std::vector<float>().swap(pixels);
  vsi_l_offset size = 0;
  GByte* bytes = gdal().GetMemFileBuffer(OUTPUT_PATH, &size, FALSE);
  if (!bytes) tiff_failed("reading it back");
  out_write(reinterpret_cast<const char*>(bytes), size_t(size));
  gdal().Unlink(OUTPUT_PATH);
  gdal().PopErrorHandler();
  return g.columns * g.rows;
}
