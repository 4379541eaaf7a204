#!/usr/bin/env bash
# Builds both packages and checks them:
#   build/linux/quillglass_<version>_amd64.deb              (cpack, DEB)
#   build/windows/quillglass-<version>-windows-x86_64.zip   (cpack, ZIP)
# The .deb must pass lintian without errors, the desktop entry
# desktop-file-validate, the AppStream data appstreamcli. Exits non-zero on
# any failure. scripts/test.sh runs it too.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)

scripts/install-deps.sh

for preset in linux windows; do
  echo "== package: $preset"
  cmake --preset "$preset" >/dev/null
  cmake --build "build/$preset" -j"$jobs" --target quillglass
  # Only what the package holds; tests need not be built for it.
  (cd "build/$preset" && cpack)
done

deb=$(ls build/linux/quillglass_*_amd64.deb)
zip=$(ls build/windows/quillglass-*-windows-x86_64.zip)

echo "== check: lintian $deb"
lintian --fail-on error "$deb"
echo "== check: desktop-file-validate"
desktop-file-validate build/linux/generated/quillglass.desktop
echo "== check: appstreamcli"
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
dpkg-deb -x "$deb" "$stage"
appstreamcli validate --no-net "$stage"/usr/share/metainfo/*.metainfo.xml
desktop-file-validate "$stage"/usr/share/applications/quillglass.desktop

echo "== check: the README's pictures are where it is shipped; HACKING.md is not"
pictures=$(grep -o 'docs/[A-Za-z0-9_-]*\.png' README.md | sort -u)
zipped=$(unzip -Z1 "$zip")
for picture in $pictures; do
  grep -qx "[^/]*/$picture" <<<"$zipped" || { echo "the zip lacks $picture" >&2; exit 1; }
  [ -f "$stage/usr/share/doc/quillglass/$picture" ] || { echo "the .deb lacks $picture" >&2; exit 1; }
done
if grep -q HACKING <<<"$zipped" || [ -e "$stage/usr/share/doc/quillglass/HACKING.md" ]; then
  echo "HACKING.md is for developers and is not shipped" >&2
  exit 1
fi

echo "packages:"
echo "  $deb"
echo "  $zip"
