#!/usr/bin/env bash
# Installs what the build and the tests need on a Debian 12 machine, and does nothing
# when everything is already there. Uses sudo when not run as root.
set -euo pipefail

sudo_cmd=""
if [ "$(id -u)" -ne 0 ]; then sudo_cmd="sudo"; fi

# The one list of what the project needs from Debian.
packages=(
  build-essential cmake ninja-build make pkg-config
  clang libclang-rt-14-dev clang-format
  googletest libgtest-dev libbenchmark-dev
  libsndfile1-dev libsoxr-dev
  libpng-dev libfreetype-dev libedit-dev
  g++-mingw-w64-i686-posix g++-mingw-w64-x86-64-posix
  binutils-mingw-w64-i686 binutils-mingw-w64-x86-64
  wine wine32:i386 wine64 fonts-wine
  libxrender1 libxrandr2 libxi6 libxcursor1 libxinerama1 libxcomposite1 libxfixes3
  xvfb xauth locales
  calf-plugins lilv-utils lv2-dev sordi liblilv-dev
  dpf-plugins-vst lsp-plugins-vst
  pulseaudio pulseaudio-utils jackd2 libjack-jackd2-dev
  libxcb1-dev libxcb-shm0-dev libx11-dev libxtst-dev
)

need_i386=0
if ! dpkg --print-foreign-architectures | grep -qx i386; then need_i386=1; fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ "$need_i386" -eq 1 ]; then
  $sudo_cmd dpkg --add-architecture i386
fi
if [ "${#missing[@]}" -gt 0 ] || [ "$need_i386" -eq 1 ]; then
  echo "install-deps: installing ${missing[*]}"
  # Waits for another apt to finish instead of failing on its lock; sudo would drop a plain
  # DEBIAN_FRONTEND from the environment, env passes it on.
  apt_opts=(-q -o DPkg::Lock::Timeout=600)
  $sudo_cmd apt-get "${apt_opts[@]}" update
  $sudo_cmd env DEBIAN_FRONTEND=noninteractive apt-get "${apt_opts[@]}" install -y \
    --no-install-recommends "${missing[@]}"
fi

# The tokenizer and the text results are tested under a German locale.
if ! locale -a 2>/dev/null | grep -qi '^de_DE\.utf-\?8$'; then
  echo "install-deps: generating de_DE.UTF-8"
  if ! grep -q '^de_DE.UTF-8 UTF-8' /etc/locale.gen 2>/dev/null; then
    echo 'de_DE.UTF-8 UTF-8' | $sudo_cmd tee -a /etc/locale.gen >/dev/null
  fi
  $sudo_cmd locale-gen >/dev/null
fi
