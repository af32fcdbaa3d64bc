#!/usr/bin/env bash
# Builds the content tree twice into fresh folders and compares them byte
# for byte. Exit 77 (skipped) when a tool the build needs is missing.
set -euo pipefail
root="$1"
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
for run in first second; do
  /usr/bin/python3 "$root/tools/content/build_content.py" "$root/content" "$work/$run" "$root/engine/core/archive_kca.h"
done
diff -r "$work/first" "$work/second"
echo "the content tree rebuilds byte-identically ($(find "$work/first" -type f | wc -l) files)"
