#!/bin/sh
# The folders a Windows build collects: the one a user gets carries no
# engine, the trial one carries the stand-in as tarvex.dll; both carry every
# DLL the program imports that is not Windows' own.
#   CollectedFolders.sh <source folder> <build folder>
set -eu
SRC=$1
BUILD=$2
OUT=$(mktemp -d "${TMPDIR:-/tmp}/tarvex-folders.XXXXXX")
trap 'rm -rf "$OUT"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

"$SRC/scripts/collect-windows" "$BUILD" "$OUT/windows"
"$SRC/scripts/collect-windows" "$BUILD" "$OUT/windows-standin" --with-standin-engine

found=$(find "$OUT/windows" -iname tarvex.dll)
[ -z "$found" ] || fail "the user's folder carries an engine: $found"
[ -f "$OUT/windows-standin/tarvex.dll" ] || fail "the trial folder carries no tarvex.dll"
[ "$(find "$OUT/windows-standin" -iname tarvex.dll | wc -l)" -eq 1 ] || fail "more than one tarvex.dll in the trial folder"
x86_64-w64-mingw32-objdump -p "$OUT/windows-standin/tarvex.dll" | grep -q "TarvexStandinControl" \
  || fail "the trial folder's tarvex.dll is not the stand-in engine"

# Besides the engine, the two folders hold the same files.
(cd "$OUT/windows" && find . -type f | sort) > "$OUT/plain.list"
(cd "$OUT/windows-standin" && find . -type f ! -name tarvex.dll | sort) > "$OUT/standin.list"
diff "$OUT/plain.list" "$OUT/standin.list" >/dev/null || fail "the folders differ in more than the engine"

# Every DLL the program imports is in the folder, or is Windows' own.
for dll in $(x86_64-w64-mingw32-objdump -p "$OUT/windows/tarvex.exe" | sed -n 's/^\s*DLL Name: //p'); do
  [ -f "$OUT/windows/$dll" ] && continue
  [ -f "/usr/x86_64-w64-mingw32/lib/lib$(echo "${dll%.*}" | tr 'A-Z' 'a-z').a" ] \
    || fail "tarvex.exe imports $dll, which is neither in the folder nor a system library"
done
echo "PASS: $OUT/windows has no engine, $OUT/windows-standin has the stand-in"
