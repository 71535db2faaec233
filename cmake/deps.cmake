# Third-party libraries. SDL3, Dear ImGui and ymfm come from the folders the
# set-up script prepared (tools/setup.sh); the rest from the system.
find_package(Threads REQUIRED)
if(NOT WIN32)
  # The ROM archive is unpacked in process here; on Windows the system's own
  # tar.exe or PowerShell do it (src/platform).
  find_package(LibArchive REQUIRED)
endif()
find_package(Freetype REQUIRED)
if(MW_BUILD_TESTS)
  find_package(GTest REQUIRED)
endif()
if(MW_BUILD_BENCH)
  find_package(benchmark REQUIRED)
endif()

# Linux programs link SDL3 statically: they run without the set-up cache,
# and the installable package needs no SDL3 of its own.
if(NOT WIN32 AND MW_SDL3_STATIC_PREFIX)
  set(_sdl3_prefix ${MW_SDL3_STATIC_PREFIX})
  set(_sdl3_kind SDL3-static)
else()
  set(_sdl3_prefix ${MW_SDL3_PREFIX})
  set(_sdl3_kind SDL3-shared)
endif()
if(_sdl3_prefix)
  # a tree configured before against another SDL3 forgets it
  string(FIND "${SDL3_DIR}" "${_sdl3_prefix}/" _at)
  if(SDL3_DIR AND NOT _at EQUAL 0)
    unset(SDL3_DIR CACHE)
  endif()
  list(PREPEND CMAKE_PREFIX_PATH ${_sdl3_prefix})
endif()
find_package(SDL3 3.2 REQUIRED CONFIG COMPONENTS ${_sdl3_kind})
if(WIN32)
  # SDL3.dll beside the programs.
  get_target_property(_sdl3_dll SDL3::SDL3-shared IMPORTED_LOCATION_RELEASE)
  if(NOT _sdl3_dll)
    get_target_property(_sdl3_dll SDL3::SDL3-shared IMPORTED_LOCATION)
  endif()
  file(COPY ${_sdl3_dll} DESTINATION ${CMAKE_RUNTIME_OUTPUT_DIRECTORY})
endif()

# zstd compresses the state files: the system's library here, a static one
# built by tools/setup-windows.sh for Windows.
find_path(MW_ZSTD_INCLUDE_DIR zstd.h REQUIRED)
find_library(MW_ZSTD_LIBRARY NAMES zstd REQUIRED)
add_library(mw_zstd INTERFACE)
target_include_directories(mw_zstd SYSTEM INTERFACE ${MW_ZSTD_INCLUDE_DIR})
target_link_libraries(mw_zstd INTERFACE ${MW_ZSTD_LIBRARY})

# libpng (with zlib) writes the screenshots: the system's libraries here,
# static ones built by tools/setup-windows.sh for Windows.
find_package(PNG REQUIRED)

# Lua 5.4 runs the user's scripts (src/script): the system's library here,
# a static one built by tools/setup-windows.sh for Windows.
find_path(MW_LUA_INCLUDE_DIR lua.h PATH_SUFFIXES lua5.4 REQUIRED)
find_library(MW_LUA_LIBRARY NAMES lua5.4 lua54 lua REQUIRED)
add_library(mw_lua INTERFACE)
target_include_directories(mw_lua SYSTEM INTERFACE ${MW_LUA_INCLUDE_DIR})
target_link_libraries(mw_lua INTERFACE ${MW_LUA_LIBRARY})

# libsoxr designs the FM chip's band-limited resampling filter: the system's
# library here, a static one built by tools/setup-windows.sh for Windows.
find_path(MW_SOXR_INCLUDE_DIR soxr.h REQUIRED)
find_library(MW_SOXR_LIBRARY NAMES soxr REQUIRED)
add_library(mw_soxr INTERFACE)
target_include_directories(mw_soxr SYSTEM INTERFACE ${MW_SOXR_INCLUDE_DIR})
target_link_libraries(mw_soxr INTERFACE ${MW_SOXR_LIBRARY})

# ymfm: only what the YM2151 needs.
if(NOT EXISTS "${MW_YMFM_DIR}/ymfm_opm.cpp")
  message(FATAL_ERROR "MW_YMFM_DIR must name the ymfm source folder (run tools/setup.sh)")
