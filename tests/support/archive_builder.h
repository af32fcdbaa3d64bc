// Builds zip and content archives in memory, so that tests make their
// fixtures (well-formed or deliberately damaged) instead of keeping binaries.
#pragma once

#include "engine/core/types.h"

#include <optional>
#include <utility>
#include <string>
#include <vector>

namespace kyr::test {

struct ZipEntrySpec {
    std::string name;
    std::string data;
    // 0 stored, 8 deflated; any other value stores the bytes under that method.
    u16 method = 0;
    // Sets flag bit 3: the local header carries zero sizes and checksum, and
    // a data descriptor follows the data.
    bool dataDescriptor = false;

    // Damage: values written in place of the true ones (local header and
    // central directory alike).
    std::optional<u32> crc = std::nullopt;
    std::optional<u32> compressedSize = std::nullopt;
    std::optional<u32> uncompressedSize = std::nullopt;
    // Keeps only this many bytes of the compressed data, declaring the cut length.
    std::optional<u32> keepCompressedBytes = std::nullopt;
    // The central directory record points at the local header of the entry
    // with this index instead of its own.
    std::optional<u32> centralHeaderOf = std::nullopt;

    // Sizes kept in zip64 extra fields: the 32-bit fields of the local header
    // (with zip64Local) or of the central directory record (with
    // zip64Central) hold 0xFFFFFFFF, and a zip64 extra field after the name
    // holds the 64-bit sizes (zip64Sizes in place of the true ones when set).
    bool zip64Local = false;
    bool zip64Central = false;
    std::optional<std::pair<u64, u64>> zip64Sizes = std::nullopt;  // uncompressed, compressed
    // Sets flag bit 0, as an encrypting tool does; the bytes stay as they are.
    bool encrypted = false;
};

// A zip archive with the given entries, their central directory and its end record.
std::string buildZip(const std::vector<ZipEntrySpec>& entries);

// Raw deflate (no zlib header) of data at the given level.
std::string deflateRaw(const std::string& data, int level = 6);

struct KcaEntrySpec {
    std::string name;  // one byte per character
    std::string data;
    // Damage: directory values in place of the true ones.
    std::optional<u32> dataOffset = std::nullopt;
    std::optional<u32> dataSize = std::nullopt;
};

struct KcaOptions {
    std::optional<u32> entryCount = std::nullopt;       // in place of the true count
    std::optional<u32> directoryOffset = std::nullopt;  // in place of the true offset
};

// A content archive: header, the entries' data, then the directory; every
// byte after the header scrambled with password.
std::string buildKca(const std::vector<KcaEntrySpec>& entries, const std::string& password,
                     const KcaOptions& options = {});

}  // namespace kyr::test
