"""The level world's pictures, drawn from code: the first level's ground with
its roads, the characters in eight directions, the buildings, piles, plates,
icons and marks, and the workers at work. Every picture depends only on the
code and its fixed seeds.

The roads are drawn along the same curves as the road splines of
levels/level1/Level.kscn (ROADS below), evaluated as the game evaluates its
Hermite splines, so that the walkers follow the drawn roads.
"""

import math
import random

from PIL import Image, ImageDraw, ImageFilter

SUPERSAMPLE = 2

# The road splines of the first level, in the level's coordinates.
ROADS = [
    [(40, 600), (300, 560), (520, 600), (760, 520), (990, 470)],
    [(520, 600), (560, 440), (620, 330)],
]
ROAD_WIDTH = 30

DIRECTIONS = ["Right", "RightUp", "Up", "LeftUp", "Left", "LeftDown", "Down", "RightDown"]
# Screen vectors of the directions (y grows downwards).
DIRECTION_VECTORS = [(1, 0), (1, -1), (0, -1), (-1, -1), (-1, 0), (-1, 1), (0, 1), (1, 1)]


def canvas(width, height, fill=(0, 0, 0, 0)):
    return Image.new("RGBA", (width * SUPERSAMPLE, height * SUPERSAMPLE), fill)


def finish(image):
    w, h = image.size
    return image.resize((w // SUPERSAMPLE, h // SUPERSAMPLE), Image.LANCZOS)


def s(v):
    return v * SUPERSAMPLE


def box(x0, y0, x1, y1):
    return [s(x0), s(y0), s(x1), s(y1)]


def hermite_points(points, steps_per_segment=24):
    """The curve through the points as the game's Hermite spline draws it
    (tension 1: tangents half the difference of the neighbours)."""
    n = len(points)
    closed = points[0] == points[-1]
    tangents = []
    for i in range(n):
        if i == 0:
            a, b = (points[1], points[n - 2]) if closed else (points[1], points[0])
        elif i == n - 1:
            a, b = (points[1], points[n - 2]) if closed else (points[n - 1], points[n - 2])
        else:
            a, b = points[i + 1], points[i - 1]
        tangents.append((0.5 * (a[0] - b[0]), 0.5 * (a[1] - b[1])))
    out = []
    for i in range(n - 1):
        p0, p1 = points[i], points[i + 1]
        m0, m1 = tangents[i], tangents[i + 1]
        for k in range(steps_per_segment):
            t = k / steps_per_segment
            h00 = 2 * t ** 3 - 3 * t ** 2 + 1
            h01 = 3 * t ** 2 - 2 * t ** 3
            h10 = t ** 3 - 2 * t ** 2 + t
            h11 = t ** 3 - t ** 2
            out.append((h00 * p0[0] + h01 * p1[0] + h10 * m0[0] + h11 * m1[0],
                        h00 * p0[1] + h01 * p1[1] + h10 * m0[1] + h11 * m1[1]))
    out.append(points[-1])
    return out


# ---- The ground ----

def ground(width, height):
    rng = random.Random(71)
    image = Image.new("RGBA", (width, height), (0, 0, 0, 255))
    pixels = image.load()
    for y in range(height):
        for x in range(width):
            shade = 0.5 + 0.5 * math.sin(x * 0.011 + math.sin(y * 0.017) * 2.0) * math.cos(y * 0.009)
            pixels[x, y] = (int(78 + 30 * shade), int(132 + 34 * shade), int(58 + 16 * shade), 255)
    draw = ImageDraw.Draw(image)
    for _ in range(2600):
        x, y = rng.randrange(width), rng.randrange(height)
        g = rng.randrange(95, 175)
        draw.point((x, y), fill=(g // 2, g, g // 3, 255))
    # Roads: a dark edge, the dirt, a lighter middle.
    for points in ROADS:
        curve = hermite_points(points)
        draw.line(curve, fill=(96, 74, 44, 255), width=ROAD_WIDTH + 6, joint="curve")
        draw.line(curve, fill=(176, 144, 96, 255), width=ROAD_WIDTH, joint="curve")
        draw.line(curve, fill=(196, 168, 118, 255), width=ROAD_WIDTH // 3, joint="curve")
        for x, y in (points[0], points[-1]):
            r = (ROAD_WIDTH + 6) // 2
            draw.ellipse([x - r, y - r, x + r, y + r], fill=(96, 74, 44, 255))
            r = ROAD_WIDTH // 2
            draw.ellipse([x - r, y - r, x + r, y + r], fill=(176, 144, 96, 255))
    # Trees and rocks where no road runs.
    spots = [(140, 140), (240, 90), (380, 200), (820, 140), (920, 250), (700, 700), (420, 710), (130, 380),
             (880, 640), (330, 320), (760, 320), (600, 130)]
    for i, (x, y) in enumerate(spots):
        if i % 3 == 2:
            draw.ellipse([x - 18, y - 10, x + 18, y + 12], fill=(120, 120, 114, 255), outline=(70, 70, 66, 255))
        else:
            draw.ellipse([x - 20, y + 14, x + 20, y + 24], fill=(40, 70, 34, 160))
            draw.rectangle([x - 4, y, x + 4, y + 20], fill=(92, 60, 30, 255))
            draw.ellipse([x - 24, y - 34, x + 24, y + 8], fill=(36, 104, 42, 255), outline=(22, 66, 26, 255))
    return image.filter(ImageFilter.SMOOTH)


# ---- Characters ----

def character(width, height, tunic, skin, hat, direction, tool=None):
    image = canvas(width, height)
    draw = ImageDraw.Draw(image)
    dx, dy = DIRECTION_VECTORS[direction]
    cx = width / 2
    draw.ellipse(box(cx - 9, height - 6, cx + 9, height - 1), fill=(0, 0, 0, 90))
    # Legs step along the walking direction.
    step = 2 if dx else 0
    draw.rectangle(box(cx - 6 - step, height - 14, cx - 2 - step, height - 3), fill=(70, 50, 36, 255))
    draw.rectangle(box(cx + 2 + step, height - 14, cx + 6 + step, height - 3), fill=(70, 50, 36, 255))
    draw.rounded_rectangle(box(cx - 8, height - 26, cx + 8, height - 12), radius=s(4), fill=tunic,
                           outline=(40, 30, 20, 255), width=s(1))
    head_y = height - 31
    draw.ellipse(box(cx - 6, head_y - 6, cx + 6, head_y + 6), fill=skin, outline=(90, 60, 40, 255), width=s(1))
    if hat:
        draw.rounded_rectangle(box(cx - 7, head_y - 5, cx + 7, head_y - 1), radius=s(2), fill=hat)
        draw.rectangle(box(cx - 4, head_y - 5, cx + 4, head_y - 4), fill=hat)
    # Eyes look where the character goes; from behind no eyes are seen.
    if dy <= 0 and not (dx == 0 and dy < 0):
        for ex in (-2.5, 2.5):
            x = cx + ex + dx * 2.5
            y = head_y - 1 + dy * 1.5
            draw.ellipse(box(x - 1.2, y - 1.2, x + 1.2, y + 1.2), fill=(30, 20, 20, 255))
    elif dy > 0:
        for ex in (-2.5, 2.5):
            x = cx + ex + dx * 2.0
            draw.ellipse(box(x - 1.2, head_y - 0.2, x + 1.2, head_y + 2.2), fill=(30, 20, 20, 255))
    # An arm swung forward.
    ax = cx + (8 if dx >= 0 else -8)
    draw.line([(s(ax), s(height - 24)), (s(ax + dx * 4), s(height - 17 + dy * 2))], fill=skin, width=s(3))
    if tool == "hammer":
        hx = cx + (9 if dx >= 0 else -9) + dx * 3
        draw.line([(s(hx), s(height - 20)), (s(hx + dx * 6), s(height - 30))], fill=(110, 76, 40, 255), width=s(2))
        draw.rectangle(box(hx + dx * 6 - 3, height - 33, hx + dx * 6 + 3, height - 29), fill=(90, 90, 96, 255))
    return finish(image)


def worker(direction):
    return lambda w, h: character(w, h, (150, 96, 52, 255), (236, 196, 160, 255), None, direction)


def player(direction):
    return lambda w, h: character(w, h, (52, 84, 170, 255), (236, 196, 160, 255), (200, 40, 40, 255), direction)


def working(direction):
    return lambda w, h: character(w, h, (150, 96, 52, 255), (236, 196, 160, 255), None, direction, tool="hammer")


def coach(facing_right):
    """The stagecoach: a box on two wheels drawn by a horse, facing its way."""
    def draw_coach(width, height):
        image = canvas(width, height)
        draw = ImageDraw.Draw(image)
        draw.ellipse(box(2, height - 6, width - 2, height - 1), fill=(0, 0, 0, 80))
        body = (4, 6, 46, height - 10) if facing_right else (width - 46, 6, width - 4, height - 10)
        draw.rounded_rectangle(box(*body), radius=s(4), fill=(120, 40, 36, 255), outline=(60, 24, 20, 255),
                               width=s(1))
        draw.rectangle(box(body[0] + 6, 10, body[2] - 6, 20), fill=(240, 220, 160, 255), outline=(60, 24, 20, 255))
        for wx in (body[0] + 9, body[2] - 9):
            draw.ellipse(box(wx - 7, height - 17, wx + 7, height - 3), fill=(60, 40, 24, 255),
                         outline=(30, 20, 12, 255), width=s(1))
        hx0, hx1 = (width - 26, width - 6) if facing_right else (6, 26)
        shaft = (body[2], hx0 + 4) if facing_right else (hx1 - 4, body[0])
        draw.line([(s(shaft[0]), s(height - 20)), (s(shaft[1]), s(height - 20))], fill=(90, 60, 36, 255), width=s(2))
        draw.rounded_rectangle(box(hx0, height - 27, hx1, height - 15), radius=s(5), fill=(130, 90, 54, 255))
        head = hx1 - 5 if facing_right else hx0 - 3
        draw.ellipse(box(head, height - 35, head + 8, height - 23), fill=(130, 90, 54, 255))
        for lx in (hx0 + 3, hx1 - 5):
            draw.rectangle(box(lx, height - 16, lx + 2, height - 4), fill=(90, 60, 36, 255))
        return finish(image)
    return draw_coach


def path_point(width, height):
    image = canvas(width, height)
    draw = ImageDraw.Draw(image)
    draw.ellipse(box(1, 1, width - 1, height - 1), fill=(255, 236, 120, 230), outline=(140, 100, 20, 255),
                 width=s(1))
    return finish(image)


# ---- Buildings ----

def house(width, height, wall, roof, flag=None):
    image = canvas(width, height)
    draw = ImageDraw.Draw(image)
    draw.ellipse(box(8, height - 18, width - 8, height - 2), fill=(0, 0, 0, 70))
    draw.rectangle(box(16, height * 0.42, width - 16, height - 10), fill=wall, outline=(70, 50, 30, 255), width=s(2))
    draw.polygon([(s(6), s(height * 0.46)), (s(width / 2), s(8)), (s(width - 6), s(height * 0.46))], fill=roof,
                 outline=(60, 30, 20, 255))
    draw.rectangle(box(width / 2 - 10, height - 40, width / 2 + 10, height - 10), fill=(96, 62, 32, 255))
    for wx in (30, width - 48):
        draw.rectangle(box(wx, height * 0.5, wx + 18, height * 0.5 + 16), fill=(250, 232, 150, 255),
                       outline=(70, 50, 30, 255), width=s(1))
    if flag:
        draw.line([(s(width / 2), s(8)), (s(width / 2), s(-2 + 8))], fill=(60, 40, 20, 255), width=s(2))
        draw.rectangle(box(width - 30, 4, width - 10, 16), fill=flag)
        draw.line([(s(width - 30), s(4)), (s(width - 30), s(30))], fill=(60, 40, 20, 255), width=s(2))
    return finish(image)


def office(width, height):
    return house(width, height, (220, 200, 160, 255), (170, 60, 48, 255), flag=(250, 210, 60, 255))


def office_place(width, height):
    image = canvas(width, height)
    draw = ImageDraw.Draw(image)
    draw.ellipse(box(10, height - 30, width - 10, height - 4), fill=(120, 96, 60, 160))
    draw.polygon([(s(30), s(height - 10)), (s(width / 2), s(height * 0.35)), (s(width - 30), s(height - 10))],
                 fill=(230, 220, 190, 255), outline=(110, 90, 60, 255))
    draw.line([(s(width / 2), s(height * 0.35)), (s(width / 2), s(height - 10))], fill=(110, 90, 60, 255), width=s(2))
    return finish(image)


def mill(width, height, level):
    image = canvas(width, height)
    draw = ImageDraw.Draw(image)
    draw.ellipse(box(10, height - 16, width - 10, height - 2), fill=(0, 0, 0, 70))
    body = (226, 214, 186, 255) if level == 1 else (214, 196, 220, 255)
    draw.polygon([(s(width * 0.3), s(height - 8)), (s(width * 0.38), s(height * 0.3)),
                  (s(width * 0.62), s(height * 0.3)), (s(width * 0.7), s(height - 8))], fill=body,
                 outline=(90, 70, 50, 255))
    draw.polygon([(s(width * 0.34), s(height * 0.32)), (s(width * 0.5), s(height * 0.14)),
                  (s(width * 0.66), s(height * 0.32))], fill=(150, 60, 40, 255))
    cx, cy = width * 0.5, height * 0.3
    for k in range(4):
        a = math.pi / 4 + k * math.pi / 2
        ex, ey = cx + math.cos(a) * (width * 0.42), cy + math.sin(a) * (width * 0.42)
        draw.line([(s(cx), s(cy)), (s(ex), s(ey))], fill=(110, 80, 50, 255), width=s(3))
        draw.polygon([(s(cx + math.cos(a) * 10), s(cy + math.sin(a) * 10)), (s(ex), s(ey)),
                      (s(ex + math.cos(a + 1.2) * 10), s(ey + math.sin(a + 1.2) * 10))], fill=(240, 236, 224, 220))
    draw.ellipse(box(cx - 4, cy - 4, cx + 4, cy + 4), fill=(80, 60, 40, 255))
    draw.rectangle(box(width / 2 - 7, height - 26, width / 2 + 7, height - 8), fill=(96, 62, 32, 255))
    if level == 2:
        draw.rectangle(box(width * 0.72, height * 0.62, width - 6, height - 8), fill=(200, 170, 120, 255),
                       outline=(90, 70, 50, 255))
    return finish(image)


def building_place(width, height):
    image = canvas(width, height)
    draw = ImageDraw.Draw(image)
    draw.rectangle(box(4, 10, width - 4, height - 4), fill=(150, 118, 78, 200), outline=(92, 64, 36, 255), width=s(2))
    for x in range(8, width - 4, 12):
        draw.line([(s(x), s(6)), (s(x), s(16))], fill=(92, 64, 36, 255), width=s(2))
    return finish(image)


def destination(width, height):
    image = canvas(width, height)
    draw = ImageDraw.Draw(image)
    draw.rectangle(box(width / 2 - 3, 18, width / 2 + 3, height - 4), fill=(110, 76, 40, 255))
    draw.polygon([(s(8), s(14)), (s(width - 12), s(14)), (s(width - 2), s(24)), (s(width - 12), s(34)), (s(8), s(34))],
                 fill=(220, 190, 120, 255), outline=(90, 60, 30, 255))
    return finish(image)


def pile(colour, shape):
    def draw_pile(width, height):
        image = canvas(width, height)
        draw = ImageDraw.Draw(image)
        draw.ellipse(box(2, height - 7, width - 2, height - 1), fill=(0, 0, 0, 80))
        if shape == "sack":
            draw.ellipse(box(5, 4, width - 5, height - 3), fill=colour, outline=(90, 70, 30, 255), width=s(1))
            draw.line([(s(width / 2 - 3), s(5)), (s(width / 2 + 3), s(5))], fill=(90, 70, 30, 255), width=s(2))
        elif shape == "coins":
            for i, (x, y) in enumerate([(8, 12), (16, 12), (12, 7), (20, 8)]):
                draw.ellipse(box(x - 5, y - 4, x + 5, y + 4), fill=colour, outline=(130, 90, 10, 255), width=s(1))
        elif shape == "logs":
            for y in (6, 11, 16):
                draw.rounded_rectangle(box(3, y - 3, width - 3, y + 3), radius=s(3), fill=colour,
                                       outline=(80, 50, 24, 255), width=s(1))
        else:
            for x, y, r in [(9, 13, 6), (18, 14, 6), (13, 7, 5)]:
                draw.ellipse(box(x - r, y - r, x + r, y + r), fill=colour, outline=(70, 70, 70, 255), width=s(1))
        return finish(image)
    return draw_pile


def plate_bg(width, height):
    image = canvas(width, height)
    draw = ImageDraw.Draw(image)
    draw.rounded_rectangle(box(1, 1, width - 1, height - 1), radius=s(8), fill=(250, 240, 210, 235),
                           outline=(120, 90, 50, 255), width=s(2))
    return finish(image)


def icon(kind):
    def draw_icon(width, height):
        image = canvas(width, height)
        draw = ImageDraw.Draw(image)
        if kind == "Gold":
            draw.ellipse(box(3, 3, width - 3, height - 3), fill=(240, 200, 40, 255), outline=(150, 110, 10, 255), width=s(2))
        elif kind == "Food":
            draw.ellipse(box(2, 6, width - 2, height - 4), fill=(220, 160, 70, 255), outline=(130, 80, 30, 255), width=s(2))
        elif kind == "Materials":
            for y in (7, 12, 17):
                draw.rounded_rectangle(box(2, y - 3, width - 2, y + 3), radius=s(3), fill=(160, 110, 60, 255),
                                       outline=(80, 50, 24, 255), width=s(1))
        else:
            draw.polygon([(s(4), s(height - 4)), (s(8), s(6)), (s(16), s(3)), (s(width - 3), s(12)),
                          (s(width - 5), s(height - 4))], fill=(150, 150, 150, 255), outline=(80, 80, 80, 255))
        return finish(image)
    return draw_icon


def state_icon(kind):
    def draw_state(width, height):
        image = canvas(width, height)
        draw = ImageDraw.Draw(image)
        draw.ellipse(box(1, 1, width - 1, height - 1), fill=(255, 250, 230, 230), outline=(90, 70, 40, 255), width=s(2))
        c = width / 2
        if kind == "Upgrade":
            draw.polygon([(s(c), s(5)), (s(c + 8), s(14)), (s(c + 3), s(14)), (s(c + 3), s(height - 6)),
                          (s(c - 3), s(height - 6)), (s(c - 3), s(14)), (s(c - 8), s(14))], fill=(40, 150, 40, 255))
        elif kind == "Build":
            draw.line([(s(8), s(height - 8)), (s(width - 10), s(10))], fill=(110, 76, 40, 255), width=s(3))
            draw.rectangle(box(width - 14, 5, width - 6, 12), fill=(90, 90, 96, 255))
        elif kind == "Broken":
            draw.line([(s(c - 2), s(5)), (s(c + 3), s(12)), (s(c - 3), s(16)), (s(c + 2), s(height - 5))],
                      fill=(160, 40, 30, 255), width=s(2))
        elif kind == "Fire":
            draw.polygon([(s(c), s(4)), (s(c + 8), s(16)), (s(c + 4), s(height - 5)), (s(c - 4), s(height - 5)),
                          (s(c - 8), s(16))], fill=(240, 120, 20, 255))
        else:
            draw.line([(s(9), s(5)), (s(9), s(height - 5))], fill=(80, 60, 40, 255), width=s(2))
            draw.rectangle(box(10, 6, width - 7, 15), fill=(180, 40, 40, 255))
        return finish(image)
    return draw_state


def star(width, height):
    image = canvas(width, height)
    draw = ImageDraw.Draw(image)
    c = width / 2
    points = []
    for k in range(10):
        r = (width / 2 - 1) if k % 2 == 0 else (width / 5)
        a = -math.pi / 2 + k * math.pi / 5
        points.append((s(c + math.cos(a) * r), s(height / 2 + math.sin(a) * r)))
    draw.polygon(points, fill=(250, 214, 50, 255), outline=(150, 110, 10, 255))
    return finish(image)


def fight_cloud(width, height):
    image = canvas(width, height)
    draw = ImageDraw.Draw(image)
    rng = random.Random(9)
    for _ in range(9):
        x, y = rng.uniform(14, width - 14), rng.uniform(12, height - 12)
        r = rng.uniform(9, 14)
        draw.ellipse(box(x - r, y - r, x + r, y + r), fill=(230, 226, 216, 220))
    return finish(image)


def glow(width, height):
    image = canvas(width, height)
    draw = ImageDraw.Draw(image)
    draw.ellipse(box(4, height * 0.45, width - 4, height - 4), fill=(255, 255, 255, 110))
    return finish(image.filter(ImageFilter.GaussianBlur(s(3))))


PIECES = {
    "levels/level1/Env1/Ground.png": ground,
    "levels/common/Characters/PathPoint.png": path_point,
    "levels/common/Buildings/Office.png": office,
    "levels/common/Buildings/OfficePlace.png": office_place,
    "levels/common/Buildings/Mill1.png": lambda w, h: mill(w, h, 1),
    "levels/common/Buildings/Mill2.png": lambda w, h: mill(w, h, 2),
    "levels/common/Buildings/Place.png": building_place,
    "levels/common/Buildings/Destination.png": destination,
    "levels/common/Buildings/PileGold.png": pile((240, 200, 40, 255), "coins"),
    "levels/common/Buildings/PileFood.png": pile((226, 196, 110, 255), "sack"),
    "levels/common/Buildings/PileMaterials.png": pile((160, 110, 60, 255), "logs"),
    "levels/common/Buildings/PileStone.png": pile((150, 150, 150, 255), "stones"),
    "levels/common/Buildings/PlateBg.png": plate_bg,
    "levels/common/Buildings/Star.png": star,
    "levels/common/Buildings/FightCloud.png": fight_cloud,
    "levels/common/Buildings/Glow.png": glow,
}
for _name in ("Gold", "Food", "Materials", "Stone"):
    PIECES["levels/common/Buildings/Icon" + _name + ".png"] = icon(_name)
for _name in ("Upgrade", "Build", "Broken", "Fire", "Foreign"):
    PIECES["levels/common/Buildings/State" + _name + ".png"] = state_icon(_name)
for _i, _name in enumerate(DIRECTIONS):
    PIECES["levels/common/Characters/Worker1_" + _name + ".png"] = worker(_i)
    PIECES["levels/common/Characters/Player1_" + _name + ".png"] = player(_i)
PIECES["levels/common/Characters/Dilizhans1_Right.png"] = coach(True)
PIECES["levels/common/Characters/Dilizhans1_Left.png"] = coach(False)
for _i, _name in ((0, "Right"), (4, "Left")):
    PIECES["levels/common/Workers/Worker1_Work" + _name + "Hammer.png"] = working(_i)


# ---- Whole-file pictures ----

def hole(size):
    """A soft round hole for the micro-tutorial's darkening: clear in the
    middle, opaque at the rim."""
    def draw_hole():
        image = Image.new("RGBA", (size, size), (0, 0, 0, 0))
        pixels = image.load()
        c = (size - 1) / 2
        for y in range(size):
            for x in range(size):
                d = math.hypot(x - c, y - c) / (size / 2)
                a = 0 if d < 0.6 else (255 if d >= 1.0 else int(255 * (d - 0.6) / 0.4))
                pixels[x, y] = (0, 0, 0, a)
        return image
    return draw_hole


PICTURES = {
    "levels/common/MicroTutorial/Hole%dx%d.png" % (n, n): hole(n) for n in (110, 155, 175, 200)
}
