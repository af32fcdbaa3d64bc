// The fixed-function material renderers of the OpenGL driver.
#include "engine/video/opengl/opengl_material_renderers.h"

#include "engine/video/opengl/opengl_driver.h"

#include <GL/glext.h>

namespace kyr {

namespace {

// Sets the colour half of the active unit's combiner; the caller selects the unit first. The alpha
// half and the RGB scale keep what an earlier material left there, so a material that depends on
// them has to set them too.
void combine(GLenum rgbOp, GLenum rgb0, GLenum rgb1) {
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_COMBINE_ARB);
    glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_RGB_ARB, static_cast<GLint>(rgbOp));
    glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE0_RGB_ARB, static_cast<GLint>(rgb0));
    glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE1_RGB_ARB, static_cast<GLint>(rgb1));
}

// Sets only the alpha half. It takes effect while the unit is in combine mode, which combine()
// switches on, so the two are used together.
void combineAlpha(GLenum alphaOp, GLenum alpha0, GLenum alpha1) {
    glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_ALPHA_ARB, static_cast<GLint>(alphaOp));
    glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE0_ALPHA_ARB, static_cast<GLint>(alpha0));
    glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE1_ALPHA_ARB, static_cast<GLint>(alpha1));
}

// Turns generated coordinates on or off for the active unit only. While on, they replace the s and
// t the vertices supply, so whoever turns them on must turn them off again on the same unit.
void sphereMapGeneration(bool on) {
    if (on) {
        glTexGeni(GL_S, GL_TEXTURE_GEN_MODE, GL_SPHERE_MAP);
        glTexGeni(GL_T, GL_TEXTURE_GEN_MODE, GL_SPHERE_MAP);
        glEnable(GL_TEXTURE_GEN_S);
        glEnable(GL_TEXTURE_GEN_T);
    } else {
        glDisable(GL_TEXTURE_GEN_S);
        glDisable(GL_TEXTURE_GEN_T);
    }
}

// 0 "solid".
class SolidRenderer : public COpenGLMaterialRenderer {
public:
    // The number handed to the base is how many texture units the material uses; onSetMaterial
    // binds those and unbinds the rest.
    explicit SolidRenderer(COpenGLDriver* d) : COpenGLMaterialRenderer(d, 1) {}

protected:
    void applyOwnStates(const Material&) override {
        glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    }
};

// 1 "solid_2layer".
class Solid2LayerRenderer : public COpenGLMaterialRenderer {
public:
    explicit Solid2LayerRenderer(COpenGLDriver* d) : COpenGLMaterialRenderer(d, 2) {}

protected:
    void applyOwnStates(const Material&) override {
        const COpenGLExtensionHandler& ext = driver_->extensions();
        if (ext.multiTexture) {
            ext.extGlActiveTexture(GL_TEXTURE1_ARB);
            // Replacing makes the second layer's colour cover the result of the first unit instead
            // of being multiplied with it.
            glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
            ext.extGlActiveTexture(GL_TEXTURE0_ARB);
        }
        glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    }
};

// 9 "detail_map".
class DetailMapRenderer : public COpenGLMaterialRenderer {
public:
    explicit DetailMapRenderer(COpenGLDriver* d) : COpenGLMaterialRenderer(d, 2) {}

protected:
    void applyOwnStates(const Material&) override {
        const COpenGLExtensionHandler& ext = driver_->extensions();
        ext.extGlActiveTexture(GL_TEXTURE0_ARB);
        combine(GL_MODULATE, GL_TEXTURE, GL_PRIMARY_COLOR_ARB);
        if (ext.multiTexture) {
            ext.extGlActiveTexture(GL_TEXTURE1_ARB);
            // Signed addition computes previous + detail - 0.5, so a mid-grey detail texel leaves
            // the base as it is, while brighter and darker ones lighten and darken it: 0.6 with a
            // detail of 0.7 gives 0.8.
            combine(GL_ADD_SIGNED_ARB, GL_PREVIOUS_ARB, GL_TEXTURE);
            ext.extGlActiveTexture(GL_TEXTURE0_ARB);
        }
    }
};

