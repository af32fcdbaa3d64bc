// PNG codec over libpng. The library reports errors by jumping back to the
// call that set the jump point, so each library phase runs in a function of
// its own that holds nothing with a destructor; everything it makes is kept
// in a plain state record that the caller frees whatever happened.
#include "engine/video/image/png_codec.h"

#include "engine/core/file_system.h"
#include "engine/core/logger.h"
#include "engine/video/image/color_converter.h"

#include <png.h>

#include <csetjmp>
#include <cstring>
#include <new>

namespace kyr {

namespace {

// Converts between PNG streams and in-memory images. Loading checks the 8-byte signature, lets
// readPngHeader choose the output layout, allocates pixels and a row table to match, has
// readPngRows fill them and then hands the pixels to an Image. Writing goes the other way:
// fillPngBuffer widens the image to 24 or 32 bits per pixel and writePngRows encodes the rows. The
// read and write callbacks bridge the library to the engine's files, and a short transfer becomes
// a library error. The loader and writer classes only forward to these two routines and test names
// or signatures.
void logWithName(const c8* prefix, const stringw& name) {
    getLogger()->write(stringw(prefix) + name, 3);
}

// The library requires that its error handler never returns. The jump lands in the setjmp of the
// phase that is running, which then sees a nonzero value and returns false. The jump point must
// therefore belong to a function still on the stack, so each phase sets its own before its first
// library call that can fail.
[[noreturn]] void onPngError(png_structp png, png_const_charp message) {
    {
        // Gone before the jump: nothing may be left to destroy on the way out.
        stringc line("PNG FATAL ERROR: ");
        line.append(message ? message : "");
        getLogger()->writeString(line, 3);
    }
    png_longjmp(png, 1);
}

void onPngRead(png_structp png, png_bytep data, png_size_t length) {
    auto* file = static_cast<IInputFile*>(png_get_io_ptr(png));
    // The length is unsigned and may be 64 bits wide while the file takes an s32, so larger
    // requests are refused before the cast could turn them negative. A short read counts as an
    // error too, which is how a truncated file ends the load.
    if (length > 0x7FFFFFFF || file->read(data, static_cast<s32>(length)) != static_cast<s32>(length)) {
        png_error(png, "Read Error");
    }
}

void onPngWrite(png_structp png, png_bytep data, png_size_t length) {
    auto* file = static_cast<IOutputFile*>(png_get_io_ptr(png));
    if (length > 0x7FFFFFFF || file->write(data, static_cast<s32>(length)) != static_cast<s32>(length)) {
        png_error(png, "Write Error");
    }
}

// The library would otherwise flush its I/O pointer as a C stream.
void onPngFlush(png_structp) {}

// Lives in the caller's frame and is reached through a pointer, so what a phase stored before an
// error is still valid after the jump; locals changed after setjmp would not be. Null defaults let
// the cleanup delete every pointer, whichever step failed.
struct PngReadState {
    png_structp png = nullptr;
    png_infop info = nullptr;
    png_bytep* rows = nullptr;
    u8* pixels = nullptr;
    png_uint_32 width = 0;
    png_uint_32 height = 0;
    int bitDepth = 0;
    int colorType = 0;
    png_size_t rowBytes = 0;
};

// Reads the header and sets up the transformations to 8-bit RGB or BGRA.
// False when the library reported an error.
bool readPngHeader(PngReadState* s, IInputFile* file) {
    if (setjmp(png_jmpbuf(s->png))) return false;
    png_set_read_fn(s->png, file, onPngRead);
    // The caller has already consumed the signature. Without this call the library would look for
    // it again at byte 8 and reject the file.
    png_set_sig_bytes(s->png, 8);
    // Set before the header is read, so an oversized width or height fails inside png_read_info,
    // before any pixel memory is requested.
    png_set_user_limits(s->png, kMaxDecodedImageSide, kMaxDecodedImageSide);
    png_read_info(s->png, s->info);
    png_get_IHDR(s->png, s->info, &s->width, &s->height, &s->bitDepth, &s->colorType, nullptr,
                 nullptr, nullptr);
    if (s->colorType == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(s->png);
    if (s->bitDepth < 8) {
        if (s->colorType == PNG_COLOR_TYPE_GRAY || s->colorType == PNG_COLOR_TYPE_GRAY_ALPHA) {
            png_set_expand_gray_1_2_4_to_8(s->png);
        } else {
            png_set_packing(s->png);
        }
    }
    // Transparency kept in a separate chunk becomes a real alpha channel, so palette, gray and RGB
    // files that have one come out with four channels.
    if (png_get_valid(s->png, s->info, PNG_INFO_tRNS)) png_set_tRNS_to_alpha(s->png);
    if (s->bitDepth == 16) png_set_strip_16(s->png);
    if (s->colorType == PNG_COLOR_TYPE_GRAY || s->colorType == PNG_COLOR_TYPE_GRAY_ALPHA) {
        png_set_gray_to_rgb(s->png);
    }
    // Interlaced files are read whole, their passes combined by the library.
    png_set_interlace_handling(s->png);
    png_read_update_info(s->png, s->info);
    // The update rewrote the info to describe the output, so the fields are fetched again. A 4-bit
    // palette file with transparency now reports depth 8 and RGB with alpha, and the caller sizes
    // its buffer from these values, not from those stored in the file.
    png_get_IHDR(s->png, s->info, &s->width, &s->height, &s->bitDepth, &s->colorType, nullptr,
                 nullptr, nullptr);
    // Bytes blue, green, red, alpha: the A8R8G8B8 word.
    if (s->colorType == PNG_COLOR_TYPE_RGB_ALPHA) png_set_bgr(s->png);
    s->rowBytes = png_get_rowbytes(s->png, s->info);
    return true;
}

bool readPngRows(PngReadState* s) {
    if (setjmp(png_jmpbuf(s->png))) return false;
    png_read_image(s->png, s->rows);
    // Reads the chunks after the pixel data up to the end marker, so a file damaged or cut off
    // there fails the load even though its rows are complete. The null info means nothing from
    // those chunks is kept.
    png_read_end(s->png, nullptr);
    return true;
}

struct PngWriteState {
    png_structp png = nullptr;
    png_infop info = nullptr;
    png_bytep* rows = nullptr;
    png_uint_32 width = 0;
    png_uint_32 height = 0;
    int colorType = 0;
    int transforms = 0;
};

bool writePngRows(PngWriteState* s, IOutputFile* file) {
    if (setjmp(png_jmpbuf(s->png))) return false;
    png_set_write_fn(s->png, file, onPngWrite, onPngFlush);
    png_set_IHDR(s->png, s->info, s->width, s->height, 8, s->colorType, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    // The info record only borrows the row table. The caller keeps ownership of both the table and
    // the pixels and must hold them until png_write_png has returned.
    png_set_rows(s->png, s->info, s->rows);
    png_write_png(s->png, s->info, s->transforms, nullptr);
    return true;
}

// Fills buffer (rows of width x 3 or 4 bytes, no gaps) from the image.
void fillPngBuffer(const Image* image, u8* buffer) {
    // Formats with alpha must fill 4 bytes per pixel here and the others 3, matching the pitch
    // writePngImage derives from colorFormatHasAlpha; a new format needs both to agree. In the
    // A4R4G4B4 case, pixel 3 is read from bytes 6 and 7 and stored at bytes 12 to 15.
    const s32 count = static_cast<s32>(image->getWidth() * image->getHeight());
    const u8* data = image->getData();
    switch (image->getColorFormat()) {
        case ColorFormat::A1R5G5B5:
            CColorConverter::convert(data, ColorFormat::A1R5G5B5, count, buffer, ColorFormat::A8R8G8B8);
            break;
        case ColorFormat::A4R4G4B4:
            // The converter has no row for this source: widen pixel by pixel.
            for (s32 i = 0; i < count; ++i) {
                pixel::store32(buffer + 4 * i, pixel::a4r4g4b4ToArgb(pixel::load16(data + 2 * i)));
            }
            break;
        case ColorFormat::R5G6B5:
            CColorConverter::convert(data, ColorFormat::R5G6B5, count, buffer, ColorFormat::R8G8B8);
            break;
        case ColorFormat::R8G8B8: std::memcpy(buffer, data, static_cast<size_t>(count) * 3); break;
        case ColorFormat::A8R8G8B8: std::memcpy(buffer, data, static_cast<size_t>(count) * 4); break;
    }
}

}  // namespace

RefHandle<Image> loadPngImage(IInputFile* file, const ResourceKey& key) {
    if (!file) return nullptr;
    const stringw& name = file->getFileName();
    png_byte signature[8];
    if (file->read(signature, 8) != 8) {
        logWithName("Can't read png file: ", name);
        return nullptr;
    }
    if (png_sig_cmp(signature, 0, 8) != 0) {
        logWithName("Not really a png: ", name);
        return nullptr;
    }

    PngReadState state;
    // With no warning handler given, warnings stay with the library's default one; only fatal
    // errors reach the engine log through onPngError.
    state.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, onPngError, nullptr);
    if (!state.png) {
        logWithName("Internal PNG create read struct failure: ", name);
        return nullptr;
    }
    state.info = png_create_info_struct(state.png);
    if (!state.info) {
        logWithName("Internal PNG create info struct failure: ", name);
        png_destroy_read_struct(&state.png, nullptr, nullptr);
        return nullptr;
    }

    RefHandle<Image> image;
    bool ok = readPngHeader(&state, file);
    if (ok) {
        const bool alpha = state.colorType == PNG_COLOR_TYPE_RGB_ALPHA;
        const u32 bytesPerPixel = alpha ? 4 : 3;
        if (!isDecodableImageSize(state.width, state.height)) {
            logWithName("PNG image too large: ", name);
            // The image takes over the buffer as tightly packed rows, so the layout must match its
            // format exactly. A 100-pixel row has to be 400 bytes with alpha or 300 without.
            ok = false;
        } else if (state.bitDepth != 8 ||
                   (state.colorType != PNG_COLOR_TYPE_RGB && !alpha) ||
                   state.rowBytes != static_cast<png_size_t>(state.width) * bytesPerPixel) {
            logWithName("PNG layout not supported: ", name);
            ok = false;
        }
        if (ok) {
            // Left uninitialised: the read succeeds only once the library has
            // written every row whole (all passes of an interlaced file).
            state.pixels = new (std::nothrow) u8[state.rowBytes * state.height];
            if (!state.pixels) {
                logWithName("Internal PNG create image struct failure: ", name);
                ok = false;
            }
        }
        if (ok) {
            state.rows = new (std::nothrow) png_bytep[state.height];
            if (!state.rows) {
                logWithName("Internal PNG create row pointers failure: ", name);
                ok = false;
            }
        }
        if (ok) {
            for (u32 i = 0; i < state.height; ++i) state.rows[i] = state.pixels + state.rowBytes * i;
            ok = readPngRows(&state);
        }
        if (ok) {
            // The image adopts the pixel buffer and frees it.
            image = makeRef<Image>(key, alpha ? ColorFormat::A8R8G8B8 : ColorFormat::R8G8B8,
                                   Dimension2D{state.width, state.height}, state.pixels, true, true);
            // Ownership has passed to the image. Clearing the pointer keeps the shared cleanup
            // below from freeing the pixels a second time.
            state.pixels = nullptr;
            if (!image->getData()) {
                logWithName("Internal PNG create image struct failure: ", name);
                ok = false;
            }
        }
    }
    // Success and failure both pass through here once the two library structs exist. Pixels are
    // still set only if no image adopted them, and deleting null does nothing.
    delete[] state.rows;
    delete[] state.pixels;
    png_destroy_read_struct(&state.png, &state.info, nullptr);
    if (!ok) return nullptr;
    return image;
}

bool writePngImage(IOutputFile* file, const Image* image) {
    if (!file || !image) return false;
    const stringw& name = file->getFileName();

    PngWriteState state;
    state.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, onPngError, nullptr);
    if (!state.png) {
        logWithName("Internal PNG create write struct failure: ", name);
        return false;
    }
    state.info = png_create_info_struct(state.png);
    if (!state.info) {
        logWithName("Internal PNG create info struct failure: ", name);
        png_destroy_write_struct(&state.png, nullptr);
        return false;
    }

