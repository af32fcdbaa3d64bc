// The OpenGL driver's fixed-function material renderers: texture
// environments, blending and alpha tests by material type.
#pragma once

#include "engine/video/material.h"
#include "engine/video/material_renderer.h"

namespace kyr {

class COpenGLDriver;

// The shared shape: binds the layers it uses, applies the basic states, then
// its own states when the type changed or everything is reset.
class COpenGLMaterialRenderer : public MaterialRenderer {
public:
    COpenGLMaterialRenderer(COpenGLDriver* driver, u32 units) : driver_(driver), units_(units) {}

    void onSetMaterial(const Material& material, const Material& lastMaterial,
                       bool resetAllRenderStates, RendererServices* services) override;
    void onUnsetMaterial() override {}
    bool onRender(RendererServices*, VertexType) override { return true; }
    bool onPrepareRender(void*, void*) override { return true; }
    [[nodiscard]] bool isTransparent() const override { return false; }
    [[nodiscard]] s32 getRenderCapability() const override { return 0; }
    // True for the renderers that keep depth writes off whatever the
    // material says ("trans_vertex_alpha" and the sprite renderers).
    [[nodiscard]] virtual bool holdsDepthWritesOff() const { return false; }

protected:
    // Called before the basic states; nothing by default.
    virtual void beforeBasicStates(const Material&) {}
    // True when the renderer's own states are to be applied this time.
    [[nodiscard]] virtual bool needsOwnStates(const Material& material, const Material& last,
                                              bool reset) const {
        return reset || material.materialType != last.materialType;
    }
    virtual void applyOwnStates(const Material& material) = 0;

    COpenGLDriver* driver_;
    u32 units_;
};

// Registers the fixed-function renderers under their built-in indexes;
// the indexes without an OpenGL renderer hold none.
void addOpenGLMaterialRenderers(COpenGLDriver* driver);

// The GL blend factor of a "onetexture_blend" factor code.
[[nodiscard]] u32 getOpenGLBlendFactor(u32 code);

}  // namespace kyr
