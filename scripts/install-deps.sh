#!/bin/sh
# Installs the Debian 12 packages needed to build, run and test the project.
set -eu
packages="build-essential cmake ninja-build ccache pkg-config
  qt6-base-dev qt6-base-dev-tools libqt6sql6-sqlite libgl-dev qt6-translations-l10n
  libsqlite3-dev libcpp-httplib-dev libxlsxwriter-dev python3-openpyxl
  fonts-noto-cjk xvfb xauth x11-utils imagemagick desktop-file-utils"
missing=""
for p in $packages; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done
if [ -n "$missing" ]; then
  apt-get update
  DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends $missing
fi
