// Loading GDAL at its first use (see gdal_library.h).  The library's name
// (its soname, TARVO_GDAL_SONAME) comes from the build, which found GDAL.
#include "gdal_library.h"

#include <dlfcn.h>

#include <cstdio>

#include "program.h"

#ifndef TARVO_GDAL_SONAME
// Stands in only when the build passes no name. It holds no slash, so dlopen looks for it on the
// system's library search path.
#define TARVO_GDAL_SONAME "libgdal.so"
#endif

namespace {

// Does not return, so callers need no path for a missing library or symbol.
[[noreturn]] void cannot_load(const char* why) {
  std::fprintf(stderr, "GDAL (%s) cannot be loaded: %s\n", TARVO_GDAL_SONAME, why);
  end_program(STATUS_ERROR);
}

// F is deduced from the field, whose type comes from GDAL's own headers, so calls through it are
// type-checked. The compiler cannot check the string, though: field and name must be paired by
// hand.
template <class F>
void find(void* library, F* call, const char* name) {
  void* p = dlsym(library, name);
  if (!p) cannot_load(name);
  *call = reinterpret_cast<F>(p);
}

gdal_calls load() {
  // RTLD_NOW resolves the library's undefined functions here, so an unmet dependency fails at
  // loading and not in the middle of a raster. RTLD_LOCAL keeps its symbols from resolving those
  // of libraries loaded later.
  void* library = dlopen(TARVO_GDAL_SONAME, RTLD_NOW | RTLD_LOCAL);
  if (!library) {
    // dlerror clears its message when read, and may return null, so it is called once and the
    // result kept.
    const char* why = dlerror();
    cannot_load(why ? why : "not found");
  }
  // The fields start uninitialized: one added to gdal_calls needs its own find line below.
  gdal_calls g;
  find(library, &g.AllRegister, "GDALAllRegister");
  find(library, &g.OpenEx, "GDALOpenEx");
  find(library, &g.Close, "GDALClose");
  find(library, &g.GetRasterCount, "GDALGetRasterCount");
  find(library, &g.GetRasterXSize, "GDALGetRasterXSize");
  find(library, &g.GetRasterYSize, "GDALGetRasterYSize");
  find(library, &g.GetGeoTransform, "GDALGetGeoTransform");
  find(library, &g.SetGeoTransform, "GDALSetGeoTransform");
  find(library, &g.GetProjectionRef, "GDALGetProjectionRef");
  find(library, &g.SetProjection, "GDALSetProjection");
  find(library, &g.GetRasterBand, "GDALGetRasterBand");
  find(library, &g.GetRasterNoDataValue, "GDALGetRasterNoDataValue");
  find(library, &g.SetRasterNoDataValue, "GDALSetRasterNoDataValue");
  find(library, &g.RasterIO, "GDALRasterIO");
  find(library, &g.GetDriverByName, "GDALGetDriverByName");
  find(library, &g.Create, "GDALCreate");
  find(library, &g.FileFromMemBuffer, "VSIFileFromMemBuffer");
  find(library, &g.FCloseL, "VSIFCloseL");
  find(library, &g.Unlink, "VSIUnlink");
  find(library, &g.GetMemFileBuffer, "VSIGetMemFileBuffer");
  find(library, &g.PushErrorHandler, "CPLPushErrorHandler");
  find(library, &g.PopErrorHandler, "CPLPopErrorHandler");
  find(library, &g.QuietErrorHandler, "CPLQuietErrorHandler");
  find(library, &g.ErrorReset, "CPLErrorReset");
  find(library, &g.GetLastErrorMsg, "CPLGetLastErrorMsg");
  // Goes through the table, so it has to follow the lookups.
  g.AllRegister();
  return g;
}

}  // namespace

// The language runs a static local's initializer once even when threads race to the first call;
// the others wait for it.
const gdal_calls& gdal() {
  // (loaded once; the library stays for the rest of the process)
  static const gdal_calls calls = load();
  return calls;
}
