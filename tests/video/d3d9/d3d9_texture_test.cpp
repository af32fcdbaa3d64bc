// Direct3D 9 textures on the software device: formats and their uploads,
// the fallbacks of refused formats, the size rule, the driver's own
// mip-map levels and the source image's release.
#include "engine/video/d3d9/d3d9_texture.h"
#include "engine/video/d3d9/mipmap_filters.h"
#include "engine/video/image/image.h"
#include "tests/video/d3d9/d3d9_fixture.h"

namespace kyr::test {
namespace {

// Alpha alternates per column, 0 on even and 255 on odd, so a one-bit alpha format is tested with
// both of its values. Red is x * 16 and green y * 16, which stay within a byte for sides up to 16.
RefHandle<Image> filledImage(ColorFormat format, u32 width, u32 height) {
    auto image = makeRef<Image>(ResourceKey(), format, Dimension2D{width, height});
    for (u32 y = 0; y < height; ++y)
        for (u32 x = 0; x < width; ++x) image->setPixel(x, y, color(x % 2 ? 255 : 0, x * 16, y * 16, 0xF0));
    return image;
}

RefHandle<CD3D9Texture> makeTexture(CD3D9Driver* driver, Image* image) {
    // The handle adopts the pointer the driver returns. The cast is unchecked and relies on the
    // driver being the version 9 one.
    return RefHandle<CD3D9Texture>::adopt(static_cast<CD3D9Texture*>(driver->createDeviceTexture(image)));
}

// Reads pixel (x, y) of a locked texture in its colour format as ARGB.
color texel(const u8* pixels, u32 pitch, ColorFormat format, u32 x, u32 y) {
    // Rows are stepped by the pitch, not by width times pixel size, because a locked surface may
    // pad its rows.
    const u8* p = pixels + static_cast<size_t>(y) * pitch + x * getBytesPerPixelFromFormat(format);
    switch (format) {
        case ColorFormat::A1R5G5B5: return color(pixel::a1r5g5b5ToArgb(pixel::load16(p)));
        case ColorFormat::A4R4G4B4: return color(pixel::a4r4g4b4ToArgb(pixel::load16(p)));
        case ColorFormat::R5G6B5: return color(pixel::r5g6b5ToArgb(pixel::load16(p)));
        // A lock hands out three-byte pixels in the engine's order, red first. They carry no
        // alpha, so the texel counts as opaque.
        case ColorFormat::R8G8B8: return color(255, p[0], p[1], p[2]);
        case ColorFormat::A8R8G8B8: return color(pixel::load32(p));
    }
    // Reached only for a format outside the switch.
    return color(0u);
}

TEST_F(D3D9Test, TexturesUploadInEveryFormat) {
    // An image of the first format is uploaded to an adapter that refuses the listed ones, and the
    // texture must end up in the last. The two fallbacks keep the presence or absence of alpha:
    // A8R8G8B8 goes to A1R5G5B5, R8G8B8 to R5G6B5.
    struct Case {
        ColorFormat format;
        std::vector<D3DFORMAT> refused;
        ColorFormat made;
    };
    const Case cases[] = {
        {ColorFormat::A1R5G5B5, {}, ColorFormat::A1R5G5B5},
        {ColorFormat::A4R4G4B4, {}, ColorFormat::A4R4G4B4},
        {ColorFormat::R5G6B5, {}, ColorFormat::R5G6B5},
        {ColorFormat::R8G8B8, {}, ColorFormat::R8G8B8},
        {ColorFormat::A8R8G8B8, {}, ColorFormat::A8R8G8B8},
        {ColorFormat::A8R8G8B8, {D3DFMT_A8R8G8B8}, ColorFormat::A1R5G5B5},
        {ColorFormat::R8G8B8, {D3DFMT_R8G8B8}, ColorFormat::R5G6B5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << static_cast<int>(c.format) << " refused " << c.refused.size());
        // Each case gets its own adapter and then a new driver. The adapter has to be in place
        // before create(), so that the driver is made on a device with these refusals.
        platform::d3d::SoftAdapter adapter;
        adapter.refusedTextureFormats = c.refused;
        platform::d3d::setAdapter(adapter);
        ASSERT_TRUE(create());
        driver_->setTextureFlag(kTextureMipMaps, false);
        RefHandle<Image> image = filledImage(c.format, 8, 4);
        RefHandle<CD3D9Texture> texture = makeTexture(driver_.get(), image.get());
        ASSERT_NE(texture->getD3DTexture(), nullptr);
        EXPECT_EQ(texture->getColorFormat(), c.made);
        EXPECT_EQ(texture->getSize(), (Dimension2D{8, 4}));
        EXPECT_EQ(texture->getOriginalSize(), (Dimension2D{8, 4}));
        EXPECT_FALSE(texture->hasMipMaps());
        const u8* pixels = static_cast<const u8*>(texture->lock(true));
        ASSERT_NE(pixels, nullptr);
        // Each texel is the image's pixel converted to the texture's format.
        for (u32 y = 0; y < 4; ++y) {
            for (u32 x = 0; x < 8; ++x) {
                // The source is read back from the image, so it has already lost whatever the
                // image's own format cannot hold.
                const u32 source = image->getPixel(x, y).value;
                // Packing the source and unpacking it again gives the expected value the same loss
                // of low bits as the texture. This matters in the fallback cases, where the image
                // is more precise than the texture.
                u32 expected = source;
                switch (c.made) {
                    case ColorFormat::A1R5G5B5: expected = pixel::a1r5g5b5ToArgb(pixel::argbToA1r5g5b5(source)); break;
                    case ColorFormat::A4R4G4B4: expected = pixel::a4r4g4b4ToArgb(pixel::argbToA4r4g4b4(source)); break;
                    case ColorFormat::R5G6B5: expected = pixel::r5g6b5ToArgb(pixel::argbToR5g6b5(source)); break;
                    // Matches the opaque alpha that texel() supplies for three-byte pixels.
                    case ColorFormat::R8G8B8: expected = source | 0xFF000000u; break;
                    case ColorFormat::A8R8G8B8: break;
                }
                ASSERT_EQ(texel(pixels, texture->getPitch(), c.made, x, y).value, expected) << x << "," << y;
            }
        }
        texture->unlock();
    }
}

TEST_F(D3D9Test, TextureSizeFollowsTheDeviceRules) {
    // The two flags say what the device permits, and a maxWidth of 0 means no limit. Without
    // nonPowerOfTwo each side rounds up, 300 to 512 and 200 to 256. Without nonSquare the shorter
    // side then grows to the longer, giving 512 x 512, or 300 x 300 when any size is allowed. The
    // limit of 256 brings both sides down.
    struct Case {
        bool nonPowerOfTwo;
        bool nonSquare;
        u32 maxWidth;
        Dimension2D size;
    };
    const Case cases[] = {
        {false, false, 0, {512, 512}},
        {false, true, 0, {512, 256}},
        {true, false, 0, {300, 300}},
        {true, true, 0, {300, 200}},
        {false, false, 256, {256, 256}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CD3D9Texture::textureSizeFor({300, 200}, c.nonPowerOfTwo, c.nonSquare, c.maxWidth), c.size);
    }
    // An empty side still yields one texel, since a texture cannot have a side of zero.
    EXPECT_EQ(CD3D9Texture::textureSizeFor({0, 1}, false, true, 0), (Dimension2D{1, 1}));

    // A device limited to 256 makes the 300 x 200 image a 256 x 256 texture;
    // the image is scaled down into it, with a warning, rather than left
    // out.
    platform::d3d::setCapsHook([](D3DCAPS& caps) {
        // These two bits are restrictions, the reverse of the flags above: together with the width
        // limit they reproduce the table's last case.
        caps.TextureCaps |= D3DPTEXTURECAPS_POW2 | D3DPTEXTURECAPS_SQUAREONLY;
        caps.MaxTextureWidth = 256;
    });
    ASSERT_TRUE(create());
    RefHandle<Image> image = makeRef<Image>(ResourceKey(), ColorFormat::A8R8G8B8, Dimension2D{300, 200});
    image->fill(color(0xFFFFFFFFu));
    // One texel covers 300 / 256, about 1.17, image columns. Texel 255 starts at 298.8, inside the
    // green pair, and texel 254 at 297.7, in column 297, which is still white.
    for (u32 y = 0; y < 200; ++y) {
        image->setPixel(298, y, color(0xFF00FF00u));
        image->setPixel(299, y, color(0xFF00FF00u));
    }
    log_.clear();
    RefHandle<CD3D9Texture> texture = makeTexture(driver_.get(), image.get());
    EXPECT_TRUE(log_.hasLine("WRN: Image larger than its texture, scaled down to fit it."));
    EXPECT_EQ(texture->getSize(), (Dimension2D{256, 256}));
    EXPECT_EQ(texture->getOriginalSize(), (Dimension2D{300, 200}));
    const u8* pixels = static_cast<const u8*>(texture->lock(true));
    ASSERT_NE(pixels, nullptr);
    const u32 pitch = texture->getPitch();
    EXPECT_EQ(pixel::load32(pixels), 0xFFFFFFFFu);
    // The image's last columns reach the texture's last, and its height,
    // which fitted, stays.
    EXPECT_EQ(pixel::load32(pixels + 199 * pitch + 255 * 4), 0xFF00FF00u);
    EXPECT_EQ(pixel::load32(pixels + 199 * pitch + 254 * 4), 0xFFFFFFFFu);
    // The image's 200 rows fill rows 0 to 199; those below it are left at zero instead of being
    // stretched over.
    EXPECT_EQ(pixel::load32(pixels + 200 * pitch), 0u);
    texture->unlock();
}

TEST_F(D3D9Test, MipMapLevelsAreBoxFilteredFromTheLevelAbove) {
    ASSERT_TRUE(create());
    ASSERT_TRUE(driver_->getTextureFlag(kTextureMipMaps));
    RefHandle<Image> image = makeRef<Image>(ResourceKey(), ColorFormat::A8R8G8B8, Dimension2D{64, 64});
    // The four channels follow different patterns, so mixed-up channels show. The first block's
    // greens are 0, 1, 2 and 3: their sum 6 gives 1 when truncated but 2 when rounded, which tells
    // the two apart.
    for (u32 y = 0; y < 64; ++y)
        for (u32 x = 0; x < 64; ++x) image->setPixel(x, y, color(255 - x, x * 3, y * 2 + (x & 1), (x * y) & 0xFF));
    RefHandle<CD3D9Texture> texture = makeTexture(driver_.get(), image.get());
    ASSERT_TRUE(texture->hasMipMaps());
    IDirect3DTexture9* d3d = texture->getD3DTexture();
    // Halving 64 down to 1 gives 64, 32, 16, 8, 4, 2 and 1.
    ASSERT_EQ(d3d->GetLevelCount(), 7u);

    // Every level is the truncated channel average of its 2 x 2 blocks.
    for (u32 level = 1; level < 7; ++level) {
        SCOPED_TRACE(level);
        D3DSURFACE_DESC upperDesc, lowerDesc;
        ASSERT_TRUE(SUCCEEDED(d3d->GetLevelDesc(level - 1, &upperDesc)));
        ASSERT_TRUE(SUCCEEDED(d3d->GetLevelDesc(level, &lowerDesc)));
        EXPECT_EQ(lowerDesc.Width, 64u >> level);
        D3DLOCKED_RECT upper, lower;
        // The level above is read from the texture itself, not recomputed from the image, so each
        // level is judged only against the one it was filtered from. Both stay locked while they
        // are compared.
        ASSERT_TRUE(SUCCEEDED(d3d->LockRect(level - 1, &upper, nullptr, D3DLOCK_READONLY)));
        ASSERT_TRUE(SUCCEEDED(d3d->LockRect(level, &lower, nullptr, D3DLOCK_READONLY)));
        for (u32 y = 0; y < lowerDesc.Height; ++y) {
            for (u32 x = 0; x < lowerDesc.Width; ++x) {
                auto at = [&](u32 px, u32 py) {
                    return pixel::load32(static_cast<const u8*>(upper.pBits) + py * upper.Pitch + px * 4);
                };
                u32 expected = 0;
                for (u32 shift = 0; shift < 32; shift += 8) {
                    // Each channel is summed on its own in 32 bits. Four times 255 is 1020, which
                    // would spill into the neighbouring channel if the packed pixels were added.
                    const u32 sum = ((at(2 * x, 2 * y) >> shift) & 0xFF) + ((at(2 * x + 1, 2 * y) >> shift) & 0xFF) +
                                    ((at(2 * x, 2 * y + 1) >> shift) & 0xFF) +
                                    ((at(2 * x + 1, 2 * y + 1) >> shift) & 0xFF);
                    expected |= (sum / 4) << shift;
                }
                ASSERT_EQ(pixel::load32(static_cast<const u8*>(lower.pBits) + y * lower.Pitch + x * 4), expected);
            }
        }
        (void)d3d->UnlockRect(level);
        (void)d3d->UnlockRect(level - 1);
    }

    // Only levels the filters fill are made: a single texel has none below
    // it, and a format they do not filter keeps its top level alone;
    // neither has mip-maps.
    log_.clear();
    // The mip-map flag is still on here, so the single level comes from the size or the format.
    // The temporary image handle lives until the end of the statement, and the texture keeps its
    // own reference.
    RefHandle<CD3D9Texture> single = makeTexture(driver_.get(), filledImage(ColorFormat::A8R8G8B8, 1, 1).get());
    EXPECT_FALSE(single->hasMipMaps());
    EXPECT_EQ(single->getD3DTexture()->GetLevelCount(), 1u);
    RefHandle<CD3D9Texture> rgb = makeTexture(driver_.get(), filledImage(ColorFormat::R8G8B8, 16, 16).get());
    EXPECT_EQ(rgb->getColorFormat(), ColorFormat::R8G8B8);
    EXPECT_FALSE(rgb->hasMipMaps());
    EXPECT_EQ(rgb->getD3DTexture()->GetLevelCount(), 1u);
    // Going without mip-maps is not worth a warning. The streamed front() is evaluated only when
    // the check fails, so it does not run on an empty log.
    EXPECT_TRUE(log_.lines().empty()) << log_.lines().front();
}

// The filters work on plain memory, so no driver or device is needed.
TEST(D3DMipMapFilters, SixteenBitBlocksAverageTheirAlpha) {
    struct Case {
        const char* name;
        u16 block[4];
        bool a1r5g5b5Bits;  // the older driver's filter
        bool opaque;
    };
    // Both are full red, 0x7C00; they differ only in the alpha bit, 0x8000.
    const u16 opaqueRed = 0xFC00, clearRed = 0x7C00;
    // With alpha averaged as 0 or 255, two opaque texels give 127, under half, and three give 191,
    // over it. The bits filter sets alpha only if all four texels have it.
    const Case cases[] = {
        {"two opaque of four", {opaqueRed, opaqueRed, clearRed, clearRed}, false, false},
        {"three opaque of four", {opaqueRed, opaqueRed, opaqueRed, clearRed}, false, true},
        {"bits: three opaque of four", {opaqueRed, opaqueRed, opaqueRed, clearRed}, true, false},
        {"bits: all opaque", {opaqueRed, opaqueRed, opaqueRed, opaqueRed}, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        u8 upper[8];
        // Texel i goes to column i % 2 and row i / 2, at two bytes a texel and four a row, so the
        // last lands at byte 6.
        for (u32 i = 0; i < 4; ++i) pixel::store16(upper + (i % 2) * 2 + (i / 2) * 4, c.block[i]);
        u8 lower[2] = {0, 0};
        const d3d::MipLevel from{upper, 4, 2, 2};
        const d3d::MipLevel to{lower, 2, 1, 1};
        if (c.a1r5g5b5Bits)
            d3d::boxFilterA1R5G5B5Bits(from, to);
        else
            d3d::boxFilter16(from, to, true);
        const u16 result = pixel::load16(lower);
        EXPECT_EQ((result & 0x8000) != 0, c.opaque);
        // The colour of transparent texels counts in full: red stays at its maximum whatever the
        // alpha.
        EXPECT_EQ(result & 0x7C00, 0x7C00);
    }
    // A level one texel high repeats its last row instead of reading past it.
    u8 row[8];
    pixel::store32(row, 0xFF000000u);
    pixel::store32(row + 4, 0xFF0000FFu);
    u8 out[4] = {0, 0, 0, 0};
    d3d::boxFilter32(d3d::MipLevel{row, 8, 2, 1}, d3d::MipLevel{out, 4, 1, 1});
    // With the row repeated, blue is (0 + 255 + 0 + 255) / 4 = 127, or 0x7F, and alpha stays 255.
    EXPECT_EQ(pixel::load32(out), 0xFF00007Fu);
}

TEST_F(D3D9Test, DiscardImageReleasesTheSourceEvenWhenCreationFails) {
    ASSERT_TRUE(create());
    driver_->setTextureFlag(kTextureMipMaps, false);
    RefHandle<Image> image = filledImage(ColorFormat::A8R8G8B8, 4, 4);
    RefHandle<CD3D9Texture> kept = makeTexture(driver_.get(), image.get());
    EXPECT_EQ(kept->getImage(), image.get());

    // The flag acts when a texture is created, so the one made before keeps its image.
    driver_->setTextureFlag(kTextureDiscardImage, true);
    RefHandle<CD3D9Texture> dropped = makeTexture(driver_.get(), image.get());
    EXPECT_EQ(dropped->getImage(), nullptr);

    log_.clear();
    // Armed only after the two textures above were made, so that it hits the third.
    platform::d3d::failNextCall(platform::d3d::D3DCall::CreateTexture, E_FAIL, 2);
    RefHandle<CD3D9Texture> failed = makeTexture(driver_.get(), image.get());
    EXPECT_TRUE(log_.hasLine("WRN: Could not create DIRECT3D9 Texture."));
    EXPECT_EQ(failed->getImage(), nullptr);
    EXPECT_EQ(failed->getD3DTexture(), nullptr);
    EXPECT_EQ(failed->lock(), nullptr);
    // Called although lock() returned null: unlocking a texture with no device texture has to be
    // harmless.
    failed->unlock();
    // The test's reference and the first texture's remain.
    EXPECT_EQ(image->getReferenceCount(), 2);
}

}  // namespace
}  // namespace kyr::test