// 10 "sphere_map".
class SphereMapRenderer : public COpenGLMaterialRenderer {
public:
    explicit SphereMapRenderer(COpenGLDriver* d) : COpenGLMaterialRenderer(d, 1) {}
    // Without this the next material's own texture coordinates would be ignored on this unit.
    void onUnsetMaterial() override { sphereMapGeneration(false); }

protected:
    void beforeBasicStates(const Material&) override {
        // Sphere-mapped coordinates come out upside down against the stored
        // transform; the sign is turned on every application.
        matrix4 m = driver_->getTransform(TransformState::Texture0);
        m.M[5] = -m.M[5];
        driver_->setTransform(TransformState::Texture0, m);
    }
    void applyOwnStates(const Material&) override {
        glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
        sphereMapGeneration(true);
    }
};

// 11 "reflection_2layer" and, with blending, 16 "trans_reflection_2layer".
class Reflection2LayerRenderer : public COpenGLMaterialRenderer {
public:
    Reflection2LayerRenderer(COpenGLDriver* d, bool transparent)
        : COpenGLMaterialRenderer(d, 2), transparent_(transparent) {}
    void onUnsetMaterial() override {
        const COpenGLExtensionHandler& ext = driver_->extensions();
        if (ext.multiTexture) {
            // Coordinate generation is state of each unit, so it has to be switched off on unit 1,
            // where it was switched on.
            ext.extGlActiveTexture(GL_TEXTURE1_ARB);
            sphereMapGeneration(false);
            ext.extGlActiveTexture(GL_TEXTURE0_ARB);
        }
        if (transparent_) glDisable(GL_BLEND);
    }
    [[nodiscard]] bool isTransparent() const override { return transparent_; }

protected:
    void applyOwnStates(const Material&) override {
        const COpenGLExtensionHandler& ext = driver_->extensions();
        if (ext.multiTexture) {
            ext.extGlActiveTexture(GL_TEXTURE0_ARB);
            combine(GL_MODULATE, GL_TEXTURE, GL_PRIMARY_COLOR_ARB);
            ext.extGlActiveTexture(GL_TEXTURE1_ARB);
            combine(GL_MODULATE, GL_PREVIOUS_ARB, GL_TEXTURE);
        }
        // Acts on the unit still active: unit 1 when there is multitexturing, so only the
        // reflection layer gets generated coordinates, and unit 0 otherwise. Moving the switch
        // back to unit 0 above this line would distort the base layer instead.
        sphereMapGeneration(true);
        ext.extGlActiveTexture(GL_TEXTURE0_ARB);
        if (transparent_) {
            // Gives source + target * (1 - source), which brightens without passing 1: a source of
            // 0.5 on a target of 0.6 gives 0.8. Black source pixels leave the target unchanged.
            glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_COLOR);
            glEnable(GL_BLEND);
        }
    }

private:
    bool transparent_;
};

// 12 "trans_add".
class TransAddRenderer : public COpenGLMaterialRenderer {
public:
    explicit TransAddRenderer(COpenGLDriver* d) : COpenGLMaterialRenderer(d, 1) {}
    void onUnsetMaterial() override { glDisable(GL_BLEND); }
    [[nodiscard]] bool isTransparent() const override { return true; }

protected:
    void applyOwnStates(const Material&) override {
        // The same soft addition as the transparent reflection material uses; alpha plays no part,
        // so black texels are the invisible ones.
        glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_COLOR);
        glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
        glEnable(GL_BLEND);
    }
};

