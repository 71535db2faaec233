# Turns a text file into a C++ header holding it as a zero-terminated array,
# so the tests that assemble the demo's programs never depend on the source
# tree (mw_demo_sources).
#   cmake -DIN=file.asm -DOUT=header.h -DNAME=k_symbol -P embed_asm.cmake
file(READ "${IN}" _hex HEX)
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," _bytes "${_hex}")
string(REGEX REPLACE "((0x[0-9a-f][0-9a-f],){16})" "\\1\n" _bytes "${_bytes}")
get_filename_component(_name "${IN}" NAME)
file(WRITE "${OUT}"
  "// Generated from ${_name} by embed_asm.cmake; do not edit.\n"
  "#pragma once\n\n"
  "namespace mw::demo {\n\n"
  "inline constexpr unsigned char ${NAME}[] = {\n${_bytes}0x00};\n\n"
  "} // namespace mw::demo\n")
