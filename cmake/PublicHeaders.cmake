# SPDX-License-Identifier: Apache-2.0
# Applications include the library's headers as <mapcore/...>, and the
# platform API by its own name, <KD/kd.h>, as they would on a device. The
# sources keep their headers beside them (core/, http/include/, pal/include/),
# so the build tree gets an include folder of the installed shape: include/
# holds a link to every public header under mapcore/ (KD/ beside it), and the
# generated ones. In-tree users (examples, tests) then include headers exactly
# as an installed copy's users do. Links, not copies: a header reached both
# ways is still one file, so #pragma once holds.
set(MAPCORE_BUILD_INCLUDEDIR ${PROJECT_BINARY_DIR}/include)
set(MAPCORE_HEADER_ROOTS ${PROJECT_SOURCE_DIR}/pal/include ${PROJECT_SOURCE_DIR}/http/include
                         ${PROJECT_SOURCE_DIR}/core)

foreach(root ${MAPCORE_HEADER_ROOTS})
  file(GLOB_RECURSE headers CONFIGURE_DEPENDS RELATIVE ${root} ${root}/*.h)
  foreach(header ${headers})
    if(header MATCHES "^KD/")
      set(link ${MAPCORE_BUILD_INCLUDEDIR}/${header})
    else()
      set(link ${MAPCORE_BUILD_INCLUDEDIR}/mapcore/${header})
    endif()
    get_filename_component(link_dir ${link} DIRECTORY)
    file(MAKE_DIRECTORY ${link_dir})
    file(CREATE_LINK ${root}/${header} ${link} SYMBOLIC)
  endforeach()
endforeach()

configure_file(${PROJECT_SOURCE_DIR}/cmake/version.h.in ${MAPCORE_BUILD_INCLUDEDIR}/mapcore/version.h @ONLY)
