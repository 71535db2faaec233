# The release packages, made with CPack from a built tree:
#   Linux    mirewick_<version>_amd64.deb — the program in /usr/bin (SDL3,
#            Dear ImGui and ymfm linked in), its desktop entry and icons,
#            the README and the copyright file with Mirewick's licence and
#            every library's texts;
#            the dependencies come from dpkg-shlibdeps.
#   Windows  mirewick-<version>-windows-x64.zip — mirewick.exe, SDL3.dll,
#            FFmpeg's DLLs (a GPL build: x264 is linked into avcodec),
#            README.txt and licenses/, in one folder that runs where it is
#            unpacked.
# Mirewick's own code is under the BSD 3-clause licence (LICENSE); the
# programs link GPL code (Debian's FFmpeg on Linux, x264 in the zip), so
# both packages say that the program as distributed is GPL as a whole.
# The licence texts are gathered by the build from the libraries' sources
# and from Debian's copyright files (cmake/notices.cmake).
set(MW_PACKAGE_MAINTAINER "Mirewick maintainers <maintainers@users.noreply.c-seed-98515f8a.example>"
    CACHE STRING "Maintainer named in the Debian package")

set(_pkg ${PROJECT_BINARY_DIR}/package)
set(_why "")
if(NOT EXISTS "${MW_SDL3_SOURCE}/debian/copyright")
  set(_why "MW_SDL3_SOURCE does not name the SDL3 source tree")
elseif(NOT WIN32 AND NOT TARGET SDL3::SDL3-static)
  set(_why "SDL3 is not linked statically (MW_SDL3_STATIC_PREFIX)")
elseif(WIN32 AND NOT EXISTS "${MW_FREETYPE_SOURCE}/debian/copyright")
  set(_why "MW_FREETYPE_SOURCE does not name the FreeType source tree")
elseif(WIN32 AND NOT EXISTS "${MW_ZSTD_SOURCE}/debian/copyright")
  set(_why "MW_ZSTD_SOURCE does not name the zstd source tree")
elseif(WIN32 AND NOT EXISTS "${MW_ZLIB_SOURCE}/debian/copyright")
  set(_why "MW_ZLIB_SOURCE does not name the zlib source tree")
elseif(WIN32 AND NOT EXISTS "${MW_PNG_SOURCE}/debian/copyright")
  set(_why "MW_PNG_SOURCE does not name the libpng source tree")
elseif(WIN32 AND NOT EXISTS "${MW_SOXR_SOURCE}/debian/copyright")
  set(_why "MW_SOXR_SOURCE does not name the libsoxr source tree")
elseif(WIN32 AND NOT EXISTS "${MW_LUA_SOURCE}/debian/copyright")
  set(_why "MW_LUA_SOURCE does not name the Lua 5.4 source tree")
elseif(WIN32 AND NOT EXISTS "${MW_FFMPEG_SOURCE}/COPYING.GPLv2")
  set(_why "MW_FFMPEG_SOURCE does not name the FFmpeg source tree")
elseif(WIN32 AND NOT EXISTS "${MW_X264_SOURCE}/debian/copyright")
  set(_why "MW_X264_SOURCE does not name the x264 source tree")
endif()
if(_why)
  message(STATUS "No release package from this tree: ${_why} (run tools/setup.sh and tools/configure.sh)")
  return()
endif()

# --------------------------------------------------------------- licence texts
# debian_source_version(FOLDER OUT): the version of the Debian source package
# unpacked in FOLDER, from the first line of its debian/changelog.
function(debian_source_version folder out)
  file(STRINGS ${folder}/debian/changelog _first LIMIT_COUNT 1)
  if(NOT _first MATCHES "^([^ ]+) \\(([^)]+)\\)")
    message(FATAL_ERROR "no version in ${folder}/debian/changelog")
  endif()
  set(${out} ${CMAKE_MATCH_2} PARENT_SCOPE)
  set(${out}_package ${CMAKE_MATCH_1} PARENT_SCOPE)
