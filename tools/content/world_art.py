"""The pictures of the places the two levels add to the world, drawn from
code in the look of the first level's own: the barn that can break, the
logs to clear, the workers' tent, the quarry that drops its stone as piles,
the craft gnome at his anvil, the rope he makes, the small bars over the
places at work, the second level's ground with its roads, and the first
level's garden pieces.

The roads of the second level are drawn along the same curves as its road
splines (ROADS_LEVEL2), as the game evaluates them.
"""

import math
import random

from PIL import Image, ImageDraw, ImageFilter

import level_art
from level_art import box, canvas, finish, s

INK = (60, 40, 24, 255)


def ws(v):
    """A line width in drawing pixels: whole numbers only."""
    return max(1, int(round(s(v))))

# The road splines of the second level, in the level's coordinates.
ROADS_LEVEL2 = [
    [(60, 560), (300, 520), (540, 580), (780, 520), (990, 560)],
    [(540, 580), (580, 440), (640, 300)],
    [(300, 520), (250, 640), (180, 700)],
]


def shadow(draw, width, height, inset=6):
    draw.ellipse(box(inset, height - 14, width - inset, height - 2), fill=(0, 0, 0, 70))


def barn(broken):
    def draw_barn(width, height):
        image = canvas(width, height)
        draw = ImageDraw.Draw(image)
        shadow(draw, width, height)
        wall = (168, 58, 44, 255) if not broken else (128, 64, 54, 255)
        draw.rectangle(box(14, 40, width - 14, height - 8), fill=wall, outline=INK, width=ws(2))
        roof = [(s(6), s(44)), (s(width / 2), s(8)), (s(width - 6), s(44))]
        draw.polygon(roof, fill=(110, 70, 46, 255), outline=INK)
        door = box(width / 2 - 16, height - 46, width / 2 + 16, height - 8)
        draw.rectangle(door, fill=(236, 226, 200, 255), outline=INK, width=ws(2))
        draw.line([(s(width / 2 - 16), s(height - 46)), (s(width / 2 + 16), s(height - 8))], fill=INK, width=ws(2))
        draw.line([(s(width / 2 + 16), s(height - 46)), (s(width / 2 - 16), s(height - 8))], fill=INK, width=ws(2))
        if broken:
            draw.polygon([(s(width / 2 + 6), s(14)), (s(width / 2 + 30), s(30)), (s(width / 2 + 12), s(36))],
                         fill=(40, 30, 24, 255))
            for k in range(4):
                x = 24 + k * 8
                draw.line([(s(x), s(height - 12)), (s(x + 10), s(height - 20))], fill=(110, 70, 46, 255), width=ws(3))
        return finish(image)
    return draw_barn


def logs(cleared):
    def draw_logs(width, height):
        image = canvas(width, height)
        draw = ImageDraw.Draw(image)
        shadow(draw, width, height, 4)
        if cleared:
            for x in (22, 50, 70):
                draw.ellipse(box(x - 9, height - 22, x + 9, height - 12), fill=(170, 126, 80, 255), outline=INK,
                             width=ws(1))
            return finish(image)
        for k, y in enumerate((height - 18, height - 30, height - 42)):
            x0 = 6 + k * 6
            x1 = width - 6 - k * 6
            draw.rounded_rectangle(box(x0, y - 7, x1, y + 7), radius=s(7), fill=(134, 88, 48, 255), outline=INK,
                                   width=ws(1))
            draw.ellipse(box(x1 - 12, y - 7, x1 + 2, y + 7), fill=(214, 176, 120, 255), outline=INK, width=ws(1))
            draw.ellipse(box(x1 - 8, y - 3, x1 - 2, y + 3), outline=(150, 110, 70, 255), width=ws(1))
        return finish(image)
    return draw_logs


