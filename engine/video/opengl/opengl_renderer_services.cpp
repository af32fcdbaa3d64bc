// What the OpenGL driver offers its material renderers: the fixed states of
// a material applied against the last one, the assembly-program constants,
// and the shader-material registration.
#include "engine/core/logger.h"
#include "engine/video/opengl/opengl_driver.h"
#include "engine/video/opengl/opengl_texture.h"
#include "engine/video/opengl/opengl_shader_renderers.h"

#include <GL/glext.h>

#include <algorithm>

namespace kyr {

namespace {

// Writes red, green, blue, alpha, the order OpenGL expects, however the colour is packed. 255
// becomes 1.0 and 51 becomes 0.2. The array must have room for four values.
void colourToFloats(color c, GLfloat out[4]) {
    out[0] = c.getRed() / 255.0f;
    out[1] = c.getGreen() / 255.0f;
    out[2] = c.getBlue() / 255.0f;
    out[3] = c.getAlpha() / 255.0f;
}

void enable(GLenum state, bool on) {
    if (on)
        glEnable(state);
    else
        glDisable(state);
}

}  // namespace

// Filters and wrap modes belong to the texture object, so the last value sent is kept with the
// texture. The call itself acts on whatever is bound to the active unit: the caller must have
// selected the unit where this texture is bound, or the record and OpenGL part ways. With a null
// or foreign texture there is no record, and the value is sent each time.
void COpenGLDriver::textureParameter(IDriverTexture* texture, GLenum name, GLint value) {
    GLint* sent = nullptr;
    if (texture && isOwnTexture(texture)) {
        COpenGLTexture::SentParameters& p = static_cast<COpenGLTexture*>(texture)->sent;
        switch (name) {
            case GL_TEXTURE_MAG_FILTER: sent = &p.magFilter; break;
            case GL_TEXTURE_MIN_FILTER: sent = &p.minFilter; break;
            case GL_TEXTURE_WRAP_S: sent = &p.wrapS; break;
            case GL_TEXTURE_WRAP_T: sent = &p.wrapT; break;
            default: break;
        }
    }
    if (sent && *sent == value) return;
    glTexParameteri(GL_TEXTURE_2D, name, value);
    if (sent) *sent = value;
}

void COpenGLDriver::textureAnisotropy(IDriverTexture* texture, GLfloat value) {
    // The cast is valid only for the driver's own textures, so ownership is settled first; others
    // are sent to without a record.
    COpenGLTexture* own = texture && isOwnTexture(texture) ? static_cast<COpenGLTexture*>(texture) : nullptr;
    if (own && own->sent.anisotropy == value) return;
    glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MAX_ANISOTROPY_EXT, value);
    if (own) own->sent.anisotropy = value;
}

void COpenGLDriver::setWrapMode(const Material& material) {
    // Without multitexturing the unit cannot be switched, and a second pass would put the modes of
    // layer 1 on the texture of unit 0.
    const u32 units = extensions_.multiTexture ? extensions_.textureUnits : 1;
    const u16 version = extensions_.version;
    for (u32 u = 0; u < units && u < kMaxMaterialLayers; ++u) {
        GLint mode = GL_REPEAT;
        switch (material.layers[u].wrapMode) {
            case 1: mode = GL_CLAMP; break;
            case 2:
                mode = (version >= 102 || extensions_.hasExtension(GLExt::SGIS_texture_edge_clamp))
                           ? GL_CLAMP_TO_EDGE
                           : GL_CLAMP;
                break;
            case 3:
                // Border clamping joined the core in 1.3, hence the strict comparison: 103 passes
                // by itself, while 102 needs one of the extensions. Plain GL_CLAMP stands in
                // otherwise.
                mode = (version > 102 || extensions_.hasExtension(GLExt::ARB_texture_border_clamp) ||
                        extensions_.hasExtension(GLExt::SGIS_texture_border_clamp))
                           ? GL_CLAMP_TO_BORDER
                           : GL_CLAMP;
                break;
            case 4:
                // Falls back to repeating and not to clamping, so that coordinates beyond 1 still
                // tile, only without the mirroring.
                mode = (version >= 104 || extensions_.hasExtension(GLExt::ARB_texture_mirrored_repeat))
                           ? GL_MIRRORED_REPEAT
                           : GL_REPEAT;
                break;
            default: break;
        }
        // A unit switched off still has its last texture bound, which takes
        // the modes as the driver's own does.
        COpenGLTexture* target = parameterTarget(u);
        // Testing both axes here saves the unit switch as well as the two calls. A null target has
        // no record and goes on to be sent.
        if (target && target->sent.wrapS == mode && target->sent.wrapT == mode) continue;
        extensions_.extGlActiveTexture(GL_TEXTURE0_ARB + u);
        textureParameter(target, GL_TEXTURE_WRAP_S, mode);
        textureParameter(target, GL_TEXTURE_WRAP_T, mode);
    }
}

