// The fixed-function material renderers both Direct3D drivers install, and
// the basic render states they apply from a material. They write states
// through a small sink the driver implements over its own device, so the
// newer device's sampler states reach the older one as texture-stage states.
#pragma once

#include "engine/core/types.h"
#include "engine/platform/d3d_common.h"
#include "engine/video/material.h"
#include "engine/video/material_renderer.h"

#include <cstring>

namespace kyr::d3d {

// Where the renderers and the basic render states write.
class StateSink {
public:
    virtual void setRenderState(D3DRENDERSTATETYPE state, DWORD value) = 0;
    virtual void setTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value) = 0;
    virtual void setSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD value) = 0;
    virtual void setTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX& matrix) = 0;
    virtual void setMaterial(const D3DMATERIAL& material) = 0;

protected:
    ~StateSink() = default;
};

// Which device facts the basic render states look at.
struct BasicStateOptions {
    DWORD textureFilterCaps = 0;
    DWORD maxAnisotropy = 0;
    bool colorMaskAvailable = false;
    // The newer device applies the material's anti-aliasing bits; the older
    // one switches multisampling on once at start-up instead.
    bool applyAntiAliasing = false;
    bool alphaToCoverage = false;
    u32 vendorId = 0;
    bool multisampling = false;
};

// The sphere-map texture matrix and the unit matrix the renderers use.
[[nodiscard]] const D3DMATRIX& sphereMapMatrix();
[[nodiscard]] const D3DMATRIX& unitMatrix();

[[nodiscard]] inline DWORD floatBits(f32 value) {
    DWORD bits;
    static_assert(sizeof bits == sizeof value);
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

// The fixed states of material M against the last material L (all of them
// when reset is set).
void applyBasicRenderStates(StateSink& sink, const Material& M, const Material& L, bool reset,
                            const BasicStateOptions& options);

// Direct3D blend of an engine blend factor (0 for an unknown one).
[[nodiscard]] DWORD blendFactorOf(u32 factor);

// Material types that get a fixed-function renderer.
inline constexpr s32 kFixedRendererTypes[] = {0, 1, 9, 10, 11, 12, 13, 14, 15, 16, 23, 24, 25, 26, 27, 28};

// Renderers that answer setVariable (every renderer of the newer driver).
class VariableRenderer {
public:
    virtual bool setVariable(bool vertexShader, const c8* name, const f32* floats, s32 count) = 0;

protected:
    ~VariableRenderer() = default;
};

// One fixed-function renderer; its type is the material type it was made
// for. The driver owns it through its registry and clears the sink when it
// goes away, so a renderer someone still holds sets nothing afterwards.
class FixedFunctionRenderer : public MaterialRenderer, public VariableRenderer {
public:
    // olderDevice: the older device's "trans_vertex_alpha" leaves stage 1's
    // alpha operation as it was.
    FixedFunctionRenderer(s32 type, StateSink* sink, bool olderDevice);

    void onSetMaterial(const Material& material, const Material& lastMaterial,
                       bool resetAllRenderStates, RendererServices* services) override;
    void onUnsetMaterial() override;
    bool onRender(RendererServices*, VertexType) override { return true; }
    bool onPrepareRender(void*, void*) override { return true; }
    [[nodiscard]] bool isTransparent() const override;
    [[nodiscard]] s32 getRenderCapability() const override { return 0; }

    // No fixed renderer has constants: logged and refused.
    bool setVariable(bool vertexShader, const c8* name, const f32* floats, s32 count) override;

    void forgetSink() { sink_ = nullptr; }
    [[nodiscard]] s32 type() const { return type_; }

private:
    void stage(DWORD s, D3DTEXTURESTAGESTATETYPE t, DWORD v) { sink_->setTextureStageState(s, t, v); }
    void render(D3DRENDERSTATETYPE t, DWORD v) { sink_->setRenderState(t, v); }
    void colorOp(DWORD s, DWORD op, DWORD a1, DWORD a2);
    void alphaOp(DWORD s, DWORD op, DWORD a1, DWORD a2);
    void blending(bool on, DWORD source = 0, DWORD destination = 0);
    void setStates(const Material& m);
    void setOneTextureBlend(const Material& m);

    s32 type_;
    StateSink* sink_;
    bool olderDevice_;
};

// The by-name constant setter of the newer driver's renderers: the shader
// renderers set the named constant, every other renderer logs and refuses.
bool setRendererVariable(MaterialRenderer* renderer, bool vertexShader, const c8* name,
                         const f32* floats, s32 count);


}  // namespace kyr::d3d