def tent(empty):
    def draw_tent(width, height):
        image = canvas(width, height)
        draw = ImageDraw.Draw(image)
        shadow(draw, width, height, 4)
        cloth = (214, 196, 150, 255) if not empty else (190, 180, 150, 200)
        draw.polygon([(s(6), s(height - 8)), (s(width / 2), s(12)), (s(width - 6), s(height - 8))], fill=cloth,
                     outline=INK)
        draw.polygon([(s(width / 2 - 10), s(height - 8)), (s(width / 2), s(28)), (s(width / 2 + 10), s(height - 8))],
                     fill=(90, 66, 40, 255))
        draw.line([(s(width / 2), s(12)), (s(width / 2), s(2))], fill=INK, width=ws(2))
        if not empty:
            draw.polygon([(s(width / 2), s(2)), (s(width / 2 + 16), s(6)), (s(width / 2), s(10))],
                         fill=(60, 110, 190, 255))
        return finish(image)
    return draw_tent


def quarry(done):
    def draw_quarry(width, height):
        rng = random.Random(23 if not done else 24)
        image = canvas(width, height)
        draw = ImageDraw.Draw(image)
        shadow(draw, width, height, 4)
        count = 7 if not done else 3
        for _ in range(count):
            cx = rng.uniform(20, width - 20)
            cy = rng.uniform(height * 0.45, height - 14)
            r = rng.uniform(10, 17)
            g = rng.randrange(130, 170)
            draw.polygon([(s(cx - r), s(cy + r * 0.5)), (s(cx - r * 0.6), s(cy - r * 0.7)), (s(cx + r * 0.3), s(cy - r)),
                          (s(cx + r), s(cy - r * 0.2)), (s(cx + r * 0.8), s(cy + r * 0.6))], fill=(g, g, g - 6, 255),
                         outline=(80, 80, 76, 255))
        if not done:
            draw.line([(s(width - 22), s(10)), (s(width - 36), s(38))], fill=(110, 76, 40, 255), width=ws(3))
            draw.arc(box(width - 34, 4, width - 10, 20), 180, 360, fill=(90, 90, 96, 255), width=ws(3))
        return finish(image)
    return draw_quarry


def gnome(crafting):
    def draw_gnome(width, height):
        image = canvas(width, height)
        draw = ImageDraw.Draw(image)
        shadow(draw, width, height, 6)
        # The anvil.
        draw.polygon([(s(width - 44), s(height - 34)), (s(width - 8), s(height - 34)), (s(width - 14), s(height - 26)),
                      (s(width - 20), s(height - 26)), (s(width - 18), s(height - 12)), (s(width - 34), s(height - 12)),
                      (s(width - 32), s(height - 26)), (s(width - 40), s(height - 26))], fill=(80, 80, 90, 255),
                     outline=INK)
        # The gnome: a red cap, a white beard, a green coat.
        gx = 30
        draw.rounded_rectangle(box(gx - 14, height - 40, gx + 14, height - 10), radius=s(8), fill=(60, 120, 60, 255),
                               outline=INK, width=ws(1))
        draw.ellipse(box(gx - 10, height - 58, gx + 10, height - 38), fill=(236, 190, 150, 255), outline=INK,
                     width=ws(1))
        draw.chord(box(gx - 11, height - 50, gx + 11, height - 28), 0, 180, fill=(245, 245, 245, 255))
        draw.polygon([(s(gx - 12), s(height - 52)), (s(gx + 12), s(height - 52)), (s(gx + 4), s(height - 82))],
                     fill=(200, 40, 36, 255), outline=INK)
        arm_end = (gx + 24, height - 44) if crafting else (gx + 18, height - 30)
        draw.line([(s(gx + 10), s(height - 34)), (s(arm_end[0]), s(arm_end[1]))], fill=(60, 120, 60, 255),
                  width=ws(5))
        draw.line([(s(arm_end[0]), s(arm_end[1])), (s(arm_end[0] + 8), s(arm_end[1] - 10))], fill=(110, 76, 40, 255),
                  width=ws(3))
        draw.rectangle(box(arm_end[0] + 4, arm_end[1] - 16, arm_end[0] + 14, arm_end[1] - 9), fill=(90, 90, 96, 255))
        if crafting:
            rng = random.Random(5)
            for _ in range(7):
                x = rng.uniform(width - 40, width - 10)
                y = rng.uniform(height - 60, height - 36)
                draw.line([(s(x), s(y)), (s(x + 3), s(y - 3))], fill=(255, 210, 80, 255), width=ws(2))
        return finish(image)
    return draw_gnome