// 13 "trans_alphach".
class TransAlphaChannelRenderer : public COpenGLMaterialRenderer {
public:
    explicit TransAlphaChannelRenderer(COpenGLDriver* d) : COpenGLMaterialRenderer(d, 1) {}
    void onUnsetMaterial() override {
        glDisable(GL_ALPHA_TEST);
        glDisable(GL_BLEND);
    }
    [[nodiscard]] bool isTransparent() const override { return true; }

protected:
    bool needsOwnStates(const Material& m, const Material& last, bool reset) const override {
        // typeParam sets the alpha threshold, which is sent only by applyOwnStates. Two materials
        // of this type that differ in nothing else must therefore still run it again.
        return COpenGLMaterialRenderer::needsOwnStates(m, last, reset) || m.typeParam != last.typeParam;
    }
    void applyOwnStates(const Material& m) override {
        combine(GL_MODULATE, GL_TEXTURE, GL_PREVIOUS_ARB);
        // The fragment's alpha comes from the texture alone. The vertex alpha has no influence on
        // the blending or on the test below.
        glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_ALPHA_ARB, GL_REPLACE);
        glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE0_ALPHA_ARB, GL_TEXTURE);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        glEnable(GL_BLEND);
        glEnable(GL_ALPHA_TEST);
        // Fragments at or below the threshold are dropped before they reach colour or depth. A
        // typeParam of 0 stands for 0.5; with 0.1 a texel of alpha 0.2 is kept and blended, with 0
        // it is dropped.
        glAlphaFunc(GL_GREATER, m.typeParam != 0.0f ? m.typeParam : 0.5f);
    }
};

// 14 "trans_alphach_ref".
class TransAlphaChannelRefRenderer : public COpenGLMaterialRenderer {
public:
    explicit TransAlphaChannelRefRenderer(COpenGLDriver* d) : COpenGLMaterialRenderer(d, 1) {}
    void onUnsetMaterial() override { glDisable(GL_ALPHA_TEST); }

protected:
    void applyOwnStates(const Material&) override {
        glEnable(GL_ALPHA_TEST);
        // The threshold is fixed, and no blending is switched on: a fragment is either drawn in
        // full or dropped. The material therefore does not report itself as transparent.
        glAlphaFunc(GL_GREATER, 0.5f);
        // The texture's colour is taken as it is, so vertex colours and lighting do not tint it.
        glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    }
};

// 15 "trans_vertex_alpha".
class TransVertexAlphaRenderer : public COpenGLMaterialRenderer {
public:
    explicit TransVertexAlphaRenderer(COpenGLDriver* d) : COpenGLMaterialRenderer(d, 1) {}
    // Depth writes off on every call.
    [[nodiscard]] bool holdsDepthWritesOff() const override { return true; }
    // Puts the alpha combiner back to texture times vertex colour. Materials such as the detail
    // map set only the colour half and would otherwise go on with the vertex alpha chosen here.
    void onUnsetMaterial() override {
        combineAlpha(GL_MODULATE, GL_TEXTURE, GL_PRIMARY_COLOR_ARB);
        combine(GL_MODULATE, GL_TEXTURE, GL_PRIMARY_COLOR_ARB);
        glDisable(GL_BLEND);
    }
    [[nodiscard]] bool isTransparent() const override { return true; }

protected:
    void applyOwnStates(const Material&) override {
        combine(GL_MODULATE, GL_PRIMARY_COLOR_ARB, GL_TEXTURE);
        glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_ALPHA_ARB, GL_REPLACE);
        // Opacity comes from the vertex alone, and the texture's own alpha channel is ignored.
        glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE0_ALPHA_ARB, GL_PRIMARY_COLOR_ARB);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        glEnable(GL_BLEND);
    }
};

