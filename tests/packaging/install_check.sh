#!/usr/bin/env bash
# Installs the build into a fresh prefix and starts the installed game as a
# player would, from a folder that has nothing to do with it: under a
# virtual X server of its own it must reach the main menu with no warning
# (other than the video and sound fallbacks of a machine without Direct3D
# or a sound card) and without crashing before it is ended. Then the same
# prefix without its data
# folder: the game must end at once, with one error line, the places it
# looked in on standard error and no window. Also --help, --version and an
# unknown flag of the installed program, and the desktop files' validators.
#
# Usage: install_check.sh BUILD_DIR SOURCE_DIR
# Exit code 77 (skipped) when the content tree or Xvfb is missing. With
# KYR_INSTALL_CHECK_KEEP=DIR the screen that was taken for the menu (or the
# last one taken, when the menu never came) is kept in DIR.
set -uo pipefail
build=$(cd "$1" && pwd)
source=$(cd "$2" && pwd)
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

[ -f "$build/content/play/assets.kca" ] || { echo "the content tree is not built (target kyr_content): skipped"; exit 77; }
command -v Xvfb > /dev/null || { echo "no Xvfb: skipped"; exit 77; }

work=$(mktemp -d)
xvfb=
game=
cleanup() {
  [ -n "$game" ] && kill "$game" 2> /dev/null
  [ -n "$xvfb" ] && kill "$xvfb" 2> /dev/null
  rm -rf "$work"
}
trap cleanup EXIT

prefix="$work/prefix"
if ! cmake --install "$build" --prefix "$prefix" > "$work/install.log" 2>&1; then
  cat "$work/install.log"
  echo "FAIL: cmake --install"
  exit 1
fi

app=org.kyr.Wendmire
for f in bin/kyr share/kyr/assets.kca share/kyr/assets_en/strings/Dictionary.xml \
  share/kyr/assets_ru/strings/Dictionary.xml share/applications/$app.desktop share/metainfo/$app.metainfo.xml \
  share/doc/kyr/copyright share/man/man6/kyr.6.gz; do
  [ -f "$prefix/$f" ] || fail "not installed: $f"
done
for size in 16 22 24 32 48 64 128 256 512; do
  icon="$prefix/share/icons/hicolor/${size}x${size}/apps/kyr.png"
  if [ ! -f "$icon" ]; then
    fail "no ${size}x${size} icon"
  elif ! /usr/bin/python3 -c "import sys; from PIL import Image; sys.exit(Image.open(sys.argv[1]).size != ($size, $size))" "$icon"; then
    fail "the ${size}x${size} icon has another size"
  fi
done
grep -q '^Categories=Game;StrategyGame;$' "$prefix/share/applications/$app.desktop" || fail "desktop entry categories"
if command -v desktop-file-validate > /dev/null; then
  desktop-file-validate "$prefix/share/applications/$app.desktop" || fail "desktop-file-validate"
else
  echo "note: no desktop-file-validate"
fi
if command -v appstreamcli > /dev/null; then
  appstreamcli validate --no-net "$prefix/share/metainfo/$app.metainfo.xml" > "$work/appstream.log" 2>&1 ||
    { cat "$work/appstream.log"; fail "appstreamcli validate"; }
else
  echo "note: no appstreamcli"
fi

# Everything the game may write goes into this run's own folders; the
# folder it is started from holds nothing.
elsewhere="$work/elsewhere"
mkdir -p "$elsewhere" "$work/run"
chmod 700 "$work/run"
export XDG_DATA_HOME="$work/data" XDG_STATE_HOME="$work/state" XDG_RUNTIME_DIR="$work/run"
export XDG_DATA_DIRS="$work/no-data"
export LIBGL_ALWAYS_SOFTWARE=1
program="$prefix/bin/kyr"

# The flags.
out=$(cd "$elsewhere" && "$program" --help 2> "$work/err"); rc=$?
[ $rc -eq 0 ] || fail "--help exit code $rc"
case "$out" in "Usage: kyr "*"--content DIR"*"--version"*) ;; *) fail "--help printed: $out" ;; esac
out=$(cd "$elsewhere" && "$program" --version 2> "$work/err"); rc=$?
[ $rc -eq 0 ] || fail "--version exit code $rc"
commit=$(git -C "$source" rev-parse --short=12 HEAD 2> /dev/null || echo unknown)
case "$out" in "kyr "[0-9]*" (commit $commit"*")") ;; *) fail "--version printed '$out', not the commit $commit" ;; esac
out=$(cd "$elsewhere" && "$program" --frobnicate 2>&1 > /dev/null); rc=$?
[ $rc -eq 2 ] || fail "an unknown flag: exit code $rc"
[ "$out" = "kyr: unknown option '--frobnicate' (see --help)" ] || fail "an unknown flag printed: $out"