GLenum openGLDepthFunction(u8 test) {
    switch (test) {
        case 1: return GL_LEQUAL;
        case 2: return GL_EQUAL;
        case 3: return GL_LESS;
        case 4: return GL_NOTEQUAL;
        case 5: return GL_GEQUAL;
        case 6: return GL_GREATER;
        case 7: return GL_ALWAYS;
        // Takes in 0 and every value above 7: with the depth test on, nothing passes.
        default: return GL_NEVER;
    }
}

// The per-unit records below are indexed by layer.
static_assert(kMaxMaterialLayers <= COpenGLDriver::kMaxTextureUnits);

// Fixed states are compared with the last material and sent on a difference or a reset. Filters,
// wrap modes and depth are instead judged by records of what was sent, because the last material
// does not tell what a given texture or unit holds.
void COpenGLDriver::setBasicRenderStates(const Material& m, const Material& last, bool reset) {
    if (reset || m.colorMaterial != last.colorMaterial) {
        switch (m.colorMaterial) {
            case 1: glColorMaterial(GL_FRONT_AND_BACK, GL_DIFFUSE); break;
            case 2: glColorMaterial(GL_FRONT_AND_BACK, GL_AMBIENT); break;
            case 3: glColorMaterial(GL_FRONT_AND_BACK, GL_EMISSION); break;
            case 4: glColorMaterial(GL_FRONT_AND_BACK, GL_SPECULAR); break;
            case 5: glColorMaterial(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE); break;
            default: break;
        }
        // Switched on after the property is chosen: once enabled, the current colour overwrites
        // the tracked property at once, which could otherwise be the wrong one.
        enable(GL_COLOR_MATERIAL, m.colorMaterial != 0);
    }
    GLfloat data[4];
    // A change of colorMaterial counts here too, because a property that was tracked is left
    // holding the last vertex colour and not the material's. This has to follow the switch above.
    if (reset || m.ambientColor != last.ambientColor || m.diffuseColor != last.diffuseColor ||
        m.emissiveColor != last.emissiveColor || m.colorMaterial != last.colorMaterial) {
        colourToFloats(m.ambientColor, data);
        glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, data);
        colourToFloats(m.diffuseColor, data);
        glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, data);
        colourToFloats(m.emissiveColor, data);
        glMaterialfv(GL_FRONT_AND_BACK, GL_EMISSION, data);
    }
    if (reset || m.shininess != last.shininess || m.specularColor != last.specularColor) {
        glMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, std::clamp(m.shininess, 0.0f, 128.0f));
        // An exponent of 0 would give the highlight full strength wherever it applies, so a
        // material without shininess gets a black specular colour instead.
        if (m.shininess != 0.0f)
            colourToFloats(m.specularColor, data);
        else
            data[0] = data[1] = data[2] = data[3] = 0.0f;
        glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, data);
    }

    // Filters and anisotropy of the textures the layers use.
    const u32 filterUnits = extensions_.multiTexture ? extensions_.textureUnits : 1;
    for (u32 i = 0; i < filterUnits && i < m.getUsedLayerCount(); ++i) {
        IDriverTexture* texture = getLayerDriverTexture(m.layers[i]);
        if (!texture) continue;
        const MaterialLayer& layer = m.layers[i];
        // The parameters go to what is bound there: the layer's texture, or
        // (a foreign one is refused) the one the unit kept.
        COpenGLTexture* known = parameterTarget(i);
        const bool linear = layer.bilinearFilter || layer.trilinearFilter;
        const GLint magFilter = linear ? GL_LINEAR : GL_NEAREST;
        GLint minFilter = linear ? GL_LINEAR : GL_NEAREST;
        // A mipmap filter on a texture without its levels makes it incomplete, and OpenGL then
        // draws as if it were not there. Trilinear filtering on such a texture stays at GL_LINEAR.
        if (texture->hasMipMaps())
            minFilter = layer.trilinearFilter  ? GL_LINEAR_MIPMAP_LINEAR
                        : layer.bilinearFilter ? GL_LINEAR_MIPMAP_NEAREST
                                               : GL_NEAREST_MIPMAP_NEAREST;
        const bool anisotropic = extensions_.hasExtension(GLExt::EXT_texture_filter_anisotropic);
        const GLfloat anisotropy =
            layer.anisotropy > 1 ? static_cast<f32>(std::min(layer.anisotropy, extensions_.maxAnisotropy)) : 1.0f;
        const bool bias = extensions_.version >= 104;
        // The layer counts in eighths of a mipmap level: 8 gives 1.0, 4 gives 0.5.
        const f32 lodBias = layer.lodBias * 0.125f;
        // Skips the layer only when all that would be sent is known to match. Anisotropy and bias
        // are left out of the test where the context lacks them, since their records are not
        // updated there.
        if (known && known->sent.magFilter == magFilter && known->sent.minFilter == minFilter &&
            (!anisotropic || known->sent.anisotropy == anisotropy) &&
            (!bias || (lodBiasKnown_[i] && lodBiasSent_[i] == lodBias)))
            continue;
        extensions_.extGlActiveTexture(GL_TEXTURE0_ARB + i);
        textureParameter(known, GL_TEXTURE_MAG_FILTER, magFilter);
        textureParameter(known, GL_TEXTURE_MIN_FILTER, minFilter);
        if (anisotropic) textureAnisotropy(known, anisotropy);
        // The bias is the unit's state, not the texture's.
        if (bias && !(lodBiasKnown_[i] && lodBiasSent_[i] == lodBias)) {
            glTexEnvf(GL_TEXTURE_FILTER_CONTROL, GL_TEXTURE_LOD_BIAS, lodBias);
            // Until this is set, the stored bias means nothing for the unit and must not be
            // compared.
            lodBiasKnown_[i] = true;
            lodBiasSent_[i] = lodBias;
        }
    }

    if (reset || m.wireframe != last.wireframe || m.pointCloud != last.pointCloud)
        glPolygonMode(GL_FRONT_AND_BACK, m.wireframe ? GL_LINE : m.pointCloud ? GL_POINT : GL_FILL);
    // Sent as it stands: a draw may have left flat shading on where it
    // gave the same pixels (drawPrimitives).
    wantedSmooth_ = m.gouraudShading;
    setShadeModel(wantedSmooth_);
    if (reset || m.lighting != last.lighting) {
        enable(GL_LIGHTING, m.lighting);
        lightingOn_ = m.lighting;
    }
    // Depth is sent as the states stand, not against the last material: a
    // renderer that holds depth writes off leaves the last material saying
    // otherwise, and a test that cannot fail is left off (applyDepthStates).
    wantedDepthTest_ = m.depthTest;
    // The hold wins over the material's wish. Both wishes must be stored before applyDepthStates
    // is called.
    wantedDepthWrites_ = m.depthWrite && !depthWritesHeldOff_;
    applyDepthStates(false);
    if (reset || m.cullBack != last.cullBack || m.cullFront != last.cullFront) {
        if (m.cullBack && m.cullFront) {
            glCullFace(GL_FRONT_AND_BACK);
            glEnable(GL_CULL_FACE);
        } else if (m.cullBack) {
            glCullFace(GL_BACK);
            glEnable(GL_CULL_FACE);
        } else if (m.cullFront) {
            glCullFace(GL_FRONT);
            glEnable(GL_CULL_FACE);
        } else {
            glDisable(GL_CULL_FACE);
        }
    }
    if (reset || m.fogEnabled != last.fogEnabled) enable(GL_FOG, m.fogEnabled);
    if (reset || m.normalizeNormals != last.normalizeNormals) enable(GL_NORMALIZE, m.normalizeNormals);
    // Bit 1 is alpha, 2 red, 4 green and 8 blue, while the call takes alpha last. 15 writes
    // everything, 14 the colours without alpha.
    if (reset || m.colorMask != last.colorMask)
        glColorMask((m.colorMask & 2) ? GL_TRUE : GL_FALSE, (m.colorMask & 4) ? GL_TRUE : GL_FALSE,
                    (m.colorMask & 8) ? GL_TRUE : GL_FALSE, (m.colorMask & 1) ? GL_TRUE : GL_FALSE);
    if (reset || m.thickness != last.thickness) {
        // The inner maximum keeps the upper bound from falling below the lower, for which
        // std::clamp has no defined result.
        glPointSize(std::clamp(m.thickness, extensions_.aliasedPointSizeRange[0],
                               std::max(extensions_.aliasedPointSizeRange[0],
                                        extensions_.aliasedPointSizeRange[1])));
        glLineWidth(std::clamp(m.thickness, extensions_.aliasedLineWidthRange[0],
                               std::max(extensions_.aliasedLineWidthRange[0],
                                        extensions_.aliasedLineWidthRange[1])));
    }
    if (extensions_.hasExtension(GLExt::ARB_multisample) &&
        (reset || m.antiAliasing != last.antiAliasing)) {
        // Bits 2 and 4 both ask for multisampling, and 4 smooths lines as well: a value of 4 turns
        // on both, 8 smooths points only.
        const bool multisample = (m.antiAliasing & 6) != 0;
        enable(GL_MULTISAMPLE_ARB, multisample);
        if (multisample && extensions_.hasExtension(GLExt::NV_multisample_filter_hint))
            glHint(GL_MULTISAMPLE_FILTER_HINT_NV, GL_NICEST);
        enable(GL_LINE_SMOOTH, (m.antiAliasing & 4) != 0);
        enable(GL_POINT_SMOOTH, (m.antiAliasing & 8) != 0);
        enable(GL_SAMPLE_ALPHA_TO_COVERAGE_ARB, (m.antiAliasing & 16) != 0);
    }
    setWrapMode(m);
    // The loops above may leave another unit selected; the code that follows can count on unit 0.
    extensions_.extGlActiveTexture(GL_TEXTURE0_ARB);
}

