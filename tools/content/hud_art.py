"""The game-play screen's pictures, drawn from code: the heads-up display
(the wooden bar with the resource counters, the goal boxes and their marks,
the time bar with its checkpoint flags, the buttons, the level plate, the
pause plate, the inventory slots, the craft window and its spider, the
personage and inventory hints) and the pieces of the interface templates (the
tutorial's windows, portraits, darkening, holes, guideline and arrow, the
cost hint's captions, rows, icons and arrow).

Every picture depends only on this code and its fixed seeds.
"""

import math
import random

from PIL import Image, ImageDraw, ImageFilter, ImageFont

import level_art

SUPERSAMPLE = 2
FONT_DIR = "/usr/share/fonts/truetype/dejavu/"

WOOD = (142, 94, 50, 255)
WOOD_DARK = (84, 52, 26, 255)
WOOD_LIGHT = (186, 132, 78, 255)
PARCHMENT = (246, 232, 196, 255)
PARCHMENT_EDGE = (176, 138, 86, 255)
INK = (70, 44, 20, 255)
GOLD = (236, 196, 70, 255)
GREEN = (92, 160, 64, 255)
RED = (196, 62, 44, 255)


# The same supersampled canvas as the level's pictures.
canvas = level_art.canvas
finish = level_art.finish


def s(v):
    return int(round(v * SUPERSAMPLE))


def box(x0, y0, x1, y1):
    return [s(x0), s(y0), s(x1), s(y1)]


def font(size, bold=True):
    face = "DejaVuSans-Bold.ttf" if bold else "DejaVuSans.ttf"
    return ImageFont.truetype(FONT_DIR + face, s(size), layout_engine=ImageFont.Layout.BASIC)


def grain(image, seed, strength=10, lines=60):
    """Fine dark strokes along the width, as wood grain."""
    rng = random.Random(seed)
    draw = ImageDraw.Draw(image)
    w, h = image.size
    for _ in range(lines):
        y = rng.uniform(0, h)
        x0 = rng.uniform(-w * 0.2, w)
        length = rng.uniform(w * 0.1, w * 0.5)
        draw.line([(x0, y), (x0 + length, y + rng.uniform(-3, 3))], fill=(40, 20, 6, strength), width=s(1))
    return image


# ---- The heads-up display ----

def upper_bar(width, height):
    image = canvas(width, height)
    draw = ImageDraw.Draw(image)
    draw.rectangle(box(0, 0, width, height - 6), fill=WOOD)
    grain(image, 31, 24, 220)
    draw.rectangle(box(0, height - 8, width, height - 4), fill=WOOD_DARK)
    for x in range(0, width, 128):
        draw.ellipse(box(x + 60, height / 2 - 5, x + 66, height / 2 + 1), fill=WOOD_DARK)
    shadow = Image.new("RGBA", image.size, (0, 0, 0, 0))
    ImageDraw.Draw(shadow).rectangle(box(0, height - 4, width, height), fill=(0, 0, 0, 90))
    image.alpha_composite(shadow.filter(ImageFilter.GaussianBlur(s(1.5))))
    return finish(image)


def counter_bg(highlight):
    """A plaque for one resource counter; its left 40 pixels hold the icon's
    socket, and only the first 4 of its right 28 pixels are drawn, so that
    neighbouring counters meet without overlapping."""
    def draw_counter(width, height):
        image = canvas(width, height)
        draw = ImageDraw.Draw(image)
        fill = (250, 216, 110, 255) if highlight else (62, 38, 18, 230)
        edge = (255, 244, 190, 255) if highlight else (200, 150, 80, 255)
        draw.rounded_rectangle(box(1, 2, width - 24, height - 2), radius=s(12), fill=fill, outline=edge, width=s(2))
        draw.ellipse(box(3, 3, height - 1, height - 3), fill=(30, 18, 8, 255) if not highlight else (255, 236, 160, 255),
                     outline=edge, width=s(2))
        image = finish(image)
        if highlight:
            glow = image.filter(ImageFilter.GaussianBlur(2))
            glow.alpha_composite(image)
            image = glow
        return image
    return draw_counter


