#!/usr/bin/env bash
# Builds the content tree into a fresh folder and compares it byte for byte
# with the tree the build made (the second argument), or with a second fresh
# build when there is none. Exit 77 (skipped) when a tool the build needs is
# missing.
set -euo pipefail
root="$1"
built="${2:-}"
for tool in /usr/bin/python3 sox oggenc ffmpeg; do
  if ! command -v "$tool" > /dev/null; then
    echo "skipped: $tool is not installed"
    exit 77
  fi
done
if ! /usr/bin/python3 -c "import PIL" 2> /dev/null || [ ! -f /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf ]; then
  echo "skipped: Pillow or the DejaVu fonts are not installed"
  exit 77
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
build() {
  /usr/bin/python3 "$root/tools/content/build_content.py" "$root/content" "$1" "$root/engine/core/archive_kca.h"
}
build "$work/first"
if [ -n "$built" ] && [ -f "$built/play/assets.kca" ]; then
  # The build's own tree was made at another time, in another folder: the
  # same bytes again show that neither leaks into it.
  other="$built"
else
  other="$work/second"
  build "$other"
fi
diff -r "$work/first" "$other"
echo "the content tree rebuilds byte-identically ($(find "$work/first" -type f | wc -l) files)"
