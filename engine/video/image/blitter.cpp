// The blitter's row functions and the table that picks them.
#include "engine/video/image/blitter.h"

#include "engine/video/image/image.h"

#include <algorithm>
#include <cstring>

namespace kyr {

using namespace pixel;

// Moves colour d towards c by alpha a (0 to 255) and returns the result with an alpha byte of 0.
// Alphas from 128 up gain one, so 255 becomes 256 and yields exactly c, while 0 yields the colour
// of d. With d = 0, a green of 200 and a = 128, k is 129 and the result is 200 * 129 / 256 = 100.
u32 blendArgb(u32 d, u32 c, u32 a) {
    const u32 k = a >= 128 ? a + 1 : a;
    // Red and blue share one multiplication because eight empty bits lie between them. A negative
    // difference wraps in unsigned arithmetic, and the final mask cuts off what spills out of each
    // channel.
    const u32 rb = ((d & 0x00FF00FFu) + ((((c & 0x00FF00FFu) - (d & 0x00FF00FFu)) * k) >> 8)) &
                   0x00FF00FFu;
    const u32 g = ((d & 0xFF00u) + ((((c & 0xFF00u) - (d & 0xFF00u)) * k) >> 8)) & 0xFF00u;
    return rb | g;
}

namespace {

using RowFunction = void (*)(const BlitJob&);

// Runs fn(source row, destination row) over the job's rows.
template <class Fn>
void forRows(const BlitJob& job, Fn fn) {
    const u8* s = job.source;
    u8* d = job.destination;
    // Steps by pitch and not by width, which skips any padding at the end of a row. Rows run from
    // top to bottom.
    for (u32 y = 0; y < job.height; ++y, s += job.sourcePitch, d += job.destinationPitch) fn(s, d);
}

// Equal formats have equal pixel sizes, so the destination's size measures the source row too.
// memmove allows the two ranges to overlap, as they can when an image is copied onto itself;
// memcpy would not.
void copySameFormat(const BlitJob& job) {
    const size_t bytes = static_cast<size_t>(job.width) * job.destinationBytesPerPixel;
    forRows(job, [&](const u8* s, u8* d) { std::memmove(d, s, bytes); });
}

// The byte counts are the steps from pixel to pixel and must agree with what pixelFn loads and
// stores. s and d are the lambda's own copies, so advancing them leaves the row starts held by
// forRows untouched.
template <u32 SrcBytes, u32 DstBytes, class Pixel>
void convertRows(const BlitJob& job, Pixel pixelFn) {
    forRows(job, [&](const u8* s, u8* d) {
        for (u32 x = 0; x < job.width; ++x, s += SrcBytes, d += DstBytes) pixelFn(s, d);
    });
}

// R8G8B8 keeps red in the first byte and has no alpha, so the pixel counts as opaque: bytes 0x10
// 0x20 0x30 give 0xFF102030.
u32 loadRgb(const u8* s) {
    return 0xFF000000u | (static_cast<u32>(s[0]) << 16) | (static_cast<u32>(s[1]) << 8) | s[2];
}
void storeRgb(u8* d, u32 c) {
    d[0] = static_cast<u8>(c >> 16);
    d[1] = static_cast<u8>(c >> 8);
    d[2] = static_cast<u8>(c);
}

// Each of these wrappers ties one conversion to its two pixel sizes. They must match the formats
// of the table row that names the wrapper, since nothing checks them at run time.
void argbTo1555(const BlitJob& j) {
    convertRows<4, 2>(j, [](const u8* s, u8* d) { store16(d, argbToA1r5g5b5(load32(s))); });
}
void rgbTo1555(const BlitJob& j) {
    convertRows<3, 2>(j, [](const u8* s, u8* d) { store16(d, argbToA1r5g5b5(loadRgb(s))); });
}
void r565To1555(const BlitJob& j) {
    convertRows<2, 2>(j, [](const u8* s, u8* d) { store16(d, r5g6b5ToA1r5g5b5(load16(s))); });
}
void rgbTo565(const BlitJob& j) {
    convertRows<3, 2>(j, [](const u8* s, u8* d) { store16(d, argbToR5g6b5(loadRgb(s))); });
}
void argbTo4444(const BlitJob& j) {
    convertRows<4, 2>(j, [](const u8* s, u8* d) { store16(d, argbToA4r4g4b4(load32(s))); });
}
void a1555ToArgb(const BlitJob& j) {
    convertRows<2, 4>(j, [](const u8* s, u8* d) { store32(d, a1r5g5b5ToArgb(load16(s))); });
}
void a4444ToArgb(const BlitJob& j) {
    convertRows<2, 4>(j, [](const u8* s, u8* d) { store32(d, a4r4g4b4ToArgb(load16(s))); });
}
void rgbToArgb(const BlitJob& j) {
    convertRows<3, 4>(j, [](const u8* s, u8* d) { store32(d, loadRgb(s)); });
}
void a1555ToRgb(const BlitJob& j) {
    convertRows<2, 3>(j, [](const u8* s, u8* d) { storeRgb(d, a1r5g5b5ToArgb(load16(s))); });
}
void argbToRgb(const BlitJob& j) {
    convertRows<4, 3>(j, [](const u8* s, u8* d) { storeRgb(d, load32(s)); });
}

// The source's alpha bit selects whose colour is kept. An opaque source gives its colour with the
// destination's alpha bit: 0xFC00 over 0x001F gives 0x7C00. A transparent one keeps the
// destination's colour but clears the alpha bit: 0x7C00 over 0x801F gives 0x001F.
u16 copyByAlpha1555(u16 s, u16 d) {
    return (s & 0x8000) ? static_cast<u16>((s & 0x7FFF) | (d & 0x8000))
                        : static_cast<u16>(d & 0x7FFF);
}

// The two ends skip the arithmetic. Alpha 255 stores the source whole, its alpha byte included,
// whereas the values between go through blendArgb and leave an alpha byte of 0.
u32 copyByAlphaArgb(u32 s, u32 d) {
    const u32 a = s >> 24;
    if (a == 0) return d;
    if (a == 255) return s;
    return blendArgb(d, s, a);
}

void copyByAlpha1555Rows(const BlitJob& j) {
    convertRows<2, 2>(j, [](const u8* s, u8* d) { store16(d, copyByAlpha1555(load16(s), load16(d))); });
}
void copyByAlphaArgbRows(const BlitJob& j) {
    convertRows<4, 4>(j, [](const u8* s, u8* d) { store32(d, copyByAlphaArgb(load32(s), load32(d))); });
}

// Multiplies each source pixel by the job's colour, then copies it by its alpha bit. Shifting by 5
// divides by 32 and not 31, so full white under a white tint comes out as 31 * 31 / 32 = 30.
void copyByAlphaColored1555Rows(const BlitJob& j) {
    const u16 c = argbToA1r5g5b5(j.argb);
    const u32 cr = (c >> 10) & 0x1F, cg = (c >> 5) & 0x1F, cb = c & 0x1F;
    convertRows<2, 2>(j, [&](const u8* s, u8* d) {
        const u16 p = load16(s);
        const u32 r = ((((p >> 10) & 0x1F) * cr) >> 5) & 0x1F;
        const u32 g = ((((p >> 5) & 0x1F) * cg) >> 5) & 0x1F;
        const u32 b = (((p & 0x1F) * cb) >> 5) & 0x1F;
        // The alpha bit survives only where both the pixel and the tint have it; otherwise
        // copyByAlpha1555 treats the pixel as transparent.
        const u16 m = static_cast<u16>((p & c & 0x8000) | (r << 10) | (g << 5) | b);
        store16(d, copyByAlpha1555(m, load16(d)));
    });
}

void copyByAlphaColoredArgbRows(const BlitJob& j) {
    const u32 c = j.argb;
    convertRows<4, 4>(j, [&](const u8* s, u8* d) {
        const u32 p = load32(s);
        // The product of two full alphas is 255 * 255 / 256 = 254, so even an opaque pixel with an
        // opaque tint is blended, not copied.
        const u32 a = ((p >> 24) * (c >> 24)) >> 8;
        const u32 r = (((p >> 16) & 0xFF) * ((c >> 16) & 0xFF)) >> 8;
        const u32 g = (((p >> 8) & 0xFF) * ((c >> 8) & 0xFF)) >> 8;
        const u32 b = ((p & 0xFF) * (c & 0xFF)) >> 8;
        // A product of zero leaves the destination pixel unwritten, alpha byte included. That also
        // happens for small alphas: 1 * 255 / 256 is 0.
        if (a != 0) store32(d, blendArgb(load32(d), (a << 24) | (r << 16) | (g << 8) | b, a));
    });
}

// The fill and blend rows write width pixels per row whatever source the
// job carries.
void fill1555(const BlitJob& j) {
    const u16 c = argbToA1r5g5b5(j.argb);
    // Two equal pixels in one word, so the byte order of the machine makes no difference to which
    // comes first.
    const u32 pair = static_cast<u32>(c) | (static_cast<u32>(c) << 16);
    u8* d = j.destination;
    for (u32 y = 0; y < j.height; ++y, d += j.destinationPitch) {
        u8* p = d;
        u32 x = 0;
        // Writes two pixels at a time, through memcpy because a row of 16-bit pixels need not
        // start on a 4-byte boundary. A width of 5 takes two pairs, and the line after the loop
        // stores the fifth pixel.
        for (; x + 2 <= j.width; x += 2, p += 4) std::memcpy(p, &pair, 4);
        if (x < j.width) store16(p, c);
    }
}

void fillArgb(const BlitJob& j) {
    u8* d = j.destination;
    for (u32 y = 0; y < j.height; ++y, d += j.destinationPitch) {
        u8* p = d;
        for (u32 x = 0; x < j.width; ++x, p += 4) store32(p, j.argb);
    }
}

void blendColor1555(const BlitJob& j) {
    const s32 a = static_cast<s32>(j.argb >> 24);
    // Scales alpha to 0 to 32 to suit 5-bit channels: 255 gives 256 / 8 = 32, the full colour; 128
    // gives 129 / 8 = 16, one half; anything below 8 gives 0.
    const s32 k = (a + a / 128) >> 3;
    const u16 c = argbToA1r5g5b5(j.argb);
    const s32 cr = (c >> 10) & 0x1F, cg = (c >> 5) & 0x1F, cb = c & 0x1F;
    u8* d = j.destination;
    for (u32 y = 0; y < j.height; ++y, d += j.destinationPitch) {
        u8* p = d;
        for (u32 x = 0; x < j.width; ++x, p += 2) {
            const u16 v = load16(p);
            const s32 dr = (v >> 10) & 0x1F, dg = (v >> 5) & 0x1F, db = v & 0x1F;
            // Signed arithmetic, as the difference may be negative: from 31 towards 0 with k = 16
            // it is -496, shifted to -16, which leaves 15.
            const s32 r = (dr + (((cr - dr) * k) >> 5)) & 0x1F;
            const s32 g = (dg + (((cg - dg) * k) >> 5)) & 0x1F;
            const s32 b = (db + (((cb - db) * k) >> 5)) & 0x1F;
            // The alpha bit is not carried over; every blended pixel is stored with it clear.
            store16(p, static_cast<u16>((r << 10) | (g << 5) | b));
        }
    }
}

// One alpha, the job colour's, holds for the whole area. Since blendArgb returns no alpha, the
// pixels written have an alpha byte of 0.
void blendColorArgb(const BlitJob& j) {
    const u32 a = j.argb >> 24;
    u8* d = j.destination;
    for (u32 y = 0; y < j.height; ++y, d += j.destinationPitch) {
        u8* p = d;
        for (u32 x = 0; x < j.width; ++x, p += 4) store32(p, blendArgb(load32(p), j.argb, a));
    }
}

// Both markers are negative and so never equal a format that isKnownFormat accepts. blit also
// passes kAnyFormat as the source format when there is no source image.
constexpr s32 kAnyFormat = -1;
constexpr s32 kSameFormat = -2;

struct BlitterRow {
    BlitOperation operation;
    s32 destinationFormat;
    s32 sourceFormat;
    RowFunction function;
};

constexpr s32 f(ColorFormat format) { return static_cast<s32>(format); }

// Searched in order; the first matching row wins.
constexpr BlitterRow kBlitterTable[] = {
    {BlitOperation::Copy, kSameFormat, kSameFormat, copySameFormat},
    {BlitOperation::Copy, f(ColorFormat::A1R5G5B5), f(ColorFormat::A8R8G8B8), argbTo1555},
    {BlitOperation::Copy, f(ColorFormat::A1R5G5B5), f(ColorFormat::R8G8B8), rgbTo1555},
    {BlitOperation::Copy, f(ColorFormat::A1R5G5B5), f(ColorFormat::R5G6B5), r565To1555},
    {BlitOperation::Copy, f(ColorFormat::R5G6B5), f(ColorFormat::R8G8B8), rgbTo565},
    {BlitOperation::Copy, f(ColorFormat::A4R4G4B4), f(ColorFormat::A8R8G8B8), argbTo4444},
    {BlitOperation::Copy, f(ColorFormat::A8R8G8B8), f(ColorFormat::A1R5G5B5), a1555ToArgb},
    {BlitOperation::Copy, f(ColorFormat::A8R8G8B8), f(ColorFormat::A4R4G4B4), a4444ToArgb},
    {BlitOperation::Copy, f(ColorFormat::A8R8G8B8), f(ColorFormat::R8G8B8), rgbToArgb},
    {BlitOperation::Copy, f(ColorFormat::R8G8B8), f(ColorFormat::A1R5G5B5), a1555ToRgb},
    {BlitOperation::Copy, f(ColorFormat::R8G8B8), f(ColorFormat::A8R8G8B8), argbToRgb},
    {BlitOperation::CopyByAlpha, f(ColorFormat::A1R5G5B5), f(ColorFormat::A1R5G5B5), copyByAlpha1555Rows},
    {BlitOperation::CopyByAlpha, f(ColorFormat::A8R8G8B8), f(ColorFormat::A8R8G8B8), copyByAlphaArgbRows},
    {BlitOperation::CopyByAlphaColored, f(ColorFormat::A1R5G5B5), f(ColorFormat::A1R5G5B5),
     copyByAlphaColored1555Rows},
    {BlitOperation::CopyByAlphaColored, f(ColorFormat::A8R8G8B8), f(ColorFormat::A8R8G8B8),
     copyByAlphaColoredArgbRows},
    {BlitOperation::Fill, f(ColorFormat::A1R5G5B5), kAnyFormat, fill1555},
    {BlitOperation::Fill, f(ColorFormat::A8R8G8B8), kAnyFormat, fillArgb},
    {BlitOperation::BlendColor, f(ColorFormat::A1R5G5B5), kAnyFormat, blendColor1555},
    {BlitOperation::BlendColor, f(ColorFormat::A8R8G8B8), kAnyFormat, blendColorArgb},
};

// A missing source arrives as kAnyFormat and can match only rows that accept any source, which are
// the fills and colour blends; a copy without a source finds nothing.
RowFunction findRowFunction(BlitOperation operation, s32 destinationFormat, s32 sourceFormat) {
    for (const BlitterRow& row : kBlitterTable) {
        if (row.operation != operation) continue;
        if (row.destinationFormat == kSameFormat) {
            if (destinationFormat == sourceFormat) return row.function;
            // The marker in this row is no real format, so the general comparison below must not
            // see it.
            continue;
        }
        if ((row.destinationFormat == kAnyFormat || row.destinationFormat == destinationFormat) &&
            (row.sourceFormat == kAnyFormat || row.sourceFormat == sourceFormat))
            return row.function;
    }
    // Null is no final refusal: for a plain copy, blit may still convert through ARGB.
    return nullptr;
}

// Copies between formats the table has no row for (R5G6B5 to 32-bit,
// anything from or to A4R4G4B4 ...): each pixel goes through 32-bit ARGB as
// getPixel reads it and setPixel writes it.
u32 loadAsArgb(const u8* s, ColorFormat format) {
    switch (format) {
        case ColorFormat::A1R5G5B5: return a1r5g5b5ToArgb(load16(s));
        case ColorFormat::A4R4G4B4: return a4r4g4b4ToArgb(load16(s));
        case ColorFormat::R5G6B5: return r5g6b5ToArgb(load16(s));
        case ColorFormat::R8G8B8: return loadRgb(s);
        case ColorFormat::A8R8G8B8: return load32(s);
    }
    // Reached only by a value outside the cases above, which blit keeps out with isKnownFormat.
    return 0;
}

void storeFromArgb(u8* d, ColorFormat format, u32 c) {
    switch (format) {
        case ColorFormat::A1R5G5B5: store16(d, argbToA1r5g5b5(c)); break;
        case ColorFormat::A4R4G4B4: store16(d, argbToA4r4g4b4(c)); break;
        case ColorFormat::R5G6B5: store16(d, argbToR5g6b5(c)); break;
        case ColorFormat::R8G8B8: storeRgb(d, c); break;
        case ColorFormat::A8R8G8B8: store32(d, c); break;
    }
}

// Slower than a table row, as both formats are looked up again for every pixel. From R5G6B5 to
// A8R8G8B8 the source moves on by 2 bytes and the destination by 4.
void convertThroughArgb(const BlitJob& job, ColorFormat sourceFormat, ColorFormat destinationFormat) {
    forRows(job, [&](const u8* s, u8* d) {
        for (u32 x = 0; x < job.width; ++x, s += job.sourceBytesPerPixel, d += job.destinationBytesPerPixel) {
            storeFromArgb(d, destinationFormat, loadAsArgb(s, sourceFormat));
        }
    });
}

// The cast turns negative values into very large ones, so a single comparison checks both ends. It
// relies on A8R8G8B8 having the highest value of the known formats.
bool isKnownFormat(ColorFormat format) { return static_cast<u32>(format) <= static_cast<u32>(ColorFormat::A8R8G8B8); }

s32 clampToS32(s64 v) {
    return static_cast<s32>(std::clamp<s64>(v, INT32_MIN, INT32_MAX));
}

}  // namespace

// Picks the row function first, then cuts the area to the source and to the destination, and last
// describes what remains as a job. False means that nothing was written: no function for the
// formats, no pixel data or an empty area.
bool blit(BlitOperation operation, Image* destination, const IntRect* destinationClip,
          const IntPoint* destinationPos, const Image* source, const IntRect* sourceRect,
          u32 argb) {
    // Without a destination there is nothing to write to, whatever the table
    // says about two missing images having the same format.
    if (!destination || !destination->getData()) return false;
    // A null source is a valid request for the operations that only need a colour.
    const s32 sourceFormat = source ? static_cast<s32>(source->getColorFormat()) : kAnyFormat;
    const RowFunction function =
        findRowFunction(operation, static_cast<s32>(destination->getColorFormat()), sourceFormat);
    // A copy without a row of its own converts pixel by pixel.
    const bool throughArgb = !function && operation == BlitOperation::Copy && source &&
                             isKnownFormat(source->getColorFormat()) && isKnownFormat(destination->getColorFormat());
    if (!function && !throughArgb) return false;
    // Applies to every operation: a source that is given but has no pixels stops even a fill,
    // which would not read it.
    if (source && !source->getData()) return false;

    const IntPoint pos = destinationPos ? *destinationPos : IntPoint{0, 0};
    s64 px = pos.x;
    s64 py = pos.y;

    // Stays empty when neither a source nor a rectangle is given, and the blit then ends with
    // false. A fill without a source must therefore pass its size in sourceRect.
    IntRect src{};
    if (sourceRect) {
        src = *sourceRect;
        if (source) {
            // Read only inside the source; what the cut removed from the top
            // left moves the destination with it.
            const IntRect bounds{0, 0, static_cast<s32>(source->getWidth()),
                                 static_cast<s32>(source->getHeight())};
            const IntRect clipped = intersect(src, bounds);
            // A source rectangle from x = -3 to 10 placed at 20 is cut to 0 to 10 and moves to 23,
            // so each remaining pixel lands where it would have without the cut.
            px += s64{clipped.x0} - src.x0;
            py += s64{clipped.y0} - src.y0;
            src = clipped;
            if (src.isEmpty()) return false;
        }
    } else if (source) {
        src = {0, 0, static_cast<s32>(source->getWidth()), static_cast<s32>(source->getHeight())};
    }

    const IntRect destBounds{0, 0, static_cast<s32>(destination->getWidth()),
                             static_cast<s32>(destination->getHeight())};
    // A clip larger than the destination never lets a row write past it.
    const IntRect clip = destinationClip ? intersect(*destinationClip, destBounds) : destBounds;

    // In 64 bits: without a source the given rectangle is not clipped to
    // anything, and its corners may lie as far apart as 32 bits allow.
    const IntRect destRect{clampToS32(px), clampToS32(py), clampToS32(px + (s64{src.x1} - src.x0)),
                           clampToS32(py + (s64{src.y1} - src.y0))};
    // Lies inside the destination whatever clip was given, so the corner is never negative and the
    // casts to size_t below are sound.
    const IntRect clipped = intersect(clip, destRect);
    if (clipped.isEmpty()) return false;

    BlitJob job;
    job.destinationRect = clipped;
    job.width = static_cast<u32>(clipped.width());
    job.height = static_cast<u32>(clipped.height());
    // Carries the destination's cut back to the source: at position -5 with a source starting at x
    // = 10, five columns fall away and reading starts at 15.
    job.sourceRect = {clampToS32(s64{src.x0} + (s64{clipped.x0} - destRect.x0)),
                      clampToS32(s64{src.y0} + (s64{clipped.y0} - destRect.y0)), 0, 0};
    job.sourceRect.x1 = clampToS32(s64{job.sourceRect.x0} + clipped.width());
    job.sourceRect.y1 = clampToS32(s64{job.sourceRect.y0} + clipped.height());
    job.argb = argb;
    job.destinationBytesPerPixel = destination->getBytesPerPixel();
    job.destinationPitch = destination->getPitch();
    job.destination = destination->getData() +
                      static_cast<size_t>(clipped.y0) * job.destinationPitch +
                      static_cast<size_t>(clipped.x0) * job.destinationBytesPerPixel;
    // The source address is formed only when there is an image; the fill and colour blend rows
    // never read it.
    if (source) {
        job.sourceBytesPerPixel = source->getBytesPerPixel();
        job.sourcePitch = source->getPitch();
        job.source = source->getData() +
                     static_cast<size_t>(job.sourceRect.y0) * job.sourcePitch +
                     static_cast<size_t>(job.sourceRect.x0) * job.sourceBytesPerPixel;
    } else {
        job.sourcePitch = job.destinationBytesPerPixel * job.width;
    }
    if (function) {
        function(job);
    } else {
        // The source may be dereferenced here because throughArgb is true only when there is one.
        convertThroughArgb(job, source->getColorFormat(), destination->getColorFormat());
    }
    return true;
}

}  // namespace kyr
