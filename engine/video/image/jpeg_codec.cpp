// JPEG codec over libjpeg, fed from and to the engine's own files. The
// library reports fatal errors by jumping back to the call that set the jump
// point: each library phase runs in a function of its own that holds nothing
// with a destructor, and keeps what it makes in a plain state record that the
// caller frees whatever happened.
#include "engine/video/image/jpeg_codec.h"

#include "engine/core/file_system.h"
#include "engine/core/logger.h"
#include "engine/video/image/color_converter.h"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include <jerror.h>
#include <jpeglib.h>

namespace kyr {

namespace {

// Bytes read from the input file per refill.
constexpr s32 kJpegInputBufferSize = 4096;
// The encoder's output buffer doubles when full, up to this size.
constexpr size_t kMaxJpegOutputBytes = size_t{1} << 30;
// What the decoder may take for its own work buffers (a progressive file
// keeps every coefficient of the picture); more is a decoding error.
constexpr long kMaxJpegDecoderMemory = 512L << 20;

struct JpegErrorManager {
    jpeg_error_mgr pub;
    std::jmp_buf jump;
};

void onJpegOutputMessage(j_common_ptr cinfo) {
    char text[JMSG_LENGTH_MAX];
    (*cinfo->err->format_message)(cinfo, text);
    stringc line("JPEG FATAL ERROR: ");
    line.append(text);
    getLogger()->writeString(line, 3);
}

// Warnings (level below 0: corrupt or missing data the decoder works round)
// are logged as warnings, the first of each picture only, as the library's
// own manager does; trace messages (0 and up) are not asked for and stay
// unlogged.
void onJpegEmitMessage(j_common_ptr cinfo, int level) {
    jpeg_error_mgr* error = cinfo->err;
    if (level >= 0) return;
    if (error->num_warnings++ > 0) return;
    char text[JMSG_LENGTH_MAX];
    (*error->format_message)(cinfo, text);
    stringc line("JPEG WARNING: ");
    line.append(text);
    getLogger()->writeString(line, 2);
}

[[noreturn]] void onJpegErrorExit(j_common_ptr cinfo) {
    (*cinfo->err->output_message)(cinfo);
    std::longjmp(reinterpret_cast<JpegErrorManager*>(cinfo->err)->jump, 1);
}

void installErrorManager(JpegErrorManager* error) {
    jpeg_std_error(&error->pub);
    error->pub.output_message = onJpegOutputMessage;
    error->pub.emit_message = onJpegEmitMessage;
    error->pub.error_exit = onJpegErrorExit;
}

// --- Decoding source over an IInputFile.

struct JpegSource {
    jpeg_source_mgr pub;
    IInputFile* file;
    JOCTET* buffer;
    boolean startOfFile;
    // Set once the file gave nothing more: only end-of-image markers follow.
    boolean exhausted;
};

void onInitSource(j_decompress_ptr cinfo) {
    reinterpret_cast<JpegSource*>(cinfo->src)->startOfFile = TRUE;
}

boolean onFillInputBuffer(j_decompress_ptr cinfo) {
    auto* src = reinterpret_cast<JpegSource*>(cinfo->src);
    s32 count = src->exhausted ? 0 : src->file->read(src->buffer, kJpegInputBufferSize);
    if (count <= 0) {
        // A fake end-of-image marker lets a truncated file finish decoding.
        src->buffer[0] = 0xFF;
        src->buffer[1] = JPEG_EOI;
        count = 2;
        src->exhausted = TRUE;
    }
    src->pub.next_input_byte = src->buffer;
    src->pub.bytes_in_buffer = static_cast<size_t>(count);
    src->startOfFile = FALSE;
    return TRUE;
}

void onSkipInputData(j_decompress_ptr cinfo, long count) {
    auto* src = reinterpret_cast<JpegSource*>(cinfo->src);
    if (count <= 0) return;
    while (count > static_cast<long>(src->pub.bytes_in_buffer)) {
        count -= static_cast<long>(src->pub.bytes_in_buffer);
        (void)onFillInputBuffer(cinfo);
        // Past the end nothing is left to skip; keep the marker for the reader.
        if (src->exhausted) return;
    }
    src->pub.next_input_byte += count;
    src->pub.bytes_in_buffer -= static_cast<size_t>(count);
}

void onTermSource(j_decompress_ptr) {}

struct JpegReadState {
    jpeg_decompress_struct cinfo;
    JpegErrorManager error;
    u8* pixels;
    JSAMPROW* rows;
};

bool readJpegHeader(JpegReadState* s, IInputFile* file) {
    if (setjmp(s->error.jump)) return false;
    jpeg_create_decompress(&s->cinfo);
    s->cinfo.mem->max_memory_to_use = kMaxJpegDecoderMemory;
    auto* src = static_cast<JpegSource*>((*s->cinfo.mem->alloc_small)(
        reinterpret_cast<j_common_ptr>(&s->cinfo), JPOOL_PERMANENT, sizeof(JpegSource)));
    src->buffer = static_cast<JOCTET*>((*s->cinfo.mem->alloc_small)(
        reinterpret_cast<j_common_ptr>(&s->cinfo), JPOOL_PERMANENT, kJpegInputBufferSize));
    src->file = file;
    src->startOfFile = TRUE;
    src->exhausted = FALSE;
    src->pub.init_source = onInitSource;
    src->pub.fill_input_buffer = onFillInputBuffer;
    src->pub.skip_input_data = onSkipInputData;
    src->pub.resync_to_restart = jpeg_resync_to_restart;
    src->pub.term_source = onTermSource;
    src->pub.bytes_in_buffer = 0;
    src->pub.next_input_byte = nullptr;
    s->cinfo.src = &src->pub;

    (void)jpeg_read_header(&s->cinfo, TRUE);
    s->cinfo.out_color_space = JCS_RGB;
    s->cinfo.do_fancy_upsampling = FALSE;
    jpeg_calc_output_dimensions(&s->cinfo);
    return true;
}

bool readJpegScanlines(JpegReadState* s) {
    if (setjmp(s->error.jump)) return false;
    (void)jpeg_start_decompress(&s->cinfo);
    while (s->cinfo.output_scanline < s->cinfo.output_height) {
        const JDIMENSION done = s->cinfo.output_scanline;
        if (jpeg_read_scanlines(&s->cinfo, &s->rows[done], s->cinfo.output_height - done) == 0) {
            // The source never suspends, so no progress means a broken decoder state.
            return false;
        }
    }
    (void)jpeg_finish_decompress(&s->cinfo);
    return true;
}

// --- Encoding destination: a memory buffer that grows.

struct JpegDestination {
    jpeg_destination_mgr pub;
    JOCTET* buffer;
    size_t capacity;
};

void onInitDestination(j_compress_ptr cinfo) {
    auto* dest = reinterpret_cast<JpegDestination*>(cinfo->dest);
    dest->pub.next_output_byte = dest->buffer;
    dest->pub.free_in_buffer = dest->capacity;
}

boolean onEmptyOutputBuffer(j_compress_ptr cinfo) {
    auto* dest = reinterpret_cast<JpegDestination*>(cinfo->dest);
    // Called with the whole buffer full.
    const size_t used = dest->capacity;
    const size_t grown = used * 2;
    if (grown > kMaxJpegOutputBytes) ERREXIT(cinfo, JERR_OUT_OF_MEMORY);
    auto* bigger = static_cast<JOCTET*>(std::realloc(dest->buffer, grown));
    if (!bigger) ERREXIT(cinfo, JERR_OUT_OF_MEMORY);
    dest->buffer = bigger;
    dest->capacity = grown;
    dest->pub.next_output_byte = bigger + used;
    dest->pub.free_in_buffer = grown - used;
    return TRUE;
}

void onTermDestination(j_compress_ptr) {}

struct JpegWriteState {
    jpeg_compress_struct cinfo;
    JpegErrorManager error;
    JpegDestination destination;
};

bool compressJpeg(JpegWriteState* s, Image* rgb, s32 quality) {
    if (setjmp(s->error.jump)) return false;
    jpeg_create_compress(&s->cinfo);
    s->destination.pub.init_destination = onInitDestination;
    s->destination.pub.empty_output_buffer = onEmptyOutputBuffer;
    s->destination.pub.term_destination = onTermDestination;
    s->cinfo.dest = &s->destination.pub;
    s->cinfo.image_width = rgb->getWidth();
    s->cinfo.image_height = rgb->getHeight();
    s->cinfo.input_components = 3;
    s->cinfo.in_color_space = JCS_RGB;
    jpeg_set_defaults(&s->cinfo);
    jpeg_set_quality(&s->cinfo, quality, TRUE);
    jpeg_start_compress(&s->cinfo, TRUE);
    while (s->cinfo.next_scanline < s->cinfo.image_height) {
        JSAMPROW row = rgb->getData() + static_cast<size_t>(s->cinfo.next_scanline) * rgb->getPitch();
        (void)jpeg_write_scanlines(&s->cinfo, &row, 1);
    }
    jpeg_finish_compress(&s->cinfo);
    return true;
}

// The image as bytes red, green, blue.
void fillRgb(const Image* image, Image* rgb) {
    const u32 count = image->getWidth() * image->getHeight();
    const u8* from = image->getData();
    u8* to = rgb->getData();
    switch (image->getColorFormat()) {
        case ColorFormat::A1R5G5B5:
            for (u32 i = 0; i < count; ++i) {
                const u16 p = pixel::load16(from + 2 * i);
                to[3 * i] = static_cast<u8>(((p >> 10) & 0x1F) << 3);
                to[3 * i + 1] = static_cast<u8>(((p >> 5) & 0x1F) << 3);
                to[3 * i + 2] = static_cast<u8>((p & 0x1F) << 3);
            }
            break;
        case ColorFormat::A4R4G4B4:
            // The converter has no row for this source: widen pixel by pixel.
            for (u32 i = 0; i < count; ++i) {
                const u32 c = pixel::a4r4g4b4ToArgb(pixel::load16(from + 2 * i));
                to[3 * i] = static_cast<u8>(c >> 16);
                to[3 * i + 1] = static_cast<u8>(c >> 8);
                to[3 * i + 2] = static_cast<u8>(c);
            }
            break;
        case ColorFormat::R5G6B5:
        case ColorFormat::A8R8G8B8:
            CColorConverter::convert(from, image->getColorFormat(), static_cast<s32>(count), to,
                                     ColorFormat::R8G8B8);
            break;
        case ColorFormat::R8G8B8: std::memcpy(to, from, static_cast<size_t>(count) * 3); break;
    }
}

}  // namespace

RefHandle<Image> loadJpegImage(IInputFile* file, const ResourceKey& key) {
    if (!file) return nullptr;
    JpegReadState state;
    std::memset(&state, 0, sizeof(state));
    state.cinfo.err = &state.error.pub;
    installErrorManager(&state.error);

    bool ok = readJpegHeader(&state, file);
    u32 width = 0;
    u32 height = 0;
    if (ok) {
        width = state.cinfo.output_width;
        height = state.cinfo.output_height;
        if (!isDecodableImageSize(state.cinfo.image_width, state.cinfo.image_height) ||
            width != state.cinfo.image_width || height != state.cinfo.image_height ||
            state.cinfo.output_components != 3) {
            getLogger()->write(stringw("JPEG image size not supported: ") + file->getFileName(), 3);
            ok = false;
        }
    }
    if (ok) {
        const size_t pitch = static_cast<size_t>(width) * 3;
        // Left uninitialised: the scanline loop below succeeds only once the
        // decoder has written every row whole.
        state.pixels = new (std::nothrow) u8[pitch * height];
        state.rows = new (std::nothrow) JSAMPROW[height];
        if (!state.pixels || !state.rows) {
            getLogger()->write(stringw("Not enough memory for JPEG image: ") + file->getFileName(), 3);
            ok = false;
        } else {
            for (u32 i = 0; i < height; ++i) state.rows[i] = state.pixels + pitch * i;
            ok = readJpegScanlines(&state);
        }
    }
    jpeg_destroy_decompress(&state.cinfo);
    delete[] state.rows;
    if (!ok) {
        delete[] state.pixels;
        return nullptr;
    }
    // The image adopts the pixel buffer and frees it.
    return makeRef<Image>(key, ColorFormat::R8G8B8, Dimension2D{width, height}, state.pixels, true, true);
}

bool writeJpegImage(IOutputFile* file, const Image* image, s32 quality) {
    if (!file || !image) return false;
    auto rgb = makeRef<Image>(ResourceKey(), ColorFormat::R8G8B8, image->getDimension());
    if (image->getWidth() && image->getHeight()) {
        if (!rgb->getData() || !image->getData()) return false;
        fillRgb(image, rgb.get());
    }

    JpegWriteState state;
    std::memset(&state, 0, sizeof(state));
    state.cinfo.err = &state.error.pub;
    installErrorManager(&state.error);
    // Sized like the pixels; small images outgrow it with their headers alone.
    state.destination.capacity = rgb->getImageDataSizeInBytes();
    if (state.destination.capacity == 0) state.destination.capacity = 1;
    state.destination.buffer = static_cast<JOCTET*>(std::malloc(state.destination.capacity));
    if (!state.destination.buffer) return false;

    bool ok = compressJpeg(&state, rgb.get(), quality == 0 ? 75 : quality);
    const size_t length = state.destination.capacity - state.destination.pub.free_in_buffer;
    jpeg_destroy_compress(&state.cinfo);
    if (ok) {
        ok = length <= 0x7FFFFFFF &&
             file->write(state.destination.buffer, static_cast<s32>(length)) == static_cast<s32>(length);
        if (!ok) getLogger()->write(stringw("Can't write JPEG file: ") + file->getFileName(), 3);
    }
    std::free(state.destination.buffer);
    return ok;
}

bool JpegImageLoader::isLoadableExtension(const stringw& extension) const {
    return extension == u"jpg";
}

bool JpegImageLoader::isLoadableFormat(IInputFile* file) const {
    if (!file || !file->seek(6)) return false;
    u8 tag[4];
    if (file->read(tag, 4) != 4) return false;
    return std::memcmp(tag, "JFIF", 4) == 0 || std::memcmp(tag, "FIFJ", 4) == 0;
}

RefHandle<Image> JpegImageLoader::loadImage(IInputFile* file, const ResourceKey& key) const {
    return loadJpegImage(file, key);
}

bool JpegImageWriter::isWritableExtension(const stringw& fileName) const {
    const stringw extension = getExtension(fileName);
    return extension.equalsIgnoreCase(stringw(u"jpg")) || extension.equalsIgnoreCase(stringw(u"jpeg"));
}

bool JpegImageWriter::writeImage(IOutputFile* file, const Image* image, s32 quality) const {
    return writeJpegImage(file, image, quality);
}

}  // namespace kyr
