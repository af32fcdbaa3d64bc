/*
 * Turns lists of entry specs into archive bytes by appending little-endian integers and raw data
 * to a string. The zip builder writes every local header with its data first, notes the offsets
 * and values it used, and repeats them in the central directory. The content builder reserves its
 * header, fills it in once the directory's position is known, and scrambles last. Default offsets
 * come from the real length of the output, so a false value in one field doesn't move the records
 * after it.
 */
#include "tests/support/archive_builder.h"

#include <zlib.h>

#include <stdexcept>

namespace kyr::test {

namespace {

// Writes the low byte first and drops everything above 16 bits: 0x0021 becomes 21 00, and 70000
// would be written as 4464.
void put16(std::string& out, u32 v) {
    out.push_back(static_cast<char>(v & 0xFF));
    out.push_back(static_cast<char>((v >> 8) & 0xFF));
}

// The low half goes first, so 0x04034B50 comes out as the bytes 50 4B 03 04.
void put32(std::string& out, u32 v) {
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}

void put64(std::string& out, u64 v) {
    put32(out, static_cast<u32>(v));
    put32(out, static_cast<u32>(v >> 32));
}

// A zip64 extra field holding both sizes.
std::string zip64Extra(u64 uncompressed, u64 compressed) {
    std::string extra;
    put16(extra, 0x0001);
    // The length covers the two 8-byte sizes, not the four bytes of tag and length before them.
    put16(extra, 16);
    put64(extra, uncompressed);
    put64(extra, compressed);
    return extra;
}

// Callers pass the unpacked data, since a zip checksum covers the content before compression.
u32 crcOf(const std::string& data) {
    return static_cast<u32>(crc32(crc32(0L, Z_NULL, 0), reinterpret_cast<const Bytef*>(data.data()),
                                  static_cast<uInt>(data.size())));
}

}  // namespace

std::string deflateRaw(const std::string& data, int level) {
    // Zeroed allocator fields make zlib use its own allocation functions.
    z_stream s{};
    // Negative window bits select raw deflate without zlib header or trailer, the form zip stores
    // as method 8.
    if (deflateInit2(&s, level, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
        throw std::runtime_error("deflateInit2 failed");
    }
    // deflateBound gives the largest possible result, so a single Z_FINISH call has enough room;
    // the buffer is never grown.
    std::string out(deflateBound(&s, static_cast<uLong>(data.size())), '\0');
    s.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    s.avail_in = static_cast<uInt>(data.size());
    s.next_out = reinterpret_cast<Bytef*>(out.data());
    s.avail_out = static_cast<uInt>(out.size());
    const int result = deflate(&s, Z_FINISH);
    out.resize(s.total_out);
    // Called before the result is checked, so the stream's memory is freed on the throwing path
    // too.
    deflateEnd(&s);
    if (result != Z_STREAM_END) {
        throw std::runtime_error("deflate did not finish");
    }
    return out;
}

std::string buildZip(const std::vector<ZipEntrySpec>& entries) {
    struct Written {
        u32 headerOffset;
        u32 crc;
        u32 packedSize;
        u32 size;
        u16 flags;
    };
    std::string out;
    std::vector<Written> written;
    for (const ZipEntrySpec& e : entries) {
        std::string packed = e.method == 8 ? deflateRaw(e.data) : e.data;
        // Only ever shortens. Ten stored bytes cut to 4 declare a packed size of 4, while the size
        // stays 10 and the checksum still covers all ten.
        if (e.keepCompressedBytes && *e.keepCompressedBytes < packed.size()) {
            packed.resize(*e.keepCompressedBytes);
        }
        Written w;
        // Taken before the header is appended, so it is the position of its first byte.
        w.headerOffset = static_cast<u32>(out.size());
        w.crc = e.crc.value_or(crcOf(e.data));
        w.packedSize = e.compressedSize.value_or(static_cast<u32>(packed.size()));
        w.size = e.uncompressedSize.value_or(static_cast<u32>(e.data.size()));
        w.flags = static_cast<u16>((e.dataDescriptor ? 0x0008 : 0) | (e.encrypted ? 0x0001 : 0));
        written.push_back(w);
        // Without zip64Sizes the extra field repeats the sizes chosen above, including any 32-bit
        // overrides.
        const std::pair<u64, u64> sizes64 = e.zip64Sizes.value_or(std::pair<u64, u64>{w.size, w.packedSize});
        const std::string localExtra = e.zip64Local ? zip64Extra(sizes64.first, sizes64.second) : "";

        put32(out, 0x04034B50);
        put16(out, 20);
        put16(out, w.flags);
        put16(out, e.method);
        put16(out, 0);       // time
        put16(out, 0x21);    // date: 1980-01-01
        // With a data descriptor these fields are zero, and that takes precedence over the zip64
        // marker.
        put32(out, e.dataDescriptor ? 0 : w.crc);
        put32(out, e.dataDescriptor ? 0 : e.zip64Local ? 0xFFFFFFFF : w.packedSize);
        put32(out, e.dataDescriptor ? 0 : e.zip64Local ? 0xFFFFFFFF : w.size);
        put16(out, static_cast<u32>(e.name.size()));
        put16(out, static_cast<u32>(localExtra.size()));
        out += e.name;
        out += localExtra;
        out += packed;
        if (e.dataDescriptor) {
            put32(out, 0x08074B50);
            put32(out, w.crc);
            put32(out, w.packedSize);
            put32(out, w.size);
        }
    }
    const u32 directoryOffset = static_cast<u32>(out.size());
    for (size_t i = 0; i < entries.size(); ++i) {
        const ZipEntrySpec& e = entries[i];
        const Written& w = written[i];
        put32(out, 0x02014B50);
        put16(out, 20);  // made by
        put16(out, 20);  // needed
        put16(out, w.flags);
        put16(out, e.method);
        put16(out, 0);
        put16(out, 0x21);
        const std::string centralExtra =
            e.zip64Central ? zip64Extra(e.zip64Sizes ? e.zip64Sizes->first : w.size,
                                        e.zip64Sizes ? e.zip64Sizes->second : w.packedSize)
                           : "";
        // The directory holds the checksum even for entries whose local header had zero there.
        put32(out, w.crc);
        put32(out, e.zip64Central ? 0xFFFFFFFF : w.packedSize);
        put32(out, e.zip64Central ? 0xFFFFFFFF : w.size);
        put16(out, static_cast<u32>(e.name.size()));
        put16(out, static_cast<u32>(centralExtra.size()));
        put16(out, 0);  // comment
        put16(out, 0);  // disk
        put16(out, 0);  // internal attributes
        put32(out, 0);  // external attributes
        // With centralHeaderOf 0, entry 1 keeps its own name but leads to the header of entry 0.
        // An index out of range throws from at().
        put32(out, e.centralHeaderOf ? written.at(*e.centralHeaderOf).headerOffset : w.headerOffset);
        out += e.name;
        out += centralExtra;
    }
    // Measured before the end record is appended, which must not count towards the directory.
    const u32 directorySize = static_cast<u32>(out.size()) - directoryOffset;
    put32(out, 0x06054B50);
    put16(out, 0);
    put16(out, 0);
    put16(out, static_cast<u32>(entries.size()));
    put16(out, static_cast<u32>(entries.size()));
    put32(out, directorySize);
    put32(out, directoryOffset);
    put16(out, 0);
    return out;
}

std::string buildKca(const std::vector<KcaEntrySpec>& entries, const std::string& password,
                     const KcaOptions& options) {
    // Sixteen bytes are held for the header so that offsets count from the start of the archive;
    // the first entry's data begins at 16.
    std::string out(16, '\0');
    std::vector<u32> offsets;
    for (const KcaEntrySpec& e : entries) {
        offsets.push_back(static_cast<u32>(out.size()));
        out += e.data;
    }
    const u32 directoryOffset = static_cast<u32>(out.size());
    for (size_t i = 0; i < entries.size(); ++i) {
        const KcaEntrySpec& e = entries[i];
        put16(out, static_cast<u32>(e.name.size()));
        out += e.name;
        put32(out, e.dataOffset.value_or(offsets[i]));
        put32(out, e.dataSize.value_or(static_cast<u32>(e.data.size())));
    }
    std::string header;
    // The explicit length keeps the trailing zero byte, which a plain C string would lose. With
    // three 32-bit fields the header is exactly 16 bytes, so the replacement below shifts nothing.
    header += std::string("KCA\0", 4);
    put32(header, options.directoryOffset.value_or(directoryOffset));
    put32(header, options.entryCount.value_or(static_cast<u32>(entries.size())));
    put32(header, 0);
    out.replace(0, 16, header);
    // An empty password leaves the bytes plain and also avoids a remainder by zero. The password
    // restarts at byte 16: with "ab", bytes 16, 17 and 18 are combined with a, b and a.
    if (!password.empty()) {
        for (size_t x = 16; x < out.size(); ++x) {
            out[x] = static_cast<char>(out[x] ^ password[(x - 16) % password.size()]);
        }
    }
    return out;
}

}  // namespace kyr::test
