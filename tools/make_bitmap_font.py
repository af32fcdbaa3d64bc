#!/usr/bin/python3
"""Renders a bitmap font for the engine from a TrueType font: one page of
white glyphs on a clear background (PNG) and the font file that describes
them (XML, as BitmapFont reads it). The output depends only on the font
file, the size and the characters, so running it again gives the same bytes.

Usage: make_bitmap_font.py FONT.ttf SIZE OUT_BASENAME [PAGE_WIDTH]
writes OUT_BASENAME.png and OUT_BASENAME.xml; the XML names the page by its
file name, so both go into the same folder.
"""

import os
import sys

from PIL import Image, ImageDraw, ImageFont

# Printable ASCII, the Cyrillic letters a Russian name needs, and the
# quotation marks, dashes and ellipsis that Russian texts set.
CHARACTERS = ([chr(c) for c in range(0x20, 0x7F)] + [chr(c) for c in range(0x410, 0x450)] + ["\u0401", "\u0451"] +
              ["\u00ab", "\u00bb", "\u2013", "\u2014", "\u2026"])
# Pairs whose kerning the font file keeps, when the font kerns them.
KERNING_CANDIDATES = "AV AW AY AT LT LV LY PA TA TO Ta Te To Tr VA Va Ve Vo WA Wa We Wo YA Ya Ye Yo av aw ay ov ow oy".split()
PADDING = 1


def xml_escape(text):
    return (text.replace("&", "&amp;").replace('"', "&quot;").replace("<", "&lt;").replace(">", "&gt;"))


def main():
    if len(sys.argv) < 4:
        sys.exit(__doc__)
    font_path, size, out_base = sys.argv[1], int(sys.argv[2]), sys.argv[3]
    page_width = int(sys.argv[4]) if len(sys.argv) > 4 else 256
    font = ImageFont.truetype(font_path, size, layout_engine=ImageFont.Layout.BASIC)
    ascent, descent = font.getmetrics()

    # Each glyph: its ink box relative to the pen at the line's top, found
    # by drawing it (the font's own boxes run to the advance, not the ink),
    # and its advance.
    glyphs = []
    margin = size * 2
    for c in CHARACTERS:
        advance = font.getlength(c)
        scratch = Image.new("L", (margin * 3, margin * 3), 0)
        ImageDraw.Draw(scratch).text((margin, margin), c, font=font, fill=255, anchor="la")
        ink = scratch.getbbox()
        if ink is None:
            box = (0, 0, 0, 0)
        else:
            box = (ink[0] - margin, ink[1] - margin, ink[2] - margin, ink[3] - margin)
        glyphs.append((c, box, advance))

    # Shelf packing, row by row, in character order.
    placed = []
    x = y = PADDING
    row_height = 0
    for c, box, advance in glyphs:
        w = max(box[2] - box[0], 0)
        h = max(box[3] - box[1], 0)
        if x + w + PADDING > page_width:
            x = PADDING
            y += row_height + PADDING
            row_height = 0
        placed.append((c, box, advance, x, y, w, h))
        x += w + PADDING
        row_height = max(row_height, h)
    page_height = 1
    while page_height < y + row_height + PADDING:
        page_height *= 2

    page = Image.new("RGBA", (page_width, page_height), (255, 255, 255, 0))
    mask = Image.new("L", (page_width, page_height), 0)
    draw = ImageDraw.Draw(mask)
    for c, box, advance, px, py, w, h in placed:
        if w and h:
            draw.text((px - box[0], py - box[1]), c, font=font, fill=255, anchor="la")
    page.putalpha(mask)

    page_name = os.path.basename(out_base) + ".png"
    page.save(out_base + ".png", optimize=False)

    lines = ['<Font Type="Bitmap">',
             ' <Properties>',
             '  <vector2d Name="GlobalKerning" Value="0, 0"/>',
             '  <float Name="GlobalBaseline" Value="0"/>',
             ' </Properties>',
             ' <Texture Filename="%s"/>' % page_name]
    for c, box, advance, px, py, w, h in placed:
        # before: the left bearing and the ink's top below the line's top;
        # after: what is left of the advance past the ink, and the space
        # below the ink down to the line's bottom.
        before_x = box[0]
        before_y = box[1]
        after_x = round(advance) - box[0] - w
        after_y = max(ascent + descent - box[1] - h, 0) if h else ascent + descent
        lines.append(' <c c="%s" r="%d, %d, %d, %d" b="%d, %d" a="%d, %d"/>' %
                     (xml_escape(c), px, py, px + w, py + h, before_x, before_y, after_x, after_y))
    for pair in KERNING_CANDIDATES:
        # The basic layout applies the font's own kerning table.
        kerned = font.getlength(pair)
        amount = round(kerned - font.getlength(pair[0]) - font.getlength(pair[1]))
        if amount:
            lines.append(' <k c="%s" k="%d"/>' % (xml_escape(pair), amount))
    lines.append('</Font>')
    with open(out_base + ".xml", "w", encoding="utf-8", newline="\n") as out:
        out.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
