# shellcheck shell=bash
# Sourced by tools/setup.sh: finds the Debian archive this machine's apt is
# configured with, so that the private source configuration fetches from the
# same place. Reads only the machine's apt sources; the folder is /etc/apt,
# or MW_APT_ETC when set (the tests point it at a folder of their own).
#
#   archive_uri   prints the address (the URI of its archive line);
#                 when no source names a Debian archive, says so on stderr,
#                 naming the files it read, and returns 1.
#
# Files are read in apt's own order: sources.list, then sources.list.d/*.list
# and *.sources by name. The first entry that is a Debian archive wins: type
# deb or deb-src, not disabled, a suite that is not the security archive's
# ("-security", "/updates"), and either signed with debian-archive-keyring
# or served from a path that ends in "/debian".

archive_uri() {
  local etc="${MW_APT_ETC:-/etc/apt}"
  # sources.list first, then the parts by file name, as apt reads them
  local files=() parts=() f
  if [ -f "$etc/sources.list" ]; then files+=("$etc/sources.list"); fi
  for f in "$etc"/sources.list.d/*.list "$etc"/sources.list.d/*.sources; do
    if [ -f "$f" ]; then parts+=("$f"); fi
  done
  if [ ${#parts[@]} -gt 0 ]; then
    mapfile -t parts < <(printf '%s\n' "${parts[@]}" | LC_ALL=C sort)
    files+=("${parts[@]}")
  fi

  local uri=""
  for f in "${files[@]}"; do
    case "$f" in
      *.sources) uri=$(_archive_uri_deb822 "$f") ;;
      *) uri=$(_archive_uri_one_line "$f") ;;
    esac
    if [ -n "$uri" ]; then
      echo "$uri"
      return 0
    fi
  done

  local looked="$etc/sources.list, $etc/sources.list.d/*.list, $etc/sources.list.d/*.sources (none exists)"
  if [ ${#files[@]} -gt 0 ]; then looked="${files[*]}"; fi
  echo "setup: no Debian archive found in the apt sources; looked in: $looked" >&2
  echo "setup: add the archive apt installs from (a 'deb URI SUITE main' line or a .sources stanza) and run again" >&2
  return 1
}

# The awk test shared by both formats: $1 types, $2 suites, $3 Signed-By,
# $4 the address (space-separated lists).
_ARCHIVE_URI_AWK_QUALIFIES='
function qualifies(types, suites, signed, uri,    n, i, t, s, ok) {
    if (uri !~ /^[a-z][a-z0-9+]*:\/\// || uri ~ /^cdrom:/) return 0
    ok = 0
    n = split(types, t, /[ \t]+/)
    for (i = 1; i <= n; i++) if (t[i] == "deb" || t[i] == "deb-src") ok = 1
    if (!ok) return 0
    ok = 0
    n = split(suites, s, /[ \t]+/)
    for (i = 1; i <= n; i++) if (s[i] != "" && s[i] !~ /-security$/ && s[i] !~ /\/updates$/) ok = 1
    if (!ok) return 0
    return signed ~ /debian-archive-keyring/ || uri ~ /\/debian\/?$/
}'

# One-line style: "deb [option=value ...] URI SUITE [COMPONENT...]".
_archive_uri_one_line() {
  awk "$_ARCHIVE_URI_AWK_QUALIFIES"'
    {
        line = $0
        sub(/#.*/, "", line)
        if (line !~ /^[ \t]*deb(-src)?[ \t]/) next
        match(line, /^[ \t]*deb(-src)?/)
        type = substr(line, RSTART, RLENGTH); gsub(/[ \t]/, "", type)
        rest = substr(line, RSTART + RLENGTH)
        signed = ""
        if (rest ~ /^[ \t]*\[/) {
            close_at = index(rest, "]")
            if (close_at == 0) next
            signed = substr(rest, 1, close_at)
            rest = substr(rest, close_at + 1)
        }
        n = split(rest, w, /[ \t]+/)
        k = 0
        for (i = 1; i <= n; i++) if (w[i] != "") field[++k] = w[i]
        if (k < 2) next
        if (qualifies(type, field[2], signed, field[1])) { print field[1]; exit }
    }' "$1"
}

# deb822 style: stanzas of "Field: value" lines separated by blank lines;
# lines that begin with white space continue the field above.
_archive_uri_deb822() {
  awk "$_ARCHIVE_URI_AWK_QUALIFIES"'
    function flush(    n, u) {
        if (have && tolower(enabled) != "no") {
            n = split(uris, u, /[ \t]+/)
            for (i = 1; i <= n; i++) {
                if (u[i] != "" && qualifies(types, suites, signed, u[i])) { print u[i]; found = 1; exit }
            }
        }
        have = 0; types = ""; uris = ""; suites = ""; signed = ""; enabled = ""; key = ""
    }
    /^#/ { next }
    /^[ \t]*$/ { flush(); next }
    /^[ \t]/ { if (key == "signed-by") signed = signed " " $0; next }
    {
        colon = index($0, ":")
        if (colon == 0) next
        key = tolower(substr($0, 1, colon - 1))
        value = substr($0, colon + 1)
        gsub(/^[ \t]+|[ \t]+$/, "", value)
        have = 1
        if (key == "types") types = value
        else if (key == "uris") uris = value
        else if (key == "suites") suites = value
        else if (key == "signed-by") signed = value
        else if (key == "enabled") enabled = value
    }
    END { if (!found) flush() }' "$1"
}
