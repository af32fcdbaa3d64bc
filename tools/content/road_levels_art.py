"""The pictures of levels 6, 7 and 8, drawn from code in the look of the
first levels: each level's ground with its roads, the places these levels
add to the road (the berry bush that grows back, the chest behind the fallen
tree, the signpost only the traveller paints, the hermit who asks for food,
the lantern the gnome makes), and the scenery their scenes animate (trees
drawn by one batch, birds and clouds on their movers, the pond's water and
its shimmer, the banner that waves over the last camp).

The roads are drawn along the same curves as the levels' road splines
(ROADS below), as the game evaluates them, so that the walkers follow the
drawn roads.
"""

import math
import random

from PIL import Image, ImageDraw, ImageFilter

import level_art
from level_art import box, canvas, finish, s

INK = (60, 40, 24, 255)

# The road splines of each level, in the level's coordinates; they must
# match the "Vertices" of levels/levelN/Level.kscn.
ROADS = {
    6: [
        [(40, 580), (260, 540), (480, 590), (720, 520), (990, 480)],
        [(480, 590), (530, 450), (600, 330)],
        [(260, 540), (230, 650), (160, 720)],
        [(720, 520), (800, 610), (900, 680)],
    ],
    7: [
        [(40, 600), (300, 560), (540, 600), (780, 530), (990, 500)],
        [(540, 600), (600, 450), (660, 320)],
        [(300, 560), (250, 660), (180, 720)],
        [(780, 530), (840, 420), (880, 300)],
    ],
    8: [
        [(40, 600), (280, 560), (520, 600), (760, 540), (990, 500)],
        [(520, 600), (570, 460), (640, 330)],
        [(280, 560), (240, 660), (170, 720)],
        [(760, 540), (820, 430), (860, 310)],
    ],
}

# Grass colours (base, variation) and scatter of each level's ground.
GROUNDS = {
    6: ((62, 112, 54), (26, 30, 14), 131),   # a forest road: dark green
    7: ((126, 132, 84), (30, 26, 14), 137),  # stony upland: olive
    8: ((96, 136, 62), (34, 32, 16), 139),   # the last valley: bright
}


def ws(v):
    """A line width in drawing pixels: whole numbers only."""
    return max(1, int(round(s(v))))


def shadow(draw, width, height, inset=6):
    draw.ellipse(box(inset, height - 14, width - inset, height - 2), fill=(0, 0, 0, 70))