# A virtual X server of this test's own: the menu is recognised on its
# screen, which no other test's window may cover.
for attempt in 1 2 3 4 5; do
  display=:$((200 + RANDOM % 500))
  Xvfb "$display" -screen 0 1280x1024x24 -nolisten tcp > /dev/null 2>&1 &
  xvfb=$!
  sleep 1
  kill -0 "$xvfb" 2> /dev/null && break
  xvfb=
done
[ -n "$xvfb" ] || { echo "FAIL: no virtual X server started"; exit 1; }
export DISPLAY=$display

# A new player finds the main menu asking who is playing: a parchment
# dialog in the middle of the screen over the darkened menu. Neither logo
# nor any loading picture has that warm, bright middle under a dark top.
menu_shown() {
  import -display "$DISPLAY" -window root "$work/screen.png" 2> /dev/null || return 1
  /usr/bin/python3 - "$work/screen.png" << 'PY'
import sys
from PIL import Image
screen = Image.open(sys.argv[1]).convert("RGB")
def mean(box):
    return screen.crop(box).resize((1, 1), Image.BOX).getpixel((0, 0))
r, g, b = mean((0, 0, 1280, 60))
pr, pg, pb = mean((400, 250, 880, 800))
dark_top = r + g + b < 240
parchment = pr > 160 and pg > 140 and pb > 100 and pr > pb + 30
sys.exit(0 if dark_top and parchment else 1)
PY
}

(cd "$elsewhere" && exec "$program") > "$work/game.log" 2>&1 &
game=$!
reached=0
for _ in $(seq 1 120); do
  kill -0 "$game" 2> /dev/null || break
  if menu_shown; then
    reached=1
    [ -n "${KYR_INSTALL_CHECK_KEEP:-}" ] && cp "$work/screen.png" "$KYR_INSTALL_CHECK_KEEP/menu-screen.png"
    break
  fi
  sleep 1
done
if [ $reached -eq 1 ]; then
  # Ended as a session ends its programs; it has nothing to save yet.
  sleep 1
  kill -TERM "$game"
  for _ in $(seq 1 15); do kill -0 "$game" 2> /dev/null || break; sleep 1; done
fi
if kill -0 "$game" 2> /dev/null; then
  # Still there: ending it here says nothing about the install.
  kill -KILL "$game"
  wait "$game" 2> /dev/null
  rc=0
  echo "note: the game did not end on the quit request and was stopped"
else
  wait "$game"; rc=$?
fi
game=
if [ $reached -eq 0 ]; then
  fail "the installed game never showed the main menu"
  [ -n "${KYR_INSTALL_CHECK_KEEP:-}" ] && cp "$work/screen.png" "$KYR_INSTALL_CHECK_KEEP/last-screen.png"
fi
# 143: ended by SIGTERM, as asked; anything else is a crash or a failure.
[ "$rc" = 0 ] || [ "$rc" = 143 ] || fail "the installed game's exit code: $rc"
# Lines the video and audio start-up writes on a machine without Direct3D
# modules, full-screen modes or a sound card say nothing about the install.
unexpected=$(grep -E '^(WRN|ERR): ' "$work/game.log" |
  grep -vE 'd3d[89]\.dll|DIRECT3D[89] Driver|is not a mode of this display|Switch to fullscreen|swap interval|OpenAL')
[ -z "$unexpected" ] || fail "warnings or errors on the way to the menu:
$unexpected"
[ -f "$XDG_STATE_HOME/kyr/kyr.log" ] || fail "no log file in \$XDG_STATE_HOME/kyr"
if [ $failures -ne 0 ]; then echo "--- the game's output:"; cat "$work/game.log"; fi

# Without its data folder.
mv "$prefix/share/kyr" "$prefix/share/kyr-away"
# Nobody is here to close the box that tells a player the same: its text
# goes to the standard error as well.
(cd "$elsewhere" && KYR_UNATTENDED=1 timeout 60 "$program" --content "$work/nowhere") > "$work/missing.out" 2> "$work/missing.err"
rc=$?
[ $rc -eq 1 ] || fail "without content: exit code $rc"
errors=$(grep -c '^ERR: ' "$work/missing.out")
[ "$errors" = 1 ] && grep -q '^ERR: Game content not found' "$work/missing.out" ||
  fail "without content: not the one error line:
$(cat "$work/missing.out")"
grep -q 'Using renderer' "$work/missing.out" && fail "without content: a video driver was made"
for place in "$work/nowhere  (--content)" "$elsewhere  (working folder)" "$prefix/share/kyr  (installed data folder)" \
  "$work/no-data/kyr  (\$XDG_DATA_DIRS)"; do
  grep -qF "  $place" "$work/missing.err" || fail "without content: '$place' not listed:
$(cat "$work/missing.err")"
done

[ $failures -eq 0 ] && echo "install check passed"
exit $((failures != 0))
