#!/usr/bin/env bash
# Installs the Debian 12 packages Castrel builds and runs with, when any is missing.
# Non-interactive; needs root (or sudo without a password) only when something is missing.
set -euo pipefail
pkgs=(g++ cmake ninja-build pkg-config qt6-base-dev qt6-base-dev-tools qt6-charts-dev libqt6opengl6-dev
      libgl-dev libsqlite3-dev sqlite3 libxlsxwriter-dev zlib1g-dev fonts-noto-cjk qt6-translations-l10n unzip ccache xvfb xauth poppler-utils
      python3-openpyxl gnumeric postgresql libpq-dev)
missing=()
for p in "${pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "installing: ${missing[*]}"
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO="sudo -n"
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -q
  $SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
fi