def draw_roads(draw, level):
    for points in ROADS[level]:
        curve = level_art.hermite_points(points)
        draw.line(curve, fill=(96, 74, 44, 255), width=level_art.ROAD_WIDTH + 6, joint="curve")
        draw.line(curve, fill=(178, 146, 98, 255), width=level_art.ROAD_WIDTH, joint="curve")
        draw.line(curve, fill=(198, 170, 120, 255), width=level_art.ROAD_WIDTH // 3, joint="curve")
        for x, y in (points[0], points[-1]):
            r = (level_art.ROAD_WIDTH + 6) // 2
            draw.ellipse([x - r, y - r, x + r, y + r], fill=(96, 74, 44, 255))
            r = level_art.ROAD_WIDTH // 2
            draw.ellipse([x - r, y - r, x + r, y + r], fill=(178, 146, 98, 255))


def ground(level):
    def draw_ground(width, height):
        (r0, g0, b0), (dr, dg, db), seed = GROUNDS[level]
        rng = random.Random(seed)
        image = Image.new("RGBA", (width, height), (0, 0, 0, 255))
        pixels = image.load()
        for y in range(height):
            for x in range(width):
                shade = 0.5 + 0.5 * math.sin(x * 0.012 + math.cos(y * 0.013 + level) * 2.0) * math.cos(y * 0.008)
                pixels[x, y] = (int(r0 + dr * shade), int(g0 + dg * shade), int(b0 + db * shade), 255)
        draw = ImageDraw.Draw(image)
        if level == 7:
            # Outcrops of grey rock.
            for _ in range(40):
                x, y = rng.randrange(width), rng.randrange(height)
                r = rng.uniform(6, 16)
                g = rng.randrange(120, 160)
                draw.ellipse([x - r, y - r * 0.6, x + r, y + r * 0.6], fill=(g, g, g - 8, 255),
                             outline=(90, 90, 86, 255))
        if level == 8:
            # The pond in the lower right that the water sprites lie over.
            draw.ellipse([700, 620, 990, 760], fill=(60, 100, 124, 255), outline=(50, 76, 64, 255), width=4)
        if level == 6:
            # Fallen leaves.
            for _ in range(900):
                x, y = rng.randrange(width), rng.randrange(height)
                c = rng.choice([(150, 100, 40), (170, 130, 50), (110, 80, 40)])
                draw.ellipse([x - 2, y - 1, x + 2, y + 1], fill=c + (255,))
        for _ in range(2200):
            x, y = rng.randrange(width), rng.randrange(height)
            g = rng.randrange(90, 180)
            draw.point((x, y), fill=(g // 2, g, g // 3, 255))
        draw_roads(draw, level)
        return image.filter(ImageFilter.SMOOTH)
    return draw_ground


# ---- The places ----

def berry_bush(bare):
    def draw_bush(width, height):
        rng = random.Random(41)
        image = canvas(width, height)
        draw = ImageDraw.Draw(image)
        shadow(draw, width, height, 6)
        leaf = (52, 118, 48, 255) if not bare else (84, 104, 52, 255)
        for cx, cy, r in [(30, 40, 22), (58, 36, 24), (44, 24, 20), (70, 50, 16), (20, 54, 14)]:
            draw.ellipse(box(cx - r, cy - r, cx + r, cy + r), fill=leaf, outline=(30, 70, 28, 255), width=ws(1))
        if not bare:
            for _ in range(16):
                x, y = rng.uniform(14, width - 14), rng.uniform(14, height - 20)
                draw.ellipse(box(x - 3.5, y - 3.5, x + 3.5, y + 3.5), fill=(196, 30, 60, 255),
                             outline=(110, 10, 30, 255), width=ws(0.8))
        return finish(image)
    return draw_bush


def chest(opened):
    def draw_chest(width, height):
        image = canvas(width, height)
        draw = ImageDraw.Draw(image)
        shadow(draw, width, height, 4)
        draw.rectangle(box(8, height - 30, width - 8, height - 8), fill=(140, 90, 44, 255), outline=INK, width=ws(1.5))
        if opened:
            draw.polygon([(s(8), s(height - 30)), (s(14), s(6)), (s(width - 14), s(6)), (s(width - 8), s(height - 30))],
                         fill=(120, 76, 36, 255), outline=INK)
            for k in range(5):
                x = 16 + k * (width - 32) / 4
                draw.ellipse(box(x - 5, height - 36, x + 5, height - 28), fill=(246, 206, 50, 255),
                             outline=(140, 100, 10, 255), width=ws(1))
        else:
            draw.chord(box(8, height - 44, width - 8, height - 16), 180, 360, fill=(156, 100, 50, 255), outline=INK)
            draw.rectangle(box(width / 2 - 4, height - 30, width / 2 + 4, height - 20), fill=(220, 190, 70, 255),
                           outline=INK, width=ws(1))
        for x in (14, width - 18):
            draw.rectangle(box(x, height - 30, x + 4, height - 8), fill=(90, 90, 96, 255))
        return finish(image)
    return draw_chest


def signpost(painted):
    def draw_sign(width, height):
        image = canvas(width, height)
        draw = ImageDraw.Draw(image)
        shadow(draw, width, height, 14)
        draw.rectangle(box(width / 2 - 3, 14, width / 2 + 3, height - 6), fill=(110, 76, 40, 255), outline=INK,
                       width=ws(1))
        board = (236, 216, 160, 255) if painted else (150, 126, 90, 255)
        draw.polygon([(s(6), s(14)), (s(width - 14), s(14)), (s(width - 4), s(24)), (s(width - 14), s(34)),
                      (s(6), s(34))], fill=board, outline=INK)
        draw.polygon([(s(width - 6), s(40)), (s(14), s(40)), (s(4), s(50)), (s(14), s(60)), (s(width - 6), s(60))],
                     fill=board, outline=INK)
        if painted:
            for y in (24, 50):
                draw.line([(s(14), s(y)), (s(width - 18), s(y))], fill=(170, 40, 36, 255), width=ws(2.5))
        return finish(image)
    return draw_sign


def notice_board(width, height):
    """The notice board at the last level's camp site: two posts, a roofed
    board and the pinned notes."""
    image = canvas(width, height)
    draw = ImageDraw.Draw(image)
    shadow(draw, width, height, 10)
    for x in (12, width - 16):
        draw.rectangle(box(x, 16, x + 4, height - 6), fill=(110, 76, 40, 255), outline=INK, width=ws(1))
    draw.rectangle(box(6, 18, width - 6, 56), fill=(176, 132, 80, 255), outline=INK, width=ws(1))
    draw.polygon([(s(2), s(20)), (s(width / 2), s(6)), (s(width - 2), s(20))], fill=(120, 70, 44, 255), outline=INK)
    notes = [(11, 23, 31, 37, (244, 240, 222, 255)), (35, 25, 59, 41, (236, 226, 190, 255)),
             (16, 40, 38, 53, (232, 236, 244, 255))]
    for x0, y0, x1, y1, paper in notes:
        draw.rectangle(box(x0, y0, x1, y1), fill=paper, outline=INK, width=ws(1))
        draw.ellipse(box((x0 + x1) / 2 - 1.5, y0 + 1, (x0 + x1) / 2 + 1.5, y0 + 4), fill=(180, 40, 36, 255))
        for y in range(int(y0) + 6, int(y1) - 2, 3):
            draw.line([(s(x0 + 3), s(y)), (s(x1 - 3), s(y))], fill=(90, 80, 70, 255), width=ws(0.8))
    # An arrow painted on the board: the camp is this way.
    draw.polygon([(s(42), s(46)), (s(54), s(46)), (s(54), s(43)), (s(60), s(49)), (s(54), s(55)), (s(54), s(52)),
                  (s(42), s(52))], fill=(170, 40, 36, 255), outline=INK)
    return finish(image)


def hermit(happy):
    def draw_hermit(width, height):
        image = canvas(width, height)
        draw = ImageDraw.Draw(image)
        shadow(draw, width, height, 6)
        # His hut of branches.
        draw.polygon([(s(4), s(height - 8)), (s(width * 0.42), s(10)), (s(width * 0.8), s(height - 8))],
                     fill=(120, 90, 50, 255), outline=INK)
        for k in range(5):
            x = 10 + k * 10
            draw.line([(s(x), s(height - 8)), (s(width * 0.42), s(12))], fill=(90, 64, 34, 255), width=ws(1))
        # The hermit: grey robe, long beard, a staff.
        hx = width - 20
        draw.rounded_rectangle(box(hx - 11, height - 42, hx + 11, height - 8), radius=s(6),
                               fill=(130, 120, 110, 255), outline=INK, width=ws(1))
        draw.ellipse(box(hx - 8, height - 58, hx + 8, height - 42), fill=(236, 194, 156, 255), outline=INK,
                     width=ws(1))
        draw.polygon([(s(hx - 7), s(height - 48)), (s(hx + 7), s(height - 48)), (s(hx), s(height - 28))],
                     fill=(236, 236, 236, 255))
        draw.line([(s(hx + 14), s(height - 62)), (s(hx + 14), s(height - 6))], fill=(110, 76, 40, 255), width=ws(2))
        if happy:
            draw.arc(box(hx - 4, height - 52, hx + 4, height - 46), 20, 160, fill=INK, width=ws(1))
            draw.ellipse(box(10, height - 22, 26, height - 10), fill=(200, 170, 90, 255), outline=INK, width=ws(1))
        else:
            draw.line([(s(hx - 3), s(height - 48)), (s(hx + 3), s(height - 48))], fill=INK, width=ws(1))
        return finish(image)
    return draw_hermit


def lantern_pile(width, height):
    image = canvas(width, height)
    draw = ImageDraw.Draw(image)
    draw.ellipse(box(2, height - 6, width - 2, height - 1), fill=(0, 0, 0, 70))
    draw.rectangle(box(width / 2 - 6, 5, width / 2 + 6, height - 4), fill=(250, 220, 110, 255), outline=INK,
                   width=ws(1))
    draw.arc(box(width / 2 - 5, 0, width / 2 + 5, 9), 180, 360, fill=INK, width=ws(1))
    return finish(image)


# ---- Scenery ----

def tree(width, height):
    image = canvas(width, height)
    draw = ImageDraw.Draw(image)
    draw.ellipse(box(6, height - 10, width - 6, height - 2), fill=(0, 0, 0, 60))
    draw.rectangle(box(width / 2 - 4, height - 26, width / 2 + 4, height - 5), fill=(92, 60, 30, 255))
    for k, (w, y) in enumerate([(width - 6, height - 26), (width - 14, height - 40), (width - 24, height - 52)]):
        draw.polygon([(s(width / 2 - w / 2), s(y)), (s(width / 2), s(y - 22)), (s(width / 2 + w / 2), s(y))],
                     fill=(30 + k * 8, 92 + k * 10, 44, 255), outline=(20, 56, 26, 255))
    return finish(image)


def bird(width, height):
    image = canvas(width, height)
    draw = ImageDraw.Draw(image)
    draw.arc(box(1, 2, width / 2 + 1, height + 2), 200, 340, fill=(40, 36, 40, 255), width=ws(2))
    draw.arc(box(width / 2 - 1, 2, width - 1, height + 2), 200, 340, fill=(40, 36, 40, 255), width=ws(2))
    return finish(image)


def cloud(width, height):
    image = canvas(width, height)
    draw = ImageDraw.Draw(image)
    for cx, cy, r in [(0.3, 0.6, 0.28), (0.5, 0.45, 0.34), (0.72, 0.6, 0.26)]:
        draw.ellipse(box(width * (cx - r), height * (cy - r * 1.3), width * (cx + r), height * (cy + r * 1.3)),
                     fill=(255, 255, 255, 150))
    return finish(image).filter(ImageFilter.GaussianBlur(1.5))


def water(width, height):
    """The pond's water: waves that the two-layer sprite scrolls over the
    shimmer."""
    image = Image.new("RGBA", (width, height), (70, 116, 140, 200))
    draw = ImageDraw.Draw(image)
    for y in range(4, height, 8):
        for x in range(0, width, 16):
            draw.arc([x, y, x + 12, y + 6], 200, 340, fill=(150, 190, 206, 220), width=1)
    return image


def shimmer(width, height):
    image = Image.new("RGBA", (width, height), (0, 0, 0, 0))
    pixels = image.load()
    for y in range(height):
        for x in range(width):
            v = 0.5 + 0.5 * math.sin(x * 0.4 + math.sin(y * 0.3) * 2.0)
            pixels[x, y] = (255, 255, 240, int(90 * v * v))
    return image


def banner(width, height):
    image = canvas(width, height)
    draw = ImageDraw.Draw(image)
    draw.rectangle(box(0, 0, width, height), fill=(190, 40, 44, 255), outline=INK, width=ws(1))
    draw.polygon([(s(width / 2), s(6)), (s(width / 2 + 8), s(height / 2)), (s(width / 2), s(height - 6)),
                  (s(width / 2 - 8), s(height / 2))], fill=(246, 206, 60, 255))
    return finish(image)


def pole(width, height):
    image = canvas(width, height)
    ImageDraw.Draw(image).rectangle(box(0, 0, width, height), fill=(110, 76, 40, 255), outline=INK, width=ws(1))
    return finish(image)


PIECES = {
    "levels/level6/Env/Ground.png": ground(6),
    "levels/level7/Env/Ground.png": ground(7),
    "levels/level8/Env/Ground.png": ground(8),
    "levels/common/Buildings6/BerryBush.png": berry_bush(False),
    "levels/common/Buildings6/BerryBushBare.png": berry_bush(True),
    "levels/common/Buildings6/Chest.png": chest(False),
    "levels/common/Buildings6/ChestOpen.png": chest(True),
    "levels/common/Buildings6/Signpost.png": signpost(False),
    "levels/common/Buildings6/SignpostPainted.png": signpost(True),
    "levels/common/Buildings6/NoticeBoard.png": notice_board,
    "levels/common/Buildings6/Hermit.png": hermit(False),
    "levels/common/Buildings6/HermitHappy.png": hermit(True),
    "levels/common/Buildings6/PileLantern.png": lantern_pile,
}
for _level in (6, 7, 8):
    PIECES["levels/level%d/Deco/Tree.png" % _level] = tree
    PIECES["levels/level%d/Deco/Bird.png" % _level] = bird
    PIECES["levels/level%d/Deco/Cloud.png" % _level] = cloud
PIECES["levels/level8/Deco/Water.png"] = water
PIECES["levels/level8/Deco/Shimmer.png"] = shimmer
PIECES["levels/level8/Deco/Banner.png"] = banner
PIECES["levels/level8/Deco/Pole.png"] = pole