// 23 "onetexture_blend".
class OneTextureBlendRenderer : public COpenGLMaterialRenderer {
public:
    explicit OneTextureBlendRenderer(COpenGLDriver* d) : COpenGLMaterialRenderer(d, 1) {}
    // Undoes what would outlast this material: other renderers call combine() without touching the
    // RGB scale, so a scale of 2 left here would brighten them.
    void onUnsetMaterial() override {
        glTexEnvf(GL_TEXTURE_ENV, GL_RGB_SCALE_ARB, 1.0f);
        glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE1_RGB_ARB, GL_PREVIOUS_ARB);
        glDisable(GL_BLEND);
        glDisable(GL_ALPHA_TEST);
    }

protected:
    // The blend factors and the scale are packed in typeParam, which can differ between two
    // materials of this type, so the states are sent on every application.
    bool needsOwnStates(const Material&, const Material&, bool) const override { return true; }
    void applyOwnStates(const Material& m) override {
        // typeParam holds an integer in a float: destination factor in the low byte, source factor
        // in the next, colour scale in the third. 67079 is 1 * 65536 + 6 * 256 + 7, so scale 1,
        // source alpha and one minus source alpha. A float holds such 24-bit integers exactly.
        // Zero, negative values and NaN all unpack to 0.
        const u32 packed = m.typeParam > 0.0f ? static_cast<u32>(m.typeParam) : 0u;
        const u32 destination = packed & 0xFF;
        const u32 source = (packed >> 8) & 0xFF;
        const u32 scale = (packed >> 16) & 0xFF;
        combine(GL_MODULATE, GL_TEXTURE, GL_PREVIOUS_ARB);
        // OpenGL accepts only 1, 2 or 4 as the scale and rejects other values with an error, so
        // the third byte must be one of these.
        glTexEnvf(GL_TEXTURE_ENV, GL_RGB_SCALE_ARB, static_cast<f32>(scale));
        glBlendFunc(getOpenGLBlendFactor(source), getOpenGLBlendFactor(destination));
        glEnable(GL_ALPHA_TEST);
        // Drops fully transparent fragments, which then write neither colour nor depth.
        glAlphaFunc(GL_GREATER, 0.0f);
        glEnable(GL_BLEND);
        // Codes 6 to 10 are the factors in getOpenGLBlendFactor that read an alpha value; this
        // range has to change together with that table.
        auto usesAlpha = [](u32 f) { return f >= 6 && f <= 10; };
        if (usesAlpha(source) || usesAlpha(destination)) {
            // When a factor reads alpha, the fragment's alpha is taken from the texture alone. In
            // the other case the alpha combiner is left as it was.
            glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_ALPHA_ARB, GL_REPLACE);
            glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE0_ALPHA_ARB, GL_TEXTURE);
            glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE1_RGB_ARB, GL_PRIMARY_COLOR_ARB);
        }
    }
};

// What the sprite materials (24 to 28) share: they are transparent, and
// blend by the source's alpha onto the target, added to it when the
// material asks for additive blending; a change of that flag alone sets
// their states again.
class SpriteBlendRenderer : public COpenGLMaterialRenderer {
public:
    using COpenGLMaterialRenderer::COpenGLMaterialRenderer;
    [[nodiscard]] bool isTransparent() const override { return true; }

protected:
    bool needsOwnStates(const Material& m, const Material& last, bool reset) const override {
        return COpenGLMaterialRenderer::needsOwnStates(m, last, reset) ||
               m.additiveBlend != last.additiveBlend;
    }
    // The blending, with the first texture unit left active.
    void applySpriteBlend(const Material& m) {
        driver_->extensions().extGlActiveTexture(GL_TEXTURE0_ARB);
        glEnable(GL_BLEND);
        // With a source of 0.8, an alpha of 0.5 and a target of 0.4, additive blending gives 0.4 +
        // 0.4 = 0.8 and normal blending gives 0.4 + 0.2 = 0.6.
        glBlendFunc(GL_SRC_ALPHA, m.additiveBlend ? GL_ONE : GL_ONE_MINUS_SRC_ALPHA);
    }
};

