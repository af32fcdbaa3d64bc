// What the two-layer sprite materials compute, for each driver's own test:
// a quad of vertex type 1 over two one-colour textures, drawn in materials
// 26 (the layers multiplied), 27 (the second layer's colour added) and 28
// (multiplied and doubled), and the colour each one must leave.
#pragma once

#include "engine/scene/image_texture.h"
#include "engine/video/graphics_driver.h"
#include "engine/video/image/image.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

namespace kyr::test {

struct TwoLayerCase {
    s32 materialType;
    u32 rgb;  // expected at the quad's centre
};

// First layer (0x80, 0x40, 0x20), second (0x20, 0x40, 0x80), white vertices.
inline constexpr TwoLayerCase kTwoLayerCases[] = {
    {26, 0x101010u},
    {27, 0xA080A0u},
    {28, 0x202020u},
    // After the other two, 26 finds the second layer's combination as it
    // needs it.
    {26, 0x101010u},
};

inline RefHandle<ImageTexture> solidTexture(IGraphicsDriver* driver, u32 argb) {
    RefHandle<Image> image = makeRef<Image>(ResourceKey(), ColorFormat::A8R8G8B8, Dimension2D{4, 4});
    image->fill(color(argb));
    RefHandle<IDriverTexture> texture = RefHandle<IDriverTexture>::adopt(driver->createTexture(image.get()));
    return makeRef<ImageTexture>(ResourceKey(), stringw(u"solid"), texture.get());
}

// Draws the quad (8, 8) to (40, 40) in each material and compares the
// centre pixel that read() returns (0xRRGGBB) with the case's colour, a
// rounding step or two apart.
inline void checkTwoLayerMaterials(IGraphicsDriver* driver, const std::function<void()>& clear,
                                   const std::function<u32(s32, s32)>& read) {
    RefHandle<ImageTexture> first = solidTexture(driver, 0xFF804020u);
    RefHandle<ImageTexture> second = solidTexture(driver, 0xFF204080u);
    ASSERT_TRUE(first->getDriverTexture() && second->getDriverTexture());
    for (const TwoLayerCase& c : kTwoLayerCases) {
        SCOPED_TRACE(c.materialType);
        clear();
        Material m;
        m.materialType = c.materialType;
        m.lighting = false;
        m.depthTest = 0;
        m.depthWrite = false;
        m.layerCount = 2;
        m.layers[0].texture = first.get();
        m.layers[1].texture = second.get();
        const color white(0xFFFFFFFFu);
        const DriverVertex2TCoords quad[4] = {
            {vector3d(8, 8, 0), white, vector2d(0, 0), vector2d(0, 0)},
            {vector3d(40, 8, 0), white, vector2d(1, 0), vector2d(1, 0)},
            {vector3d(40, 40, 0), white, vector2d(1, 1), vector2d(1, 1)},
            {vector3d(8, 40, 0), white, vector2d(0, 1), vector2d(0, 1)},
        };
        driver->setMaterial(m);
        (void)driver->apply2DRenderStates();
        driver->drawPrimitives(quad, 4, nullptr, 2, VertexType::TwoTCoords, IndexType::Bits16,
                               PrimitiveType::TriangleFan);
        const u32 got = read(24, 24);
        for (u32 shift = 0; shift < 24; shift += 8) {
            const s32 a = static_cast<s32>((got >> shift) & 0xFF), b = static_cast<s32>((c.rgb >> shift) & 0xFF);
            EXPECT_LE(std::abs(a - b), 2) << std::hex << got << " against " << c.rgb;
        }
        ASSERT_NE(driver->getMaterialRenderer(c.materialType), nullptr);
        EXPECT_TRUE(driver->getMaterialRenderer(c.materialType)->isTransparent());
    }
}

}  // namespace kyr::test
