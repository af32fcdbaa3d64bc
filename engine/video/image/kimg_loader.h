// The engine's own container formats for images with transparency: kimg
// (colour and alpha parts, raw, PNG or JPEG, before a 32-byte trailer) and
// jpga (a colour and an alpha JPEG stream behind a 12-byte header).
#pragma once

#include "engine/video/image/image_codec.h"

namespace kyr {

inline constexpr u32 kKimgMagic = 0x4B494D47;
inline constexpr u32 kJpgaMagic = 0x4A504741;
inline constexpr s32 kKimgTrailerSize = 32;
inline constexpr u16 kKimgTrimVersion = 0x103;
inline constexpr s32 kJpgaHeaderSize = 12;
inline constexpr u32 kJpgaVersion = 256;

// Codecs of kimg parts.
enum class KimgCodec : u8 {
    None = 0,
    Raw = 1,
    Png = 2,
    Jpeg = 3,
};

class KimgImageLoader : public IImageLoader {
public:
    bool isLoadableExtension(const stringw& extension) const override;
    // Seeks to the last 4 bytes itself and compares them with the magic.
    bool isLoadableFormat(IInputFile* file) const override;
    RefHandle<Image> loadImage(IInputFile* file, const ResourceKey& key) const override;
};

class JpgaImageLoader : public IImageLoader {
public:
    bool isLoadableExtension(const stringw& extension) const override;
    bool isLoadableFormat(IInputFile* file) const override;
    // Always A8R8G8B8.
    RefHandle<Image> loadImage(IInputFile* file, const ResourceKey& key) const override;
};

}  // namespace kyr
