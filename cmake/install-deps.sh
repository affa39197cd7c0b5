#!/usr/bin/env bash
# Installs the Debian packages the builds and tests need (as root), or names the missing ones.
# The Windows build runs its tests under 32-bit wine, which needs the i386 architecture.
set -euo pipefail
packages=(cmake g++ g++-multilib googletest libgtest-dev netpbm ffmpeg libpng-dev nlohmann-json3-dev
          groff-base man-db pkg-config dpkg-dev python3
          g++-mingw-w64-i686 wine wine32:i386 libsdl2-image-dev libimlib2-dev clang-format git
          libswscale-dev)
# The gdk-pixbuf loader: gdk-pixbuf's headers, its query and thumbnailer programs, and the MIME
# database that picks a loader by a file's first bytes.
packages+=(libgdk-pixbuf-2.0-dev libgdk-pixbuf2.0-bin shared-mime-info)
# The tool's GIF reader and writer (giflib), and its resampler for --square (libswscale).
packages+=(libgif-dev libswscale-dev)
# The Pillow plugin's tests (Debian's Python and Pillow) and the ImageMagick delegates' tests.
packages+=(python3-pil imagemagick)

missing=()
for p in "${packages[@]}"; do
  dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -ne 0 ]; then
  echo "missing Debian packages: ${missing[*]}" >&2
  echo "run as root: dpkg --add-architecture i386 && apt-get update && apt-get install ${missing[*]}" >&2
  exit 1
fi

export DEBIAN_FRONTEND=noninteractive
if ! dpkg --print-foreign-architectures | grep -qx i386; then
  dpkg --add-architecture i386
fi
apt-get update -q
apt-get install -y -q "${missing[@]}"
