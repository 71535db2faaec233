# Cross build for 64-bit Windows with Debian's MinGW-w64 (the POSIX thread
# model, so std::thread and friends exist; winpthread is linked statically).
# Libraries are looked up only in the MinGW sysroot and in the prefixes named
# by MW_WIN_PREFIXES (set by tools/setup-windows.sh through the preset).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(MW_MINGW_TRIPLET x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${MW_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${MW_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${MW_MINGW_TRIPLET}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${MW_MINGW_TRIPLET} ${MW_WIN_PREFIXES})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES MW_WIN_PREFIXES)

# Programs run through Wine when the build runs them (tests, test discovery).
find_program(MW_WINE wine)
if(MW_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${MW_WINE})
endif()
