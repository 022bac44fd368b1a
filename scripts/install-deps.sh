#!/usr/bin/env bash
# Installs the Debian packages KURIM builds and tests with; does nothing when all are present.
# With --deb also the tools that build and check the Debian package (make deb).
set -euo pipefail
PKGS=(qt6-base-dev qt6-qpa-plugins qt6-serialport-dev libshp-dev libzint-dev libsimpleini-dev
      libusb-1.0-0-dev libcups2-dev libgtest-dev libgmock-dev libbenchmark-dev pkg-config cmake
      g++ make help2man fonts-liberation2 shared-mime-info xvfb xauth poppler-utils
      qt6-translations-l10n xdg-utils librsvg2-bin universal-ctags)
if [ "${1:-}" = "--deb" ]; then
    PKGS+=(dpkg-dev debhelper lintian desktop-file-utils appstream)
fi
missing=()
for p in "${PKGS[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
    SUDO=""
    [ "$(id -u)" -ne 0 ] && SUDO="sudo"
    echo "Installing: ${missing[*]}"
    $SUDO apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
# The package's build dependencies (debian/control) must be the ones above.
if [ "${1:-}" = "--deb" ]; then
    cd "$(dirname "$0")/.." && dpkg-checkbuilddeps
fi
