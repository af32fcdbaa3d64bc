#!/usr/bin/python3
"""Builds the game's content tree from the hand-written files of content/ and
the generators here: pictures and atlas pages drawn by code, bitmap fonts
rendered from the DejaVu fonts (Latin and Cyrillic), sounds made with sox
and oggenc, and the content archive packed from the finished tree.

Usage: build_content.py SOURCE OUT PASSWORD_HEADER

SOURCE is content/ of the repository; OUT receives
  OUT/assets/...             the content tree, unpacked
  OUT/assets_en, assets_ru   the developer dictionaries
  OUT/play/assets.kca        the tree packed; the game is started from OUT/play
PASSWORD_HEADER is the engine header that holds the archive password.

The output depends only on the inputs: running it again gives the same bytes.
"""

import os
import re
import shutil
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ElementTree

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import art  # noqa: E402
import level_art  # noqa: E402
import pack_kca  # noqa: E402

TOOLS = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
FONT_TOOL = os.path.join(TOOLS, "make_bitmap_font.py")
FONT_DIR = "/usr/share/fonts/truetype/dejavu/"

# Whole-file pictures: path in the tree -> painter.
PICTURES = {
    "logos/Studio.png": art.studio_logo,
    "logos/Engine.png": art.engine_logo,
    "scenes/Loading/Load_BG.jpg": lambda: art.landscape("dusk", 11),
    "scenes/Loading/Load_BG1.jpg": lambda: art.landscape("meadows", 12),
    "scenes/Loading/Load_BG2.jpg": lambda: art.landscape("marsh", 13),
    "scenes/Loading/Load_BG3.jpg": lambda: art.landscape("winter", 14),
    "scenes/CursorFullScreen.png": lambda: art.cursor((250, 222, 150)),
    "scenes/CursorWindow.png": lambda: art.cursor((236, 236, 236)),
}

# Atlas pieces by their entry name; each is drawn at its rectangle's size.
PIECES = {
    "scenes/Common/Button.png": lambda w, h: art.plaque(w, h, seed=5),
    "scenes/Common/SmallButton.png": lambda w, h: art.plaque(w, h, seed=6),
    "scenes/Common/Panel.png": lambda w, h: art.parchment(w, h),
    "scenes/MainMenu/Title.png": lambda w, h: art.title(),
    "scenes/MainMenu/Bubble.png": lambda w, h: art.banner(),
    "scenes/MainMenu/Sky.png": lambda w, h: art.menu_sky(),
    "scenes/MainMenu/Mountains.png": lambda w, h: art.mountains(),
    "scenes/MainMenu/Clouds.png": lambda w, h: art.clouds(),
    "scenes/MainMenu/Hills.png": lambda w, h: art.hills(),
    "scenes/MainMenu/Trees.png": lambda w, h: art.trees(),
}

# The level world's pictures and pieces.
PICTURES.update(level_art.PICTURES)
PIECES.update(level_art.PIECES)

# Bitmap fonts: name -> (TrueType file, pixel size, page width).
FONTS = {
    "Caption": ("DejaVuSans.ttf", 15, 512),
    "Text": ("DejaVuSans.ttf", 21, 512),
    "Menu": ("DejaVuSerif-Bold.ttf", 25, 1024),
}

# Fixed serial numbers keep the Ogg streams the same from run to run.
SOUNDS = {
    "sounds/ButtonClick.ogg": 1001,
    "sounds/ButtonOver.ogg": 1002,
    "sounds/MenuMusic.ogg": 1003,
}


def save_picture(image, path):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    if path.endswith(".jpg"):
        image.convert("RGB").save(path, "JPEG", quality=90, optimize=False, progressive=False, subsampling=0)
    else:
        image.save(path, "PNG", optimize=False)


def next_power_of_two(n):
    p = 1
    while p < n:
        p *= 2
    return p


def build_atlases(assets):
    """Draws every atlas page the hand-written atlas files name, each piece
    at the rectangle its entry gives."""
    folder = os.path.join(assets, "atlases")
    for name in sorted(os.listdir(folder)):
        if not name.endswith(".xml"):
            continue
        root = ElementTree.parse(os.path.join(folder, name)).getroot()
        pages = [a.get("f") for a in root.iter("a")]
        placed = [[] for _ in pages]
        for entry in root.iter("t"):
            x0, y0, x1, y1 = (int(v) for v in re.findall(r"-?\d+", entry.get("r")))
            painter = PIECES.get(entry.get("n"))
            if painter is None:
                raise SystemExit("no painter for atlas entry " + entry.get("n"))
            piece = painter(x1 - x0, y1 - y0)
            if piece.size != (x1 - x0, y1 - y0):
                raise SystemExit("atlas entry %s is drawn %s, its rectangle is %dx%d" %
                                 (entry.get("n"), piece.size, x1 - x0, y1 - y0))
            placed[int(entry.get("i", "0"))].append((x0, y0, piece))
        for page, pieces in zip(pages, placed):
            width = next_power_of_two(max(x + p.size[0] for x, _, p in pieces))
            height = next_power_of_two(max(y + p.size[1] for _, y, p in pieces))
            save_picture(art.atlas((width, height), pieces), os.path.join(folder, page))


