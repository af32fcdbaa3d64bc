"""The pictures of levels 3 to 5, drawn from code in the look of the first
two: each level's ground with its roads (drawn along the same curves as the
road splines of its Level.kscn, as the game evaluates them), the pieces its
scene moves or layers (a bird, a cloud, water with its shine, a tree drawn
many times), the troll and the wizard in eight directions, and the places
only they can work: the boulder the troll rolls away and the sealed gate the
wizard opens. Every picture depends only on the code and its fixed seeds.
"""

import math
import random

from PIL import Image, ImageDraw, ImageFilter

import level_art
from level_art import DIRECTIONS, box, canvas, finish, s

INK = (60, 40, 24, 255)

# The road splines of each level, in the level's coordinates; the same
# vertices stand in levels/levelN/Level.kscn.
ROADS = {
    3: [
        [(50, 520), (280, 560), (520, 500), (760, 560), (990, 500)],
        [(520, 500), (560, 400), (600, 330)],
        [(280, 560), (300, 630), (340, 700)],
    ],
    4: [
        [(50, 600), (300, 540), (540, 600), (780, 540), (990, 580)],
        [(300, 540), (260, 420), (200, 320)],
        [(540, 600), (600, 440), (700, 330)],
        [(780, 540), (820, 620), (860, 690)],
    ],
    5: [
        [(50, 560), (300, 600), (540, 540), (780, 600), (990, 540)],
        [(540, 540), (520, 400), (460, 280)],
        [(780, 600), (820, 680)],
    ],
}

# Ground colours (dark and light grass) and the seeds of each level.
GROUNDS = {
    3: ((70, 120, 60), (40, 30, 14), 131),
    4: ((64, 112, 84), (34, 34, 20), 141),
    5: ((96, 128, 64), (40, 28, 10), 151),
}


def ws(v):
    return max(1, int(round(s(v))))