def rope_pile(width, height):
    image = canvas(width, height)
    draw = ImageDraw.Draw(image)
    draw.ellipse(box(2, height - 6, width - 2, height - 1), fill=(0, 0, 0, 70))
    for r in (10, 7, 4):
        draw.ellipse(box(width / 2 - r, height / 2 - r * 0.7, width / 2 + r, height / 2 + r * 0.7),
                     outline=(190, 150, 90, 255), width=ws(2.5))
    return finish(image)


def bar_bg(width, height):
    image = canvas(width, height)
    ImageDraw.Draw(image).rounded_rectangle(box(0, 0, width, height), radius=s(height / 2), fill=(40, 26, 12, 220),
                                            outline=(230, 200, 140, 255), width=ws(1))
    return finish(image)


def bar_fill(width, height):
    image = canvas(width, height)
    ImageDraw.Draw(image).rounded_rectangle(box(0, 0, width, height), radius=s(height / 2), fill=(140, 210, 80, 255))
    return finish(image)


def bar_full(width, height):
    """The bar over a building as a whole picture when full: its frame with
    the fill inside, for the bar drawn as two pictures cut at the fill."""
    image = canvas(width, height)
    draw = ImageDraw.Draw(image)
    draw.rounded_rectangle(box(0, 0, width, height), radius=s(height / 2), fill=(40, 26, 12, 220),
                           outline=(230, 200, 140, 255), width=ws(1))
    draw.rounded_rectangle(box(2, 2, width - 2, height - 2), radius=s((height - 4) / 2), fill=(240, 180, 70, 255))
    return finish(image)


def bar_sign(width, height):
    image = canvas(width, height)
    draw = ImageDraw.Draw(image)
    draw.ellipse(box(0, 0, width, height), fill=(255, 250, 230, 255), outline=INK, width=ws(1))
    draw.line([(s(3), s(height - 3)), (s(width - 5), s(5))], fill=(110, 76, 40, 255), width=ws(2))
    draw.rectangle(box(width - 7, 2, width - 3, 6), fill=(90, 90, 96, 255))
    return finish(image)


# ---- The levels' own pieces ----

