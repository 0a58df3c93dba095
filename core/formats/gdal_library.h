// GDAL, loaded when a raster first needs it.  Linking it would make every
// program load GDAL's hundred libraries at start (50 ms and 30 MB before
// the first byte is read, for runs that never see a raster); so the few
// calls the heightmap formats make are looked up in the library at the
// first use.  A run that cannot load it stops with a message.
#ifndef TARVO_GDAL_LIBRARY_H
#define TARVO_GDAL_LIBRARY_H

#include <gdal.h>
#include <cpl_error.h>
#include <cpl_vsi.h>

struct gdal_calls {
  decltype(&GDALAllRegister) AllRegister;
  decltype(&GDALOpenEx) OpenEx;
  decltype(&GDALClose) Close;
  decltype(&GDALGetRasterCount) GetRasterCount;
  decltype(&GDALGetRasterXSize) GetRasterXSize;
  decltype(&GDALGetRasterYSize) GetRasterYSize;
  decltype(&GDALGetGeoTransform) GetGeoTransform;
  decltype(&GDALSetGeoTransform) SetGeoTransform;
  decltype(&GDALGetProjectionRef) GetProjectionRef;
  decltype(&GDALSetProjection) SetProjection;
  decltype(&GDALGetRasterBand) GetRasterBand;
  decltype(&GDALGetRasterNoDataValue) GetRasterNoDataValue;
  decltype(&GDALSetRasterNoDataValue) SetRasterNoDataValue;
  decltype(&GDALRasterIO) RasterIO;
  decltype(&GDALGetDriverByName) GetDriverByName;
  decltype(&GDALCreate) Create;
  decltype(&VSIFileFromMemBuffer) FileFromMemBuffer;
  decltype(&VSIFCloseL) FCloseL;
  decltype(&VSIUnlink) Unlink;
  decltype(&VSIGetMemFileBuffer) GetMemFileBuffer;
  decltype(&CPLPushErrorHandler) PushErrorHandler;
  decltype(&CPLPopErrorHandler) PopErrorHandler;
  decltype(&CPLQuietErrorHandler) QuietErrorHandler;
  decltype(&CPLErrorReset) ErrorReset;
  decltype(&CPLGetLastErrorMsg) GetLastErrorMsg;
};

// The calls, the library loaded and its drivers registered at the first
// call; stops the run with "GDAL (<library>) cannot be loaded: ..." when
// the library or one of the calls is missing.
const gdal_calls& gdal();

#endif