endif()
add_library(mw_ymfm STATIC ${MW_YMFM_DIR}/ymfm_opm.cpp)
target_include_directories(mw_ymfm SYSTEM PUBLIC ${MW_YMFM_DIR})
target_compile_options(mw_ymfm PRIVATE -w)

# Dear ImGui with its SDL3 and SDL_Renderer backends and the FreeType rasteriser.
if(NOT EXISTS "${MW_IMGUI_DIR}/imgui.cpp")
  message(FATAL_ERROR "MW_IMGUI_DIR must name the Dear ImGui source tree (run tools/setup.sh)")
endif()
add_library(mw_imgui STATIC
  ${MW_IMGUI_DIR}/imgui.cpp
  ${MW_IMGUI_DIR}/imgui_draw.cpp
  ${MW_IMGUI_DIR}/imgui_tables.cpp
  ${MW_IMGUI_DIR}/imgui_widgets.cpp
  ${MW_IMGUI_DIR}/backends/imgui_impl_sdl3.cpp
  ${MW_IMGUI_DIR}/backends/imgui_impl_sdlrenderer3.cpp
  ${MW_IMGUI_DIR}/misc/freetype/imgui_freetype.cpp)
target_include_directories(mw_imgui SYSTEM PUBLIC ${MW_IMGUI_DIR} ${MW_IMGUI_DIR}/backends ${MW_IMGUI_DIR}/misc/freetype)
target_compile_definitions(mw_imgui PUBLIC IMGUI_ENABLE_FREETYPE)
target_link_libraries(mw_imgui PUBLIC SDL3::SDL3 Freetype::Freetype)
target_compile_options(mw_imgui PRIVATE -w)

# FFmpeg's libraries record the videos (src/app's video recorder only): the
# system's through pkg-config here; for Windows the shared ones
# tools/setup-windows.sh built (the host's pkg-config would name Linux
# libraries), their DLLs beside the programs.
if(NOT WIN32)
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(MW_FFMPEG IMPORTED_TARGET libavformat libavcodec libavutil libswscale)
  if(NOT MW_FFMPEG_FOUND)
    message(FATAL_ERROR "FFmpeg's libavformat, libavcodec, libavutil and libswscale not found (run tools/setup.sh)")
  endif()
  add_library(mw_ffmpeg INTERFACE)
  target_link_libraries(mw_ffmpeg INTERFACE PkgConfig::MW_FFMPEG)
  target_compile_definitions(mw_ffmpeg INTERFACE MW_HAVE_FFMPEG=1)
else()
  find_path(MW_FFMPEG_INCLUDE_DIR libavformat/avformat.h)
  set(MW_FFMPEG_LIBRARIES "")
  set(MW_FFMPEG_DLLS "")
  foreach(_lib avformat avcodec swscale avutil)
    find_library(MW_FFMPEG_${_lib}_LIBRARY NAMES lib${_lib}.dll.a)
    list(APPEND MW_FFMPEG_LIBRARIES ${MW_FFMPEG_${_lib}_LIBRARY})
    get_filename_component(_dir "${MW_FFMPEG_${_lib}_LIBRARY}" DIRECTORY)
    file(GLOB _dll "${_dir}/../bin/${_lib}-*.dll")
    list(APPEND MW_FFMPEG_DLLS ${_dll})
  endforeach()
  list(LENGTH MW_FFMPEG_DLLS _dlls)
  if(NOT MW_FFMPEG_INCLUDE_DIR OR NOT _dlls EQUAL 4 OR MW_FFMPEG_LIBRARIES MATCHES "NOTFOUND")
    message(FATAL_ERROR "FFmpeg's Windows libraries not found (run tools/setup-windows.sh)")
  endif()
  add_library(mw_ffmpeg INTERFACE)
  target_include_directories(mw_ffmpeg SYSTEM INTERFACE ${MW_FFMPEG_INCLUDE_DIR})
  target_link_libraries(mw_ffmpeg INTERFACE ${MW_FFMPEG_LIBRARIES})
  target_compile_definitions(mw_ffmpeg INTERFACE MW_HAVE_FFMPEG=1)
  file(COPY ${MW_FFMPEG_DLLS} DESTINATION ${CMAKE_RUNTIME_OUTPUT_DIRECTORY})
endif()