// 24 "sprite_color_modulate", 25 "sprite_color_add" and 26
// "sprite_2t_alpha_modulate_color_modulate".
class SpriteRenderer : public SpriteBlendRenderer {
public:
    SpriteRenderer(COpenGLDriver* d, u32 units, bool add) : SpriteBlendRenderer(d, units), add_(add) {}
    // Depth writes off on every call.
    [[nodiscard]] bool holdsDepthWritesOff() const override { return true; }
    void onUnsetMaterial() override { glDisable(GL_BLEND); }

protected:
    void applyOwnStates(const Material& m) override {
        applySpriteBlend(m);
        // Adding brightens the texture by the vertex colour and stops at 1, so 0.7 and 0.5 give 1;
        // modulating can only darken it. Only unit 0 is set here, so the two-texture sprite runs
        // with the second unit's standing environment.
        combine(add_ ? GL_ADD : GL_MODULATE, GL_TEXTURE, GL_PRIMARY_COLOR_ARB);
        combineAlpha(GL_MODULATE, GL_TEXTURE, GL_PRIMARY_COLOR_ARB);
    }

private:
    bool add_;
};

// 27 "sprite_2t_alpha_modulate_color_add" and 28
// "sprite_2t_alpha_modulate_color2": the first layer modulated by the vertex
// colour as in 26; the second layer's colour is added to that (27) or
// multiplies it twice over (28), its alpha multiplies in both.
class Sprite2LayerCombineRenderer : public SpriteBlendRenderer {
public:
    Sprite2LayerCombineRenderer(COpenGLDriver* d, bool add) : SpriteBlendRenderer(d, 2), add_(add) {}
    void onSetMaterial(const Material& m, const Material& last, bool reset,
                       RendererServices* services) override {
        COpenGLMaterialRenderer::onSetMaterial(m, last, reset, services);
        glDepthMask(GL_FALSE);
    }
    void onUnsetMaterial() override {
        // The second unit goes back to the plain modulation 26 relies on.
        const COpenGLExtensionHandler& ext = driver_->extensions();
        if (ext.multiTexture) {
            ext.extGlActiveTexture(GL_TEXTURE1_ARB);
            // The scale belongs to the unit and survives a change of environment mode, so it is
            // reset explicitly.
            glTexEnvf(GL_TEXTURE_ENV, GL_RGB_SCALE_ARB, 1.0f);
            glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
            ext.extGlActiveTexture(GL_TEXTURE0_ARB);
        }
        glDisable(GL_BLEND);
    }

protected:
    void applyOwnStates(const Material& m) override {
        const COpenGLExtensionHandler& ext = driver_->extensions();
        applySpriteBlend(m);
        combine(GL_MODULATE, GL_TEXTURE, GL_PRIMARY_COLOR_ARB);
        combineAlpha(GL_MODULATE, GL_TEXTURE, GL_PRIMARY_COLOR_ARB);
        // Scales are set on both units, since a value left by an earlier material would multiply
        // the first layer before the second one is combined with it.
        glTexEnvf(GL_TEXTURE_ENV, GL_RGB_SCALE_ARB, 1.0f);
        if (ext.multiTexture) {
            ext.extGlActiveTexture(GL_TEXTURE1_ARB);
            combine(add_ ? GL_ADD : GL_MODULATE, GL_PREVIOUS_ARB, GL_TEXTURE);
            combineAlpha(GL_MODULATE, GL_PREVIOUS_ARB, GL_TEXTURE);
            // Doubling makes a second-layer value of 0.5 neutral: a first result of 0.6 gives 0.6
            // * 0.5 * 2 = 0.6, while 0.75 raises it to 0.9. The sum of the additive form needs no
            // scale.
            glTexEnvf(GL_TEXTURE_ENV, GL_RGB_SCALE_ARB, add_ ? 1.0f : 2.0f);
            ext.extGlActiveTexture(GL_TEXTURE0_ARB);
        }
    }

private:
    bool add_;
};

}  // namespace