def worker_icon(width, height):
    image = canvas(width, height)
    draw = ImageDraw.Draw(image)
    draw.ellipse(box(width * 0.3, 2, width * 0.7, height * 0.42), fill=(240, 200, 160, 255), outline=INK, width=s(1))
    draw.pieslice(box(width * 0.12, height * 0.4, width * 0.88, height * 1.3), 180, 360, fill=(70, 110, 170, 255),
                  outline=INK, width=s(1))
    draw.chord(box(width * 0.26, 0, width * 0.74, height * 0.26), 180, 360, fill=(150, 90, 40, 255))
    return finish(image)


def player_icon(width, height):
    image = canvas(width, height)
    draw = ImageDraw.Draw(image)
    draw.ellipse(box(width * 0.3, 4, width * 0.7, height * 0.44), fill=(240, 200, 160, 255), outline=INK, width=s(1))
    draw.pieslice(box(width * 0.12, height * 0.42, width * 0.88, height * 1.3), 180, 360, fill=(150, 40, 50, 255),
                  outline=INK, width=s(1))
    draw.polygon([(s(width * 0.2), s(height * 0.14)), (s(width * 0.8), s(height * 0.14)), (s(width * 0.5), 0)],
                 fill=(60, 40, 30, 255))
    draw.rectangle(box(width * 0.24, height * 0.12, width * 0.76, height * 0.17), fill=(60, 40, 30, 255))
    return finish(image)


def rope_icon(width, height):
    image = canvas(width, height)
    draw = ImageDraw.Draw(image)
    cx, cy = width / 2, height / 2
    for r in (0.42, 0.3, 0.18):
        draw.ellipse(box(cx - width * r, cy - height * r * 0.8, cx + width * r, cy + height * r * 0.8),
                     outline=(190, 150, 90, 255), width=s(3))
    draw.line([(s(cx + width * 0.4), s(cy)), (s(width - 2), s(height - 3))], fill=(190, 150, 90, 255), width=s(3))
    return finish(image)


def lantern_icon(width, height):
    image = canvas(width, height)
    draw = ImageDraw.Draw(image)
    draw.arc(box(width * 0.35, 1, width * 0.65, height * 0.3), 180, 360, fill=INK, width=s(2))
    draw.rounded_rectangle(box(width * 0.24, height * 0.2, width * 0.76, height * 0.9), radius=s(4),
                           fill=(255, 214, 100, 255), outline=INK, width=s(2))
    draw.ellipse(box(width * 0.38, height * 0.38, width * 0.62, height * 0.72), fill=(255, 250, 210, 255))
    return finish(image)


def resource_icon(kind):
    """The icon of a resource, a character kind or an item, in the look of
    the world's own icons."""
    if kind in ("Gold", "Food", "Materials", "Stone"):
        return level_art.icon(kind)
    return {"Worker1": worker_icon, "Workers": worker_icon, "Player1": player_icon, "Rope": rope_icon,
            "Lantern": lantern_icon}[kind]


def goal_bg(width, height):
    image = canvas(width, height)
    draw = ImageDraw.Draw(image)
    draw.rounded_rectangle(box(1, 1, width - 1, height - 1), radius=s(10), fill=PARCHMENT, outline=PARCHMENT_EDGE,
                           width=s(2))
    draw.rounded_rectangle(box(4, 4, width - 4, height - 4), radius=s(7), outline=(220, 196, 150, 255), width=s(1))
    return finish(image)


def goal_arrow(width, height):
    image = canvas(width, height)
    ImageDraw.Draw(image).polygon([(s(width), 0), (s(width), s(height)), (0, s(height))], fill=PARCHMENT_EDGE)
    return finish(image)


