"""The sounds of the levels, made with sox from nothing but its own
synthesizers: the task and objective chimes, the time warnings, the level
fanfare, the office's coins and camp, the craft gnome's anvil, the workers'
hammers, the stagecoach, the tutorial's bloops and swishes, the craft
window's spider, the resource pops, the music of each music setting, and
the murmured voices of the tutorial texts (an invented tongue of vowel-like
syllables, so that the tutorial's voice timing has something to wait for).

Every sound depends only on this code and its fixed seeds: sox runs with a
fixed dither seed (-R), and the voices are drawn by Python from seeds made
from their cue names.
"""

import math
import os
import random
import struct
import subprocess
import wave
import zlib

RATE = "44100"

NOTES = {}
for _octave in range(2, 8):
    for _i, _name in enumerate(["C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"]):
        NOTES["%s%d" % (_name, _octave)] = 440.0 * 2 ** ((_octave - 4) + (_i - 9) / 12.0)


def sox(*arguments):
    subprocess.run(["sox", "-R", "-q"] + [str(a) for a in arguments], check=True)


def wav(path, channels=1):
    return ["-r", RATE, "-c", str(channels), "-b", "16", "-e", "signed-integer", path]


class Sounds:
    """Makes the sounds into a work folder; each maker returns a WAV path."""

    def __init__(self, work):
        self.work = work
        self.count = 0

    def path(self, name):
        self.count += 1
        return os.path.join(self.work, "%04d_%s.wav" % (self.count, name))

    def notes(self, name, notes, length, effects=(), channels=1):
        """notes: (start s, duration s, synth type, frequency or note name,
        gain dB) mixed into one sound of the given length."""
        parts = []
        for start, duration, kind, pitch, gain in notes:
            frequency = NOTES[pitch] if isinstance(pitch, str) else pitch
            duration = min(duration, length - start)
            part = self.path(name + "_note")
            sox("-n", *wav(part, channels), "synth", duration, kind, "%.3f" % frequency, "fade", "q", 0.004,
                duration, duration * 0.7, "gain", gain, "pad", start, max(0.0, length - start - duration))
            parts.append(part)
        mixed = self.path(name)
        if len(parts) == 1:
            sox(parts[0], *wav(mixed, channels), *effects)
        else:
            inputs = []
            for part in parts:
                inputs += ["-v", "0.6", part]
            sox("-m", *inputs, *wav(mixed, channels), *effects)
        return mixed

    def noise(self, name, duration, colour, effects, channels=1):
        out = self.path(name)
        sox("-n", *wav(out, channels), "synth", duration, colour, "gain", -8, *effects)
        return out

    def concat(self, name, parts, effects=(), channels=1):
        out = self.path(name)
        sox(*parts, *wav(out, channels), *effects)
        return out

    # ---- Cues of the game play ----

    def objective_complete(self):
        return self.notes("ObjectiveComplete", [(0, 0.35, "pluck", "C6", -6), (0.12, 0.5, "pluck", "E6", -6)],
                          0.7, ["reverb", 25, "gain", "-n", -4])

    def task_complete(self):
        return self.notes("TaskComplete", [(0, 0.3, "pluck", "G5", -6), (0.1, 0.3, "pluck", "C6", -6),
                                           (0.2, 0.6, "pluck", "E6", -6)], 0.9, ["reverb", 30, "gain", "-n", -3])

    def new_task(self):
        return self.notes("NewTask", [(0, 0.4, "sine", "G5", -8), (0.14, 0.5, "sine", "C6", -8)], 0.7,
                          ["tremolo", 9, 20, "reverb", 35, "gain", "-n", -6])

    def end_task(self):
        return self.notes("EndTask", [(0, 0.35, "sine", "E6", -8), (0.16, 0.5, "sine", "A5", -8)], 0.75,
                          ["reverb", 35, "gain", "-n", -6])

    def almost_end(self):
        """Ten seconds of a clock: a tick and a lower tock each second."""
        tick = self.notes("tick", [(0, 0.04, "square", 2400, -14)], 0.5, ["highpass", 1500])
        tock = self.notes("tock", [(0, 0.05, "square", 1600, -14)], 0.5, ["highpass", 1000])
        return self.concat("AlmostEnd", [tick, tock] * 10, ["gain", "-n", -8])

    def time_over(self):
        return self.notes("TimeOver", [(0, 1.6, "sine", "C3", -3), (0, 1.6, "sine", "G3", -9),
                                       (0, 1.4, "sine", "C4", -12)], 1.8, ["tremolo", 4, 30, "gain", "-n", -4])

    def level_complete(self):
        tune = [("C5", 0.0, 0.25), ("E5", 0.22, 0.25), ("G5", 0.44, 0.25), ("C6", 0.66, 0.9),
                ("A5", 1.3, 0.25), ("B5", 1.52, 0.25), ("C6", 1.74, 1.2)]
        notes = [(start, length, "pluck", pitch, -7) for pitch, start, length in tune]
        notes += [(0.66, 2.3, "sine", "C4", -14), (0.66, 2.3, "sine", "E4", -16), (0.66, 2.3, "sine", "G4", -16)]
        return self.notes("LevelComplete", notes, 3.2, ["reverb", 40, "gain", "-n", -3])

    def go_to_major(self):
        rng = random.Random(41)
        notes = [(0.05 * i, 0.2, "triangle", rng.uniform(2600, 3600), -10) for i in range(7)]
        return self.notes("GoToMajor", notes, 0.6, ["reverb", 20, "gain", "-n", -6])

    def camp_setup(self):
        knocks = [(0.0 + 0.18 * i, 0.08, "sine", 180 + 30 * (i % 2), -4) for i in range(4)]
        wood = self.notes("CampKnocks", knocks, 0.9, ["gain", -6, "lowpass", 900])
        swish = self.noise("CampSwish", 0.9, "pinknoise", ["bandpass", 1200, 600, "fade", "q", 0.3, 0.9, 0.5,
                                                            "gain", -22])
        out = self.path("CampSetup")
        sox("-m", wood, swish, *wav(out), "gain", "-n", -5)
        return out

    def dwarf(self):
        notes = []
        for i in range(4):
            start = 0.28 * i
            notes += [(start, 0.25, "pluck", 1700 + 40 * i, -6), (start, 0.2, "pluck", 3100, -12)]
        return self.notes("Dwarf", notes, 1.3, ["reverb", 15, "gain", "-n", -5])

    def hammer(self):
        return self.notes("Hammer", [(0, 0.09, "sine", 220, -3), (0, 0.05, "pluck", 1400, -10)], 0.3,
                          ["gain", -6, "lowpass", 3000, "gain", "-n", -7])

    def saw(self):
        body = self.noise("SawBody", 0.5, "brownnoise", ["bandpass", 2200, 900, "tremolo", 7, 90, "gain", -6])
        return self.concat("Saw", [body], ["fade", "q", 0.05, 0.5, 0.1, "gain", "-n", -9])

    def hero_crossing(self):
        """Wheels and hooves for the stagecoach, three seconds."""
        hooves = [(0.25 * i, 0.05, "sine", 140 if i % 2 else 190, -6) for i in range(12)]
        steps = self.notes("Hooves", hooves, 3.0, ["gain", -6, "lowpass", 700])
        rumble = self.noise("Wheels", 3.0, "brownnoise", ["lowpass", 400, "tremolo", 3, 40, "gain", -12])
        out = self.path("HeroCrossing")
        sox("-m", steps, rumble, *wav(out), "fade", "q", 0.2, 3.0, 0.4, "gain", "-n", -8)
        return out

    def bloop(self, name, low, high, gain=-8):
        out = self.path(name)
        sox("-n", *wav(out), "synth", 0.25, "sine", "%d-%d" % (low, high), "fade", "q", 0.01, 0.25, 0.15,
            "gain", gain)
        return out

    def swish(self, name, centre, duration=0.4):
        return self.noise(name, duration, "pinknoise", ["bandpass", centre, centre / 2, "fade", "q", duration * 0.4,
                                                          duration, duration * 0.5, "gain", "-n", -12])

    def creak(self, name, low, high):
        out = self.path(name)
        sox("-n", *wav(out), "synth", 0.4, "sawtooth", "%d-%d" % (low, high), "gain", -6, "lowpass", 1800, "tremolo", 30, 60,
            "fade", "q", 0.03, 0.4, 0.15, "gain", "-n", -14)
        return out

    def buzz(self, name):
        out = self.path(name)
        sox("-n", *wav(out), "synth", 0.28, "square", 120, "gain", -6, "lowpass", 900, "fade", "q", 0.01, 0.28, 0.1,
            "gain", "-n", -12)
        return out

    def sparkle(self, name, seed):
        rng = random.Random(seed)
        notes = [(0.04 * i, 0.25, "sine", rng.uniform(2000, 4200), -12) for i in range(8)]
        return self.notes(name, notes, 0.6, ["reverb", 30, "gain", "-n", -8])

    def chord_hum(self, name, pitches):
        notes = [(0.12 * i, 0.5, "triangle", p, -8) for i, p in enumerate(pitches)]
        return self.notes(name, notes, 0.8, ["tremolo", 6, 30, "gain", "-n", -8])

    def effects(self):
        """Cue name -> WAV of every effect."""
        made = {
            "ObjectiveComplete": self.objective_complete(),
            "TaskComplete": self.task_complete(),
            "NewTask": self.new_task(),
            "EndTask": self.end_task(),
            "AlmostEnd": self.almost_end(),
            "TimeOver": self.time_over(),
            "LevelComplete": self.level_complete(),
            "GoToMajor": self.go_to_major(),
            "CampSetup": self.camp_setup(),
            "Dwarf": self.dwarf(),
            "Hammer": self.hammer(),
            "Saw": self.saw(),
            "HeroCrossing": self.hero_crossing(),
            "Tutorial": self.bloop("Tutorial", 500, 900),
            "TutorialWindow": self.swish("TutorialWindow", 2500),
            "Dialogues": self.bloop("Dialogues", 700, 1100, -12),
            "ObjectiveWindow": self.swish("ObjectiveWindow", 1800),
            "ButtonMissed": self.bloop("ButtonMissed", 300, 160, -6),
            "SpiderForward": self.creak("SpiderForward", 300, 600),
            "SpiderBackward": self.creak("SpiderBackward", 600, 300),
            "NewResources": self.sparkle("NewResources", 7),
            "ResourcesAppear": self.bloop("ResourcesAppear", 400, 1300, -8),
            "HideObject": self.bloop("HideObject", 900, 1500, -9),
            "ShowObject": self.bloop("ShowObject", 1300, 700, -9),
            "RemoveItem": self.swish("RemoveItem", 900, 0.35),
            "Ready": self.notes("Ready", [(0, 0.5, "sine", "A5", -8)], 0.6, ["reverb", 20, "gain", "-n", -8]),
            "Joy": self.chord_hum("Joy", [NOTES["C5"], NOTES["E5"], NOTES["G5"]]),
            "MoveBegin": self.swish("MoveBegin", 1400, 0.3),
            "MoveEnd": self.bloop("MoveEnd", 600, 400, -10),
            "ObjectInaccessible": self.buzz("ObjectInaccessible"),
            "ClickBrokenBuilding": self.creak("ClickBrokenBuilding", 220, 160),
            # A click on a burning building: the crackle of the flames.
            "ClickBurningBuilding": self.noise("ClickBurningBuilding", 0.5, "pinknoise",
                                               ["highpass", 1500, "tremolo", 19, 85, "fade", "q", 0.01, 0.5, 0.25,
                                                "gain", "-n", -12]),
            "CharacterSatisfied": self.chord_hum("CharacterSatisfied", [NOTES["G4"], NOTES["C5"]]),
            "CharacterUnsatisfied": self.chord_hum("CharacterUnsatisfied", [NOTES["C5"], NOTES["G#4"]]),
            "MillClick": self.notes("MillClick", [(0, 0.12, "pluck", "D5", -8), (0.06, 0.2, "pluck", "A5", -10)],
                                    0.35, ["gain", "-n", -8]),
            "OfficeClick": self.notes("OfficeClick", [(0, 0.15, "pluck", "G4", -8), (0.07, 0.2, "pluck", "D5", -10)],
                                      0.35, ["gain", "-n", -8]),
            "PlaceClick": self.notes("PlaceClick", [(0, 0.14, "pluck", "C5", -8)], 0.3, ["gain", "-n", -8]),
            "StoneClick": self.notes("StoneClick", [(0, 0.1, "pluck", "E4", -6), (0.05, 0.1, "pluck", "B4", -9)],
                                     0.3, ["lowpass", 2500, "gain", "-n", -8]),
            "MillWork": self.noise("MillWork", 1.2, "brownnoise", ["lowpass", 600, "tremolo", 2, 60,
                                                                    "fade", "q", 0.2, 1.2, 0.3, "gain", "-n", -16]),
            # A producing building's drop, one cue per resource it drops.
            "FoodProduced": self.sparkle("FoodProduced", 5),
            "GoldProduced": self.sparkle("GoldProduced", 9),
            "MaterialsProduced": self.sparkle("MaterialsProduced", 4),
            "StoneProduced": self.sparkle("StoneProduced", 3),
            # Water lapping at the fourth level's pond, a seamless loop:
            # three slow swells in four seconds, no fade at either end.
            "PondWater": self.noise("PondWater", 4, "pinknoise", ["lowpass", 900, "highpass", 120, "tremolo", 0.75, 45,
                                                                 "gain", "-n", -20]),
            "BuildDone": self.notes("BuildDone", [(0, 0.25, "pluck", "C5", -6), (0.1, 0.25, "pluck", "G5", -6),
                                                  (0.2, 0.5, "pluck", "C6", -6)], 0.8, ["reverb", 25, "gain", "-n", -6]),
        }
        return made

    # ---- Music ----

    def music(self, name, chords, tune, bar, pad_kind, tune_kind, channels=2):
        """A loop of len(chords) bars: held chords under a plucked tune."""
        pads = []
        for low, high in chords:
            pad = self.path(name + "_pad")
            sox("-n", *wav(pad, channels), "synth", bar, pad_kind, "%.3f" % NOTES[low], pad_kind,
                "%.3f" % NOTES[high], "remix", "1,2", "1,2", "fade", "q", 0.3, bar, 0.4, "gain", -16)
            pads.append(pad)
        step = bar * len(chords) / len(tune)
        notes = []
        for pitch in tune:
            note = self.path(name + "_tune")
            if pitch is None:
                sox("-n", *wav(note, channels), "trim", 0, step)
            else:
                sox("-n", *wav(note, channels), "synth", step, tune_kind, "%.3f" % NOTES[pitch], "fade", "q", 0.005,
                    step, step * 0.5, "gain", -9)
            notes.append(note)
        pad_line = self.concat(name + "_pads", pads, channels=channels)
        tune_line = self.concat(name + "_line", notes, channels=channels)
        out = self.path(name)
        sox("-m", pad_line, tune_line, *wav(out, channels), "reverb", 30, "trim", 0, bar * len(chords))
        return out

    def game_music(self):
        """Music per music setting of the global configuration."""
        village = self.music(
            "GameMusicSetting1", [("F3", "C4"), ("D3", "A3"), ("A#2", "F3"), ("C3", "G3")] * 2,
            ["F4", "A4", "C5", "A4", "D5", "C5", "A4", None, "A#4", "D5", "F5", "D5", "C5", "A4", "G4", None,
             "F4", "A4", "C5", "F5", "E5", "D5", "C5", "A4", "A#4", "A4", "G4", "E4", "F4", None, None, None],
            2.0, "sine", "pluck")
        fields = self.music(
            "GameMusicSetting2", [("A2", "E3"), ("F2", "C3"), ("C3", "G3"), ("G2", "D3")] * 2,
            ["E4", "A4", "B4", "C5", "B4", "A4", "E4", None, "F4", "A4", "C5", "A4", "G4", "E4", "D4", None,
             "C4", "E4", "G4", "C5", "D5", "B4", "G4", None, "A4", "B4", "G4", "E4", "A4", None, "A4", None],
            1.8, "triangle", "pluck")
        return {"GameMusicSetting1": village, "GameMusicSetting2": fields}

    # ---- Voices ----

    def voice(self, cue, text):
        """A murmur as long as a reader needs for the text (about fourteen
        characters a second): syllables of two vowel formants over a
        wavering pitch, drawn from a seed of the cue's name. Each syllable is
        one period of its waveform repeated under an envelope."""
        rng = random.Random(zlib.crc32(cue.encode("utf-8")))
        rate = 22050
        seconds = max(1.2, min(9.0, len(text) / 14.0))
        samples = []
        t = 0.0
        base = rng.uniform(150, 210)
        vowels = [(730, 1090), (270, 2290), (300, 870), (530, 1840), (570, 840), (440, 1020)]
        while t < seconds:
            length = rng.uniform(0.09, 0.2)
            gap = rng.choice([0.02, 0.03, 0.05, 0.18]) if rng.random() < 0.85 else 0.3
            f1, f2 = rng.choice(vowels)
            pitch = base * (1.0 + 0.15 * math.sin(t * 1.7) + rng.uniform(-0.05, 0.05))
            period = max(2, int(round(rate / pitch)))
            pitch = rate / period
            weights = [math.exp(-((pitch * h - f1) / 160.0) ** 2) + 0.6 * math.exp(-((pitch * h - f2) / 220.0) ** 2)
                       for h in range(1, 14)]
            table = [sum(w * math.sin(2 * math.pi * h * k / period) / h ** 0.3 for h, w in enumerate(weights, 1))
                     for k in range(period)]
            n = int(length * rate)
            samples.extend(table[i % period] * math.sin(math.pi * i / n) ** 0.6 for i in range(n))
            samples.extend([0.0] * int(gap * rate))
            t += length + gap
        peak = max(abs(v) for v in samples) or 1.0
        raw = self.path("voice_raw")
        with wave.open(raw, "wb") as out:
            out.setnchannels(1)
            out.setsampwidth(2)
            out.setframerate(rate)
            out.writeframes(b"".join(struct.pack("<h", int(v / peak * 20000)) for v in samples))
        done = self.path("voice")
        sox(raw, "-r", rate, "-c", 1, "-b", 16, "-e", "signed-integer", done, "gain", -6, "lowpass", 3400,
            "reverb", 10, "gain", "-n", -4)
        return done
