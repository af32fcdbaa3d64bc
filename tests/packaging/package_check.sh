#!/usr/bin/env bash
# Builds the Debian package with CPack from a configured build and checks
# what a package tool sees: every file under /usr, the game, its content,
# dictionaries, desktop entry, metainfo and icons in their places, library
# dependencies that dpkg-shlibdeps found (not a hand-written list), and,
# with KYR_PACKAGE_LINTIAN=1 where lintian is present, no errors from it
# (lintian alone takes over a minute, too long for every CI run).
#
# Usage: package_check.sh BUILD_DIR
# Exit code 77 (skipped) without dpkg-deb or without the content tree.
set -uo pipefail
build=$(cd "$1" && pwd)
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

command -v dpkg-deb > /dev/null || { echo "no dpkg-deb: skipped"; exit 77; }
command -v dpkg-shlibdeps > /dev/null || { echo "no dpkg-shlibdeps (dpkg-dev): skipped"; exit 77; }
[ -f "$build/content/play/assets.kca" ] || { echo "the content tree is not built (target kyr_content): skipped"; exit 77; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
start=$(date +%s)
if ! cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work" > "$work/cpack.log" 2>&1; then
  cat "$work/cpack.log"
  echo "FAIL: cpack"
  exit 1
fi
echo "cpack took $(($(date +%s) - start)) s"
deb=$(ls "$work"/*.deb 2> /dev/null | head -n 1)
[ -n "$deb" ] || { echo "FAIL: no package made"; exit 1; }

dpkg-deb -c "$deb" | awk '{print $6}' | sed 's|^\./|/|' > "$work/files"
outside=$(grep -v '^/usr\(/\|$\)' "$work/files" | grep -v '^/$')
[ -z "$outside" ] || fail "files outside /usr: $outside"
app=org.kyr.Wendmire
for f in /usr/bin/kyr /usr/share/kyr/assets.kca /usr/share/kyr/assets_en/strings/Dictionary.xml \
  /usr/share/kyr/assets_ru/strings/Dictionary.xml /usr/share/applications/$app.desktop \
  /usr/share/metainfo/$app.metainfo.xml /usr/share/doc/kyr/copyright /usr/share/doc/kyr/changelog.gz /usr/share/man/man6/kyr.6.gz; do
  grep -qx "$f" "$work/files" || fail "not in the package: $f"
done
for size in 16 22 24 32 48 64 128 256 512; do
  grep -qx "/usr/share/icons/hicolor/${size}x${size}/apps/kyr.png" "$work/files" || fail "no ${size}x${size} icon"
done

[ "$(dpkg-deb -f "$deb" Package)" = kyr ] || fail "package name"
depends=$(dpkg-deb -f "$deb" Depends)
for library in libc6 libsdl2-2.0-0 libopenal1 libpng16-16 libvorbisfile3 libtheora0; do
  case "$depends" in *"$library "*|*"$library,"*|*"$library") ;; *) fail "no dependency on $library in: $depends" ;; esac
done

if [ "${KYR_PACKAGE_LINTIAN:-0}" != 1 ]; then
  echo "note: lintian not run (KYR_PACKAGE_LINTIAN=1 runs it)"
elif command -v lintian > /dev/null; then
  start=$(date +%s)
  lintian --tag-display-limit 0 "$deb" > "$work/lintian.log" 2>&1
  echo "lintian took $(($(date +%s) - start)) s"
  cat "$work/lintian.log"
  grep -q '^E: ' "$work/lintian.log" && fail "lintian reports errors"
else
  echo "note: no lintian"
fi

[ $failures -eq 0 ] && echo "package check passed"
exit $((failures != 0))
