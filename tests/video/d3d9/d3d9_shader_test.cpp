// Shader materials of the Direct3D 9 driver: the missing D3DX module turns
// them off with its reason logged once per function; with the module,
// assembly and high-level shader materials build, register and set their
// named constants.
#include "engine/video/d3d9/d3d9_shader_renderers.h"
#include "tests/video/d3d9/d3d9_fixture.h"

namespace kyr::test {
namespace {

// Adds shader materials from short source strings and checks the returned type number, the log and
// the pixel shader found on the device. A successful add answers a number that a Material can
// carry as its type, a failed one answers -1. Constants go to the material that is current, so
// setMaterial comes before the calls that set them. SetUp creates the driver for each test, and
// the D3DX functions are looked up only when a shader is added.
constexpr const c8* kVertexAssembly = "vs.1.1\nmov oPos, v0\n";
constexpr const c8* kPixelAssembly = "ps.1.1\nmov r0, v0\n";
// tint fills one register and the array scale two, so they take register 0 and registers 1 to 2.
// The result depends on both, which keeps both in the compiled constant table.
constexpr const c8* kPixelHLSL =
    "float4 tint;\nfloat4 scale[2];\nfloat4 main(float2 uv : TEXCOORD0) : COLOR\n{\n    return tint * scale[1];\n}\n";

class D3D9ShaderTest : public D3D9Test {
protected:
    void SetUp() override {
        D3D9Test::SetUp();
        ASSERT_TRUE(create());
    }
};

TEST_F(D3D9ShaderTest, WithoutD3DXShaderMaterialsAreOffAndTheReasonIsLoggedOnce) {
    platform::setD3DXModulePresent(false);
    const u32 renderers = driver_->getMaterialRendererCount();
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        log_.clear();
        EXPECT_EQ(driver_->addShaderMaterial(kVertexAssembly, kPixelAssembly, nullptr, 0, 0), -1);
        // The failed lookup is remembered: round 1 answers -1 as before but logs no reason again.
        // Each function has its own lookup, so the compile function still reports its absence in
        // round 0 after the assemble function has done so.
        EXPECT_EQ(log_.hasLine("ERR: Could not load shader function D3DXAssembleShader from dll, shaders "
                               "disabled: d3dx9_30.dll"),
                  round == 0);
        EXPECT_TRUE(log_.hasLine("INF: Could not create vertex shader."));

        log_.clear();
        EXPECT_EQ(driver_->addHighLevelShaderMaterial(nullptr, nullptr, 0, kPixelHLSL, "main", 4, nullptr, 0, 0),
                  -1);
        EXPECT_EQ(log_.hasLine("ERR: Could not load shader function D3DXCompileShader from dll, shaders "
                               "disabled: d3dx9_30.dll"),
                  round == 0);
    }
    // The four failed adds must not leave a half-built renderer registered.
    EXPECT_EQ(driver_->getMaterialRendererCount(), renderers);
}

TEST_F(D3D9ShaderTest, AssemblyShaderMaterialsRegisterAndReportTheirType) {
    const u32 renderers = driver_->getMaterialRendererCount();
    const s32 type = driver_->addShaderMaterial(kVertexAssembly, kPixelAssembly, nullptr, 24, 0);
    // With n renderers before the call the new type is at least n, so it cannot replace an
    // existing one.
    ASSERT_GE(type, static_cast<s32>(renderers));
    MaterialRenderer* renderer = driver_->getMaterialRenderer(type);
    ASSERT_NE(renderer, nullptr);
    // Transparent as its base, the sprite renderer.
    EXPECT_TRUE(renderer->isTransparent());

    // Drawing with it puts its shaders on the device; leaving it takes the
    // pixel shader off again.
    Material m = flatMaterial(type);
    driver_->setMaterial(m);
    // The device is asked for its shader only after this call, which carries the material set
    // above over to the device.
    ASSERT_TRUE(driver_->apply3DRenderStates());
    IDirect3DPixelShader9* pixel = nullptr;
    (void)driver_->getDevice()->GetPixelShader(&pixel);
    EXPECT_NE(pixel, nullptr);
    // GetPixelShader adds a reference for the caller, which has to be given back. The pointer is
    // not used again until the next query overwrites it.
    if (pixel) pixel->Release();
    driver_->setMaterial(flatMaterial(0));
    ASSERT_TRUE(driver_->apply3DRenderStates());
    (void)driver_->getDevice()->GetPixelShader(&pixel);
    EXPECT_EQ(pixel, nullptr);

    log_.clear();
    // A null source leaves that stage out, so this call and the one below each test the error path
    // of a single stage.
    EXPECT_EQ(driver_->addShaderMaterial("vs.1.1\nbogus r0, v0\n", nullptr, nullptr, 0, 0), -1);
    EXPECT_TRUE(log_.contains("WRN: Vertex shader compilation failed: "));
    log_.clear();
    EXPECT_EQ(driver_->addShaderMaterial(nullptr, "ps.1.1\nbogus r0\n", nullptr, 0, 0), -1);
    EXPECT_TRUE(log_.hasLine("INF: Pixel shader compilation failed:"));
}

TEST_F(D3D9ShaderTest, HighLevelTargetsPickTheirProfile) {
    const u32 renderers = driver_->getMaterialRendererCount();
    log_.clear();
    // Target 5 is refused before compiling is tried. Target 4 below gets as far as compiling and
    // fails there, hence the different log line.
    EXPECT_EQ(driver_->addHighLevelShaderMaterial("float4 main() : POSITION { return 0; }", "main", 5, nullptr,
                                                  nullptr, 0, nullptr, 0, 0),
              -1);
    EXPECT_TRUE(log_.hasLine("INF: Invalid HLSL vertex shader compilation target"));
    EXPECT_EQ(driver_->getMaterialRendererCount(), renderers);

    log_.clear();
    EXPECT_EQ(driver_->addHighLevelShaderMaterial("float4 main() : POSITION { return 0; }", "main", 4, nullptr,
                                                  nullptr, 0, nullptr, 0, 0),
              -1);
    EXPECT_TRUE(log_.hasLine("INF: HLSL vertex shader compilation failed:"));

    EXPECT_STREQ(d3d9::pixelProfileOf(7), "ps_3_0");
    EXPECT_STREQ(d3d9::vertexProfileOf(2), "vs_2_a");
    // A number past the last profile answers null, so callers must check before using the string:
    // for pixel shaders 7 is the last one with a name.
    EXPECT_EQ(d3d9::pixelProfileOf(8), nullptr);
    EXPECT_EQ(d3d9::vertexProfileOf(4), nullptr);
    EXPECT_GE(driver_->addHighLevelShaderMaterial(nullptr, nullptr, 0, kPixelHLSL, "main", 7, nullptr, 0, 0),
              static_cast<s32>(renderers));
}

TEST_F(D3D9ShaderTest, NamedConstantsAreSetOrListed) {
    const s32 type = driver_->addHighLevelShaderMaterial(nullptr, nullptr, 0, kPixelHLSL, "main", 4, nullptr, 0, 0);
    ASSERT_GE(type, 0);
    driver_->setMaterial(flatMaterial(type));
    // Four floats fill one register, the size of tint.
    const f32 values[4] = {1, 0.5f, 0.25f, 1};
    EXPECT_TRUE(driver_->setPixelShaderConstant("tint", values, 4));

    log_.clear();
    // An unknown name answers false and also lists the table, one line per variable with its first
    // register and its count, so scale shows begin 1 and count 2.
    EXPECT_FALSE(driver_->setPixelShaderConstant("missing", values, 4));
    EXPECT_TRUE(log_.hasLine("WRN: HLSL Variable to set not found: 'missing'. Available variables are:"));
    EXPECT_TRUE(log_.hasLine("INF:   'tint' Registers:[begin:0, count:1]"));
    EXPECT_TRUE(log_.hasLine("INF:   'scale' Registers:[begin:1, count:2]"));
    // The vertex shader has no table.
    EXPECT_FALSE(driver_->setVertexShaderConstant("tint", values, 4));

    // Fixed-function materials have no constants.
    driver_->setMaterial(flatMaterial(24));
    log_.clear();
    EXPECT_FALSE(driver_->setPixelShaderConstant("tint", values, 4));
    // The reason differs from that of an unknown name: this renderer takes no constants at all, so
    // no variables are listed.
    EXPECT_TRUE(log_.hasLine("INF: Invalid material to set variable in."));
    // A type without a renderer answers false.
    driver_->setMaterial(flatMaterial(3));
    EXPECT_FALSE(driver_->setPixelShaderConstant("tint", values, 4));
}

}  // namespace
}  // namespace kyr::test