def mark(done):
    def draw_mark(width, height):
        image = canvas(width, height)
        draw = ImageDraw.Draw(image)
        if done:
            draw.ellipse(box(1, 1, width - 1, height - 1), fill=GREEN, outline=(40, 90, 30, 255), width=s(1))
            draw.line([(s(3), s(height / 2)), (s(width / 2 - 1), s(height - 3.5)), (s(width - 3), s(3))],
                      fill=(255, 255, 255, 255), width=s(1.6))
        else:
            draw.ellipse(box(1, 1, width - 1, height - 1), fill=(255, 250, 236, 255), outline=PARCHMENT_EDGE,
                         width=s(1.4))
        return finish(image)
    return draw_mark


def time_bg(width, height):
    image = canvas(width, height)
    draw = ImageDraw.Draw(image)
    draw.rounded_rectangle(box(0, 0, width, height), radius=s(height / 2), fill=(50, 30, 14, 255),
                           outline=(210, 160, 90, 255), width=s(2))
    return finish(image)


def time_fill(width, height):
    image = Image.new("RGBA", (width, height))
    draw = ImageDraw.Draw(image)
    for x in range(width):
        t = x / max(width - 1, 1)
        colour = tuple(int(round(a + (b - a) * t)) for a, b in zip((120, 190, 70, 255), (250, 210, 60, 255)))
        draw.line([(x, 0), (x, height)], fill=colour)
    highlight = Image.new("RGBA", (width, height), (0, 0, 0, 0))
    ImageDraw.Draw(highlight).rectangle([0, 1, width, height // 3], fill=(255, 255, 255, 70))
    image.alpha_composite(highlight)
    return image


def flag(colour, symbol=None):
    def draw_flag(width, height):
        image = canvas(width, height)
        draw = ImageDraw.Draw(image)
        draw.line([(s(3), s(1)), (s(3), s(height - 1))], fill=WOOD_DARK, width=s(2))
        draw.polygon([(s(4), s(2)), (s(width - 1), s(8)), (s(4), s(15))], fill=colour, outline=INK)
        if symbol == "ok":
            draw.line([(s(6), s(8)), (s(9), s(12)), (s(15), s(5))], fill=(255, 255, 255, 255), width=s(2))
        elif symbol == "fail":
            draw.line([(s(7), s(5)), (s(13), s(11))], fill=(255, 255, 255, 255), width=s(2))
            draw.line([(s(13), s(5)), (s(7), s(11))], fill=(255, 255, 255, 255), width=s(2))
        return finish(image)
    return draw_flag


def pause_mark(width, height):
    image = canvas(width, height)
    draw = ImageDraw.Draw(image)
    draw.ellipse(box(0, 0, width, height), fill=(40, 40, 60, 220))
    draw.rectangle(box(width * 0.3, height * 0.25, width * 0.44, height * 0.75), fill=(255, 255, 255, 255))
    draw.rectangle(box(width * 0.56, height * 0.25, width * 0.7, height * 0.75), fill=(255, 255, 255, 255))
    return finish(image)


def hatch(width, height):
    image = canvas(width, height)
    draw = ImageDraw.Draw(image)
    for x in range(-height, width, 4):
        draw.line([(s(x), s(height)), (s(x + height), 0)], fill=(255, 255, 255, 90), width=s(1.5))
    return finish(image)


def round_button(symbol, lit):
    def draw_button(width, height):
        image = canvas(width, height)
        draw = ImageDraw.Draw(image)
        fill = WOOD_LIGHT if lit else WOOD
        draw.ellipse(box(2, 2, width - 2, height - 2), fill=fill, outline=WOOD_DARK, width=s(3))
        draw.ellipse(box(7, 7, width - 7, height - 7), outline=(230, 190, 120, 255), width=s(1.5))
        c = width / 2
        if symbol == "menu":
            for dy in (-8, 0, 8):
                draw.rounded_rectangle(box(c - 12, c + dy - 2.5, c + 12, c + dy + 2.5), radius=s(2),
                                       fill=(255, 244, 214, 255))
        elif symbol == "help":
            draw.text((s(c), s(c)), "?", font=font(28), fill=(255, 244, 214, 255), anchor="mm")
        return finish(image)
    return draw_button


def plaque(fill, edge, lit=False):
    def draw_plaque(width, height):
        image = canvas(width, height)
        draw = ImageDraw.Draw(image)
        colour = tuple(min(255, int(c * 1.15)) for c in fill[:3]) + (255,) if lit else fill
        draw.rounded_rectangle(box(2, 2, width - 2, height - 2), radius=s(14), fill=colour, outline=edge, width=s(3))
        draw.rounded_rectangle(box(7, 7, width - 7, height - 7), radius=s(10), outline=(255, 255, 255, 70),
                               width=s(1.5))
        return finish(image)
    return draw_plaque


def banner(width, height):
    """The level's title plate, shown until the first click."""
    image = canvas(width, height)
    draw = ImageDraw.Draw(image)
    draw.rounded_rectangle(box(18, 10, width - 18, height - 10), radius=s(22), fill=PARCHMENT,
                           outline=WOOD_DARK, width=s(4))
    draw.rounded_rectangle(box(28, 20, width - 28, height - 20), radius=s(16), outline=PARCHMENT_EDGE, width=s(2))
    for side in (0, 1):
        x = 4 if side == 0 else width - 34
        draw.polygon([(s(x), s(height * 0.3)), (s(x + 30), s(height * 0.22)), (s(x + 30), s(height * 0.78)),
                      (s(x), s(height * 0.7))], fill=(170, 60, 44, 255), outline=WOOD_DARK)
    return finish(image)


def clock(width, height):
    image = canvas(width, height)
    draw = ImageDraw.Draw(image)
    draw.ellipse(box(1, 1, width - 1, height - 1), fill=(255, 250, 236, 255), outline=INK, width=s(2))
    c = width / 2
    draw.line([(s(c), s(c)), (s(c), s(5))], fill=INK, width=s(2))
    draw.line([(s(c), s(c)), (s(c + 7), s(c))], fill=INK, width=s(2))
    return finish(image)


def clock_off(width, height):
    image = clock(width * SUPERSAMPLE // SUPERSAMPLE, height)
    draw = ImageDraw.Draw(image)
    draw.line([(2, height - 2), (width - 2, 2)], fill=RED, width=3)
    return image


def slot(width, height):
    image = canvas(width, height)
    draw = ImageDraw.Draw(image)
    draw.rounded_rectangle(box(2, 2, width - 2, height - 2), radius=s(10), fill=(60, 36, 16, 200),
                           outline=(210, 160, 90, 255), width=s(2))
    return finish(image)


def cross(width, height):
    image = canvas(width, height)
    draw = ImageDraw.Draw(image)
    draw.ellipse(box(1, 1, width - 1, height - 1), fill=(180, 60, 44, 255), outline=WOOD_DARK, width=s(2))
    draw.line([(s(width * 0.3), s(height * 0.3)), (s(width * 0.7), s(height * 0.7))], fill=(255, 255, 255, 255),
              width=s(2.5))
    draw.line([(s(width * 0.7), s(height * 0.3)), (s(width * 0.3), s(height * 0.7))], fill=(255, 255, 255, 255),
              width=s(2.5))
    return finish(image)


def spider(width, height):
    """The craft window's spider on its thread."""
    image = canvas(width, height)
    draw = ImageDraw.Draw(image)
    cx, cy = width / 2, height * 0.6
    for side in (-1, 1):
        for k in range(4):
            a = math.radians(-50 + k * 30)
            x1 = cx + side * math.cos(a) * width * 0.46
            y1 = cy + math.sin(a) * height * 0.4
            draw.line([(s(cx), s(cy)), (s((cx + x1) / 2), s(cy - 6 + k * 4)), (s(x1), s(y1))], fill=INK,
                      width=s(1.6))
    draw.ellipse(box(cx - width * 0.26, cy - height * 0.2, cx + width * 0.26, cy + height * 0.26), fill=(60, 46, 40, 255))
    draw.ellipse(box(cx - width * 0.16, cy - height * 0.34, cx + width * 0.16, cy - height * 0.12), fill=(80, 62, 54, 255))
    for dx in (-4, 4):
        draw.ellipse(box(cx + dx - 2.5, cy - height * 0.28, cx + dx + 2.5, cy - height * 0.2), fill=(255, 255, 255, 255))
        draw.ellipse(box(cx + dx - 1, cy - height * 0.25, cx + dx + 1.4, cy - height * 0.21), fill=(0, 0, 0, 255))
    return finish(image)


def thread(width, height):
    image = canvas(width, height)
    ImageDraw.Draw(image).line([(s(width / 2), 0), (s(width / 2), s(height))], fill=(250, 250, 250, 200),
                               width=s(1))
    return finish(image)


def bubble(width, height):
    image = canvas(width, height)
    draw = ImageDraw.Draw(image)
    draw.rounded_rectangle(box(2, 2, width - 2, height - 2), radius=s(12), fill=(255, 250, 232, 245),
                           outline=PARCHMENT_EDGE, width=s(2))
    return finish(image)


def portrait_button(kind):
    def draw_portrait(width, height):
        image = canvas(width, height)
        draw = ImageDraw.Draw(image)
        draw.ellipse(box(2, 2, width - 2, height - 2), fill=(250, 236, 200, 255), outline=WOOD_DARK, width=s(2))
        colours = {"Troll": (110, 150, 90, 255), "Tarvin": (150, 40, 50, 255), "Wizard": (80, 70, 160, 255)}
        draw.ellipse(box(width * 0.32, height * 0.18, width * 0.68, height * 0.52), fill=(240, 205, 170, 255),
                     outline=INK)
        draw.pieslice(box(width * 0.18, height * 0.5, width * 0.82, height * 1.2), 180, 360, fill=colours[kind],
                      outline=INK)
        if kind == "Wizard":
            draw.polygon([(s(width * 0.3), s(height * 0.24)), (s(width * 0.7), s(height * 0.24)),
                          (s(width * 0.5), s(2))], fill=colours[kind])
        return finish(image)
    return draw_portrait


# ---- The interface templates ----

def tutorial_frame(width, height):
    """The hint window: parchment in a dark wooden frame; a nine-grid with
    borders of a quarter of its size."""
    image = canvas(width, height)
    draw = ImageDraw.Draw(image)
    r = min(width, height) / 4
    draw.rounded_rectangle(box(1, 1, width - 1, height - 1), radius=s(r), fill=WOOD_DARK)
    draw.rounded_rectangle(box(5, 5, width - 5, height - 5), radius=s(r - 4), fill=PARCHMENT)
    draw.rounded_rectangle(box(9, 9, width - 9, height - 9), radius=s(r - 8), outline=(226, 200, 150, 255),
                           width=s(1.5))
    return finish(image)


def face(skin, hair, coat, hat=None, beard=None, seed=1):
    """A portrait for the tutorial windows."""
    def draw_face(width, height):
        rng = random.Random(seed)
        image = canvas(width, height)
        draw = ImageDraw.Draw(image)
        cx = width / 2
        draw.pieslice(box(cx - width * 0.46, height * 0.6, cx + width * 0.46, height * 1.5), 180, 360, fill=coat,
                      outline=INK, width=s(2))
        draw.ellipse(box(cx - width * 0.28, height * 0.16, cx + width * 0.28, height * 0.66), fill=skin, outline=INK,
                     width=s(2))
        draw.chord(box(cx - width * 0.3, height * 0.12, cx + width * 0.3, height * 0.48), 180, 360, fill=hair)
        for dx in (-0.1, 0.1):
            ex = cx + dx * width
            draw.ellipse(box(ex - 4, height * 0.38 - 4, ex + 4, height * 0.38 + 4), fill=(255, 255, 255, 255),
                         outline=INK)
            draw.ellipse(box(ex - 1.8, height * 0.38 - 1.8, ex + 1.8, height * 0.38 + 1.8), fill=(40, 30, 20, 255))
        draw.arc(box(cx - width * 0.1, height * 0.46, cx + width * 0.1, height * 0.56), 20, 160, fill=INK,
                 width=s(2))
        if beard:
            draw.chord(box(cx - width * 0.26, height * 0.4, cx + width * 0.26, height * 0.8), 0, 180, fill=beard)
            draw.arc(box(cx - width * 0.1, height * 0.5, cx + width * 0.1, height * 0.58), 20, 160, fill=INK,
                     width=s(2))
        if hat == "tall":
            draw.rectangle(box(cx - width * 0.2, height * 0.0, cx + width * 0.2, height * 0.2), fill=(50, 36, 30, 255))
            draw.rectangle(box(cx - width * 0.34, height * 0.18, cx + width * 0.34, height * 0.24),
                           fill=(50, 36, 30, 255))
            draw.rectangle(box(cx - width * 0.2, height * 0.14, cx + width * 0.2, height * 0.18), fill=GOLD)
        elif hat == "pointed":
            draw.polygon([(s(cx - width * 0.34), s(height * 0.24)), (s(cx + width * 0.34), s(height * 0.24)),
                          (s(cx + width * 0.06), s(height * -0.1))], fill=(60, 50, 140, 255), outline=INK)
            for sx, sy in ((-0.08, 0.12), (0.1, 0.17), (0.02, 0.04)):
                draw.ellipse(box(cx + sx * width - 2, height * sy - 2, cx + sx * width + 2, height * sy + 2), fill=GOLD)
        elif hat == "horns":
            for side in (-1, 1):
                draw.polygon([(s(cx + side * width * 0.2), s(height * 0.22)), (s(cx + side * width * 0.3), s(height * 0.26)),
                              (s(cx + side * width * 0.36), s(height * 0.06))], fill=(235, 225, 200, 255), outline=INK)
        elif hat == "cap":
            draw.polygon([(s(cx - width * 0.3), s(height * 0.26)), (s(cx + width * 0.3), s(height * 0.26)),
                          (s(cx + width * 0.1), s(height * 0.02))], fill=(190, 50, 40, 255), outline=INK)
        for _ in range(6):
            x = rng.uniform(cx - width * 0.3, cx + width * 0.3)
            draw.ellipse(box(x - 2, height * 0.9 - 2, x + 2, height * 0.9 + 2), fill=(255, 255, 255, 40))
        return finish(image)
    return draw_face


def darkening(width, height):
    return Image.new("RGBA", (width, height), (0, 0, 0, 150))


def hole_circle(width, height):
    """The tutorial's darkening around a round hole: a dark border of 16
    pixels and a soft clear disc filling the middle cell."""
    image = Image.new("RGBA", (width, height), (0, 0, 0, 150))
    pixels = image.load()
    cx, cy = (width - 1) / 2.0, (height - 1) / 2.0
    radius = (min(width, height) - 32) / 2.0
    for y in range(height):
        for x in range(width):
            d = math.hypot(x - cx, y - cy) / radius
            if d < 0.86:
                alpha = 0
            elif d < 1.0:
                alpha = int(150 * (d - 0.86) / 0.14)
            else:
                alpha = 150
            pixels[x, y] = (0, 0, 0, alpha)
    return image


def hole_rect(width, height):
    image = Image.new("RGBA", (width, height), (0, 0, 0, 150))
    clear = Image.new("L", (width * 4, height * 4), 0)
    ImageDraw.Draw(clear).rounded_rectangle([64, 64, width * 4 - 64, height * 4 - 64], radius=40, fill=150)
    clear = clear.resize((width, height), Image.LANCZOS).filter(ImageFilter.GaussianBlur(1.2))
    alpha = Image.eval(clear, lambda v: 150 - v)
    image.putalpha(alpha)
    return image


def dark_rounded(alpha):
    def draw(width, height):
        image = canvas(width, height)
        ImageDraw.Draw(image).rounded_rectangle(box(1, 1, width - 1, height - 1), radius=s(min(width, height) / 3),
                                                fill=(40, 24, 10, alpha), outline=(230, 190, 110, 255), width=s(1.5))
        return finish(image)
    return draw


def big_arrow(width, height):
    """The tutorial's arrow, pointing left at what it shows."""
    image = canvas(width, height)
    draw = ImageDraw.Draw(image)
    points = [(2, height / 2), (height * 0.55, 3), (height * 0.55, height * 0.3), (width - 3, height * 0.3),
              (width - 3, height * 0.7), (height * 0.55, height * 0.7), (height * 0.55, height - 3)]
    draw.polygon([(s(x), s(y)) for x, y in points], fill=(255, 206, 40, 255), outline=(150, 90, 10, 255))
    draw.line([(s(x), s(y)) for x, y in points + [points[0]]], fill=(150, 90, 10, 255), width=s(2))
    return finish(image)


def hint_arrow(width, height):
    image = canvas(width, height)
    ImageDraw.Draw(image).polygon([(0, 0), (s(width), 0), (s(width / 2), s(height))], fill=(40, 24, 10, 230))
    return finish(image)


def equal_sign(width, height):
    image = canvas(width, height)
    draw = ImageDraw.Draw(image)
    for y in (height * 0.34, height * 0.62):
        draw.rounded_rectangle(box(2, y - 2, width - 2, y + 2), radius=s(2), fill=INK)
    return finish(image)


def items_bg(width, height):
    image = canvas(width, height)
    ImageDraw.Draw(image).rounded_rectangle(box(1, 1, width - 1, height - 1), radius=s(10), fill=PARCHMENT,
                                            outline=PARCHMENT_EDGE, width=s(2))
    return finish(image)


ICONS = ("Materials", "Gold", "Food", "Stone", "Worker1", "Player1", "Rope", "Lantern")

PIECES = {
    "scenes/GameMenu/UpperBar.png": upper_bar,
    "scenes/GameMenu/CounterBg.png": counter_bg(False),
    "scenes/GameMenu/CounterHighlight.png": counter_bg(True),
    "scenes/GameMenu/GoalBg.png": goal_bg,
    "scenes/GameMenu/GoalArrow.png": goal_arrow,
    "scenes/GameMenu/MarkOpen.png": mark(False),
    "scenes/GameMenu/MarkDone.png": mark(True),
    "scenes/GameMenu/TimeBg.png": time_bg,
    "scenes/GameMenu/TimeFill.png": time_fill,
    "scenes/GameMenu/Flag.png": flag((250, 250, 240, 255)),
    "scenes/GameMenu/FlagFlash.png": flag((250, 150, 40, 255)),
    "scenes/GameMenu/FlagOk.png": flag(GREEN, "ok"),
    "scenes/GameMenu/FlagFail.png": flag(RED, "fail"),
    "scenes/GameMenu/Pause.png": pause_mark,
    "scenes/GameMenu/Hatch.png": hatch,
    "scenes/GameMenu/MenuButton.png": round_button("menu", False),
    "scenes/GameMenu/MenuButtonLit.png": round_button("menu", True),
    "scenes/GameMenu/HelpButton.png": round_button("help", False),
    "scenes/GameMenu/HelpButtonLit.png": round_button("help", True),
    "scenes/GameMenu/NextStage.png": plaque((70, 130, 50, 255), (30, 60, 20, 255)),
    "scenes/GameMenu/NextStageLit.png": plaque((70, 130, 50, 255), (30, 60, 20, 255), True),
    "scenes/GameMenu/Banner.png": banner,
    "scenes/GameMenu/Clock.png": clock,
    "scenes/GameMenu/ClockOff.png": clock_off,
    "scenes/GameMenu/PausePlate.png": plaque((60, 40, 80, 230), (200, 180, 240, 255)),
    "scenes/GameMenu/Slot.png": slot,
    "scenes/GameMenu/CraftButton.png": plaque((150, 100, 50, 255), WOOD_DARK),
    "scenes/GameMenu/CraftButtonLit.png": plaque((150, 100, 50, 255), WOOD_DARK, True),
    "scenes/GameMenu/Close.png": cross,
    "scenes/GameMenu/Spider.png": spider,
    "scenes/GameMenu/Thread.png": thread,
    "scenes/GameMenu/Bubble.png": bubble,
    "scenes/GameMenu/PersonageTroll.png": portrait_button("Troll"),
    "scenes/GameMenu/PersonageTarvin.png": portrait_button("Tarvin"),
    "scenes/GameMenu/PersonageWizard.png": portrait_button("Wizard"),
    "scenes/Common/Game/TutorialFrame.png": tutorial_frame,
    "scenes/Common/Game/TutorialFrameSmall.png": tutorial_frame,
    "scenes/Common/Game/Advisor.png": face((240, 205, 170, 255), (120, 80, 40, 255), (150, 40, 50, 255), "tall",
                                           (200, 190, 180, 255), 3),
    "scenes/Common/Game/Gnome.png": face((236, 190, 150, 255), (230, 230, 230, 255), (60, 110, 60, 255), "cap",
                                         (240, 240, 240, 255), 4),
    "scenes/Common/Game/Worker.png": face((240, 200, 160, 255), (140, 90, 40, 255), (70, 110, 170, 255), None, None, 5),
    # The companions who speak from the quest window.
    "scenes/Common/Game/Troll.png": face((150, 175, 110, 255), (80, 70, 50, 255), (120, 90, 60, 255), "horns",
                                        None, 6),
    "scenes/Common/Game/Wizard.png": face((240, 210, 180, 255), (210, 210, 220, 255), (80, 70, 160, 255), "pointed",
                                         (235, 235, 240, 255), 7),
    "scenes/Common/Game/Darkening.png": darkening,
    "scenes/Common/Game/HoleCircleSmall.png": hole_circle,
    "scenes/Common/Game/HoleCircleMedium.png": hole_circle,
    "scenes/Common/Game/HoleCircleBig.png": hole_circle,
    "scenes/Common/Game/HoleCircleGigant.png": hole_circle,
    "scenes/Common/Game/HoleRect.png": hole_rect,
    "scenes/Common/Game/GuideBg.png": dark_rounded(220),
    "scenes/Common/Game/Arrow.png": big_arrow,
    "scenes/Common/Game/HintCaption.png": dark_rounded(230),
    "scenes/Common/Game/HintItems.png": items_bg,
    "scenes/Common/Game/HintArrow.png": hint_arrow,
    "scenes/Common/Game/Equal.png": equal_sign,
    "scenes/Common/Game/SkipButton.png": plaque((150, 100, 50, 255), WOOD_DARK),
    "scenes/Common/Game/SkipButtonLit.png": plaque((150, 100, 50, 255), WOOD_DARK, True),
    "scenes/Common/Game/ItemBg.png": slot,
}
# The templates' pieces live on the common atlas, which every screen holds,
# so that a template collection loads wherever it is used.
for _name in ("MarkOpen", "MarkDone", "TimeBg", "TimeFill", "Flag", "FlagFlash", "FlagOk", "FlagFail", "Pause",
              "Hatch", "CraftButton", "CraftButtonLit"):
    PIECES["scenes/Common/Game/%s.png" % _name] = PIECES["scenes/GameMenu/%s.png" % _name]
for _name in ICONS:
    PIECES["scenes/GameMenu/Icon%s.png" % _name] = resource_icon(_name)
    PIECES["scenes/Common/Game/Icon%s.png" % _name] = resource_icon(_name)
