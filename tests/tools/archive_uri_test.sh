#!/usr/bin/env bash
# archive_uri (tools/apt-sources.sh) against apt folders made here: each case
# writes a few source files into a fresh folder and names the address it must
# choose, or "FAIL" when none qualifies (then the message must name every
# file that was read).
# usage: archive_uri_test.sh PATH/TO/apt-sources.sh
set -uo pipefail
# shellcheck disable=SC1090
source "${1:?usage: archive_uri_test.sh apt-sources.sh}"

WORK="$(mktemp -d)"
trap 'rm -rf "$WORK"' EXIT
failures=0
cases=0

KEY=/usr/share/keyrings/debian-archive-keyring.gpg
# Made-up archives on loopback ports (nothing is fetched); the path's last
# part is what marks an unsigned line as the distribution's archive.
# The host is kept apart from the scheme so that no address stands whole here.
loop=//127.0.0.1
dist=debian
M1="http:$loop:8001/$dist"
M2="http:$loop:8002/$dist"
M3="http:$loop:8003/$dist"
M4="http:$loop:8004/$dist"
M6="http:$loop:8006/$dist"

# put CASE FILE TEXT: FILE relative to the case's apt folder
put() {
  mkdir -p "$(dirname "$WORK/$1/$2")"
  printf '%s\n' "$3" >"$WORK/$1/$2"
}

# expect CASE WANT: runs archive_uri on the case's folder
expect() {
  local name="$1" want="$2" got err rc
  cases=$((cases + 1))
  mkdir -p "$WORK/$name"
  got=$(MW_APT_ETC="$WORK/$name" archive_uri 2>"$WORK/$name.err"); rc=$?
  err=$(cat "$WORK/$name.err")
  if [ "$want" = FAIL ]; then
    if [ $rc -eq 0 ]; then
      echo "FAIL $name: chose '$got', expected no archive"; failures=$((failures + 1)); return
    fi
    # every file in the folder that apt would read is named in the message
    local f
    while IFS= read -r f; do
      if [[ "$err" != *"$f"* ]]; then
        echo "FAIL $name: message does not name $f: $err"; failures=$((failures + 1)); return
      fi
    done < <(find "$WORK/$name" -type f \( -name sources.list -o -name '*.list' -o -name '*.sources' \))
    if [[ "$err" != *"no Debian archive found"* ]]; then
      echo "FAIL $name: unclear message: $err"; failures=$((failures + 1))
    fi
    return
  fi
  if [ $rc -ne 0 ] || [ "$got" != "$want" ]; then
    echo "FAIL $name: got '$got' (status $rc), expected '$want' ${err:+[$err]}"; failures=$((failures + 1))
  fi
}

# Debian 12's own layout: the archive, then the security archive.
put deb822 sources.list.d/debian.sources "Types: deb
URIs: ${M1}
Suites: bookworm bookworm-updates
Components: main
Signed-By: $KEY

Types: deb
URIs: ${M1}-security
Suites: bookworm-security
Components: main
Signed-By: $KEY"
expect deb822 ${M1}

# The security stanza first is passed over.
put security-first sources.list.d/debian.sources "Types: deb
URIs: ${M2}-security
Suites: bookworm-security
Components: main
Signed-By: $KEY

Types: deb
URIs: ${M1}
Suites: bookworm
Components: main
Signed-By: $KEY"
expect security-first ${M1}

# Older one-line style, with options, comments and a disabled line first.
put one-line sources.list "# the archive
# deb ${M3} bullseye main
deb [arch=amd64 signed-by=$KEY] ${M1} bookworm main contrib # nearest
deb ${M2}-security bookworm-security main"
expect one-line ${M1}

# Old security suites ("/updates") and deb-src lines.
put old-security sources.list "deb ${M2}-security buster/updates main
deb-src ${M1} buster main"
expect old-security ${M1}

# Options with spaces inside the brackets.
put spaced-options sources.list "deb [ arch=amd64 signed-by=$KEY ] ${M1} bookworm main"
expect spaced-options ${M1}

# A third-party source read first (its file sorts first) is not an archive.
put third-party sources.list.d/a-node.sources "Types: deb
URIs: https:$loop:8005/node_20.x
Suites: nodistro
Components: main
Signed-By: /usr/share/keyrings/nodesource.gpg"
put third-party sources.list.d/b-sdk.list "deb https:$loop:8005/apt cloud-sdk-bookworm main"
put third-party sources.list.d/debian.sources "Types: deb
URIs: ${M1}
Suites: bookworm
Components: main"
expect third-party ${M1}

# A caching proxy under another path, known by the archive's key.
put proxy sources.list.d/debian.sources "Types: deb
URIs: http:$loop:3142/deb-mirror/
Suites: bookworm
Components: main
Signed-By: $KEY"
expect proxy http:$loop:3142/deb-mirror/

# "Enabled: no", lower-case field names and an embedded key block.
put fields sources.list.d/debian.sources "Types: deb
URIs: ${M6}
Suites: bookworm
Components: main
Enabled: no

# the nearest copy
types: deb deb-src
uris: ${M6} ${M6}
suites: bookworm
components: main
signed-by:
 -----BEGIN PGP PUBLIC KEY BLOCK-----
 .
 mQINBGPL0BUBEADmW5NdOOHwPIJlgPu6JDcKw/NZJPR8lsD9K7pHsgUbH6zHwUkn
 -----END PGP PUBLIC KEY BLOCK-----"
expect fields ${M6}

# sources.list is read before the parts; the parts by file name.
put order sources.list "deb ${M4} bookworm main"
put order sources.list.d/a.sources "Types: deb
URIs: ${M6}
Suites: bookworm"
expect order ${M4}
put order-parts sources.list.d/b.sources "Types: deb
URIs: ${M6}
Suites: bookworm"
put order-parts sources.list.d/a.list "deb ${M6} bookworm main"
expect order-parts ${M6}

# Files apt does not read are not read here either.
put disabled-file sources.list.d/debian.sources.disabled "Types: deb
URIs: ${M1}
Suites: bookworm"
put disabled-file sources.list.d/old.list.save "deb ${M1} bookworm main"
expect disabled-file FAIL

# Only the security archive, or only third-party sources: no archive.
put only-security sources.list.d/debian.sources "Types: deb
URIs: ${M2}-security
Suites: bookworm-security
Signed-By: $KEY"
put only-security sources.list "deb cdrom:[Debian 12]/ bookworm main"
expect only-security FAIL
put only-third-party sources.list.d/node.sources "Types: deb
URIs: https:$loop:8005/node_20.x
Suites: nodistro"
put only-third-party sources.list.d/sdk.list "deb https:$loop:8005/apt cloud-sdk-bookworm main"
expect only-third-party FAIL

# No sources at all: the message names where it looked.
expect empty FAIL
if [[ "$(cat "$WORK/empty.err")" != *"$WORK/empty/sources.list.d/*.sources"* ]]; then
  echo "FAIL empty: message does not name the folders it looked in"; failures=$((failures + 1))
fi

echo "$cases cases, $failures failed"
[ "$failures" -eq 0 ]
