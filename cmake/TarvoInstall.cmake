# Installation and packaging.
#
#   cmake --install build --prefix /usr/local   the programs into bin/, their
#                                               manual pages into share/man/,
#                                               the Blender add-on's zip into
#                                               share/tarvokit/
#   cmake --build build --target package        tarvokit_<version>_<arch>.deb
#
# Included at the end of the top-level CMakeLists.txt, when every program
# target is known: a program that is not part of the build is left out, and
# its manual page with it.  The pages are installed gzipped, as Debian keeps
# them (plain when gzip is missing); their title line carries the version.
include(GNUInstallDirs)

set(TARVO_PROGRAMS
  tarvorecode tarvofractal tarvorelax tarvoweather tarvoclip tarvoglyph tarvoimage tarvoreduce)

find_program(TARVO_GZIP gzip)
mark_as_advanced(TARVO_GZIP)

# Configures man/<name>.<section> into the build tree, compresses it and
# installs it under share/man/man<section>.
function(tarvo_install_man_page name section)
  set(source ${PROJECT_SOURCE_DIR}/man/${name}.${section})
  if(NOT EXISTS ${source})
    message(FATAL_ERROR "No manual page ${source} for ${name}")
  endif()
  set(page ${PROJECT_BINARY_DIR}/man/${name}.${section})
  configure_file(${source} ${page} @ONLY)
  if(TARVO_GZIP)
    # -n keeps the name and time stamp out of the archive, so that the
    # package's bytes depend only on the page.
    add_custom_command(OUTPUT ${page}.gz
      COMMAND ${TARVO_GZIP} -9 -n -k -f ${page}
      DEPENDS ${page}
      COMMENT "Compressing manual page ${name}(${section})"
      VERBATIM)
    add_custom_target(tarvo_man_${name} ALL DEPENDS ${page}.gz)
    set(page ${page}.gz)
  endif()
  install(FILES ${page} DESTINATION ${CMAKE_INSTALL_MANDIR}/man${section})
endfunction()

foreach(program IN LISTS TARVO_PROGRAMS)
  if(TARGET ${program})
    install(TARGETS ${program} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
    tarvo_install_man_page(${program} 1)
  endif()
endforeach()
tarvo_install_man_page(tarvokit 7)

# tarvotiles, the tile runner over tarvoclip and tarvofractal, and its Slurm
# job-array script, an example to copy and adapt.
install(PROGRAMS ${PROJECT_SOURCE_DIR}/scripts/tarvotiles DESTINATION ${CMAKE_INSTALL_BINDIR})
tarvo_install_man_page(tarvotiles 1)
install(PROGRAMS ${PROJECT_SOURCE_DIR}/scripts/tarvotiles.sbatch
        DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)

# The Blender add-on's zip, for Blender's Preferences > Add-ons > Install.
if(TARVO_ADDON_ZIP)
  install(FILES ${TARVO_ADDON_ZIP} DESTINATION ${CMAKE_INSTALL_DATADIR}/tarvokit)
endif()

# The Debian package: the install tree above under /usr.
set(TARVO_PACKAGE_MAINTAINER "tarvokit developers <tarvokit@example.org>"
  CACHE STRING "Maintainer field of the Debian package")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tarvokit)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT ${TARVO_PACKAGE_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
  "triangle mesh tools: refine, smooth, erode, trim, decorate, render, reduce")
set(CPACK_PACKAGE_DESCRIPTION "\
Eight command-line programs that read a triangle mesh (RAW, TIN, Wavefront
OBJ or MSH) and write their result to standard output: tarvorecode converts
and scales, tarvofractal refines by random midpoint displacement, tarvorelax
smooths and computes normals, tarvoweather erodes terrain by rain flow,
tarvoclip trims against bounds, tarvoglyph scatters marker solids,
tarvoimage renders X-ray pictures and tarvoreduce reduces a mesh to fewer
triangles or to a chain of levels of detail.  Meshes are written as RAW, TIN
or OBJ, or as scenes for Radiance, POV-Ray and RenderMan renderers.  A Blender add-on
(/usr/share/tarvokit/tarvokit_addon.zip) adds stones and terrain made by the
programs to Blender's Add > Mesh menu.")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${TARVO_PACKAGE_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# tarvotiles runs its jobs under GNU parallel.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS parallel)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_STRIP_FILES ON)

# The dependencies are read off the programs' shared libraries when
# dpkg-shlibdeps is at hand; otherwise they are named here.
find_program(TARVO_DPKG_SHLIBDEPS dpkg-shlibdeps)
mark_as_advanced(TARVO_DPKG_SHLIBDEPS)
if(TARVO_DPKG_SHLIBDEPS)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
else()
  # (libmeshoptimizer2d: the glTF reader's decoders, in every program)
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6, libgcc-s1, libstdc++6, libmeshoptimizer2d")
  if(TARGET tarvoimage)
    string(APPEND CPACK_DEBIAN_PACKAGE_DEPENDS ", libpng16-16")
  endif()
endif()

set(CPACK_SOURCE_GENERATOR TGZ)
set(CPACK_SOURCE_IGNORE_FILES "/\\\\.git" "/build[^/]*/" "/examples/out/")

include(CPack)
