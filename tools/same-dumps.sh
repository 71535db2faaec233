# Sourced by the test scripts: same_dumps NAME REFERENCE_DIR DIR WHOSE
# compares two probe dump folders, the binary dumps byte for byte and
# status.json (a text file, so CRLF on Windows) with line ends normalised,
# and reports through the caller's pass and fail functions that the dumps
# are identical to WHOSE ("Linux", "the build's").
same_dumps() {
  local name="$1" ref="$2" got="$3" whose="$4" f ok=1
  for f in last_frame.ppm last_spriteram.bin last_objects.bin last_vram.bin last_palette_r.bin \
           last_palette_g.bin last_palette_b.bin last_tmap_control.bin; do
    if [ ! -s "$ref/$f" ] || ! cmp -s "$ref/$f" "$got/$f"; then ok=0; echo "    $f differs or is missing"; fi
  done
  if [ ! -s "$ref/status.json" ] || ! cmp -s <(tr -d '\r' <"$ref/status.json") <(tr -d '\r' <"$got/status.json"); then
    ok=0; echo "    status.json differs (line ends normalised) or is missing"
  fi
  if [ "$ok" = 1 ]; then
    pass "$name: probe dumps identical to $whose (status.json up to line ends)"
  else
    fail "$name: probe dumps"
  fi
}
