#!/usr/bin/env bash
# Plays the built game under a virtual X server as a player would and keeps
# what it saw: the logos, the loading scene, the main menu, the quit
# confirmation after Esc, and the exit after Enter; then developer mode with
# the packed content (a "cheats" file, the typed code, Ctrl+Shift+S, F3); a
# second copy started beside the first; and a start without content, whose
# box naming the missing archive is kept as a picture.
#
# Usage: tools/play_check.sh BUILD_DIR OUT_DIR
# BUILD_DIR holds game/app/kyr and content/ (the kyr and kyr_content
# targets); OUT_DIR receives the screenshots, the logs and summary.txt.
set -uo pipefail
build=$(cd "$1" && pwd)
out=$(mkdir -p "$2" && cd "$2" && pwd)
root=$(cd "$(dirname "$0")/.." && pwd)
game="$build/game/app/kyr"
content="$build/content"
summary="$out/summary.txt"
: > "$summary"
note() { echo "$*" | tee -a "$summary"; }

display=:$((90 + RANDOM % 100))
Xvfb "$display" -screen 0 1280x1024x24 > /dev/null 2>&1 &
xvfb=$!
trap 'kill $xvfb 2> /dev/null' EXIT
sleep 1
export DISPLAY=$display LIBGL_ALWAYS_SOFTWARE=1 ASAN_OPTIONS=detect_leaks=0
shot() { import -window root "$out/$1.png"; }

# 1. A player's run, from the folder scripts/run.sh starts the game in.
export XDG_DATA_HOME="$out/data-player"
rm -rf "$XDG_DATA_HOME"
(cd "$content/play" && exec "$game") > "$out/player.log" 2>&1 &
pid=$!
sleep 1.5; shot 1-logo-studio
sleep 2.6; shot 2-logo-engine
# The loading scene passes quickly: two seconds filmed around its time, and
# the frames that show it kept.
sleep 1.4
ffmpeg -loglevel error -f x11grab -framerate 25 -video_size 1280x1024 -i "$display" -t 2 "$out/frames-%02d.png"
/usr/bin/python3 - "$out" <<'PICK'
import glob, os, sys
from PIL import Image
out = sys.argv[1]
frames = sorted(glob.glob(os.path.join(out, "frames-*.png")))
# The loading picture is a dusk; the menu's sky is bright blue.
loading = [f for f in frames if sum(Image.open(f).convert("L").crop((0, 0, 1280, 200)).getdata()) / (1280 * 200) < 90]
for i, f in enumerate(loading):
    os.replace(f, os.path.join(out, "3-loading-%d.png" % (i + 1)))
for f in frames:
    if os.path.exists(f):
        os.remove(f)
print("loading frames kept:", len(loading))
PICK
sleep 0.5; shot 3-main-menu
xdotool mousemove 640 620; sleep 0.6; shot 4-main-menu-hover
xdotool key Escape; sleep 1.2; shot 5-quit-confirmation
xdotool key Return
wait $pid; note "player run: Esc, then Enter: exit code $?"

# 2. Developer mode with the packed content: "cheats" lets the code be typed.
export XDG_DATA_HOME="$out/data-developer"
rm -rf "$XDG_DATA_HOME" "$out/devplay"
mkdir -p "$out/devplay/play"
cp "$content/play/assets.kca" "$out/devplay/play/"
cp -r "$content/assets_en" "$content/assets_ru" "$out/devplay/"
touch "$out/devplay/play/cheats"
code=$(sed -n 's/.*stringc code("\([a-z]*\)").*/\1/p' "$root/game/app/game_app.cpp")
(cd "$out/devplay/play" && exec "$game") > "$out/developer.log" 2>&1 &
pid=$!
sleep 7
xdotool mousemove 100 100
xdotool type --delay 60 "$code"
sleep 0.5
xdotool key ctrl+shift+s
sleep 0.5
xdotool key F3; sleep 1.0; shot 6-main-menu-russian
xdotool key Escape; sleep 2.5; shot 7-quit-confirmation-russian-with-statistics

# 3. A second copy finds the first one and ends at once.
(cd "$out/devplay/play" && exec "$game") > "$out/second-copy.log" 2>&1
note "second copy: exit code $?"
xdotool key Return
wait $pid; note "developer run: exit code $?"
for file in "$XDG_DATA_HOME"/*/*/*/screenshot*.png; do
  [ -e "$file" ] && note "screenshot written: ${file#$out/}"
done

# 4. No content at all: the platform's box names the missing archive; its
# OK button, in the middle of the screen, closes it (without a window
# manager the box never takes the keyboard).
mkdir -p "$out/empty"
(cd "$out/empty" && exec "$game") > "$out/no-content.log" 2>&1 &
pid=$!
sleep 3; shot 8-no-content-box
xdotool mousemove 638 380 click 1
wait $pid
note "no content: exit code $? ($(grep -c 'ERR: Failed to initialize game' "$out/no-content.log") line 'ERR: Failed to initialize game')"
