"""The game's pictures, drawn from code: logos, loading pictures, the main
menu's sky and scrolling layers, buttons and panels, the title and the
cursors. Every picture depends only on the code and its fixed seeds, so
drawing it again gives the same pixels.

Pictures are drawn at twice their size and scaled down, which smooths their
edges.
"""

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
