#!/usr/bin/python3
"""Builds the game's content tree from the hand-written files of content/ and
the generators here: pictures and atlas pages drawn by code, bitmap fonts
rendered from the DejaVu fonts (Latin and Cyrillic), sounds made with sox
and oggenc, video clips of frames drawn here encoded by ffmpeg (Theora and
Vorbis), and the content archive packed from the finished tree.

Usage: build_content.py SOURCE OUT PASSWORD_HEADER

SOURCE is content/ of the repository; OUT receives
  OUT/assets/...             the content tree, unpacked
  OUT/assets_en, assets_ru   the developer dictionaries
  OUT/play/assets.kca        the tree packed; the game is started from OUT/play
PASSWORD_HEADER is the engine header that holds the archive password.

The output depends only on the inputs: running it again gives the same bytes.
"""

import os
import random
import re
import shutil
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ElementTree
import zlib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import art  # noqa: E402
import hud_art  # noqa: E402
import level_art  # noqa: E402
import level_sounds  # noqa: E402
import levels_3_5_art  # noqa: E402
import pack_kca  # noqa: E402
import road_levels_art  # noqa: E402
import world_art  # noqa: E402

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
    "scenes/Loading/Load_BG4.jpg": lambda: art.landscape("autumn", 15),
    "scenes/Loading/Load_BG5.jpg": lambda: art.landscape("heath", 16),
    "scenes/CursorFullScreen.png": lambda: art.cursor((250, 222, 150)),
    "scenes/CursorWindow.png": lambda: art.cursor((236, 236, 236)),
    "scenes/MapNew/Map1.jpg": lambda: art.map_page(0),
    "scenes/MapNew/Map2.jpg": lambda: art.map_page(1),
    "scenes/MapNew/Map3.jpg": lambda: art.map_page(2),
    "scenes/MapNew/MapLeft.jpg": lambda: art.map_edge("left"),
    "scenes/MapNew/MapRight.jpg": lambda: art.map_edge("right"),
}

# Atlas pieces by their entry name; each is drawn at its rectangle's size.
PIECES = {
    "scenes/Common/Button.png": lambda w, h: art.plaque(w, h, seed=5),
    "scenes/Common/SmallButton.png": lambda w, h: art.plaque(w, h, seed=6),
    "scenes/Common/Panel.png": lambda w, h: art.parchment(w, h),
    "scenes/Common/Particle.png": art.soft_disc,
    "scenes/Common/Spark.png": art.spark,
    "scenes/MainMenu/Title.png": lambda w, h: art.title(),
    "scenes/MainMenu/Bubble.png": lambda w, h: art.banner(),
    "scenes/MainMenu/Sky.png": lambda w, h: art.menu_sky(),
    "scenes/MainMenu/Mountains.png": lambda w, h: art.mountains(),
    "scenes/MainMenu/Clouds.png": lambda w, h: art.clouds(),
    "scenes/MainMenu/Hills.png": lambda w, h: art.hills(),
    "scenes/MainMenu/Trees.png": lambda w, h: art.trees(),
    "scenes/MainMenu/Bird.png": art.bird,
    "scenes/MainMenu/Cloud.png": art.puff_cloud,
    "scenes/Common/ToggleGreen.png": art.toggle_on,
    "scenes/Common/ToggleRed.png": art.toggle_off,
    "scenes/Common/SliderTrack.png": lambda w, h: art.groove(w, h),
    "scenes/Common/SliderKnob.png": art.knob,
    "scenes/Common/ListElement.png": art.list_element,
    "scenes/Common/ListElementHover.png": art.list_element_hover,
    "scenes/Common/ListElementFocus.png": art.list_element_focus,
    "scenes/Common/ListTrack.png": lambda w, h: art.groove(w, h),
    "scenes/Common/ListKnob.png": art.list_knob,
    "scenes/Common/EditField.png": art.edit_field,
    "scenes/Common/BarTrack.png": art.bar_track,
    "scenes/Common/BarFill.png": art.bar_fill,
    "scenes/Common/BarNoTime.png": art.bar_without_time,
    "scenes/Common/Checkpoint.png": art.checkpoint,
    "scenes/Common/CheckOk.png": art.tick,
    "scenes/Common/CheckFail.png": art.cross,
    "scenes/Common/Star.png": lambda w, h: art.star(w, h),
    "scenes/Common/StarGrey.png": art.star_grey,
    "scenes/Common/RankStar.png": lambda w, h: art.star(w, h),
    "scenes/Common/RankFail.png": art.rank_fail,
    "scenes/Common/TutorialArrow.png": art.tutorial_arrow,
    "scenes/Common/Hole.png": art.hole,
    "scenes/Characters/Advisor.png": lambda w, h: art.advisor(),
    "scenes/MapNew/Token.png": lambda w, h: art.token(w, h),
    "scenes/MapNew/TokenSilver.png": art.token_silver,
    "scenes/MapNew/TokenGold.png": art.token_gold,
    "scenes/MapNew/Glow.png": art.glow,
    "scenes/MapNew/Halo.png": art.halo,
    "scenes/MapNew/MedalGold.png": art.medal_gold,
    "scenes/MapNew/MedalSilver.png": art.medal_silver,
    "scenes/MapNew/HeroicGold.png": art.heroic_gold,
    "scenes/MapNew/HeroicSilver.png": art.heroic_silver,
    "scenes/MapNew/Flag.png": art.flag,
    "scenes/MapNew/HintArrow.png": art.hint_arrow,
    "scenes/MapNew/ScrollLeft.png": art.scroll_left,
    "scenes/MapNew/ScrollRight.png": art.scroll_right,
}

