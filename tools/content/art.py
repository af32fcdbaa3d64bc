"""The game's pictures, drawn from code: logos, loading pictures, the main
menu's sky and scrolling layers, buttons and panels, the title and the
cursors. Every picture depends only on the code and its fixed seeds, so
drawing it again gives the same pixels.

Pictures are drawn at twice their size and scaled down, which smooths their
edges.
"""

import functools
import math
import random

from PIL import Image, ImageDraw, ImageFilter, ImageFont

FONT_DIR = "/usr/share/fonts/truetype/dejavu/"
SERIF_BOLD = FONT_DIR + "DejaVuSerif-Bold.ttf"
SERIF = FONT_DIR + "DejaVuSerif.ttf"
SANS_BOLD = FONT_DIR + "DejaVuSans-Bold.ttf"

SUPERSAMPLE = 2


def font(path, size):
    return ImageFont.truetype(path, size * SUPERSAMPLE, layout_engine=ImageFont.Layout.BASIC)


def canvas(width, height, fill=(0, 0, 0, 0)):
    return Image.new("RGBA", (width * SUPERSAMPLE, height * SUPERSAMPLE), fill)


def finish(image):
    w, h = image.size
    return image.resize((w // SUPERSAMPLE, h // SUPERSAMPLE), Image.LANCZOS)


def mix(a, b, t):
    return tuple(int(round(a[i] + (b[i] - a[i]) * t)) for i in range(len(a)))


def vertical_gradient(width, height, stops):
    """stops: (position 0..1, colour) pairs in order."""
    image = Image.new("RGBA", (width, height))
    draw = ImageDraw.Draw(image)
    for y in range(height):
        t = y / max(height - 1, 1)
        for (p0, c0), (p1, c1) in zip(stops, stops[1:]):
            if p0 <= t <= p1:
                colour = mix(c0, c1, (t - p0) / max(p1 - p0, 1e-9))
                break
        else:
            colour = stops[-1][1]
        draw.line([(0, y), (width, y)], fill=colour)
    return image


def periodic_ridge(width, base, waves, phase_seed):
    """Heights of a silhouette that repeats every `width` pixels: a sum of
    sines of whole frequencies, so the last column meets the first."""
    rng = random.Random(phase_seed)
    phases = [rng.uniform(0, 2 * math.pi) for _ in waves]
    heights = []
    for x in range(width + 1):
        h = base
        for (frequency, amplitude), phase in zip(waves, phases):
            h += amplitude * math.sin(2 * math.pi * frequency * x / width + phase)
        heights.append(h)
    return heights


def text_centred(draw, box, text, face, fill, stroke=0, stroke_fill=None):
    x0, y0, x1, y1 = box
    left, top, right, bottom = draw.textbbox((0, 0), text, font=face, stroke_width=stroke)
    x = x0 + (x1 - x0 - (right - left)) / 2 - left
    y = y0 + (y1 - y0 - (bottom - top)) / 2 - top
    draw.text((x, y), text, font=face, fill=fill, stroke_width=stroke, stroke_fill=stroke_fill)


# ---- Logos ----------------------------------------------------------------

def studio_logo():
    """The studio's card, drawn for the whole screen: a gate of two posts
    and an arch over a harrow, in gold on a night blue."""
    s = SUPERSAMPLE
    w, h = 1024, 768
    image = vertical_gradient(w * s, h * s, [(0.0, (16, 22, 34, 255)), (1.0, (6, 8, 12, 255))])
    glow = Image.new("RGBA", image.size, (0, 0, 0, 0))
    ImageDraw.Draw(glow).ellipse([(w / 2 - 300) * s, (h / 2 - 330) * s, (w / 2 + 300) * s, (h / 2 + 170) * s],
                                 fill=(70, 60, 30, 120))
    image.alpha_composite(glow.filter(ImageFilter.GaussianBlur(80 * s)))
    draw = ImageDraw.Draw(image)
    gold, dark_gold = (226, 186, 96, 255), (150, 112, 46, 255)
    cx, top = w / 2 * s, 170 * s
    post_w, gate_w, gate_h = 34 * s, 300 * s, 300 * s
    # Posts and the arch between them.
    for side in (-1, 1):
        x = cx + side * (gate_w / 2)
        draw.rectangle([x - post_w / 2, top + 60 * s, x + post_w / 2, top + gate_h], fill=gold)
        draw.rectangle([x - post_w / 2 - 8 * s, top + gate_h - 18 * s, x + post_w / 2 + 8 * s, top + gate_h],
                       fill=dark_gold)
        draw.ellipse([x - 22 * s, top + 30 * s, x + 22 * s, top + 74 * s], fill=gold)
    draw.arc([cx - gate_w / 2, top - 40 * s, cx + gate_w / 2, top + 200 * s], 180, 360, fill=gold, width=20 * s)
    # The harrow: a bar with tines, inside the gate.
    bar_y = top + 170 * s
    draw.rectangle([cx - 110 * s, bar_y, cx + 110 * s, bar_y + 16 * s], fill=gold)
    for i in range(7):
        x = cx - 96 * s + i * 32 * s
        draw.polygon([(x - 7 * s, bar_y + 16 * s), (x + 7 * s, bar_y + 16 * s), (x, bar_y + 80 * s)], fill=gold)
    draw.line([(cx - 140 * s, top + gate_h + 30 * s), (cx + 140 * s, top + gate_h + 30 * s)], fill=dark_gold,
              width=3 * s)
    text_centred(draw, (0, top + gate_h + 50 * s, w * s, top + gate_h + 120 * s), "TRESSIK HARROWGATE",
                 font(SERIF_BOLD, 46), gold)
    text_centred(draw, (0, top + gate_h + 122 * s, w * s, top + gate_h + 160 * s), "a game studio",
                 font(SERIF, 22), (180, 170, 150, 255))
    return finish(image).convert("RGB")


def engine_logo():
    """The engine's mark on a transparent ground: a hexagon holding the
    letter K, and the engine's name."""
    s = SUPERSAMPLE
    w, h = 560, 360
    image = canvas(w, h)
    draw = ImageDraw.Draw(image)
    ink, accent = (44, 58, 82, 255), (204, 92, 40, 255)
    cx, cy, r = w / 2 * s, 130 * s, 104 * s
    hexagon = [(cx + r * math.cos(math.pi / 6 + k * math.pi / 3), cy + r * math.sin(math.pi / 6 + k * math.pi / 3))
               for k in range(6)]
    draw.polygon(hexagon, fill=ink)
    inner = [(cx + (r - 14 * s) * math.cos(math.pi / 6 + k * math.pi / 3),
              cy + (r - 14 * s) * math.sin(math.pi / 6 + k * math.pi / 3)) for k in range(6)]
    draw.polygon(inner, outline=accent, width=5 * s)
    # The K: a stem and two arms.
    stem_x = cx - 36 * s
    draw.rectangle([stem_x - 14 * s, cy - 58 * s, stem_x + 14 * s, cy + 58 * s], fill=(243, 234, 214, 255))
    draw.polygon([(stem_x + 10 * s, cy + 6 * s), (cx + 36 * s, cy - 58 * s), (cx + 66 * s, cy - 58 * s),
                  (stem_x + 28 * s, cy + 20 * s)], fill=(243, 234, 214, 255))
    draw.polygon([(stem_x + 16 * s, cy - 8 * s), (cx + 68 * s, cy + 58 * s), (cx + 38 * s, cy + 58 * s),
                  (stem_x + 4 * s, cy + 10 * s)], fill=accent)
    text_centred(draw, (0, 250 * s, w * s, 310 * s), "KYR ENGINE", font(SANS_BOLD, 48), ink)
    text_centred(draw, (0, 310 * s, w * s, 345 * s), "scenes  \u00b7  sound  \u00b7  profiles", font(SERIF, 18),
                 (110, 100, 88, 255))
    return finish(image)


# ---- Landscapes -------------------------------------------------------------

PALETTES = {
    # sky top, sky bottom, far hills, near hills, ground, accent
    "dusk": ((40, 46, 86), (232, 150, 96), (88, 78, 110), (58, 66, 70), (34, 44, 40), (250, 214, 140)),
    "meadows": ((86, 150, 210), (214, 236, 236), (120, 160, 140), (92, 150, 70), (70, 120, 44), (255, 246, 200)),
    "marsh": ((70, 104, 112), (190, 206, 184), (92, 118, 110), (66, 96, 82), (46, 74, 64), (226, 232, 190)),
    "winter": ((120, 150, 196), (232, 238, 246), (176, 190, 214), (212, 222, 236), (240, 244, 250), (255, 255, 255)),
    "autumn": ((96, 128, 176), (236, 214, 168), (168, 120, 76), (150, 98, 52), (112, 80, 44), (255, 222, 150)),
    "heath": ((98, 112, 160), (222, 196, 210), (120, 104, 132), (104, 112, 80), (82, 88, 60), (250, 230, 210)),
}


def landscape(palette_name, seed):
    """A loading picture: sky, sun, two rows of hills, a village of roofs
    and a marsh pool in front, darkened towards the edges."""
    sky_top, sky_bottom, far, near, ground, accent = PALETTES[palette_name]
    w, h = 1024, 768
    rng = random.Random(seed)
    image = vertical_gradient(w, h, [(0.0, sky_top + (255,)), (0.62, sky_bottom + (255,)), (1.0, ground + (255,))])
    draw = ImageDraw.Draw(image)
    sun_x, sun_y = rng.randint(600, 860), rng.randint(150, 260)
    halo = Image.new("RGBA", (w, h), (0, 0, 0, 0))
    ImageDraw.Draw(halo).ellipse([sun_x - 150, sun_y - 150, sun_x + 150, sun_y + 150], fill=accent + (110,))
    image.alpha_composite(halo.filter(ImageFilter.GaussianBlur(60)))
    draw.ellipse([sun_x - 46, sun_y - 46, sun_x + 46, sun_y + 46], fill=accent + (255,))
    for colour, base, waves, phase in ((far, 420, [(2, 40), (5, 18), (11, 8)], seed + 1),
                                       (near, 500, [(3, 30), (7, 14), (13, 5)], seed + 2)):
        ridge = periodic_ridge(w, base, waves, phase)
        draw.polygon([(0, h)] + [(x, ridge[x]) for x in range(w + 1)] + [(w, h)], fill=colour + (255,))
    # Houses: walls with pitched roofs along the near ridge.
    ridge = periodic_ridge(w, 500, [(3, 30), (7, 14), (13, 5)], seed + 2)
    wall = mix(ground, (230, 214, 190), 0.7)
    roof = mix((140, 60, 40), near, 0.25)
    for _ in range(7):
        x = rng.randint(60, 960)
        y = ridge[x] + 10
        bw, bh = rng.randint(34, 56), rng.randint(24, 34)
        draw.rectangle([x - bw / 2, y - bh, x + bw / 2, y], fill=wall + (255,))
        draw.polygon([(x - bw / 2 - 6, y - bh), (x, y - bh - bw * 0.55), (x + bw / 2 + 6, y - bh)],
                     fill=roof + (255,))
        draw.rectangle([x - 5, y - 14, x + 5, y], fill=mix(roof, (0, 0, 0), 0.5) + (255,))
    # A pool with reeds along its near shore.
    draw.ellipse([120, 640, 700, 760], fill=mix(sky_bottom, sky_top, 0.35) + (255,))
    draw.ellipse([160, 652, 660, 700], fill=mix(sky_bottom, (255, 255, 255), 0.25) + (90,))
    reed = mix(ground, (0, 0, 0), 0.35) + (255,)
    for _ in range(46):
        t = rng.uniform(0, math.pi)
        x = 410 - 300 * math.cos(t) + rng.uniform(-12, 12)
        y = 700 + 62 * math.sin(t) + rng.uniform(-4, 14)
        tip = (x + rng.uniform(-8, 8), y - rng.uniform(34, 80))
        draw.line([(x, y), tip], fill=reed, width=3)
        if rng.random() < 0.4:
            draw.ellipse([tip[0] - 3, tip[1] + 4, tip[0] + 3, tip[1] + 18], fill=mix((110, 70, 40), ground, 0.3) + (255,))
    vignette = Image.new("L", (w, h), 0)
    ImageDraw.Draw(vignette).ellipse([-200, -160, w + 200, h + 160], fill=255)
    vignette = vignette.filter(ImageFilter.GaussianBlur(120))
    shade = Image.new("RGBA", (w, h), (0, 0, 0, 150))
    shade.putalpha(vignette.point(lambda v: 150 - v * 150 // 255))
    image.alpha_composite(shade)
    return image.convert("RGB")


def menu_sky():
    """The main menu's sky behind its scrolling layers."""
    w, h = 1024, 768
    image = vertical_gradient(w, h, [(0.0, (74, 122, 188, 255)), (0.7, (196, 222, 236, 255)),
                                     (1.0, (246, 226, 196, 255))])
    halo = Image.new("RGBA", (w, h), (0, 0, 0, 0))
    ImageDraw.Draw(halo).ellipse([640, 60, 940, 360], fill=(255, 244, 210, 140))
    image.alpha_composite(halo.filter(ImageFilter.GaussianBlur(50)))
    ImageDraw.Draw(image).ellipse([740, 160, 840, 260], fill=(255, 250, 226, 255))
    return image.convert("RGB")


def silhouette_layer(width, height, waves, seed, colour, top_colour=None, base=None):
    s = SUPERSAMPLE
    image = canvas(width, height)
    ridge = periodic_ridge(width * s, (base if base is not None else height * 0.45) * s,
                           [(f, a * s) for f, a in waves], seed)
    draw = ImageDraw.Draw(image)
    draw.polygon([(0, height * s)] + [(x, ridge[x]) for x in range(width * s + 1)] + [(width * s, height * s)],
                 fill=colour + (255,))
    if top_colour:
        # Snow or light along the crests, fading down.
        band = canvas(width, height)
        ImageDraw.Draw(band).polygon([(x, ridge[x]) for x in range(width * s + 1)] +
                                     [(x, ridge[x] + 24 * s) for x in range(width * s, -1, -1)],
                                     fill=top_colour + (200,))
        image.alpha_composite(band)
    return finish(image)


def mountains():
    return silhouette_layer(1024, 280, [(3, 60), (7, 26), (17, 9)], 101, (116, 134, 166), (236, 242, 250), base=150)


def hills():
    return silhouette_layer(1024, 280, [(2, 34), (5, 18), (9, 6)], 202, (104, 156, 76), (150, 196, 104), base=110)


def clouds():
    s = SUPERSAMPLE
    w, h = 1024, 160
    rng = random.Random(303)
    # The clouds' shape as a mask, blurred alone, so their soft edges stay
    # white instead of picking up the clear ground's black.
    mask = Image.new("L", (w * s, h * s), 0)
    draw = ImageDraw.Draw(mask)
    for _ in range(7):
        cx, cy = rng.uniform(0, w), rng.uniform(50, 100)
        for _ in range(6):
            rx, ry = rng.uniform(30, 70), rng.uniform(16, 30)
            ox, oy = rng.uniform(-60, 60), rng.uniform(-12, 12)
            for shift in (-w, 0, w):
                x, y = (cx + ox + shift) * s, (cy + oy) * s
                draw.ellipse([x - rx * s, y - ry * s, x + rx * s, y + ry * s], fill=230)
    image = Image.new("RGBA", (w * s, h * s), (252, 252, 255, 0))
    image.putalpha(mask.filter(ImageFilter.GaussianBlur(3 * s)))
    return finish(image)


def bird(width, height):
    """A bird seen from afar: two dark wings beating up from a small body."""
    s = SUPERSAMPLE
    image = canvas(width, height)
    draw = ImageDraw.Draw(image)
    w, h = width * s, height * s
    ink = (52, 58, 74, 255)
    for side in (-1, 1):
        tip = (w / 2 + side * (w / 2 - 2 * s), h * 0.25)
        bend = (w / 2 + side * w * 0.2, h * 0.2)
        draw.line([(w / 2, h * 0.62), bend, tip], fill=ink, width=3 * s, joint="curve")
    draw.ellipse([w / 2 - 3 * s, h * 0.5, w / 2 + 3 * s, h * 0.78], fill=ink)
    return finish(image)


def puff_cloud(width, height):
    """One cloud on its own, for the sky to carry across the menu."""
    s = SUPERSAMPLE
    rng = random.Random(505)
    mask = Image.new("L", (width * s, height * s), 0)
    draw = ImageDraw.Draw(mask)
    for _ in range(9):
        cx = rng.uniform(0.25, 0.75) * width
        cy = rng.uniform(0.45, 0.62) * height
        rx, ry = rng.uniform(0.14, 0.24) * width, rng.uniform(0.2, 0.32) * height
        draw.ellipse([(cx - rx) * s, (cy - ry) * s, (cx + rx) * s, (cy + ry) * s], fill=235)
    image = Image.new("RGBA", (width * s, height * s), (252, 252, 255, 0))
    image.putalpha(mask.filter(ImageFilter.GaussianBlur(3 * s)))
    return finish(image)


def trees():
    s = SUPERSAMPLE
    w, h = 1024, 256
    image = canvas(w, h)
    draw = ImageDraw.Draw(image)
    rng = random.Random(404)
    ground = periodic_ridge(w * s, 200 * s, [(4, 10 * s), (9, 4 * s)], 405)
    draw.polygon([(0, h * s)] + [(x, ground[x]) for x in range(w * s + 1)] + [(w * s, h * s)], fill=(58, 96, 46, 255))
    for _ in range(26):
        x = rng.uniform(0, w)
        size = rng.uniform(0.7, 1.3)
        kind = rng.random()
        for shift in (-w, 0, w):
            bx = (x + shift) * s
            if bx < -120 * s or bx > (w + 120) * s:
                continue
            by = ground[int(max(0, min(w * s, bx)))] + 6 * s
            trunk = (92, 64, 40, 255)
            if kind < 0.55:
                # A fir: three stacked triangles.
                draw.rectangle([bx - 5 * s * size, by - 20 * s * size, bx + 5 * s * size, by], fill=trunk)
                for k in range(3):
                    top = by - (40 + 34 * k) * s * size
                    half = (34 - 8 * k) * s * size
                    draw.polygon([(bx - half, top + 44 * s * size), (bx, top), (bx + half, top + 44 * s * size)],
                                 fill=(36 + 8 * k, 84 + 10 * k, 52, 255))
            else:
                # A round tree.
                draw.rectangle([bx - 6 * s * size, by - 40 * s * size, bx + 6 * s * size, by], fill=trunk)
                r = 34 * s * size
                draw.ellipse([bx - r, by - 40 * s * size - r * 1.6, bx + r, by - 40 * s * size + r * 0.3],
                             fill=(76, 132, 56, 255))
                draw.ellipse([bx - r * 0.6, by - 40 * s * size - r * 1.5, bx + r * 0.2, by - 40 * s * size - r * 0.6],
                             fill=(110, 164, 76, 255))
    return finish(image)


# ---- Controls ---------------------------------------------------------------

def plaque(width, height, wood=(150, 98, 52), edge=(88, 54, 26), seed=1):
    """A wooden plaque with a darker rim and a little grain."""
    s = SUPERSAMPLE
    image = canvas(width, height)
    draw = ImageDraw.Draw(image)
    radius = min(width, height) * 0.28 * s
    draw.rounded_rectangle([0, 0, width * s - 1, height * s - 1], radius=radius, fill=edge + (255,))
    draw.rounded_rectangle([5 * s, 5 * s, width * s - 5 * s, height * s - 5 * s], radius=radius * 0.8,
                           fill=wood + (255,))
    rng = random.Random(seed)
    for _ in range(height // 3):
        y = rng.uniform(10, height - 10) * s
        draw.line([(14 * s, y), ((width - 14) * s, y + rng.uniform(-3, 3) * s)],
                  fill=mix(wood, edge, rng.uniform(0.15, 0.35)) + (255,), width=s)
    # A highlight along the upper half.
    shine = canvas(width, height)
    ImageDraw.Draw(shine).rounded_rectangle([8 * s, 7 * s, width * s - 8 * s, height * s * 0.45], radius=radius * 0.6,
                                            fill=(255, 236, 200, 60))
    image.alpha_composite(shine)
    return finish(image)


def parchment(width, height, seed=2):
    s = SUPERSAMPLE
    image = canvas(width, height)
    draw = ImageDraw.Draw(image)
    draw.rounded_rectangle([0, 0, width * s - 1, height * s - 1], radius=22 * s, fill=(112, 72, 36, 255))
    draw.rounded_rectangle([8 * s, 8 * s, width * s - 8 * s, height * s - 8 * s], radius=16 * s,
                           fill=(240, 226, 192, 255))
    rng = random.Random(seed)
    speckle = canvas(width, height)
    sd = ImageDraw.Draw(speckle)
    for _ in range(400):
        x, y = rng.uniform(12, width - 12) * s, rng.uniform(12, height - 12) * s
        r = rng.uniform(1, 5) * s
        sd.ellipse([x - r, y - r, x + r, y + r], fill=(190, 160, 110, 30))
    image.alpha_composite(speckle.filter(ImageFilter.GaussianBlur(2 * s)))
    draw.rounded_rectangle([18 * s, 18 * s, width * s - 18 * s, height * s - 18 * s], radius=10 * s,
                           outline=(170, 128, 70, 255), width=2 * s)
    return finish(image)


def title():
    s = SUPERSAMPLE
    w, h = 640, 200
    image = canvas(w, h)
    draw = ImageDraw.Draw(image)
    shadow = canvas(w, h)
    text_centred(ImageDraw.Draw(shadow), (6 * s, 10 * s, w * s + 6 * s, 150 * s), "Wendmire", font(SERIF_BOLD, 108),
                 (30, 20, 10, 170))
    image.alpha_composite(shadow.filter(ImageFilter.GaussianBlur(5 * s)))
    text_centred(draw, (0, 4 * s, w * s, 144 * s), "Wendmire", font(SERIF_BOLD, 108), (250, 222, 150, 255),
                 stroke=4 * s, stroke_fill=(92, 48, 18, 255))
    # Two reeds under the title.
    for side in (-1, 1):
        x0 = w / 2 * s + side * 60 * s
        draw.line([(x0, 160 * s), (x0 + side * 220 * s, 160 * s)], fill=(92, 48, 18, 255), width=4 * s)
        for k in range(5):
            x = x0 + side * (40 + 40 * k) * s
            draw.ellipse([x - 7 * s, 150 * s, x + 7 * s, 170 * s], fill=(250, 222, 150, 255),
                         outline=(92, 48, 18, 255), width=2 * s)
    return finish(image)


def banner():
    s = SUPERSAMPLE
    w, h = 560, 80
    image = canvas(w, h)
    draw = ImageDraw.Draw(image)
    cloth, dark = (236, 214, 164), (150, 100, 46)
    draw.polygon([(0, 14 * s), (40 * s, 14 * s), (40 * s, 70 * s), (0, 70 * s), (16 * s, 42 * s)], fill=dark + (255,))
    draw.polygon([(w * s, 14 * s), ((w - 40) * s, 14 * s), ((w - 40) * s, 70 * s), (w * s, 70 * s),
                  ((w - 16) * s, 42 * s)], fill=dark + (255,))
    draw.rounded_rectangle([24 * s, 4 * s, (w - 24) * s, 64 * s], radius=10 * s, fill=cloth + (255,),
                           outline=dark + (255,), width=3 * s)
    return finish(image)


def cursor(tip_colour):
    """An arrow, its tip at (2, 2) as the game's hot spot."""
    s = SUPERSAMPLE * 2
    size = 32
    image = Image.new("RGBA", (size * s, size * s), (0, 0, 0, 0))
    draw = ImageDraw.Draw(image)
    arrow = [(2, 2), (2, 24), (8, 18), (13, 28), (17, 26), (12, 16), (20, 16)]
    draw.polygon([(x * s, y * s) for x, y in arrow], fill=tip_colour + (255,), outline=(40, 24, 8, 255))
    draw.line([(x * s, y * s) for x, y in arrow + [arrow[0]]], fill=(40, 24, 8, 255), width=int(1.5 * s))
    return image.resize((size, size), Image.LANCZOS)


def atlas(size, pieces):
    """pieces: (x, y, image) placed on a clear page of the given size."""
    page = Image.new("RGBA", size, (0, 0, 0, 0))
    for x, y, piece in pieces:
        page.alpha_composite(piece.convert("RGBA"), (x, y))
    return page


def soft_disc(width, height):
    """A white particle that fades from its middle to a clear rim; emitters
    tint it."""
    image = Image.new("RGBA", (width, height), (255, 255, 255, 0))
    pixels = image.load()
    cx, cy = (width - 1) / 2.0, (height - 1) / 2.0
    radius = min(width, height) / 2.0
    for y in range(height):
        for x in range(width):
            d = math.hypot(x - cx, y - cy) / radius
            alpha = max(0.0, 1.0 - d) ** 1.6
            pixels[x, y] = (255, 255, 255, int(round(alpha * 255)))
    return image


def spark(width, height):
    """A four-pointed white star for sparkles."""
    image = canvas(width, height)
    draw = ImageDraw.Draw(image)
    w, h = image.size
    cx, cy = w / 2.0, h / 2.0
    arm, waist = min(w, h) / 2.0, min(w, h) / 9.0
    points = [(cx, cy - arm), (cx + waist, cy - waist), (cx + arm, cy), (cx + waist, cy + waist),
              (cx, cy + arm), (cx - waist, cy + waist), (cx - arm, cy), (cx - waist, cy - waist)]
    draw.polygon(points, fill=(255, 255, 255, 255))
    return finish(image.filter(ImageFilter.GaussianBlur(SUPERSAMPLE * 0.6)))


# ---- The front end's controls: switches, sliders, lists, fields, bars -------

def pill(width, height, colour, edge, seed=0):
    """A rounded switch face with a light band along its top."""
    s = SUPERSAMPLE
    image = canvas(width, height)
    draw = ImageDraw.Draw(image)
    r = height * s / 2
    draw.rounded_rectangle([0, 0, width * s - 1, height * s - 1], radius=r, fill=edge + (255,))
    draw.rounded_rectangle([3 * s, 3 * s, width * s - 3 * s, height * s - 3 * s], radius=r - 3 * s,
                           fill=colour + (255,))
    shine = canvas(width, height)
    ImageDraw.Draw(shine).rounded_rectangle([8 * s, 5 * s, width * s - 8 * s, height * s * 0.45], radius=r * 0.6,
                                            fill=(255, 255, 255, 70))
    image.alpha_composite(shine)
    return finish(image)


def toggle_on(width, height):
    return pill(width, height, (74, 150, 62), (34, 82, 30))


def toggle_off(width, height):
    return pill(width, height, (176, 62, 48), (96, 30, 22))


def groove(width, height, colour=(96, 62, 32), light=(206, 170, 120)):
    """A sunken track: a dark rounded channel with a light lower lip."""
    s = SUPERSAMPLE
    image = canvas(width, height)
    draw = ImageDraw.Draw(image)
    r = min(width, height) * s / 2
    draw.rounded_rectangle([0, 0, width * s - 1, height * s - 1], radius=r, fill=light + (255,))
    draw.rounded_rectangle([2 * s, 2 * s, width * s - 2 * s, height * s - 4 * s], radius=r - 2 * s,
                           fill=colour + (255,))
    return finish(image)


def knob(width, height):
    """A round brass knob."""
    s = SUPERSAMPLE
    image = canvas(width, height)
    draw = ImageDraw.Draw(image)
    draw.ellipse([0, 0, width * s - 1, height * s - 1], fill=(120, 78, 30, 255))
    draw.ellipse([3 * s, 3 * s, width * s - 3 * s, height * s - 3 * s], fill=(222, 176, 84, 255))
    draw.ellipse([width * s * 0.25, height * s * 0.18, width * s * 0.6, height * s * 0.45], fill=(255, 236, 170, 200))
    return finish(image)


def list_knob(width, height):
    """The players list's scroll knob: an upright brass bar."""
    s = SUPERSAMPLE
    image = canvas(width, height)
    draw = ImageDraw.Draw(image)
    r = width * s / 2
    draw.rounded_rectangle([0, 0, width * s - 1, height * s - 1], radius=r, fill=(120, 78, 30, 255))
    draw.rounded_rectangle([3 * s, 3 * s, width * s - 3 * s, height * s - 3 * s], radius=r - 3 * s,
                           fill=(222, 176, 84, 255))
    draw.rounded_rectangle([width * s * 0.3, 6 * s, width * s * 0.5, height * s - 6 * s], radius=2 * s,
                           fill=(255, 236, 170, 160))
    return finish(image)


def list_row(width, height, fill, outline):
    s = SUPERSAMPLE
    image = canvas(width, height)
    draw = ImageDraw.Draw(image)
    draw.rounded_rectangle([0, 2 * s, width * s - 1, height * s - 2 * s], radius=8 * s, fill=fill,
                           outline=outline, width=2 * s)
    return finish(image)


def list_element(width, height):
    return list_row(width, height, (250, 240, 214, 150), (170, 128, 70, 120))


def list_element_hover(width, height):
    return list_row(width, height, (255, 248, 226, 230), (170, 128, 70, 200))


def list_element_focus(width, height):
    return list_row(width, height, (236, 196, 110, 255), (120, 74, 26, 255))


def edit_field(width, height):
    s = SUPERSAMPLE
    image = canvas(width, height)
    draw = ImageDraw.Draw(image)
    draw.rounded_rectangle([0, 0, width * s - 1, height * s - 1], radius=10 * s, fill=(112, 72, 36, 255))
    draw.rounded_rectangle([4 * s, 4 * s, width * s - 4 * s, height * s - 4 * s], radius=7 * s,
                           fill=(255, 250, 236, 255))
    return finish(image)


def bar_track(width, height):
    return groove(width, height, (70, 46, 26), (214, 182, 128))


def bar_fill(width, height):
    """The time bar's fill: a warm gradient, drawn full width (the bar
    shows as much of it as the time has run)."""
    image = vertical_gradient(width, height, [(0.0, (255, 222, 120, 255)), (0.5, (232, 150, 48, 255)),
                                              (1.0, (170, 92, 24, 255))])
    return image


def bar_without_time(width, height):
    """Diagonal stripes over a stage that has no time limit."""
    image = Image.new("RGBA", (width, height), (0, 0, 0, 0))
    draw = ImageDraw.Draw(image)
    for x in range(-height, width, 8):
        draw.line([(x, height), (x + height, 0)], fill=(255, 255, 255, 90), width=3)
    return image


def checkpoint(width, height):
    """A little pennant on a post, the mark of a stage's end."""
    s = SUPERSAMPLE
    image = canvas(width, height)
    draw = ImageDraw.Draw(image)
    draw.rectangle([width * s * 0.46, 2 * s, width * s * 0.56, height * s], fill=(80, 52, 26, 255))
    draw.polygon([(width * s * 0.56, 3 * s), (width * s * 0.95, height * s * 0.25), (width * s * 0.56, height * s * 0.48)],
                 fill=(214, 170, 60, 255), outline=(110, 70, 20, 255))
    return finish(image)


def tick(width, height):
    s = SUPERSAMPLE
    image = canvas(width, height)
    draw = ImageDraw.Draw(image)
    draw.ellipse([0, 0, width * s - 1, height * s - 1], fill=(58, 132, 52, 255), outline=(26, 70, 24, 255), width=2 * s)
    draw.line([(width * s * 0.26, height * s * 0.52), (width * s * 0.44, height * s * 0.72),
               (width * s * 0.76, height * s * 0.3)], fill=(255, 255, 255, 255), width=int(width * s * 0.12))
    return finish(image)


def cross(width, height):
    s = SUPERSAMPLE
    image = canvas(width, height)
    draw = ImageDraw.Draw(image)
    draw.ellipse([0, 0, width * s - 1, height * s - 1], fill=(176, 54, 40, 255), outline=(90, 24, 16, 255), width=2 * s)
    for a, b in (((0.3, 0.3), (0.7, 0.7)), ((0.7, 0.3), (0.3, 0.7))):
        draw.line([(width * s * a[0], height * s * a[1]), (width * s * b[0], height * s * b[1])],
                  fill=(255, 255, 255, 255), width=int(width * s * 0.12))
    return finish(image)


def star_shape(cx, cy, outer, inner, points=5, turn=-math.pi / 2):
    corners = []
    for k in range(points * 2):
        r = outer if k % 2 == 0 else inner
        a = turn + k * math.pi / points
        corners.append((cx + r * math.cos(a), cy + r * math.sin(a)))
    return corners


def star(width, height, colour=(250, 200, 60), edge=(140, 88, 18)):
    s = SUPERSAMPLE
    image = canvas(width, height)
    draw = ImageDraw.Draw(image)
    cx, cy = width * s / 2, height * s * 0.54
    draw.polygon(star_shape(cx, cy, width * s * 0.48, width * s * 0.2), fill=edge + (255,))
    draw.polygon(star_shape(cx, cy, width * s * 0.4, width * s * 0.16), fill=colour + (255,))
    return finish(image)


def star_grey(width, height):
    return star(width, height, (196, 190, 180), (110, 104, 96))


def rank_fail(width, height):
    """A wilted flower: the verdict of a level passed out of time."""
    s = SUPERSAMPLE
    image = canvas(width, height)
    draw = ImageDraw.Draw(image)
    draw.arc([width * s * 0.2, height * s * 0.2, width * s * 0.9, height * s * 1.3], 200, 300, fill=(96, 120, 60, 255),
             width=5 * s)
    for k in range(5):
        a = math.pi * 0.9 + k * 0.45
        x, y = width * s * 0.34 + math.cos(a) * 20 * s, height * s * 0.42 + math.sin(a) * 20 * s
        draw.ellipse([x - 14 * s, y - 10 * s, x + 14 * s, y + 10 * s], fill=(176, 150, 170, 255))
    draw.ellipse([width * s * 0.26, height * s * 0.34, width * s * 0.42, height * s * 0.5], fill=(150, 120, 60, 255))
    return finish(image)


def tutorial_arrow(width, height):
    """An arrow pointing left, its tip at the middle of its left side."""
    s = SUPERSAMPLE
    image = canvas(width, height)
    draw = ImageDraw.Draw(image)
    h = height * s
    shape = [(0, h / 2), (h * 0.45, h * 0.1), (h * 0.45, h * 0.32), (width * s, h * 0.32), (width * s, h * 0.68),
             (h * 0.45, h * 0.68), (h * 0.45, h * 0.9)]
    draw.polygon(shape, fill=(250, 206, 80, 255), outline=(120, 62, 14, 255))
    draw.line(shape + [shape[0]], fill=(120, 62, 14, 255), width=3 * s)
    return finish(image)


def hole(width, height):
    """The darkening's nine-grid: dark all round a clear middle with soft
    edges; the middle cell is the hole."""
    image = Image.new("L", (width, height), 255)
    ImageDraw.Draw(image).rounded_rectangle([24, 24, width - 25, height - 25], radius=20, fill=0)
    mask = image.filter(ImageFilter.GaussianBlur(8))
    page = Image.new("RGBA", (width, height), (0, 0, 0, 255))
    page.putalpha(mask)
    return page


def advisor():
    """The advisor who speaks the hints: an old wizard in a blue hood with a
    white beard, from the chest up, on a clear ground."""
    s = SUPERSAMPLE
    w, h = 220, 264
    image = canvas(w, h)
    draw = ImageDraw.Draw(image)
    robe, robe_dark, skin, beard = (52, 82, 150), (30, 48, 96), (236, 196, 160), (244, 244, 236)
    draw.polygon([(20 * s, h * s), (60 * s, 150 * s), (160 * s, 150 * s), (200 * s, h * s)], fill=robe + (255,))
    draw.polygon([(70 * s, 30 * s), (110 * s, 4 * s), (150 * s, 30 * s), (170 * s, 160 * s), (50 * s, 160 * s)],
                 fill=robe_dark + (255,))
    draw.ellipse([74 * s, 50 * s, 146 * s, 130 * s], fill=skin + (255,))
    draw.polygon([(74 * s, 100 * s), (110 * s, 120 * s), (146 * s, 100 * s), (136 * s, 200 * s), (110 * s, 236 * s),
                  (84 * s, 200 * s)], fill=beard + (255,))
    for ex in (94, 126):
        draw.ellipse([(ex - 5) * s, 82 * s, (ex + 5) * s, 92 * s], fill=(40, 30, 20, 255))
        draw.line([((ex - 10) * s, 74 * s), ((ex + 10) * s, 72 * s)], fill=beard + (255,), width=4 * s)
    draw.ellipse([104 * s, 94 * s, 116 * s, 108 * s], fill=(218, 160, 130, 255))
    # A staff with a glowing stone.
    draw.line([(196 * s, 60 * s), (190 * s, h * s)], fill=(110, 70, 36, 255), width=8 * s)
    glow = canvas(w, h)
    ImageDraw.Draw(glow).ellipse([176 * s, 28 * s, 216 * s, 68 * s], fill=(150, 230, 255, 160))
    image.alpha_composite(glow.filter(ImageFilter.GaussianBlur(6 * s)))
    draw.ellipse([186 * s, 38 * s, 206 * s, 58 * s], fill=(200, 245, 255, 255))
    return finish(image)


# ---- The level-select map -----------------------------------------------------

MAP_WIDTH = 3072
MAP_HEIGHT = 768


def _map_spots():
    """The eight places of the levels along the road across the map, left to
    right; "scenes/MapNewScene.kscn" puts its level buttons on them."""
    spots = []
    for k in range(8):
        x = 130 + k * 390
        y = 400 + 170 * math.sin(k * 1.3) + 40 * math.sin(k * 2.3 + 1.0)
        spots.append((int(round(x)), int(round(y))))
    return spots


MAP_SPOTS = _map_spots()


@functools.lru_cache(maxsize=1)
def map_picture():
    """The whole map: meadows, a marsh, then snowy hills from left to right,
    a river, woods, villages and the road that joins the levels."""
    w, h = MAP_WIDTH, MAP_HEIGHT
    rng = random.Random(2024)
    image = Image.new("RGBA", (w, h), (0, 0, 0, 255))
    draw = ImageDraw.Draw(image)
    # The land's colour from left to right: meadow, marsh, snow.
    stops = [(0.0, (118, 172, 84)), (0.36, (112, 160, 78)), (0.5, (104, 138, 96)), (0.66, (150, 168, 150)),
             (0.8, (214, 224, 232)), (1.0, (232, 238, 246))]
    for x in range(w):
        t = x / (w - 1)
        for (p0, c0), (p1, c1) in zip(stops, stops[1:]):
            if p0 <= t <= p1:
                colour = mix(c0, c1, (t - p0) / (p1 - p0))
                break
        draw.line([(x, 0), (x, h)], fill=colour + (255,))
    # Patches of lighter and darker ground.
    patches = Image.new("RGBA", (w, h), (0, 0, 0, 0))
    pd = ImageDraw.Draw(patches)
    for _ in range(260):
        x, y = rng.uniform(0, w), rng.uniform(0, h)
        r = rng.uniform(30, 110)
        tone = rng.choice([(255, 255, 230, 26), (20, 50, 10, 26)])
        pd.ellipse([x - r, y - r * 0.6, x + r, y + r * 0.6], fill=tone)
    image.alpha_composite(patches.filter(ImageFilter.GaussianBlur(18)))
    # A river from the top to the bottom through the middle.
    river = [(1420 + 120 * math.sin(y / 90.0), y) for y in range(-10, h + 20, 10)]
    draw.line(river, fill=(70, 120, 170, 255), width=34)
    draw.line(river, fill=(110, 160, 204, 255), width=18)
    # Marsh pools.
    for _ in range(14):
        x, y = rng.uniform(1100, 1950), rng.uniform(40, h - 40)
        rx, ry = rng.uniform(30, 70), rng.uniform(12, 26)
        draw.ellipse([x - rx, y - ry, x + rx, y + ry], fill=(84, 124, 128, 255))
        draw.ellipse([x - rx * 0.7, y - ry * 0.6, x + rx * 0.5, y], fill=(128, 164, 170, 255))
    # The road through the level places, as a smooth curve.
    spots = MAP_SPOTS
    road = []
    for (x0, y0), (x1, y1) in zip(spots, spots[1:]):
        for k in range(12):
            t = k / 12
            ease = (1 - math.cos(math.pi * t)) / 2
            road.append((x0 + (x1 - x0) * t, y0 + (y1 - y0) * ease))
    road.append(spots[-1])
    road = [(spots[0][0] - 140, spots[0][1])] + road + [(w + 10, spots[-1][1])]
    draw.line(road, fill=(120, 88, 52, 255), width=26, joint="curve")
    draw.line(road, fill=(214, 186, 132, 255), width=16, joint="curve")
    # Woods, kept off the road and the places.
    def clear_of_road(x, y, margin):
        return all((x - rx) ** 2 + (y - ry) ** 2 > margin ** 2 for rx, ry in road[::3])
    for _ in range(700):
        x, y = rng.uniform(0, w), rng.uniform(0, h)
        if not clear_of_road(x, y, 60):
            continue
        snowy = x > 2200
        size = rng.uniform(9, 17)
        trunk = (92, 64, 40, 255)
        draw.rectangle([x - 2, y, x + 2, y + size * 0.6], fill=trunk)
        green = (52, 100, 56) if not snowy else (70, 104, 90)
        draw.polygon([(x - size, y + size * 0.3), (x, y - size * 1.4), (x + size, y + size * 0.3)], fill=green + (255,))
        if snowy:
            draw.polygon([(x - size * 0.4, y - size * 0.6), (x, y - size * 1.4), (x + size * 0.4, y - size * 0.6)],
                         fill=(244, 248, 252, 255))
    # Villages of a few roofs beside some places.
    for k, (sx, sy) in enumerate(spots):
        if k % 3 != 1:
            continue
        for j in range(3):
            x = sx + rng.choice([-1, 1]) * rng.uniform(60, 90) + j * 14
            y = sy + rng.uniform(-60, 60)
            bw = rng.uniform(18, 26)
            draw.rectangle([x - bw / 2, y - 12, x + bw / 2, y + 4], fill=(232, 214, 186, 255))
            draw.polygon([(x - bw / 2 - 4, y - 12), (x, y - 26), (x + bw / 2 + 4, y - 12)], fill=(150, 66, 44, 255))
    # Light clearings under the places.
    clearings = Image.new("RGBA", (w, h), (0, 0, 0, 0))
    cd = ImageDraw.Draw(clearings)
    for sx, sy in spots:
        cd.ellipse([sx - 44, sy - 22, sx + 44, sy + 30], fill=(236, 220, 168, 110))
    image.alpha_composite(clearings.filter(ImageFilter.GaussianBlur(6)))
    return image.convert("RGB")


def map_page(index):
    picture = map_picture()
    return picture.crop((index * 1024, 0, index * 1024 + 1024, MAP_HEIGHT))


# What a wide screen shows of the map beyond its ends: 104 units on either
# side at the 16:10 width, rounded up.
MAP_EDGE_WIDTH = 112


def map_edge(side):
    """The land beyond an end of the map, for the strips a wide screen shows
    there: the map's outermost columns mirrored, so that the ground runs on
    without a seam."""
    picture = map_picture()
    x = 0 if side == "left" else MAP_WIDTH - MAP_EDGE_WIDTH
    strip = picture.crop((x, 0, x + MAP_EDGE_WIDTH, MAP_HEIGHT))
    return strip.transpose(Image.FLIP_LEFT_RIGHT)


def token(width, height, rim=(120, 78, 40), face=(214, 170, 110)):
    """A level's round wooden token with a coloured rim."""
    s = SUPERSAMPLE
    image = canvas(width, height)
    draw = ImageDraw.Draw(image)
    shadow = canvas(width, height)
    ImageDraw.Draw(shadow).ellipse([4 * s, 8 * s, width * s - 2 * s, height * s - 1], fill=(0, 0, 0, 90))
    image.alpha_composite(shadow.filter(ImageFilter.GaussianBlur(3 * s)))
    draw.ellipse([2 * s, 2 * s, width * s - 5 * s, height * s - 7 * s], fill=rim + (255,))
    draw.ellipse([9 * s, 9 * s, width * s - 12 * s, height * s - 14 * s], fill=face + (255,))
    draw.ellipse([14 * s, 12 * s, width * s * 0.62, height * s * 0.42], fill=(255, 240, 210, 70))
    return finish(image)


def token_silver(width, height):
    return token(width, height, (150, 156, 166), (226, 228, 232))


def token_gold(width, height):
    return token(width, height, (190, 132, 24), (250, 212, 110))


def ring(width, height, colour, thickness, blur):
    s = SUPERSAMPLE
    image = canvas(width, height)
    ImageDraw.Draw(image).ellipse([thickness * s, thickness * s, (width - thickness) * s, (height - thickness) * s],
                                  outline=colour, width=thickness * s)
    return finish(image.filter(ImageFilter.GaussianBlur(blur * s)))


def glow(width, height):
    return ring(width, height, (255, 246, 190, 230), 10, 4)


def halo(width, height):
    return ring(width, height, (255, 170, 60, 255), 8, 2)


def medal(width, height, colour, edge):
    s = SUPERSAMPLE
    image = canvas(width, height)
    draw = ImageDraw.Draw(image)
    draw.polygon([(width * s * 0.3, 0), (width * s * 0.45, height * s * 0.5), (width * s * 0.55, height * s * 0.5),
                  (width * s * 0.7, 0)], fill=(176, 40, 40, 255))
    draw.ellipse([width * s * 0.14, height * s * 0.3, width * s * 0.86, height * s - 1], fill=edge + (255,))
    draw.ellipse([width * s * 0.22, height * s * 0.38, width * s * 0.78, height * s * 0.92], fill=colour + (255,))
    return finish(image)


def medal_gold(width, height):
    return medal(width, height, (250, 206, 70), (150, 96, 16))


def medal_silver(width, height):
    return medal(width, height, (224, 226, 232), (120, 124, 132))


def shield(width, height, colour, edge):
    """The heroic badge: a shield with a sword across it."""
    s = SUPERSAMPLE
    image = canvas(width, height)
    draw = ImageDraw.Draw(image)
    outline = [(width * s * 0.1, height * s * 0.08), (width * s * 0.9, height * s * 0.08),
               (width * s * 0.86, height * s * 0.6), (width * s * 0.5, height * s * 0.96),
               (width * s * 0.14, height * s * 0.6)]
    draw.polygon(outline, fill=edge + (255,))
    inner = [((x - width * s / 2) * 0.78 + width * s / 2, (y - height * s / 2) * 0.78 + height * s / 2) for x, y in outline]
    draw.polygon(inner, fill=colour + (255,))
    draw.line([(width * s * 0.3, height * s * 0.75), (width * s * 0.72, height * s * 0.2)], fill=(70, 60, 60, 255),
              width=3 * s)
    return finish(image)


def heroic_gold(width, height):
    return shield(width, height, (230, 180, 60), (120, 70, 10))


def heroic_silver(width, height):
    return shield(width, height, (200, 204, 214), (96, 100, 110))


def flag(width, height):
    s = SUPERSAMPLE
    image = canvas(width, height)
    draw = ImageDraw.Draw(image)
    draw.rectangle([2 * s, 2 * s, 6 * s, height * s], fill=(80, 52, 26, 255))
    draw.polygon([(6 * s, 3 * s), (width * s, height * s * 0.22), (6 * s, height * s * 0.44)], fill=(200, 40, 40, 255),
                 outline=(110, 20, 20, 255))
    return finish(image)


def hint_arrow(width, height):
    """The hint window's arrow, pointing down at the level."""
    s = SUPERSAMPLE
    image = canvas(width, height)
    ImageDraw.Draw(image).polygon([(0, 0), (width * s, 0), (width * s / 2, height * s - 1)], fill=(112, 72, 36, 255))
    return finish(image)


def scroll_arrow(width, height, left):
    s = SUPERSAMPLE
    image = canvas(width, height)
    draw = ImageDraw.Draw(image)
    draw.rounded_rectangle([0, 0, width * s - 1, height * s - 1], radius=14 * s, fill=(60, 36, 16, 150))
    tip, back = (10, width - 12) if left else (width - 10, 12)
    draw.polygon([(tip * s, height * s / 2), (back * s, height * s * 0.22), (back * s, height * s * 0.78)],
                 fill=(250, 222, 150, 255), outline=(92, 48, 18, 255))
    return finish(image)


def scroll_left(width, height):
    return scroll_arrow(width, height, True)


def scroll_right(width, height):
    return scroll_arrow(width, height, False)


# ---- The clips ------------------------------------------------------------------

CLIP_SIZE = (768, 576)


@functools.lru_cache(maxsize=2)
def _clip_ground(kind):
    """What stays still in a clip: the land, drawn once."""
    w, h = CLIP_SIZE
    image = Image.new("RGBA", (w, h), (0, 0, 0, 0))
    draw = ImageDraw.Draw(image)
    if kind == "intro":
        far, near, ground = (86, 118, 100), (70, 112, 62), (56, 92, 48)
    else:
        far, near, ground = (34, 40, 70), (28, 36, 52), (22, 28, 40)
    for colour, base, waves, phase in ((far, 330, [(2, 30), (5, 12)], 7), (near, 390, [(3, 22), (7, 9)], 8)):
        ridge = periodic_ridge(w, base, waves, phase)
        draw.polygon([(0, h)] + [(x, ridge[x]) for x in range(w + 1)] + [(w, h)], fill=colour + (255,))
    draw.rectangle([0, 470, w, h], fill=ground + (255,))
    rng = random.Random(9 if kind == "intro" else 10)
    ridge = periodic_ridge(w, 390, [(3, 22), (7, 9)], 8)
    for _ in range(6):
        x = rng.randint(60, 700)
        y = ridge[x] + 8
        bw, bh = rng.randint(30, 46), rng.randint(20, 28)
        wall = (226, 208, 180) if kind == "intro" else (70, 64, 70)
        draw.rectangle([x - bw / 2, y - bh, x + bw / 2, y], fill=wall + (255,))
        draw.polygon([(x - bw / 2 - 5, y - bh), (x, y - bh - bw * 0.55), (x + bw / 2 + 5, y - bh)],
                     fill=(140, 60, 40, 255) if kind == "intro" else (60, 30, 30, 255))
        if kind == "final":
            draw.rectangle([x - 4, y - bh + 6, x + 4, y - bh + 14], fill=(255, 210, 110, 255))
    return image


def clip_frame(kind, index, count):
    """One frame of a clip. The intro: dawn over the marsh while a traveller
    walks to the village and the title rises. The final clip: night over the
    saved village, with fireworks."""
    w, h = CLIP_SIZE
    t = index / max(count - 1, 1)
    if kind == "intro":
        top = mix((30, 34, 70), (96, 150, 214), min(1.0, t * 1.4))
        low = mix((120, 70, 60), (236, 214, 170), min(1.0, t * 1.4))
    else:
        top, low = (10, 12, 30), (40, 36, 70)
    image = vertical_gradient(w, h, [(0.0, top + (255,)), (0.7, low + (255,)), (1.0, low + (255,))])
    draw = ImageDraw.Draw(image)
    if kind == "intro":
        sun_y = 420 - 260 * t
        halo = Image.new("RGBA", (w, h), (0, 0, 0, 0))
        ImageDraw.Draw(halo).ellipse([520 - 110, sun_y - 110, 520 + 110, sun_y + 110], fill=(255, 236, 180, 120))
        image.alpha_composite(halo.filter(ImageFilter.GaussianBlur(40)))
        draw.ellipse([520 - 40, sun_y - 40, 520 + 40, sun_y + 40], fill=(255, 244, 200, 255))
    else:
        rng = random.Random(77)
        for _ in range(90):
            x, y = rng.uniform(0, w), rng.uniform(0, 300)
            draw.point((x, y), fill=(255, 255, 230, 255))
        for burst in range(4):
            start = burst * 0.22 + 0.05
            age = t - start
            if 0.0 <= age < 0.3:
                cx, cy = 160 + burst * 150, 120 + (burst % 2) * 60
                radius = 20 + age * 400
                colour = [(255, 120, 90), (120, 220, 255), (255, 230, 120), (180, 255, 160)][burst]
                fade = int(255 * (1 - age / 0.3))
                for k in range(16):
                    a = k * math.pi / 8
                    x, y = cx + math.cos(a) * radius, cy + math.sin(a) * radius
                    draw.ellipse([x - 4, y - 4, x + 4, y + 4], fill=colour + (fade,))
    image.alpha_composite(_clip_ground(kind))
    if kind == "intro":
        # The traveller: a cloaked figure with a staff, walking.
        x = 80 + 420 * t
        step = math.sin(index * 0.6) * 6
        draw.polygon([(x - 14, 500), (x, 446), (x + 14, 500)], fill=(60, 40, 30, 255))
        draw.ellipse([x - 8, 432, x + 8, 448], fill=(230, 190, 150, 255))
        draw.line([(x - 6, 500), (x - 6 + step, 520)], fill=(40, 26, 20, 255), width=4)
        draw.line([(x + 6, 500), (x + 6 - step, 520)], fill=(40, 26, 20, 255), width=4)
        draw.line([(x + 18, 440), (x + 16, 520)], fill=(110, 70, 36, 255), width=3)
    if (kind == "intro" and t > 0.5) or kind == "final":
        alpha = int(255 * min(1.0, (t - 0.5) * 4)) if kind == "intro" else 255
        words = "Wendmire" if kind == "intro" else "~ Wendmire ~"
        layer = Image.new("RGBA", (w, h), (0, 0, 0, 0))
        text_centred(ImageDraw.Draw(layer), (0, 40, w, 150), words, ImageFont.truetype(SERIF_BOLD, 72),
                     (250, 222, 150, alpha), stroke=3, stroke_fill=(92, 48, 18, alpha))
        image.alpha_composite(layer)
    return image.convert("RGB")