endfunction()
if(WIN32)
  # Every library in the zip comes from a Debian source package; the zip's
  # README names each with its version, where their sources are.
  set(MW_WIN_SOURCES "")
  foreach(_src IN ITEMS MW_SDL3_SOURCE MW_FREETYPE_SOURCE MW_ZSTD_SOURCE MW_ZLIB_SOURCE MW_PNG_SOURCE MW_SOXR_SOURCE
                        MW_FFMPEG_SOURCE MW_X264_SOURCE MW_IMGUI_DIR)
    debian_source_version(${${_src}} _v)
    # (configure_file turns only the template's own line ends into CRLF)
    string(APPEND MW_WIN_SOURCES "    ${_v_package} ${_v}\r\n")
  endforeach()
  # The ymfm folder is named after the furnace package it was taken from.
  get_filename_component(_ymfm_name "${MW_YMFM_DIR}" NAME)
  if(NOT _ymfm_name MATCHES "^ymfm-(.+)-[0-9a-f]+$")
    message(FATAL_ERROR "no furnace version in the ymfm folder's name ${MW_YMFM_DIR}")
  endif()
  string(APPEND MW_WIN_SOURCES "    furnace ${CMAKE_MATCH_1} (its ymfm, patched by tools/patches)")
  debian_source_version(${MW_FFMPEG_SOURCE} _ffmpeg_version)
  debian_source_version(${MW_X264_SOURCE} _x264_version)
endif()
file(STRINGS ${MW_IMGUI_DIR}/imgui.h _imgui_version REGEX "^#define IMGUI_VERSION +\"")
string(REGEX REPLACE ".*\"(.*)\".*" "\\1" _imgui_version "${_imgui_version}")
if(WIN32)
  set(_sdl3_how "SDL3.dll beside the program")
else()
  set(_sdl3_how "linked into the program")
endif()
set(_bundled
  "mirewick|Mirewick ${PROJECT_VERSION}, the program's own code (BSD 3-clause)|LICENSE of the Mirewick source|${PROJECT_SOURCE_DIR}/LICENSE"
  "SDL3|SDL3 ${SDL3_VERSION}, ${_sdl3_how}|debian/copyright of Debian's source package libsdl3|${MW_SDL3_SOURCE}/debian/copyright"
  "imgui|Dear ImGui ${_imgui_version}, linked into the program|debian/copyright of Debian's source package imgui|${MW_IMGUI_DIR}/debian/copyright"
  "ymfm|ymfm (the YM2151 part), linked into the program|LICENSE of the ymfm source|${MW_YMFM_DIR}/LICENSE")
set(_static "")
set(_program "")
if(WIN32)
  list(APPEND _bundled
    "freetype|FreeType ${FREETYPE_VERSION_STRING}, linked into the program|debian/copyright of Debian's source package freetype|${MW_FREETYPE_SOURCE}/debian/copyright"
    "zstd|zstd, linked into the program|debian/copyright of Debian's source package libzstd|${MW_ZSTD_SOURCE}/debian/copyright"
    "zlib|zlib, linked into the program|debian/copyright of Debian's source package zlib|${MW_ZLIB_SOURCE}/debian/copyright"
    "libpng|libpng, linked into the program|debian/copyright of Debian's source package libpng1.6|${MW_PNG_SOURCE}/debian/copyright"
    "libsoxr|libsoxr, linked into the program|debian/copyright of Debian's source package libsoxr|${MW_SOXR_SOURCE}/debian/copyright"
    "lua|Lua 5.4, linked into the program|debian/copyright of Debian's source package lua5.4|${MW_LUA_SOURCE}/debian/copyright"
    "ffmpeg|FFmpeg's libavformat, libavcodec, libavutil and libswscale ${_ffmpeg_version}, the DLLs beside the program (built under the GPL 2 or later, with x264)|debian/copyright of Debian's source package ffmpeg|${MW_FFMPEG_SOURCE}/debian/copyright"
    "x264|x264 ${_x264_version}, linked into FFmpeg's avcodec DLL (GPL 2 or later)|debian/copyright of Debian's source package x264|${MW_X264_SOURCE}/debian/copyright"
    "gpl-2|The GNU General Public License version 2: x264's and FFmpeg's DLLs' licence, and so the program's as a whole|COPYING.GPLv2 of the FFmpeg source|${MW_FFMPEG_SOURCE}/COPYING.GPLv2")
  # The C and C++ runtimes and winpthread are linked in (-static).
  foreach(_f libstdc++.a libgcc.a libgcc_eh.a libwinpthread.a libmingwex.a libmingw32.a crt2.o)
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${_f} OUTPUT_VARIABLE _path
                    OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(NOT IS_ABSOLUTE "${_path}" OR NOT EXISTS "${_path}")
      message(FATAL_ERROR "${_f} of the cross compiler not found")
    endif()
    list(APPEND _static ${_path})
  endforeach()
  set(_copyright "")