// Translates the factor codes packed into a material's typeParam. Unknown codes become GL_ZERO,
// which removes that side of the blend.
u32 getOpenGLBlendFactor(u32 code) {
    switch (code) {
        case 0: return GL_ZERO;
        case 1: return GL_ONE;
        case 2: return GL_DST_COLOR;
        case 3: return GL_ONE_MINUS_DST_COLOR;
        case 4: return GL_SRC_COLOR;
        case 5: return GL_ONE_MINUS_SRC_COLOR;
        case 6: return GL_SRC_ALPHA;
        case 7: return GL_ONE_MINUS_SRC_ALPHA;
        case 8: return GL_DST_ALPHA;
        case 9: return GL_ONE_MINUS_DST_ALPHA;
        case 10: return GL_SRC_ALPHA_SATURATE;
        default: return GL_ZERO;
    }
}

// Binds the textures, lets the subclass prepare, applies the shared states and then the material's
// own. The own states come last, so they win where both touch the same thing, and they are skipped
// when needsOwnStates finds nothing to change.
void COpenGLMaterialRenderer::onSetMaterial(const Material& material, const Material& lastMaterial,
                                            bool reset, RendererServices* services) {
    // Units above the material's own are unbound first; a texture left there by a two-layer
    // material would still be mixed into this one.
    driver_->disableTextures(units_);
    const u32 used = material.getUsedLayerCount();
    // Units the material could use but has no layer for get null, which clears the earlier
    // binding.
    for (u32 i = 0; i < units_; ++i)
        driver_->setActiveTexture(i, i < used ? getLayerDriverTexture(material.layers[i]) : nullptr);
    // Runs ahead of the basic states because a subclass may change input they could depend on, as
    // the sphere map does with the texture transform.
    beforeBasicStates(material);
    // A renderer that keeps depth writes off has the basic states leave them
    // off, rather than turn them on for its own states to turn off again.
    driver_->holdDepthWritesOff(holdsDepthWritesOff());
    if (services) services->setBasicRenderStates(material, lastMaterial, reset);
    if (needsOwnStates(material, lastMaterial, reset)) {
        // Unit 0 is active on entry to applyOwnStates, so one-unit materials need not select it,
        // and it is selected again afterwards because the next code to set texture state may count
        // on it.
        driver_->extensions().extGlActiveTexture(GL_TEXTURE0_ARB);
        applyOwnStates(material);
        driver_->extensions().extGlActiveTexture(GL_TEXTURE0_ARB);
    }
}

// The index is the material type a renderer serves, so it must match the numbers materials carry.
// Types 2 to 8 and 17 to 22 get no renderer here. One class serves several types where only a
// constructor argument differs.
void addOpenGLMaterialRenderers(COpenGLDriver* d) {
    auto add = [d](s32 index, MaterialRenderer* renderer) {
        (void)d->addMaterialRenderer(index, renderer);
        // Gives up the reference held since new. From here the renderer lives by the registry's
        // hold on it and must not be used through this pointer.
        renderer->drop();
    };
    add(0, new SolidRenderer(d));
    add(1, new Solid2LayerRenderer(d));
    add(9, new DetailMapRenderer(d));
    add(10, new SphereMapRenderer(d));
    add(11, new Reflection2LayerRenderer(d, false));
    add(12, new TransAddRenderer(d));
    add(13, new TransAlphaChannelRenderer(d));
    add(14, new TransAlphaChannelRefRenderer(d));
    add(15, new TransVertexAlphaRenderer(d));
    add(16, new Reflection2LayerRenderer(d, true));
    add(23, new OneTextureBlendRenderer(d));
    add(24, new SpriteRenderer(d, 1, false));
    add(25, new SpriteRenderer(d, 1, true));
    add(26, new SpriteRenderer(d, 2, false));
    add(27, new Sprite2LayerCombineRenderer(d, true));
    add(28, new Sprite2LayerCombineRenderer(d, false));
}

}  // namespace kyr
