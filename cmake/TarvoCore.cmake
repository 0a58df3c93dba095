# The mesh library is compiled once per record layout.  Each program links the
# variant whose records carry exactly the fields it uses:
#   TARVO_CONN         node-to-triangle connectivity and triangle neighbour links
#   TARVO_NODE_SMOOTH  scratch position and neighbour-node list (smoothing, flow)
#   TARVO_NODE_FLOW    downstream link and total flow (erosion)
#   TARVO_TRI_SPLIT    split mark and subdivision slots (refinement)
#
# tarvo_core_variant(<name> [DEFINES d...] [EXCLUDE file...])
find_package(Threads REQUIRED)
# The heightmap readers and writers: libpng for PNG, GDAL for GeoTIFF (its
# headers only: the library is loaded when a raster needs it,
# core/formats/gdal_library.h).
find_package(PNG REQUIRED)
# libdeflate (Debian's libdeflate-dev) inflates a PNG's image data at once;
# its static library where there is one, so that a program maps no library
# more for it (runs under a small address-space limit have little room).
find_path(TARVO_LIBDEFLATE_INCLUDE libdeflate.h REQUIRED)
find_library(TARVO_LIBDEFLATE NAMES libdeflate.a deflate REQUIRED)
# The compact glTF writer's vertex order and codecs.
find_package(meshoptimizer REQUIRED)

# The library's headers: the umbrella headers in core/ and the rooms' doors
# and private headers, all included by their plain names.
get_filename_component(TARVO_CORE_DIR ${CMAKE_CURRENT_LIST_DIR}/../core ABSOLUTE)
set(TARVO_CORE_INCLUDE_DIRS ${TARVO_CORE_DIR} ${TARVO_CORE_DIR}/mesh ${TARVO_CORE_DIR}/text
    ${TARVO_CORE_DIR}/formats ${TARVO_CORE_DIR}/threads ${TARVO_CORE_DIR}/program)

function(tarvo_core_variant name)
  cmake_parse_arguments(ARG "" "" "DEFINES;EXCLUDE" ${ARGN})
  get_property(sources GLOBAL PROPERTY TARVO_CORE_SOURCES)
  foreach(ex IN LISTS ARG_EXCLUDE)
    list(FILTER sources EXCLUDE REGEX "/${ex}$")
  endforeach()
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC ${TARVO_CORE_INCLUDE_DIRS})
  target_compile_definitions(${name} PUBLIC ${ARG_DEFINES})
  target_include_directories(${name} PRIVATE $<TARGET_PROPERTY:GDAL::GDAL,INTERFACE_INCLUDE_DIRECTORIES>)
  target_include_directories(${name} PRIVATE ${TARVO_LIBDEFLATE_INCLUDE})
  target_link_libraries(${name} PUBLIC Threads::Threads PNG::PNG ${TARVO_LIBDEFLATE} meshoptimizer::meshoptimizer ${CMAKE_DL_LIBS})
endfunction()