# The level world's pictures and pieces.
PICTURES.update(level_art.PICTURES)
PIECES.update(level_art.PIECES)
PIECES.update(hud_art.PIECES)
PIECES.update(world_art.PIECES)
# Levels 3 to 5, the troll and the wizard.
PIECES.update(levels_3_5_art.PIECES)
# Levels 6, 7 and 8.
PIECES.update(road_levels_art.PIECES)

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
    "sounds/SoundVolumeChange.ogg": 1004,
    "sounds/MapMusic.ogg": 1005,
    "sounds/Voice/MapTutorial_Level1_1.ogg": 1101,
    "sounds/Voice/MapTutorial_Level1_2.ogg": 1102,
    "sounds/Voice/Commentary_Master.ogg": 1111,
    "sounds/Voice/Commentary_Expert.ogg": 1112,
    "sounds/Voice/Commentary_Gamer.ogg": 1113,
}

# The voice lines of the hints: a murmur of tones in the rhythm of speech,
# each line its own pitch and length (seconds).
VOICES = {
    "sounds/Voice/MapTutorial_Level1_1.ogg": (196.0, 3.2, 31),
    "sounds/Voice/MapTutorial_Level1_2.ogg": (220.0, 2.6, 32),
    "sounds/Voice/Commentary_Master.ogg": (247.0, 3.0, 41),
    "sounds/Voice/Commentary_Expert.ogg": (220.0, 3.0, 42),
    "sounds/Voice/Commentary_Gamer.ogg": (174.6, 3.0, 43),
}

