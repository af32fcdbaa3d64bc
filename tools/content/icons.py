#!/usr/bin/python3
"""Draws the game's desktop icon: a timber house with a red roof on a green
hill under an evening sky, on a rounded tile. It is drawn once at 1024
pixels and scaled down to each size desktops ask for, so the small ones
stay smooth; the pixels depend only on this code.

Usage: icons.py OUT
writes OUT/hicolor/SIZExSIZE/apps/kyr.png for each size.
"""

import os
import sys

from PIL import Image, ImageDraw

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import art  # noqa: E402

SIZES = (16, 22, 24, 32, 48, 64, 128, 256, 512)
MASTER = 1024


def draw_master():
    n = MASTER
    tile = Image.new("RGBA", (n, n), (0, 0, 0, 0))
    sky = art.vertical_gradient(n, n, [(0.0, (52, 92, 168, 255)), (0.6, (238, 170, 92, 255)), (1.0, (250, 214, 140, 255))])
    scene = sky.convert("RGBA")
    draw = ImageDraw.Draw(scene)
    # The low sun behind the hill.
    draw.ellipse((n * 0.56, n * 0.30, n * 0.86, n * 0.60), fill=(255, 236, 150, 255))
    # The hill.
    draw.ellipse((-n * 0.35, n * 0.62, n * 1.35, n * 1.70), fill=(70, 132, 54, 255))
    draw.ellipse((-n * 0.20, n * 0.70, n * 1.20, n * 1.80), fill=(92, 156, 64, 255))
    # The house: walls, beams, roof, door and window.
    left, right, eaves, ground = n * 0.26, n * 0.70, n * 0.50, n * 0.78
    draw.rectangle((left, eaves, right, ground), fill=(222, 196, 150, 255), outline=(96, 60, 30, 255), width=18)
    draw.line((left, (eaves + ground) / 2, right, (eaves + ground) / 2), fill=(120, 76, 38, 255), width=14)
    draw.polygon([(left - n * 0.07, eaves + 8), ((left + right) / 2, n * 0.24), (right + n * 0.07, eaves + 8)],
                 fill=(186, 52, 40, 255), outline=(110, 28, 22, 255))
    draw.rectangle((n * 0.42, n * 0.60, n * 0.53, ground), fill=(110, 64, 30, 255))
    draw.rectangle((n * 0.58, n * 0.56, n * 0.66, n * 0.64), fill=(255, 226, 120, 255), outline=(96, 60, 30, 255),
                   width=10)
    # The rounded tile the scene is cut to.
    mask = Image.new("L", (n, n), 0)
    ImageDraw.Draw(mask).rounded_rectangle((n * 0.03, n * 0.03, n * 0.97, n * 0.97), radius=n * 0.18, fill=255)
    tile.paste(scene, (0, 0), mask)
    ImageDraw.Draw(tile).rounded_rectangle((n * 0.03, n * 0.03, n * 0.97, n * 0.97), radius=n * 0.18,
                                           outline=(60, 40, 24, 255), width=24)
    return tile


def main():
    if len(sys.argv) != 2:
        raise SystemExit(__doc__)
    out = sys.argv[1]
    master = draw_master()
    for size in SIZES:
        folder = os.path.join(out, "hicolor", "%dx%d" % (size, size), "apps")
        os.makedirs(folder, exist_ok=True)
        # No time stamp or other varying chunk: the same code gives the same bytes.
        master.resize((size, size), Image.LANCZOS).save(os.path.join(folder, "kyr.png"), optimize=True)


if __name__ == "__main__":
    main()
