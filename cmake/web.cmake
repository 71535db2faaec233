# The browser build: the board and what a page needs around it, compiled
# with emscripten (tools/web.sh). zstd and libsoxr come compiled for
# WebAssembly from the set-up cache (tools/setup.sh --web), ymfm from the
# same patched folder as the desktop's.
set(MW_WASM_PREFIX "" CACHE PATH "Install prefix of zstd and libsoxr built for WebAssembly")
set(MW_ZSTD_WEB_SOURCE "" CACHE PATH "zstd source tree (its licence texts)")
set(MW_SOXR_WEB_SOURCE "" CACHE PATH "libsoxr source tree (its licence texts)")
if(NOT EXISTS "${MW_WASM_PREFIX}/include/zstd.h" OR NOT EXISTS "${MW_WASM_PREFIX}/include/soxr.h")
  message(FATAL_ERROR "MW_WASM_PREFIX must name zstd and libsoxr built for WebAssembly (run tools/setup.sh --web)")
endif()

# The core reports refusals by exceptions, which the page catches.
add_compile_options(-fexceptions)
add_link_options(-fexceptions)

add_library(mw_zstd INTERFACE)
target_include_directories(mw_zstd SYSTEM INTERFACE ${MW_WASM_PREFIX}/include)
target_link_libraries(mw_zstd INTERFACE ${MW_WASM_PREFIX}/lib/libzstd.a)
add_library(mw_soxr INTERFACE)
target_include_directories(mw_soxr SYSTEM INTERFACE ${MW_WASM_PREFIX}/include)
target_link_libraries(mw_soxr INTERFACE ${MW_WASM_PREFIX}/lib/libsoxr.a)

if(NOT EXISTS "${MW_YMFM_DIR}/ymfm_opm.cpp")
  message(FATAL_ERROR "MW_YMFM_DIR must name the ymfm source folder (run tools/setup.sh)")
endif()
add_library(mw_ymfm STATIC ${MW_YMFM_DIR}/ymfm_opm.cpp)
target_include_directories(mw_ymfm SYSTEM PUBLIC ${MW_YMFM_DIR})
target_compile_options(mw_ymfm PRIVATE -w)

add_subdirectory(src/shared)
add_subdirectory(src/cpu)
add_subdirectory(src/video)
add_subdirectory(src/sound)
add_subdirectory(src/romset)
add_subdirectory(src/ui)
add_subdirectory(src/board)
add_subdirectory(src/record)
add_subdirectory(tools/asm)
add_subdirectory(src/demo)
add_subdirectory(src/web)
