// The fixed-function material renderers and basic render states of both
// Direct3D driver versions, read back from the software device's states.
#include "tests/video/d3d8/d3d8_fixture.h"
#include "tests/video/d3d9/d3d9_fixture.h"

#include <string>
#include <type_traits>

namespace kyr::test {
namespace {

using platform::d3d::D3DCall;

// Runs one set of material and render-state checks against both the Direct3D 9 and the Direct3D 8
// driver. The fixture creates a driver with a stencil buffer. The material tests hand a Material
// to setMaterial, call apply2DRenderStates or apply3DRenderStates, and then read the result from
// the device through state, stage and sampler. Clip planes, fog and ambient light are read back
// with no apply call in between. Where the number of device calls matters, a test notes
// platform::d3d::callCount first and compares against that value, since earlier steps have already
// moved the counter.
template <class Version>
class D3DMaterialTest : public D3DDriverTest<Version> {
protected:
    void SetUp() override {
        D3DDriverTest<Version>::SetUp();
        DeviceCreationRecord r = this->record();
        // The shadow test asserts hasStencilBuffer, so the request has to be in the record before
        // create runs. A fatal failure here makes GoogleTest skip the test body, so no test runs
        // on a driver that was not created.
        r.stencilBuffer = 1;
        ASSERT_TRUE(this->create(r));
    }

