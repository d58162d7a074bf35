#!/usr/bin/env bash
# Checks that the Windows programs and DLLs of the given build trees (or files) import only
# DLLs that Windows itself ships: the C and C++ runtimes of MinGW must be linked in statically.
#   tools/check-imports.sh build/win32 build/win64
# Ends with a line "check-imports: N passed, M failed", one count per binary.
set -euo pipefail

if [ $# -eq 0 ]; then
  echo "usage: tools/check-imports.sh BUILD_DIR|FILE..." >&2
  exit 2
fi

objdump=x86_64-w64-mingw32-objdump # reads 32-bit and 64-bit images alike
if ! command -v "$objdump" >/dev/null; then
  echo "check-imports: $objdump is missing (tools/install-deps.sh installs it)" >&2
  exit 2
fi

# The system DLLs a binary may import, in lower case; api-ms-win-* are the parts of the UCRT.
allowed=(kernel32.dll user32.dll gdi32.dll comdlg32.dll winmm.dll advapi32.dll msvcrt.dll
  ole32.dll shell32.dll ucrtbase.dll)
is_allowed() {
  local dll=${1,,} a
  case $dll in api-ms-win-*.dll) return 0 ;; esac
  for a in "${allowed[@]}"; do
    if [ "$dll" = "$a" ]; then return 0; fi
  done
  return 1
}

files=()
for arg in "$@"; do
  arg=${arg%/}
  if [ -d "$arg" ]; then
    # CMake's own probes of the compiler (CMakeFiles/) are not part of the build's output.
    while IFS= read -r -d '' f; do files+=("$f"); done < <(
      find "$arg" -path '*/CMakeFiles' -prune -o -path "$arg/wine" -prune -o \
        -type f \( -iname '*.exe' -o -iname '*.dll' \) -print0 | sort -z)
  elif [ -f "$arg" ]; then
    files+=("$arg")
  else
    echo "check-imports: no such build tree or file: $arg" >&2
    exit 2
  fi
done
if [ "${#files[@]}" -eq 0 ]; then
  echo "check-imports: no .exe or .dll in $*" >&2
  exit 1
fi

passed=0
failed=0
for f in "${files[@]}"; do
  if ! dump=$("$objdump" -p "$f" 2>&1); then
    echo "check-imports: FAILED $f: cannot read it: $dump"
    failed=$((failed + 1))
    continue
  fi
  bad=()
  while read -r dll; do
    if ! is_allowed "$dll"; then bad+=("$dll"); fi
  done < <(sed -n 's/^[[:space:]]*DLL Name:[[:space:]]*//p' <<<"$dump")
  if [ "${#bad[@]}" -gt 0 ]; then
    echo "check-imports: FAILED $f imports ${bad[*]}"
    failed=$((failed + 1))
  else
    passed=$((passed + 1))
  fi
done
echo "check-imports: ${#files[@]} binaries, allowed imports: ${allowed[*]} api-ms-win-*"
echo "check-imports: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