def ground(level):
    """Grass shaded in slow waves, specks, the level's roads, and a few
    rocks; the trees and water are the scene's own nodes."""
    base, swing, seed = GROUNDS[level]

    def draw_ground(width, height):
        rng = random.Random(seed)
        image = Image.new("RGBA", (width, height), (0, 0, 0, 255))
        pixels = image.load()
        for y in range(height):
            for x in range(width):
                shade = 0.5 + 0.5 * math.sin(x * 0.012 + math.sin(y * 0.015 + level) * 2.0) * math.cos(y * 0.008)
                pixels[x, y] = (int(base[0] + swing[0] * shade), int(base[1] + swing[1] * shade),
                                int(base[2] + swing[2] * shade), 255)
        draw = ImageDraw.Draw(image)
        for _ in range(2400):
            x, y = rng.randrange(width), rng.randrange(height)
            g = rng.randrange(90, 170)
            draw.point((x, y), fill=(g // 2, g, g // 3, 255))
        for points in ROADS[level]:
            curve = level_art.hermite_points(points)
            draw.line(curve, fill=(96, 74, 44, 255), width=level_art.ROAD_WIDTH + 6, joint="curve")
            draw.line(curve, fill=(176, 144, 96, 255), width=level_art.ROAD_WIDTH, joint="curve")
            draw.line(curve, fill=(196, 168, 118, 255), width=level_art.ROAD_WIDTH // 3, joint="curve")
            for x, y in (points[0], points[-1]):
                r = (level_art.ROAD_WIDTH + 6) // 2
                draw.ellipse([x - r, y - r, x + r, y + r], fill=(96, 74, 44, 255))
                r = level_art.ROAD_WIDTH // 2
                draw.ellipse([x - r, y - r, x + r, y + r], fill=(176, 144, 96, 255))
        for _ in range(7):
            x, y = rng.randrange(60, width - 60), rng.randrange(60, 300)
            draw.ellipse([x - 16, y - 9, x + 16, y + 11], fill=(120, 120, 114, 255), outline=(70, 70, 66, 255))
        return image.filter(ImageFilter.SMOOTH)
    return draw_ground


# ---- The pieces the scenes move or layer ----

def bird(width, height):
    image = canvas(width, height)
    draw = ImageDraw.Draw(image)
    cx, cy = width / 2, height / 2 + 2
    draw.line([(s(2), s(cy - 5)), (s(cx), s(cy + 1)), (s(width - 2), s(cy - 5))], fill=(40, 36, 40, 255),
              width=ws(2), joint="curve")
    draw.ellipse(box(cx - 2, cy - 1, cx + 2, cy + 3), fill=(40, 36, 40, 255))
    return finish(image)


def cloud(width, height):
    image = Image.new("RGBA", (width, height), (0, 0, 0, 0))
    draw = ImageDraw.Draw(image)
    for k, (x, y, r) in enumerate([(0.3, 0.6, 0.28), (0.5, 0.45, 0.34), (0.72, 0.6, 0.26), (0.5, 0.7, 0.3)]):
        draw.ellipse([(x - r) * width, (y - r * 0.8) * height, (x + r) * width, (y + r * 0.8) * height],
                     fill=(250, 250, 252, 150 + 20 * k))
    return image.filter(ImageFilter.GaussianBlur(3))


def water(width, height):
    """A pond's water: dark at the rim, light in the middle, with ripples."""
    image = Image.new("RGBA", (width, height), (0, 0, 0, 0))
    pixels = image.load()
    cx, cy = (width - 1) / 2, (height - 1) / 2
    for y in range(height):
        for x in range(width):
            d = math.hypot((x - cx) / (width / 2), (y - cy) / (height / 2))
            if d >= 1.0:
                continue
            ripple = 0.5 + 0.5 * math.sin(d * 26.0 + x * 0.05)
            a = 255 if d < 0.92 else int(255 * (1.0 - d) / 0.08)
            pixels[x, y] = (int(50 + 30 * (1 - d) + 12 * ripple), int(96 + 40 * (1 - d) + 12 * ripple),
                            int(124 + 50 * (1 - d) + 10 * ripple), a)
    return image


def shine(width, height):
    """Streaks of light laid over the water by the two-layer sprite."""
    rng = random.Random(171)
    image = Image.new("RGBA", (width, height), (0, 0, 0, 0))
    draw = ImageDraw.Draw(image)
    for _ in range(18):
        x, y = rng.uniform(0, width), rng.uniform(0, height)
        length = rng.uniform(10, 30)
        draw.line([(x, y), (x + length, y - length * 0.2)], fill=(255, 255, 240, rng.randrange(60, 140)), width=2)
    return image.filter(ImageFilter.GaussianBlur(1))


def river(width, height):
    """A stretch of river seen from above, bent by the distortion sprite."""
    image = Image.new("RGBA", (width, height), (0, 0, 0, 0))
    pixels = image.load()
    for y in range(height):
        edge = abs(y - (height - 1) / 2) / (height / 2)
        for x in range(width):
            ripple = 0.5 + 0.5 * math.sin(x * 0.09 + y * 0.3)
            a = 255 if edge < 0.8 else max(0, int(255 * (1.0 - edge) / 0.2))
            pixels[x, y] = (int(56 + 16 * ripple), int(106 + 20 * ripple), int(140 + 24 * ripple), a)
    return image


def tree(width, height):
    image = canvas(width, height)
    draw = ImageDraw.Draw(image)
    cx = width / 2
    draw.ellipse(box(cx - 14, height - 8, cx + 14, height - 1), fill=(0, 0, 0, 80))
    draw.rectangle(box(cx - 3, height - 20, cx + 3, height - 4), fill=(92, 60, 30, 255))
    draw.ellipse(box(4, 2, width - 4, height - 14), fill=(38, 104, 44, 255), outline=(22, 66, 26, 255), width=ws(1))
    draw.ellipse(box(10, 6, width / 2, height / 2 - 2), fill=(60, 130, 60, 255))
    return finish(image)


def chimney(width, height):
    """A cottage whose chimney the smoke rises from."""
    image = canvas(width, height)
    draw = ImageDraw.Draw(image)
    draw.ellipse(box(4, height - 10, width - 4, height - 2), fill=(0, 0, 0, 70))
    draw.rectangle(box(width - 24, 4, width - 14, 26), fill=(120, 70, 50, 255), outline=INK, width=ws(1))
    draw.rectangle(box(8, 28, width - 8, height - 6), fill=(214, 196, 160, 255), outline=INK, width=ws(2))
    draw.polygon([(s(2), s(32)), (s(width / 2), s(10)), (s(width - 2), s(32))], fill=(150, 62, 44, 255), outline=INK)
    draw.rectangle(box(width / 2 - 6, height - 24, width / 2 + 6, height - 6), fill=(110, 72, 40, 255))
    return finish(image)


# ---- The troll, the wizard and their work ----

def troll(direction):
    return lambda w, h: level_art.character(w, h, (96, 86, 60, 255), (120, 160, 96, 255), None, direction,
                                            tool="hammer")


def wizard(direction):
    return lambda w, h: level_art.character(w, h, (70, 60, 160, 255), (236, 206, 176, 255), (60, 50, 140, 255),
                                            direction)


def boulder(moved):
    def draw_boulder(width, height):
        image = canvas(width, height)
        draw = ImageDraw.Draw(image)
        draw.ellipse(box(6, height - 12, width - 6, height - 2), fill=(0, 0, 0, 80))
        if moved:
            for k in range(4):
                x = 14 + k * 16
                draw.ellipse(box(x, height - 18, x + 12, height - 8), fill=(130, 126, 118, 255), outline=INK,
                             width=ws(1))
        else:
            draw.ellipse(box(10, 8, width - 10, height - 6), fill=(140, 136, 128, 255), outline=INK, width=ws(2))
            draw.line([(s(30), s(20)), (s(44), s(34)), (s(40), s(48))], fill=(90, 88, 82, 255), width=ws(2))
        return finish(image)
    return draw_boulder


def gate(opened):
    def draw_gate(width, height):
        image = canvas(width, height)
        draw = ImageDraw.Draw(image)
        draw.ellipse(box(4, height - 10, width - 4, height - 2), fill=(0, 0, 0, 70))
        for x in (6, width - 18):
            draw.rectangle(box(x, 8, x + 12, height - 6), fill=(150, 146, 140, 255), outline=INK, width=ws(1))
        if not opened:
            for k in range(5):
                x = 20 + k * ((width - 40) / 4)
                draw.line([(s(x), s(14)), (s(x), s(height - 8))], fill=(70, 64, 80, 255), width=ws(3))
            draw.ellipse(box(width / 2 - 9, height / 2 - 9, width / 2 + 9, height / 2 + 9), fill=(150, 110, 250, 255),
                         outline=(60, 30, 120, 255), width=ws(1))
        return finish(image)
    return draw_gate


PIECES = {
    "levels/level3/Env/Ground.png": ground(3),
    "levels/level4/Env/Ground.png": ground(4),
    "levels/level5/Env/Ground.png": ground(5),
    "levels/level3/Env/Bird.png": bird,
    "levels/level3/Env/Tree.png": tree,
    "levels/level3/Env/Cottage.png": chimney,
    "levels/level4/Env/Cloud.png": cloud,
    "levels/level4/Env/Water.png": water,
    "levels/level4/Env/Shine.png": shine,
    "levels/level4/Env/Bird.png": bird,
    "levels/level5/Env/River.png": river,
    "levels/level5/Env/Tree.png": tree,
    "levels/level5/Env/Cottage.png": chimney,
    "levels/common/Buildings3/Boulder.png": boulder(False),
    "levels/common/Buildings3/BoulderMoved.png": boulder(True),
    "levels/common/Buildings3/Gate.png": gate(False),
    "levels/common/Buildings3/GateOpen.png": gate(True),
    "levels/common/Buildings3/Bakery.png": chimney,
}
for _i, _name in enumerate(DIRECTIONS):
    PIECES["levels/common/Characters/CharacterTroll1_" + _name + ".png"] = troll(_i)
    PIECES["levels/common/Characters/CharacterWizard1_" + _name + ".png"] = wizard(_i)