def build_fonts(assets):
    folder = os.path.join(assets, "fonts")
    os.makedirs(folder, exist_ok=True)
    for name, (face, size, page_width) in sorted(FONTS.items()):
        base = os.path.join(folder, name)
        subprocess.run(["/usr/bin/python3", FONT_TOOL, FONT_DIR + face, str(size), base, str(page_width)], check=True)
        os.replace(base + ".xml", base + ".kfnt")


def sox(*arguments):
    """sox with repeatable output (a fixed dither seed, no time stamps);
    the last file before the effects is the output, as 16-bit PCM."""
    arguments = list(arguments)
    subprocess.run(["sox", "-R", "-q"] + arguments, check=True)


def wav(path):
    # The output format options go right before the output file.
    return ["-b", "16", "-e", "signed-integer", path]


NOTES = {"C4": 261.63, "D4": 293.66, "E4": 329.63, "F4": 349.23, "G4": 392.00, "A4": 440.00, "B4": 493.88,
         "C5": 523.25, "D5": 587.33, "E5": 659.26, "G3": 196.00, "A3": 220.00, "F3": 174.61, "C3": 130.81}


def make_music(work, out):
    """A calm loop of four bars: a pad of two held notes under a plucked tune."""
    rate = "44100"
    bar = 2.4
    chords = [("C3", "G3"), ("A3", "E4"), ("F3", "C4"), ("G3", "D4")]
    tune = ["E4", "G4", "A4", "G4", "C5", "A4", "G4", "E4", "F4", "A4", "C5", "A4", "D5", "B4", "G4", "D4"]
    step = bar * len(chords) / len(tune)
    pads = []
    for i, (low, high) in enumerate(chords):
        pad = os.path.join(work, "pad%d.wav" % i)
        sox("-n", "-r", rate, "-c", "2", *wav(pad), "synth", str(bar), "sine", str(NOTES[low]), "sine",
            str(NOTES[high]), "remix", "1,2", "fade", "q", "0.3", str(bar), "0.4", "gain", "-16")
        pads.append(pad)
    notes = []
    for i, name in enumerate(tune):
        note = os.path.join(work, "note%02d.wav" % i)
        sox("-n", "-r", rate, "-c", "2", *wav(note), "synth", str(step), "pluck", str(NOTES[name]), "fade", "q",
            "0.005", str(step), "0.12", "gain", "-9")
        notes.append(note)
    pad_line = os.path.join(work, "pads.wav")
    tune_line = os.path.join(work, "tune.wav")
    sox(*pads, *wav(pad_line))
    sox(*notes, *wav(tune_line))
    mixed = os.path.join(work, "music.wav")
    sox("-m", pad_line, tune_line, *wav(mixed), "reverb", "30", "trim", "0", str(bar * len(chords)))
    return mixed


def build_sounds(assets):
    with tempfile.TemporaryDirectory() as work:
        click = os.path.join(work, "click.wav")
        sox("-n", "-r", "44100", "-c", "2", *wav(click), "synth", "0.07", "sine", "1320", "sine", "880", "remix",
            "1,2", "fade", "q", "0.002", "0.07", "0.06", "gain", "-8")
        over = os.path.join(work, "over.wav")
        sox("-n", "-r", "44100", "-c", "1", *wav(over), "synth", "0.05", "sine", "2093", "fade", "q", "0.004",
            "0.05", "0.04", "gain", "-14")
        music = make_music(work, assets)
        sources = {"sounds/ButtonClick.ogg": click, "sounds/ButtonOver.ogg": over, "sounds/MenuMusic.ogg": music}
        for path, serial in sorted(SOUNDS.items()):
            target = os.path.join(assets, path)
            os.makedirs(os.path.dirname(target), exist_ok=True)
            subprocess.run(["oggenc", "--quiet", "-q", "3", "--serial", str(serial), "-o", target, sources[path]],
                           check=True)


def archive_password(header):
    with open(header, encoding="utf-8") as text:
        found = re.search(r'kDefaultContentArchivePassword\s*=\s*"([^"]*)"', text.read())
    if not found:
        raise SystemExit("no content-archive password in " + header)
    return found.group(1).encode("latin-1")


def main():
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    source, out, header = sys.argv[1:]
    if os.path.exists(out):
        shutil.rmtree(out)
    shutil.copytree(source, out)
    assets = os.path.join(out, "assets")
    for path, painter in sorted(PICTURES.items()):
        save_picture(painter(), os.path.join(assets, path))
    build_atlases(assets)
    build_fonts(assets)
    build_sounds(assets)
    os.makedirs(os.path.join(out, "play"), exist_ok=True)
    pack_kca.pack(assets, os.path.join(out, "play", "assets.kca"), archive_password(header))


if __name__ == "__main__":
    main()
