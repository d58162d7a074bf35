#!/usr/bin/env bash
# Registers the project's test ASIO drivers (tests/asio_driver/, varnel_test_asio.dll) in the
# Wine prefix of $WINEPREFIX, for programs that are not tests, e.g. `varnel.exe devices` run
# under cmake/wine-run.sh with WINE_RUN_SETUP="bash tests/rigs/asio-register.sh 1":
#   asio-register.sh COUNT        (drivers 1..COUNT, at most 4)
#
# Both registry views get every driver, each naming the DLL of its own bitness (Linux paths in
# VARNEL_TEST_ASIO_DLL32 and VARNEL_TEST_ASIO_DLL64). One .reg file, imported by the 64-bit
# `reg import /reg:64` in one go: it writes the 64-bit view under the plain paths, and the 32-bit view
# where a 64-bit prefix keeps it, under Software\Wow6432Node (Software\Classes\Wow6432Node
# for the classes). (Plain `wine reg add` would reach the 32-bit view only.)
set -euo pipefail

count=${1:-}
if ! [[ $count =~ ^[1-4]$ ]]; then
  echo "usage: asio-register.sh COUNT (1 to 4)" >&2
  exit 2
fi
: "${WINEPREFIX:?asio-register.sh: WINEPREFIX must name the prefix}"
for v in VARNEL_TEST_ASIO_DLL32 VARNEL_TEST_ASIO_DLL64; do
  if [ ! -f "${!v:-}" ]; then
    echo "asio-register.sh: $v does not name the test driver: ${!v:-}" >&2
    exit 2
  fi
done

# A Linux path as a .reg string of Wine's Windows path: /a/b -> Z:\\a\\b.
reg_path() {
  local p=${1//\//\\\\}
  printf 'Z:%s' "$p"
}

names=("Varnel Test ASIO" "Varnel Test ASIO 2" "Varnel Test ASIO 3" "Varnel Test ASIO 4")
file=$(mktemp --suffix=.reg)
trap 'rm -f "$file"' EXIT
{
  printf 'REGEDIT4\n'
  for view in 64 32; do
    if [ "$view" = 64 ]; then
      asio='Software\ASIO'
      classes='Software\Classes\CLSID'
      dll=$(reg_path "$(realpath "$VARNEL_TEST_ASIO_DLL64")")
    else
      asio='Software\Wow6432Node\ASIO'
      classes='Software\Classes\Wow6432Node\CLSID'
      dll=$(reg_path "$(realpath "$VARNEL_TEST_ASIO_DLL32")")
    fi
    for k in $(seq 1 "$count"); do
      name=${names[k - 1]}
      clsid="{5641524E-454C-5445-5354-41534930303$k}"
      printf '\n[HKEY_LOCAL_MACHINE\\%s\\%s]\n"CLSID"="%s"\n"Description"="%s"\n' \
        "$asio" "$name" "$clsid" "$name"
      printf '\n[HKEY_LOCAL_MACHINE\\%s\\%s]\n@="%s"\n' "$classes" "$clsid" "$name"
      printf '\n[HKEY_LOCAL_MACHINE\\%s\\%s\\InprocServer32]\n@="%s"\n"ThreadingModel"="Apartment"\n' \
        "$classes" "$clsid" "$dll"
    done
  done
} >"$file"

# The 64-bit view explicitly: plain `wine` starts the 32-bit reg.exe, whose own view is the
# 32-bit one (the paths above would all land there).
wine reg import "$(winepath -w "$file")" /reg:64 </dev/null
