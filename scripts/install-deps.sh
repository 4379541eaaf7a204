#!/usr/bin/env bash
# Installs, from Debian's packages, whatever of the build and test tools is
# missing. Needs root (apt-get) only when something is missing.
#   scripts/install-deps.sh          everything: both builds and all tests
#   scripts/install-deps.sh --run    just enough to build and run the Linux program
#   scripts/install-deps.sh --screenshots   what scripts/screenshots.sh needs
set -euo pipefail

run_pkgs=(cmake ninja-build g++ pkg-config qt6-base-dev qt6-qpa-plugins libgl-dev
          libx11-dev libx11-xcb-dev libxext-dev libxfixes-dev libxcb1-dev libxcb-shm0-dev libxcb-xinput-dev libxcb-damage0-dev libxrender-dev
          libxcb-randr0-dev)
# The native Wayland backend: the client library, the protocol code generator
# and the packaged protocol descriptions, and the keymap library.
run_pkgs+=(libwayland-dev libwayland-bin wayland-protocols libxkbcommon-dev)
test_pkgs=(libgtest-dev googletest libxtst-dev
           g++-mingw-w64-x86-64-posix mingw-w64-x86-64-dev wine wine64
           xvfb xauth openbox x11-utils imagemagick xdotool strace
           xserver-xorg-core xserver-xorg-video-dummy x11-xserver-utils
           picom fluxbox icewm xfwm4 xfconf dbus-daemon)
# The window managers of GNOME, KDE, Cinnamon and MATE, and i3 (marco and
# muffin abort without the settings schemas of their desktops' daemons).
test_pkgs+=(mutter kwin-x11 marco muffin mate-settings-daemon-common cinnamon-settings-daemon i3-wm)
# The Wayland suite runs a headless sway; grim is for looking at it by eye.
test_pkgs+=(sway grim)
# The KWin suite: a headless KWin, its fake-input protocol description for
# the test client, and kscreen-doctor (a Qt 5 Wayland client) to set scales.
test_pkgs+=(kwin-wayland plasma-wayland-protocols libkf5screen-bin qtwayland5)
# The GNOME suite: a headless GNOME Shell with its XWayland, mutter's remote
# desktop input (over pipewire) and the screenshot portal.
test_pkgs+=(gnome-shell xwayland pipewire wireplumber xdg-desktop-portal xdg-desktop-portal-gnome
           procps)  # ps: a stalled start-up's processes, for its kept logs
# Its test windows (zenity on Wayland, ImageMagick's display on X11) and gdbus
# for the monitors' scale.
test_pkgs+=(zenity libglib2.0-bin)
# The pin's picture is read back from the clipboard as another program
# would: xclip on X11 (Wine's too), wl-paste on Wayland.
test_pkgs+=(xclip wl-clipboard)
# The icon is drawn from its SVG at build time; packages are built and checked.
run_pkgs+=(librsvg2-bin)
test_pkgs+=(icoutils dpkg-dev file lintian desktop-file-utils appstream man-db unzip)
# The settings fuzz targets: clang's libFuzzer and sanitizers.
test_pkgs+=(clang-14 libclang-rt-14-dev)

pkgs=("${run_pkgs[@]}")
case "${1:-}" in
  --run) ;;
  --screenshots) pkgs+=(xvfb imagemagick xdotool picom fonts-dejavu-core) ;;
  *) pkgs+=("${test_pkgs[@]}") ;;
esac

missing=()
for p in "${pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing from Debian's packages: ${missing[*]}"
if [ "$(id -u)" -ne 0 ]; then
  if command -v sudo >/dev/null; then SUDO=sudo; else
    echo "error: these packages are missing and installing them needs root: ${missing[*]}" >&2
    exit 1
  fi
fi
export DEBIAN_FRONTEND=noninteractive
${SUDO:-} apt-get update -qq
${SUDO:-} apt-get install -y -qq --no-install-recommends "${missing[@]}"