# The clips: frames drawn by art.py, 768 x 576 (whole macroblocks) at 25
# frames a second, each with its music.
CLIPS = {
    "videos/Intro.ogv": ("intro", 150, 2001),
    "videos/Final.ogv": ("final", 150, 2002),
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


def encode(source, target, serial, quality=3):
    os.makedirs(os.path.dirname(target), exist_ok=True)
    subprocess.run(["oggenc", "--quiet", "-q", str(quality), "--serial", str(serial), "-o", target, source],
                   check=True)


def serial_for(path):
    """A fixed Ogg serial number for a file, from its path alone."""
    return 0x10000 + (zlib.crc32(path.encode("utf-8")) & 0x3FFFFFFF)


def dictionary_texts(source):
    """key -> text of a dictionary file (both of its forms)."""
    root = ElementTree.parse(source).getroot()
    texts = {s.get("n"): (s.text or "") for s in root.iter("s")}
    texts.update({p.get("tag"): p.get("text", "") for p in root.iter("phrase")})
    return texts


def voice_cues(assets):
    """(cue, file) of every voiced text: the cues of the speech packs whose
    sound lies in sounds/Voices/."""
    found = []
    folder = os.path.join(assets, "sounds")
    for name in sorted(os.listdir(folder)):
        if not name.endswith(".xml") or name == "SoundPack.xml":
            continue
        for cue in ElementTree.parse(os.path.join(folder, name)).getroot().iter("SoundCue"):
            for sound in cue.iter("Sound"):
                if sound.get("Filename", "").startswith("Voices/"):
                    found.append((cue.get("Name"), sound.get("Filename")))
    return sorted(set(found))


def make_voice(work, name, pitch, length, seed):
    """Syllables of a rising and falling tone with gaps, as speech sounds
    from afar."""
    rng = random.Random(seed)
    pieces = []
    t = 0.0
    k = 0
    while t < length:
        syllable = rng.uniform(0.12, 0.26)
        tone = pitch * rng.uniform(0.85, 1.2)
        part = os.path.join(work, "%s-%02d.wav" % (name, k))
        sox("-n", "-r", "22050", "-c", "1", *wav(part), "synth", "%.3f" % syllable, "triangle", "%.1f" % tone,
            "synth", "%.3f" % syllable, "sine", "amod", "%.1f" % rng.uniform(4, 9), "fade", "q", "0.02",
            "%.3f" % syllable, "0.05", "gain", "-10")
        pieces.append(part)
        k += 1
        t += syllable
        if rng.random() < 0.3:
            gap = os.path.join(work, "%s-%02d.wav" % (name, k))
            pause = rng.uniform(0.08, 0.2)
            sox("-n", "-r", "22050", "-c", "1", *wav(gap), "trim", "0", "%.3f" % pause)
            pieces.append(gap)
            k += 1
            t += pause
    out = os.path.join(work, name + ".wav")
    sox(*pieces, *wav(out))
    return out


def make_map_music(work):
    """The map's calm loop: the menu's tune a fifth lower, slower."""
    rate = "44100"
    bar = 3.0
    chords = [("F3", "C4"), ("C3", "G3"), ("A3", "E4"), ("G3", "D4")]
    tune = ["C4", "F4", "G4", "A4", "G4", "E4", "D4", "C4", "E4", "G4", "A4", "C5"]
    step = bar * len(chords) / len(tune)
    pads = []
    for i, (low, high) in enumerate(chords):
        pad = os.path.join(work, "mpad%d.wav" % i)
        sox("-n", "-r", rate, "-c", "2", *wav(pad), "synth", str(bar), "sine", str(NOTES[low]), "sine",
            str(NOTES[high]), "remix", "1,2", "fade", "q", "0.4", str(bar), "0.5", "gain", "-17")
        pads.append(pad)
    notes = []
    for i, name in enumerate(tune):
        note = os.path.join(work, "mnote%02d.wav" % i)
        sox("-n", "-r", rate, "-c", "2", *wav(note), "synth", str(step), "pluck", str(NOTES[name]), "fade", "q",
            "0.005", str(step), "0.2", "gain", "-10")
        notes.append(note)
    pad_line = os.path.join(work, "mpads.wav")
    tune_line = os.path.join(work, "mtune.wav")
    sox(*pads, *wav(pad_line))
    sox(*notes, *wav(tune_line))
    mixed = os.path.join(work, "mapmusic.wav")
    sox("-m", pad_line, tune_line, *wav(mixed), "reverb", "40", "trim", "0", str(bar * len(chords)))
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
        change = os.path.join(work, "change.wav")
        sox("-n", "-r", "44100", "-c", "1", *wav(change), "synth", "0.09", "sine", "660-990", "fade", "q", "0.005",
            "0.09", "0.05", "gain", "-10")
        sources = {"sounds/ButtonClick.ogg": click, "sounds/ButtonOver.ogg": over, "sounds/MenuMusic.ogg": music,
                   "sounds/SoundVolumeChange.ogg": change, "sounds/MapMusic.ogg": make_map_music(work)}
        for path, (pitch, length, seed) in VOICES.items():
            sources[path] = make_voice(work, os.path.basename(path)[:-4], pitch, length, seed)
        for path, serial in sorted(SOUNDS.items()):
            encode(sources[path], os.path.join(assets, path), serial)

        # The levels' effects, their music, and the murmured voices of the
        # texts that the speech packs name.
        made = level_sounds.Sounds(work)
        for cue, source in sorted(made.effects().items()):
            path = "sounds/Game/%s.ogg" % cue
            encode(source, os.path.join(assets, path), serial_for(path))
        for cue, source in sorted(made.game_music().items()):
            path = "sounds/Music/%s.ogg" % cue
            encode(source, os.path.join(assets, path), serial_for(path))
        texts = dictionary_texts(os.path.join(assets, "strings", "Dictionary.xml"))
        for cue, filename in voice_cues(assets):
            if cue not in texts:
                raise SystemExit("the voice cue %s names no text of the dictionary" % cue)
            path = "sounds/" + filename
            encode(made.voice(cue, texts[cue]), os.path.join(assets, path), serial_for(path), quality=1)


def ffmpeg(*arguments):
    """ffmpeg with repeatable output: one thread, no time stamps or encoder
    names in the streams, fixed stream serial numbers."""
    subprocess.run(["ffmpeg", "-nostdin", "-hide_banner", "-loglevel", "error", "-y", "-threads", "1"] +
                   list(arguments), check=True)


def build_videos(assets):
    with tempfile.TemporaryDirectory() as work:
        for path, (kind, frames, serial) in sorted(CLIPS.items()):
            folder = os.path.join(work, kind)
            os.makedirs(folder)
            for k in range(frames):
                art.clip_frame(kind, k, frames).save(os.path.join(folder, "%04d.png" % k), "PNG", optimize=False)
            sound = os.path.join(work, kind + ".wav")
            # A little more sound than picture: the clip ends with its picture.
            source = make_map_music(work) if kind == "intro" else make_music(work, assets)
            sox(source, *wav(sound), "trim", "0", "%.2f" % (frames / 25.0 + 0.2), "fade", "q", "0.3",
                "%.2f" % (frames / 25.0 + 0.2), "0.8")
            target = os.path.join(assets, path)
            os.makedirs(os.path.dirname(target), exist_ok=True)
            ffmpeg("-framerate", "25", "-i", os.path.join(folder, "%04d.png"), "-i", sound, "-map", "0:v", "-map", "1:a",
                   "-c:v", "libtheora", "-q:v", "7", "-pix_fmt", "yuv420p", "-c:a", "libvorbis", "-q:a", "3",
                   "-fflags", "+bitexact", "-flags:v", "+bitexact", "-flags:a", "+bitexact", "-map_metadata", "-1",
                   "-serial_offset", str(serial), target)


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
    build_videos(assets)
    os.makedirs(os.path.join(out, "play"), exist_ok=True)
    pack_kca.pack(assets, os.path.join(out, "play", "assets.kca"), archive_password(header))


if __name__ == "__main__":
    main()