void COpenGLDriver::setVertexShaderConstant(const f32* data, s32 startRegister, s32 constantCount) {
    if (!data || !extensions_.pGlProgramLocalParameter4fvARB) return;
    // Each register takes four floats: with startRegister 4 and a count of 2, data[0] to data[3]
    // go to register 4 and data[4] to data[7] to register 5. They are stored in the vertex program
    // bound at the time.
    for (s32 i = 0; i < constantCount; ++i)
        extensions_.pGlProgramLocalParameter4fvARB(GL_VERTEX_PROGRAM_ARB,
                                                   static_cast<GLuint>(startRegister + i), data + 4 * i);
}

bool COpenGLDriver::setVertexShaderConstant(const c8* name, const f32* floats, s32 count) {
    return setPixelShaderConstant(name, floats, count);
}

void COpenGLDriver::setPixelShaderConstant(const f32* data, s32 startRegister, s32 constantCount) {
    if (!data || !extensions_.pGlProgramLocalParameter4fvARB) return;
    for (s32 i = 0; i < constantCount; ++i)
        extensions_.pGlProgramLocalParameter4fvARB(GL_FRAGMENT_PROGRAM_ARB,
                                                   static_cast<GLuint>(startRegister + i), data + 4 * i);
}

// Setting by name is refused here: nothing is stored, and each call logs the message. The vertex
// version by name ends here too.
bool COpenGLDriver::setPixelShaderConstant(const c8*, const f32*, s32) {
    getLogger()->writeText(
        "Error: Please call services->setPixelShaderConstant(), not "
        "VideoDriver->setPixelShaderConstant().",
        1);
    return false;
}

s32 COpenGLDriver::addShaderMaterial(const c8* vertexProgram, const c8* pixelProgram,
                                     ShaderConstantCallback* callback, s32 baseMaterial,
                                     s32 userValue) {
    auto* renderer = new COpenGLShaderMaterialRenderer(this, vertexProgram, pixelProgram, callback,
                                                        getMaterialRenderer(baseMaterial), userValue);
    // Read before drop, which gives up the reference held here and may end the renderer.
    const s32 type = renderer->getMaterialType();
    renderer->drop();
    return type;
}

s32 COpenGLDriver::addHighLevelShaderMaterial(const c8* vertexProgram, const c8*, s32,
                                              const c8* pixelProgram, const c8*, s32,
                                              ShaderConstantCallback* callback, s32 baseMaterial,
                                              s32 userValue) {
    // Leaves before a renderer is made, so -1 here means that nothing was registered.
    if (!isFeatureAvailable(DriverFeature::OpenGLShadingLanguage)) return -1;
    auto* renderer = new COpenGLSLMaterialRenderer(this, vertexProgram, pixelProgram, callback,
                                                    getMaterialRenderer(baseMaterial), userValue);
    const s32 type = renderer->getMaterialType();
    renderer->drop();
    return type;
}

}  // namespace kyr