def ground_level2(width, height):
    """Late-summer fields by a marsh: yellower grass, reeds and water, with
    the second level's roads."""
    rng = random.Random(97)
    image = Image.new("RGBA", (width, height), (0, 0, 0, 255))
    pixels = image.load()
    for y in range(height):
        for x in range(width):
            shade = 0.5 + 0.5 * math.sin(x * 0.013 + math.cos(y * 0.011) * 2.2) * math.cos(y * 0.007 + 1.0)
            pixels[x, y] = (int(118 + 34 * shade), int(140 + 28 * shade), int(60 + 14 * shade), 255)
    draw = ImageDraw.Draw(image)
    # A pond in the lower right, with reeds around it.
    draw.ellipse([720, 600, 980, 740], fill=(70, 110, 130, 255), outline=(60, 80, 70, 255), width=4)
    draw.ellipse([760, 630, 900, 700], fill=(90, 134, 150, 255))
    for _ in range(60):
        a = rng.uniform(0, 2 * math.pi)
        x = 850 + math.cos(a) * rng.uniform(128, 150)
        y = 670 + math.sin(a) * rng.uniform(66, 80)
        draw.line([(x, y), (x + rng.uniform(-3, 3), y - rng.uniform(10, 18))], fill=(70, 96, 40, 255), width=2)
    for _ in range(2400):
        x, y = rng.randrange(width), rng.randrange(height)
        g = rng.randrange(120, 190)
        draw.point((x, y), fill=(g, g, g // 3, 255))
    for points in ROADS_LEVEL2:
        curve = level_art.hermite_points(points)
        draw.line(curve, fill=(96, 74, 44, 255), width=level_art.ROAD_WIDTH + 6, joint="curve")
        draw.line(curve, fill=(180, 148, 98, 255), width=level_art.ROAD_WIDTH, joint="curve")
        draw.line(curve, fill=(200, 172, 122, 255), width=level_art.ROAD_WIDTH // 3, joint="curve")
        for x, y in (points[0], points[-1]):
            r = (level_art.ROAD_WIDTH + 6) // 2
            draw.ellipse([x - r, y - r, x + r, y + r], fill=(96, 74, 44, 255))
            r = level_art.ROAD_WIDTH // 2
            draw.ellipse([x - r, y - r, x + r, y + r], fill=(180, 148, 98, 255))
    # Haystacks and bushes where no road runs.
    for i, (x, y) in enumerate([(150, 150), (260, 300), (420, 160), (860, 180), (920, 330), (400, 680),
                                (120, 420), (760, 380), (700, 150), (480, 330)]):
        if i % 2:
            draw.ellipse([x - 22, y + 12, x + 22, y + 22], fill=(60, 70, 30, 150))
            draw.pieslice([x - 22, y - 26, x + 22, y + 18], 180, 360, fill=(222, 190, 100, 255),
                          outline=(150, 120, 60, 255))
            draw.rectangle([x - 22, y - 4, x + 22, y + 16], fill=(222, 190, 100, 255))
        else:
            draw.ellipse([x - 20, y - 14, x + 20, y + 14], fill=(70, 116, 46, 255), outline=(44, 80, 30, 255))
    return image.filter(ImageFilter.SMOOTH)


def flowers(width, height):
    rng = random.Random(61)
    image = canvas(width, height)
    draw = ImageDraw.Draw(image)
    for _ in range(26):
        x, y = rng.uniform(6, width - 6), rng.uniform(8, height - 6)
        colour = rng.choice([(240, 90, 90, 255), (250, 220, 80, 255), (250, 250, 250, 255), (180, 120, 230, 255)])
        draw.line([(s(x), s(y)), (s(x), s(y + 6))], fill=(50, 110, 40, 255), width=ws(1))
        draw.ellipse(box(x - 2.5, y - 2.5, x + 2.5, y + 2.5), fill=colour)
    return finish(image)


def fence(width, height):
    image = canvas(width, height)
    draw = ImageDraw.Draw(image)
    for x in range(6, width, 18):
        draw.rectangle(box(x, 6, x + 5, height - 4), fill=(150, 106, 62, 255), outline=INK, width=ws(1))
    for y in (12, height - 14):
        draw.rectangle(box(2, y, width - 2, y + 4), fill=(170, 124, 76, 255), outline=INK, width=ws(1))
    return finish(image)


def well(width, height):
    image = canvas(width, height)
    draw = ImageDraw.Draw(image)
    shadow(draw, width, height, 4)
    draw.rounded_rectangle(box(8, height - 30, width - 8, height - 8), radius=s(6), fill=(150, 150, 146, 255),
                           outline=INK, width=ws(1))
    draw.ellipse(box(10, height - 36, width - 10, height - 24), fill=(50, 70, 90, 255), outline=INK, width=ws(1))
    for x in (10, width - 14):
        draw.rectangle(box(x, 6, x + 4, height - 30), fill=(120, 80, 44, 255))
    draw.polygon([(s(4), s(10)), (s(width / 2), s(0)), (s(width - 4), s(10))], fill=(150, 60, 40, 255), outline=INK)
    return finish(image)


PIECES = {
    "levels/common/Buildings2/Barn.png": barn(False),
    "levels/common/Buildings2/BarnBroken.png": barn(True),
    "levels/common/Buildings2/Logs.png": logs(False),
    "levels/common/Buildings2/LogsCleared.png": logs(True),
    "levels/common/Buildings2/Tent.png": tent(False),
    "levels/common/Buildings2/TentEmpty.png": tent(True),
    "levels/common/Buildings2/Quarry.png": quarry(False),
    "levels/common/Buildings2/QuarryDone.png": quarry(True),
    "levels/common/Buildings2/Gnome.png": gnome(False),
    "levels/common/Buildings2/GnomeCraft.png": gnome(True),
    "levels/common/Buildings2/PileRope.png": rope_pile,
    "levels/common/Buildings2/BarBg.png": bar_bg,
    "levels/common/Buildings2/BarFill.png": bar_fill,
    "levels/common/Buildings2/BarSign.png": bar_sign,
    "levels/common/Buildings2/BarFull.png": bar_full,
    "levels/level1/Garden/Flowers.png": flowers,
    "levels/level1/Garden/Fence.png": fence,
    "levels/level1/Garden/Well.png": well,
    "levels/level2/Env/Ground.png": ground_level2,
}
