#!/usr/bin/env bash
# Installs everything the build, the tests and the demo need on Debian 12.
# Idempotent: packages already present are skipped, the font packages are only
# fetched when missing. This is the one place that knows what to install.
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

PACKAGES=(
  # toolchain
  cmake ninja-build g++ pkg-config git ca-certificates ccache lld
  # Qt 6.4 and the QML modules the screens import
  qt6-base-dev qt6-base-private-dev qt6-declarative-dev qt6-declarative-dev-tools
  qt6-svg-dev libqt6svg6 qt6-qpa-plugins libgl-dev qt6-httpserver-dev
  qml6-module-qtqml qml6-module-qtqml-workerscript qml6-module-qtquick
  qml6-module-qtquick-controls qml6-module-qtquick-templates qml6-module-qtquick-layouts
  qml6-module-qtquick-window qml6-module-qttest
  # async, crypto, keyring
  qcoro-qt6-dev libsodium-dev qtkeychain-qt6-dev
  # local backend and its tests
  libcpp-httplib-dev nlohmann-json3-dev libssl-dev
  # real WireGuard tunnels (zembrel-tunneld and its namespace tests): wg, ip, userspace
  # WireGuard where the kernel has none, the kill switch's firewall
  wireguard-tools wireguard-go iproute2 nftables
  # the helper reads the kernel's routes over netlink
  libmnl-dev
  # Windows source compile-check, headless display, fonts at build time
  g++-mingw-w64-x86-64 xvfb xauth
  # a private session bus for the keyring detection test
  dbus-daemon
  # product icon rendered at build time; X11 taskbar switch; package and its checks
  librsvg2-bin icoutils libxcb1-dev dpkg-dev desktop-file-utils appstream
  # the include-layout check
  python3
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

SUDO=""
if [ "$(id -u)" != 0 ]; then SUDO="sudo"; fi

# Node.js may come from outside Debian (with its own npm); only add Debian's when none is there.
if ! command -v npm >/dev/null 2>&1; then missing+=(nodejs npm); fi

if [ ${#missing[@]} -gt 0 ]; then
  echo "install-deps: installing ${missing[*]}"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# Nunito and the Material Icons fonts come from npm and are bundled at build time.
if [ ! -f "$ROOT/node_modules/@fontsource/nunito/package.json" ] \
   || [ ! -f "$ROOT/node_modules/material-icons/package.json" ]; then
  echo "install-deps: fetching font packages"
  (cd "$ROOT" && npm install --no-audit --no-fund --loglevel=error)
fi
