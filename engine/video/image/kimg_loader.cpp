// kimg and jpga loading: both read their parts through windows onto the
// input file and decode them with the PNG and JPEG routines.
#include "engine/video/image/kimg_loader.h"

#include "engine/core/logger.h"
#include "engine/video/image/jpeg_codec.h"
#include "engine/video/image/png_codec.h"

namespace kyr {

namespace {

// Decodes two container formats that keep colour and alpha as separate streams, and merges them
// into one image. The kimg path takes its layout from a trailer at the end of the file, the jpga
// path from a header at the start. Either way each stream is decoded through its own subrange
// window, so a decoder sees it as a whole file. Merging pairs colour and alpha pixels by index,
// not by position, which is why both paths compare pixel counts first.
void logWithName(const c8* prefix, const stringw& name, s32 level) {
    getLogger()->write(stringw(prefix) + name, level);
}

// Little endian: the bytes 0x34, 0x12 give 0x1234.
u16 readU16(const u8* p) { return static_cast<u16>(p[0] | (p[1] << 8)); }
u32 readU32(const u8* p) { return pixel::load32(p); }

// The kimg magic is the last four bytes of the file, so the content test has to look there and not
// at the start.
bool readLastU32(IInputFile* file, u32* value) {
    const s32 size = file->getSize();
    if (size < 4 || !file->seek(size - 4)) return false;
    u8 bytes[4];
    if (file->read(bytes, 4) != 4) return false;
    *value = readU32(bytes);
    return true;
}

// A raw part: u32 width, u32 height, then the rows in the given format.
RefHandle<Image> decodeRawPart(IInputFile* part, ColorFormat format, const ResourceKey& key) {
    u8 header[8];
    if (part->read(header, 8) != 8) {
        logWithName("RAW header missing: ", part->getFileName(), 3);
        return nullptr;
    }
    const u32 width = readU32(header);
    const u32 height = readU32(header + 4);
    // Width and height come straight from the file, so they are checked before any allocation
    // depends on them.
    if (!isDecodableImageSize(width, height)) {
        logWithName("RAW image size out of range: ", part->getFileName(), 3);
        return nullptr;
    }
    auto image = makeRef<Image>(key, format, Dimension2D{width, height});
    if (!image->getData()) return nullptr;
    // The size limit keeps this cast in range: 2^26 pixels of 4 bytes are 268435456 bytes.
    const s32 bytes = static_cast<s32>(image->getImageDataSizeInBytes());
    // Unlike a short header, missing row bytes cost only a warning and the image is still
    // returned.
    if (part->read(image->getData(), bytes) != bytes) {
        getLogger()->write(part->getFileName() + " RAW data size mismatch!", 2);
    }
    return image;
}

// Only the raw codec obeys the format argument. JPEG parts, for example, come back as R8G8B8, so
// the caller must check the format of what it gets. Unknown codec bytes fall out of the switch and
// end as an error.
RefHandle<Image> decodePart(IInputFile* part, u8 codec, ColorFormat format, const ResourceKey& key) {
    switch (static_cast<KimgCodec>(codec)) {
        case KimgCodec::Raw: return decodeRawPart(part, format, key);
        case KimgCodec::Png: return loadPngImage(part, key);
        case KimgCodec::Jpeg: return loadJpegImage(part, key);
        case KimgCodec::None: break;
    }
    logWithName("kimg part codec not supported: ", part->getFileName(), 3);
    return nullptr;
}

// Widened before multiplying: 65536 by 65536 would wrap to 0 in 32 bits.
u64 pixelCount(const Image* image) { return u64{image->getWidth()} * image->getHeight(); }

}  // namespace

bool KimgImageLoader::isLoadableExtension(const stringw& extension) const {
    return extension == u"kimg";
}

bool KimgImageLoader::isLoadableFormat(IInputFile* file) const {
    u32 magic = 0;
    return file && readLastU32(file, &magic) && magic == kKimgMagic;
}

RefHandle<Image> KimgImageLoader::loadImage(IInputFile* file, const ResourceKey& key) const {
    if (!file) return nullptr;
    const stringw& name = file->getFileName();
    const s32 size = file->getSize();
    u8 trailer[kKimgTrailerSize];
    if (size < kKimgTrailerSize || !file->seek(size - kKimgTrailerSize) ||
        file->read(trailer, kKimgTrailerSize) != kKimgTrailerSize) {
        logWithName("kimg file too short: ", name, 3);
        return nullptr;
    }
    const u16 version = readU16(trailer + 26);
    // Older versions are accepted too; they just get no trim margins at the end.
    if (version > kKimgTrimVersion) {
        logWithName("kimg version not supported: ", name, 3);
        return nullptr;
    }
    const u16 formatCode = readU16(trailer + 24);
    // Checked before the cast, so the enum only ever holds a known format.
    if (formatCode >= kColorFormatCount) {
        logWithName("kimg colour format not supported: ", name, 3);
        return nullptr;
    }
    const auto format = static_cast<ColorFormat>(formatCode);
    const u32 rgbSize = readU32(trailer + 16);
    const s32 partsEnd = size - kKimgTrailerSize;
    // This keeps the colour window in front of the trailer and makes the later casts to s32
    // lossless.
    if (rgbSize > static_cast<u32>(partsEnd)) {
        logWithName("kimg part sizes out of range: ", name, 3);
        return nullptr;
    }
    const u8 alphaCodec = trailer[20];
    const u8 rgbCodec = trailer[21];

    RefHandle<Image> rgb;
    {
        auto window = makeRef<SubrangeReadFile>(stringw("rgb.kimg"), file, 0, static_cast<s32>(rgbSize));
        rgb = decodePart(window.get(), rgbCodec, format, key);
    }
    if (!rgb) return nullptr;

    RefHandle<Image> alpha;
    // Alpha is optional: with codec 0, a format without alpha or a part that fails to decode,
    // loading goes on with the colour part alone.
    if (alphaCodec != 0 && colorFormatHasAlpha(format)) {
        // Alpha fills the gap between colour and trailer: with rgbSize 600 and partsEnd 1000 it
        // starts at 600 and is 400 bytes long.
        const s32 alphaStart = static_cast<s32>(rgbSize);
        auto window = makeRef<SubrangeReadFile>(stringw("alpha.kimg"), file, alphaStart, partsEnd - alphaStart);
        alpha = decodePart(window.get(), alphaCodec, format, key);
        if (alpha && pixelCount(alpha.get()) < pixelCount(rgb.get())) {
            // One alpha pixel is read per colour pixel: a smaller part would
            // be read past its end.
            logWithName("kimg alpha part smaller than its colour part: ", name, 2);
            alpha = nullptr;
        }
    }

    if (alpha) {
        // The merge writes whole alpha bytes, so it works in A8R8G8B8 whatever the final format
        // is.
        if (rgb->getColorFormat() != ColorFormat::A8R8G8B8) {
            rgb = convertImage(key, ColorFormat::A8R8G8B8, rgb.get());
            if (!rgb) return nullptr;
        }
        const ColorFormat alphaFormat = alpha->getColorFormat();
        if (alphaFormat == ColorFormat::A8R8G8B8 || alphaFormat == ColorFormat::R8G8B8) {
            const u32 step = alpha->getBytesPerPixel();
            const u64 count = pixelCount(rgb.get());
            u8* to = rgb->getData();
            const u8* from = alpha->getData();
            // Byte 3 of a colour pixel is its alpha. The value is the first byte of the alpha
            // pixel, blue for A8R8G8B8 and red for R8G8B8. Pixel 2 writes byte 11 from byte 8 with
            // step 4, or from byte 6 with step 3.
            for (u64 i = 0; i < count; ++i) to[4 * i + 3] = from[step * i];
        }
    }

    RefHandle<Image> result = rgb;
    // The trailer's format wins over what the decoder or the merge produced.
    if (result->getColorFormat() != format) {
        result = convertImage(key, format, rgb.get());
        if (!result) return nullptr;
    }
    // Set after the last conversion, because convertImage makes a new image and does not carry the
    // trim margins over.
    result->setKimg(trailer[22] != 0);
    if (version == kKimgTrimVersion) {
        result->setTrimMargins(readU16(trailer + 2), readU16(trailer + 4), readU16(trailer + 6),
                               readU16(trailer + 8));
    }
    return result;
}

bool JpgaImageLoader::isLoadableExtension(const stringw& extension) const {
    return extension == u"jpga";
}

bool JpgaImageLoader::isLoadableFormat(IInputFile* file) const {
    u8 bytes[4];
    return file && file->read(bytes, 4) == 4 && readU32(bytes) == kJpgaMagic;
}

RefHandle<Image> JpgaImageLoader::loadImage(IInputFile* file, const ResourceKey& key) const {
    if (!file) return nullptr;
    const stringw& name = file->getFileName();
    u8 header[kJpgaHeaderSize];
    if (file->read(header, kJpgaHeaderSize) != kJpgaHeaderSize) {
        logWithName("jpga file too short: ", name, 3);
        return nullptr;
    }
    if (readU32(header + 4) != kJpgaVersion) {
        logWithName("jpga version not supported: ", name, 3);
        return nullptr;
    }
    const u32 alphaOffset = readU32(header + 8);
    const s32 size = file->getSize();
    // Both streams must have at least one byte: an offset equal to the header size would leave no
    // colour, one equal to the file size no alpha.
    if (alphaOffset <= static_cast<u32>(kJpgaHeaderSize) || alphaOffset >= static_cast<u32>(size)) {
        logWithName("jpga alpha offset out of range: ", name, 3);
        return nullptr;
    }
    const s32 split = static_cast<s32>(alphaOffset);
    auto colourWindow = makeRef<SubrangeReadFile>(stringw("rgb.jpga"), file, kJpgaHeaderSize, split - kJpgaHeaderSize);
    auto alphaWindow = makeRef<SubrangeReadFile>(stringw("alpha.jpga"), file, split, size - split);
    // The two intermediate images get an empty key; only the merged result carries the caller's.
    // Alpha is not decoded when colour has failed.
    RefHandle<Image> colour = loadJpegImage(colourWindow.get(), ResourceKey());
    RefHandle<Image> alpha = colour ? loadJpegImage(alphaWindow.get(), ResourceKey()) : nullptr;
    if (!colour || !alpha) {
        logWithName("Can't decode jpga streams: ", name, 3);
        return nullptr;
    }
    // Stricter than kimg, which drops a small alpha part and keeps the colour: here the whole load
    // fails.
    if (pixelCount(alpha.get()) < pixelCount(colour.get())) {
        logWithName("jpga alpha stream smaller than its colour stream: ", name, 3);
        return nullptr;
    }
    RefHandle<Image> result = convertImage(key, ColorFormat::A8R8G8B8, colour.get());
    if (!result) return nullptr;
    const u64 count = pixelCount(result.get());
    u8* to = result->getData();
    const u8* from = alpha->getData();
    // loadJpegImage returns R8G8B8, so the alpha step is fixed at 3 and the red byte supplies the
    // value.
    for (u64 i = 0; i < count; ++i) to[4 * i + 3] = from[3 * i];
    return result;
}

}  // namespace kyr
