# Sourced by the test scripts: same_dumps NAME REFERENCE_DIR DIR WHOSE
# compares two probe dump folders, every dump byte for byte, status.json
# included (it is written in binary mode, line feeds only, on every system),
# and reports through the caller's pass and fail functions that the dumps
# are identical to WHOSE ("Linux", "the build's").
same_dumps() {
  local name="$1" ref="$2" got="$3" whose="$4" f ok=1
  for f in last_frame.ppm last_spriteram.bin last_objects.bin last_vram.bin last_palette_r.bin \
           last_palette_g.bin last_palette_b.bin last_tmap_control.bin status.json; do
    if [ ! -s "$ref/$f" ] || ! cmp -s "$ref/$f" "$got/$f"; then ok=0; echo "    $f differs or is missing"; fi
  done
  if [ "$ok" = 1 ]; then pass "$name: probe dumps identical to $whose"; else fail "$name: probe dumps"; fi
}
