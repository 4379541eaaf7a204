#!/usr/bin/env bash
# Builds both packages and checks them:
#   build/linux/quillglass_<version>_amd64.deb              (cpack, DEB)
#   build/windows/quillglass-<version>-windows-x86_64.zip   (cpack, ZIP)
# The .deb must pass lintian without errors, the desktop entry
# desktop-file-validate, the AppStream data appstreamcli. Exits non-zero on
# any failure. scripts/test.sh runs it too.
#   scripts/package.sh            both packages
#   scripts/package.sh linux      the .deb alone (or: windows, the zip alone)
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}
presets=("$@")
[ ${#presets[@]} -gt 0 ] || presets=(linux windows)
for preset in "${presets[@]}"; do
  case "$preset" in
    linux | windows) ;;
    *) echo "usage: $0 [linux] [windows]" >&2; exit 2 ;;
  esac
done

scripts/install-deps.sh

for preset in "${presets[@]}"; do
  echo "== package: $preset"
  cmake --preset "$preset" >/dev/null
  # Only what the package holds (the program, its icons, the compressed man
  # page and changelog); tests need not be built for it.
  cmake --build "build/$preset" -j"$jobs" --target qg_package_files
  (cd "build/$preset" && cpack)
done

deb= zip=
built() { [[ " ${presets[*]} " == *" $1 "* ]]; }
if built linux; then
  deb=$(ls build/linux/quillglass_*_amd64.deb)
  echo "== check: lintian $deb"
  lintian --fail-on error "$deb"
  echo "== check: desktop-file-validate"
  desktop-file-validate data/quillglass.desktop
  echo "== check: appstreamcli"
  stage=$(mktemp -d)
  trap 'rm -rf "$stage"' EXIT
  dpkg-deb -x "$deb" "$stage"
  appstreamcli validate --no-net "$stage"/usr/share/metainfo/*.metainfo.xml
  desktop-file-validate "$stage"/usr/share/applications/quillglass.desktop
fi
if built windows; then
  zip=$(ls build/windows/quillglass-*-windows-x86_64.zip)
  zipped=$(unzip -Z1 "$zip")
fi

echo "== check: the README's pictures are where it is shipped; HACKING.md is not"
pictures=$(grep -o 'docs/[A-Za-z0-9_-]*\.png' README.md | sort -u)
for picture in $pictures; do
  if [ -n "$zip" ]; then
    grep -qx "[^/]*/$picture" <<<"$zipped" || { echo "the zip lacks $picture" >&2; exit 1; }
  fi
  if [ -n "$deb" ]; then
    [ -f "$stage/usr/share/doc/quillglass/$picture" ] || { echo "the .deb lacks $picture" >&2; exit 1; }
  fi
done
if { [ -n "$zip" ] && grep -q HACKING <<<"$zipped"; } ||
   { [ -n "$deb" ] && [ -e "$stage/usr/share/doc/quillglass/HACKING.md" ]; }; then
  echo "HACKING.md is for developers and is not shipped" >&2
  exit 1
fi

echo "packages:"
for p in $deb $zip; do echo "  $p"; done