else()
  set(_program "$<TARGET_FILE:mirewick>")
  set(_copyright ${_pkg}/doc/copyright)
endif()
set(_preamble "Mirewick ${PROJECT_VERSION}
Copyright (c) 2026-2027 Mirewick contributors

Mirewick's own code is under the BSD 3-clause licence, whose text comes
first below. The program links Debian's FFmpeg libraries, which Debian
builds under the GNU General Public License version 2 or later (with x264
and other GPL code): the program as distributed in this package is
therefore under the GPL version 2 or later as a whole
(/usr/share/common-licenses/GPL-2).

Third-party software in this package: the libraries linked into the program
mirewick, and the shared libraries of other Debian packages that it uses.
Their copyright and licence texts follow, each as its source gives it.")
file(GENERATE OUTPUT ${_pkg}/notices-input.cmake CONTENT "set(MW_NOTICE_OUT [[${_pkg}/licenses]])
set(MW_NOTICE_BUNDLED [[${_bundled}]])
set(MW_NOTICE_STATIC [[${_static}]])
set(MW_NOTICE_PROGRAM [[${_program}]])
set(MW_NOTICE_COPYRIGHT [[${_copyright}]])
set(MW_NOTICE_PREAMBLE [[${_preamble}]])
")
add_custom_command(OUTPUT ${_pkg}/licenses.stamp
  COMMAND ${CMAKE_COMMAND} -DINPUT=${_pkg}/notices-input.cmake -P ${PROJECT_SOURCE_DIR}/cmake/notices.cmake
  COMMAND ${CMAKE_COMMAND} -E touch ${_pkg}/licenses.stamp
  DEPENDS mirewick ${PROJECT_SOURCE_DIR}/cmake/notices.cmake ${_pkg}/notices-input.cmake
  COMMENT "Gathering the libraries' licence texts"
  VERBATIM)
set(_generated ${_pkg}/licenses.stamp)

# ------------------------------------------------------------- package content
set(CPACK_PACKAGE_NAME mirewick)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Mirewick")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "arcade board emulator for one game")
set(CPACK_PACKAGE_DESCRIPTION "Mirewick plays one coin-operated arcade game by emulating its whole board:
three 6809 CPUs, an HD63701-family MCU, tile-map and sprite video, a YM2151
FM chip, a wavetable voice chip and two DAC channels. It needs the game's
ROM set (gloamrot.zip); its own demo runs without one (mirewick --demo).")
set(CPACK_PACKAGE_CONTACT "${MW_PACKAGE_MAINTAINER}")
set(CPACK_VERBATIM_VARIABLES ON)

# The libretro core and its description: where Debian's RetroArch looks for
# them (libretro_directory and libretro_info_path of its /etc/retroarch.cfg,
# read when present; Debian 12's folders otherwise), relative to /usr.
function(mw_retroarch_folder key fallback out_var)
  set(_folder ${fallback})
  if(EXISTS /etc/retroarch.cfg)
    file(STRINGS /etc/retroarch.cfg _lines REGEX "^[ \t]*${key}[ \t]*=")
    if(_lines)
      list(GET _lines 0 _line)
      string(REGEX REPLACE "^[^=]*=[ \t]*\"?([^\"]*)\"?.*$" "\\1" _line "${_line}")
      string(REGEX REPLACE "/+$" "" _line "${_line}")
      if(_line MATCHES "^/usr/(.+)$")
        set(_folder ${CMAKE_MATCH_1})
      endif()
    endif()
  endif()
  set(${out_var} ${_folder} PARENT_SCOPE)
endfunction()

if(WIN32)
  install(TARGETS mirewick RUNTIME DESTINATION .)
  install(TARGETS mirewick_libretro LIBRARY DESTINATION libretro RUNTIME DESTINATION libretro)
  install(FILES ${PROJECT_BINARY_DIR}/src/libretro/mirewick_libretro.info DESTINATION libretro)
  install(FILES ${_sdl3_dll} ${MW_FFMPEG_DLLS} DESTINATION .)
  configure_file(${PROJECT_SOURCE_DIR}/packaging/windows/README.txt.in ${_pkg}/README.txt @ONLY NEWLINE_STYLE CRLF)
  install(FILES ${_pkg}/README.txt DESTINATION .)
  install(DIRECTORY ${_pkg}/licenses/ DESTINATION licenses)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_FILE_NAME mirewick-${PROJECT_VERSION}-windows-x64)
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
  set(CPACK_STRIP_FILES OFF) # the Release link already strips (-s)
else()
  # Icons in the hicolor theme's sizes, drawn by the icon tool.
  add_custom_command(OUTPUT ${_pkg}/icons.stamp
    COMMAND ${CMAKE_COMMAND} -E rm -rf ${_pkg}/hicolor
    COMMAND mw-make-ico --hicolor ${_pkg}/hicolor
    COMMAND ${CMAKE_COMMAND} -E touch ${_pkg}/icons.stamp
    DEPENDS mw-make-ico
    COMMENT "Drawing the icon theme's images"
    VERBATIM)
  list(APPEND _generated ${_pkg}/icons.stamp)
  install(TARGETS mirewick RUNTIME DESTINATION bin)
  mw_retroarch_folder(libretro_directory lib/x86_64-linux-gnu/libretro _core_folder)
  mw_retroarch_folder(libretro_info_path share/libretro/info _info_folder)
  install(TARGETS mirewick_libretro LIBRARY DESTINATION ${_core_folder})
  install(FILES ${PROJECT_BINARY_DIR}/src/libretro/mirewick_libretro.info DESTINATION ${_info_folder})
  install(FILES ${PROJECT_SOURCE_DIR}/packaging/linux/mirewick.desktop DESTINATION share/applications)
  install(DIRECTORY ${_pkg}/hicolor DESTINATION share/icons)
  install(FILES ${PROJECT_SOURCE_DIR}/README.md ${_copyright} DESTINATION share/doc/mirewick)
  set(CPACK_GENERATOR DEB)
  set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
  set(CPACK_STRIP_FILES ON)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE amd64)
  set(CPACK_DEBIAN_PACKAGE_SECTION games)
  set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  # What SDL3 opens at run time when present, as Debian's own SDL3 package
  # recommends it: OpenGL for the accelerated renderer, D-Bus, udev; and
  # zenity, the file dialog of Shift+Insert where no desktop portal is.
  set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "libgl1 | libopengl0, libegl1, libgles2, libdbus-1-3, libudev1, zenity")
  # The libretro core is played in RetroArch.
  set(CPACK_DEBIAN_PACKAGE_SUGGESTS "retroarch")
  set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
endif()
add_custom_target(mw_package_files ALL DEPENDS ${_generated})
include(CPack)