    const ColorFormat format = image->getColorFormat();
    const bool alpha = colorFormatHasAlpha(format);
    const u32 bytesPerPixel = alpha ? 4 : 3;
    state.width = image->getWidth();
    state.height = image->getHeight();
    state.colorType = alpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB;
    // The 32-bit rows are A8R8G8B8 words; the file wants red first.
    state.transforms = alpha ? PNG_TRANSFORM_BGR : PNG_TRANSFORM_IDENTITY;

    bool ok = true;
    // Rows are packed without padding, as fillPngBuffer writes them. A 10-pixel row takes 40 bytes
    // for A4R4G4B4 and 30 for R5G6B5, although both use 20 bytes in the source.
    const size_t pitch = static_cast<size_t>(state.width) * bytesPerPixel;
    u8* buffer = new (std::nothrow) u8[pitch * state.height + 1];
    if (!buffer) {
        logWithName("Internal PNG create image failure: ", name);
        ok = false;
    }
    if (ok) {
        if (image->getData()) fillPngBuffer(image, buffer);
        state.rows = new (std::nothrow) png_bytep[state.height + 1];
        if (!state.rows) {
            logWithName("Internal PNG create row pointers failure: ", name);
            ok = false;
        }
    }
    if (ok) {
        for (u32 i = 0; i < state.height; ++i) state.rows[i] = buffer + pitch * i;
        ok = writePngRows(&state, file);
    }
    delete[] state.rows;
    delete[] buffer;
    png_destroy_write_struct(&state.png, &state.info);
    return ok;
}

bool PngImageLoader::isLoadableExtension(const stringw& extension) const {
    return extension == u"png";
}

// Consumes the 8 bytes and does not seek back. Since loadPngImage reads the signature from the
// current position, the file must be rewound between this test and the load.
bool PngImageLoader::isLoadableFormat(IInputFile* file) const {
    if (!file) return false;
    png_byte signature[8];
    if (file->read(signature, 8) != 8) return false;
    return png_sig_cmp(signature, 0, 8) == 0;
}

RefHandle<Image> PngImageLoader::loadImage(IInputFile* file, const ResourceKey& key) const {
    return loadPngImage(file, key);
}

// Takes a whole file name, unlike the loader's extension test, so the extension is cut out first;
// letter case is ignored.
bool PngImageWriter::isWritableExtension(const stringw& fileName) const {
    return getExtension(fileName).equalsIgnoreCase(stringw(u"png"));
}

bool PngImageWriter::writeImage(IOutputFile* file, const Image* image, s32) const {
    return writePngImage(file, image);
}

}  // namespace kyr