    DWORD state(D3DRENDERSTATETYPE s) {
        // The result code is dropped below; starting at 0 gives the caller a defined value even if
        // the call stores nothing.
        DWORD v = 0;
        (void)this->driver_->getDevice()->GetRenderState(s, &v);
        return v;
    }
    DWORD stage(DWORD i, D3DTEXTURESTAGESTATETYPE s) {
        DWORD v = 0;
        (void)this->driver_->getDevice()->GetTextureStageState(i, s, &v);
        return v;
    }
    DWORD sampler(DWORD i, D3DSAMPLERSTATETYPE s) {
        // Direct3D 8 has no sampler states and keeps addressing and filtering among the texture
        // stage states, so the lookup is left to the Version class.
        return Version::samplerState(this->driver_->getDevice(), i, s);
    }
};

using Versions = ::testing::Types<D3D9Version, D3D8Version>;
// Every TYPED_TEST below is built once per version. The fixture base depends on the template
// parameter, which is why inherited members have to be reached through this->.
TYPED_TEST_SUITE(D3DMaterialTest, Versions, D3DVersionNames);

// The cases run in sequence on one driver, so each renderer must also replace what the previous
// one left: MODULATE2X from onetexture_blend has to be back at MODULATE for the sprite case after
// it.
TYPED_TEST(D3DMaterialTest, RenderersSetTheirBlendingAndStages) {
    struct Case {
        const char* name;
        s32 type;
        // Carries packed integers as a float. The value used here, 2 * 65536 + 6 * 256 + 7 =
        // 132615, is below 2^24, so a 32-bit float holds it exactly.
        f32 typeParam;
        bool additive;
        bool blend;
        // Compared only when blend is true; the zeros in the solid row are never checked.
        DWORD source, destination;
        DWORD colourOp, alphaOp;
        bool transparent;
    };
    // onetexture_blend: source 6 (SRCALPHA) at bits 8-15, destination 7
    // (INVSRCALPHA), modulation 2.
    const f32 packed = static_cast<f32>((2u << 16) | (6u << 8) | 7u);
    const Case cases[] = {
        {"solid", 0, 0, false, false, 0, 0, D3DTOP_MODULATE, D3DTOP_DISABLE, false},
        {"trans_add", 12, 0, false, true, D3DBLEND_ONE, D3DBLEND_INVSRCCOLOR, D3DTOP_MODULATE, D3DTOP_DISABLE, true},
        {"trans_vertex_alpha", 15, 0, false, true, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, D3DTOP_MODULATE,
         D3DTOP_SELECTARG1, true},
        {"onetexture_blend", 23, packed, false, true, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, D3DTOP_MODULATE2X,
         D3DTOP_SELECTARG1, false},
        {"sprite_color_modulate", 24, 0, false, true, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, D3DTOP_MODULATE,
         D3DTOP_MODULATE, true},
        {"sprite_color_modulate additive", 24, 0, true, true, D3DBLEND_SRCALPHA, D3DBLEND_ONE, D3DTOP_MODULATE,
         D3DTOP_MODULATE, true},
        {"sprite_color_add", 25, 0, false, true, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, D3DTOP_ADD,
         D3DTOP_MODULATE, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Material m = this->flatMaterial(c.type);
        m.typeParam = c.typeParam;
        // For type 24 this flag alone turns the destination factor from INVSRCALPHA into ONE,
        // while the source factor and both stage operations stay the same.
        m.additiveBlend = c.additive;
        this->driver_->setMaterial(m);
        ASSERT_TRUE(this->driver_->apply2DRenderStates());
        EXPECT_EQ(this->state(D3DRS_ALPHABLENDENABLE) != 0, c.blend);
        if (c.blend) {
            EXPECT_EQ(this->state(D3DRS_SRCBLEND), c.source);
            EXPECT_EQ(this->state(D3DRS_DESTBLEND), c.destination);
        }
        EXPECT_EQ(this->stage(0, D3DTSS_COLOROP), c.colourOp);
        EXPECT_EQ(this->stage(0, D3DTSS_ALPHAOP), c.alphaOp);
        // Transparency is a property of the renderer and not the same as blending:
        // onetexture_blend enables blending yet reports false.
        EXPECT_EQ(this->driver_->getMaterialRenderer(c.type)->isTransparent(), c.transparent);
    }
    // Types without a renderer keep the "null" name.
    EXPECT_EQ(this->driver_->getMaterialRenderer(2), nullptr);
    EXPECT_STREQ(this->driver_->getMaterialRendererName(2), "null");
    EXPECT_STREQ(this->driver_->getMaterialRendererName(24), "sprite_color_modulate");
}

TYPED_TEST(D3DMaterialTest, AlphaChannelReferenceAndDepthWrites) {
    struct Case {
        f32 typeParam;
        DWORD reference;
    };
    // The reference is typeParam * 255 with the fraction cut off: 0.2 gives 51, and 0.5 gives
    // 127.5 and so 127. Zero selects the default of 127, since a reference of 0 with GREATEREQUAL
    // would let every pixel pass.
    const Case cases[] = {{0.0f, 127}, {0.5f, 127}, {1.0f, 255}, {0.2f, 51}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typeParam);
        Material m = this->flatMaterial(13);
        // Asked for on purpose, so that the disabled depth write checked below can only come from
        // the renderer overriding the material.
        m.depthWrite = true;
        m.typeParam = c.typeParam;
        this->driver_->setMaterial(m);
        ASSERT_TRUE(this->driver_->apply3DRenderStates());
        EXPECT_EQ(this->state(D3DRS_ALPHAREF), c.reference);
        EXPECT_EQ(this->state(D3DRS_ALPHAFUNC), static_cast<DWORD>(D3DCMP_GREATEREQUAL));
        EXPECT_EQ(this->state(D3DRS_ALPHATESTENABLE), 1u);
        // The transparent renderers draw without depth writes.
        EXPECT_EQ(this->state(D3DRS_ZWRITEENABLE), 0u);
    }
    // Leaving the renderer switches the alpha test off again.
    this->driver_->setMaterial(this->flatMaterial(0));
    ASSERT_TRUE(this->driver_->apply3DRenderStates());
    EXPECT_EQ(this->state(D3DRS_ALPHATESTENABLE), 0u);
}

TYPED_TEST(D3DMaterialTest, BasicStatesFollowTheMaterial) {
    Material m = this->flatMaterial(0);
    m.wireframe = true;
    m.cullFront = true;
    // This is the engine's own numbering: 3 must arrive as D3DCMP_LESS, although the Direct3D
    // constant with the value 3 is D3DCMP_EQUAL.
    m.depthTest = 3;
    m.depthWrite = true;
    // The bits need translating. Direct3D uses 1 for red, 2 for green, 4 for blue and 8 for alpha,
    // so the engine's 5 must become 10; passed through unchanged it would enable red and blue.
    m.colorMask = 1 | 4;  // alpha and green
    m.layers[1].wrapMode = 4;
    // The bias counts in eighths of a mip level, so 8 is expected as 1.0. The device stores the
    // bit pattern of the float in a DWORD, hence floatBits below.
    m.layers[1].lodBias = 8;
    m.layers[0].bilinearFilter = false;
    m.layers[2].trilinearFilter = true;
    this->driver_->setMaterial(m);
    ASSERT_TRUE(this->driver_->apply3DRenderStates());
    EXPECT_EQ(this->state(D3DRS_FILLMODE), static_cast<DWORD>(D3DFILL_WIREFRAME));
    EXPECT_EQ(this->state(D3DRS_CULLMODE), static_cast<DWORD>(D3DCULL_CW));
    EXPECT_EQ(this->state(D3DRS_ZENABLE), static_cast<DWORD>(D3DZB_TRUE));
    EXPECT_EQ(this->state(D3DRS_ZFUNC), static_cast<DWORD>(D3DCMP_LESS));
    EXPECT_EQ(this->state(D3DRS_ZWRITEENABLE), 1u);
    EXPECT_EQ(this->state(D3DRS_LIGHTING), 0u);
    // Without the feature there is no promise about the write mask, so the check is left out.
    if (this->driver_->isFeatureAvailable(DriverFeature::ColorMask)) {
        EXPECT_EQ(this->state(D3DRS_COLORWRITEENABLE), D3DCOLORWRITEENABLE_GREEN | D3DCOLORWRITEENABLE_ALPHA);
    }
    EXPECT_EQ(this->sampler(1, D3DSAMP_ADDRESSU), static_cast<DWORD>(D3DTADDRESS_MIRROR));
    // Layer 0 was left alone and must still wrap, which shows that the mirror mode of layer 1 does
    // not spread to its neighbour.
    EXPECT_EQ(this->sampler(0, D3DSAMP_ADDRESSU), static_cast<DWORD>(D3DTADDRESS_WRAP));
    EXPECT_EQ(this->sampler(1, D3DSAMP_MIPMAPLODBIAS), d3d::floatBits(1.0f));
    EXPECT_EQ(this->sampler(0, D3DSAMP_MAGFILTER), static_cast<DWORD>(D3DTEXF_POINT));
    EXPECT_EQ(this->sampler(0, D3DSAMP_MIPFILTER), static_cast<DWORD>(D3DTEXF_NONE));
    EXPECT_EQ(this->sampler(1, D3DSAMP_MAGFILTER), static_cast<DWORD>(D3DTEXF_LINEAR));
    EXPECT_EQ(this->sampler(2, D3DSAMP_MIPFILTER), static_cast<DWORD>(D3DTEXF_LINEAR));

    // An unchanged material sets nothing again.
    const u32 before = platform::d3d::callCount(D3DCall::SetRenderState);
    ASSERT_TRUE(this->driver_->apply3DRenderStates());
    // Only SetRenderState calls are counted here, not those for texture stages or samplers.
    EXPECT_EQ(platform::d3d::callCount(D3DCall::SetRenderState), before);
}

TYPED_TEST(D3DMaterialTest, NothingIsDrawnInTheShadowModesUntilA2DOr3DModeComesBack) {
    ASSERT_TRUE(this->driver_->hasStencilBuffer());
    ASSERT_TRUE(this->driver_->beginScene());
    this->driver_->setMaterial(this->flatMaterial(0));
    (void)this->driver_->apply2DRenderStates();
    this->driver_->drawShadowOverlay(true, color(0x80000000u), color(0x80000000u), color(0x80000000u),
                               color(0x80000000u));
    EXPECT_EQ(this->driver_->getRenderMode(), static_cast<u32>(TestFixture::Driver::kModeStencilOverlay));
    const DriverVertex v[3] = {{vector3d(0, 0, 0), color(0xFFFFFFFFu), vector2d(0, 0)},
                               {vector3d(10, 0, 0), color(0xFFFFFFFFu), vector2d(0, 0)},
                               {vector3d(0, 10, 0), color(0xFFFFFFFFu), vector2d(0, 0)}};
    // Taken after the overlay, so that whatever the overlay drew itself is not counted.
    const u32 draws = platform::d3d::callCount(D3DCall::DrawPrimitive);
    this->driver_->drawPrimitives(v, 3, nullptr, 1, VertexType::Standard, IndexType::Bits16, PrimitiveType::Triangles);
    // The driver is still in the overlay mode, so the call is dropped without reaching the device.
    // The same call gets through once apply2DRenderStates has left that mode.
    EXPECT_EQ(platform::d3d::callCount(D3DCall::DrawPrimitive), draws);
    (void)this->driver_->apply2DRenderStates();
    this->driver_->drawPrimitives(v, 3, nullptr, 1, VertexType::Standard, IndexType::Bits16, PrimitiveType::Triangles);
    EXPECT_EQ(platform::d3d::callCount(D3DCall::DrawPrimitive), draws + 1);

    const vector3d volume[3] = {vector3d(0, 0, 1), vector3d(1, 0, 1), vector3d(0, 1, 1)};
    this->driver_->drawShadowVolume(volume, 3, true);
    EXPECT_EQ(this->driver_->getRenderMode(), static_cast<u32>(TestFixture::Driver::kModeShadowDepthFail));
    // The volume accounts for two draw calls, taking the count from draws + 1 to draws + 3.
    EXPECT_EQ(platform::d3d::callCount(D3DCall::DrawPrimitive), draws + 3);
    EXPECT_TRUE(this->driver_->endScene());
}

TYPED_TEST(D3DMaterialTest, ClipPlanesFogLightsAndAmbientReachTheDevice) {
    // A plane is moved with the world transform: x >= 10 under a shift of 5
    // becomes x >= 15.
    matrix4 world;
    world.M[12] = 5.0f;
    this->driver_->setTransform(TransformState::World, world);
    ASSERT_TRUE(this->driver_->setClipPlane(1, ClipPlane{1, 0, 0, -10}, true));
    f32 plane[4];
    ASSERT_TRUE(SUCCEEDED(this->driver_->getDevice()->GetClipPlane(1, plane)));
    EXPECT_FLOAT_EQ(plane[0], 1.0f);
    // A pure translation keeps the normal, and the distance becomes -10 - 5 * 1 = -15.
    EXPECT_FLOAT_EQ(plane[3], -15.0f);
    // The state is a bit mask with one bit per plane, so plane 1 alone reads as 1 << 1 = 2.
    EXPECT_EQ(this->state(D3DRS_CLIPPLANEENABLE), 2u);
    this->driver_->enableClipPlane(1, false);
    EXPECT_EQ(this->state(D3DRS_CLIPPLANEENABLE), 0u);
    // Valid indices end one below the limit, so the limit itself is the first one refused.
    EXPECT_FALSE(this->driver_->setClipPlane(kD3DMaxUserClipPlanes, ClipPlane{}, true));

    this->driver_->setFog(color(0xFF112233u), false, 0, 0, 0.5f, true, false);
    EXPECT_EQ(this->state(D3DRS_FOGCOLOR), 0xFF112233u);
    EXPECT_EQ(this->state(D3DRS_FOGTABLEMODE), static_cast<DWORD>(D3DFOG_EXP));
    EXPECT_EQ(this->state(D3DRS_FOGDENSITY), d3d::floatBits(0.5f));

    this->driver_->setAmbientColor(colorf(1.0f, 0.0f, 0.0f, 1.0f));
    // Components of 1.0 become 255 and are packed with alpha in the top byte, so full red and full
    // alpha give 0xFFFF0000.
    EXPECT_EQ(this->state(D3DRS_AMBIENT), 0xFFFF0000u);

    DriverLight light;
    light.type = LightType::Directional;
    light.radius = 100.0f;
    EXPECT_EQ(this->driver_->addLight(light), 0);
    EXPECT_EQ(this->driver_->addLight(light), 1);
    EXPECT_EQ(this->driver_->getLightCount(), 2u);
    this->driver_->clearLights();
    EXPECT_EQ(this->driver_->getLightCount(), 0u);
    // Clearing also restarts the numbering, so an index kept from before clearLights may later
    // refer to a different light.
    EXPECT_EQ(this->driver_->addLight(light), 0);

    // The device keeps its states across a reset: fog and ambient come back.
    this->driver_->handleResize(Dimension2D{this->kWidth, this->kHeight});
    // A Direct3D Reset puts render states back to their defaults, so finding the earlier colours
    // here depends on their being sent again afterwards.
    EXPECT_EQ(this->state(D3DRS_FOGCOLOR), 0xFF112233u);
    EXPECT_EQ(this->state(D3DRS_AMBIENT), 0xFFFF0000u);
}

}  // namespace
}  // namespace kyr::test
