// Fixed-function material renderers and basic render states of the
// Direct3D drivers.
#include "engine/video/d3d9/d3d_fixed_renderers.h"

#include "engine/core/logger.h"

#include <algorithm>
#include <cmath>

namespace kyr::d3d {

namespace {

// Maps each channel from the 0 to 255 scale onto Direct3D's 0 to 1 floats, so a channel of 51
// becomes 0.2 and 255 becomes exactly 1.
D3DCOLORVALUE colorValue(color c) {
    return {static_cast<f32>(c.getRed()) / 255.0f, static_cast<f32>(c.getGreen()) / 255.0f,
            static_cast<f32>(c.getBlue()) / 255.0f, static_cast<f32>(c.getAlpha()) / 255.0f};
}

// Texture matrix that turns a direction with parts in -1 to 1 into texture coordinates in 0 to 1.
// Direct3D multiplies row vectors, so the offset sits in the last row: u = 0.5x + 0.5 and v =
// -0.5y + 0.5. The minus sign is there because v runs downwards: a direction straight up (0, 1, 0)
// lands at (0.5, 0), the middle of the texture's top edge.
D3DMATRIX makeSphereMap() {
    D3DMATRIX m;
    const f32 rows[4][4] = {{0.5f, 0, 0, 0}, {0, -0.5f, 0, 0}, {0, 0, 1, 0}, {0.5f, 0.5f, 0, 1}};
    for (u32 r = 0; r < 4; ++r)
        for (u32 c = 0; c < 4; ++c) m.m[r][c] = rows[r][c];
    return m;
}

// Modes 1 and 2 both come out as plain clamping, and a value outside 1 to 4 falls back to
// repeating the texture.
DWORD addressOf(u8 wrapMode) {
    switch (wrapMode) {
        case 1:
        case 2: return D3DTADDRESS_CLAMP;
        case 3: return D3DTADDRESS_BORDER;
        case 4: return D3DTADDRESS_MIRROR;
        default: return D3DTADDRESS_WRAP;
    }
}

// Picks the vertex colour when the material's value equals a or b, else the material's own colour.
// The default b of 255 stands for no second match, so 255 must not become a real colorMaterial
// value.
DWORD colorMaterialSource(u8 value, u8 a, u8 b = 255) {
    return (value == a || value == b) ? D3DMCS_COLOR1 : D3DMCS_MATERIAL;
}

}  // namespace

// Built on the first call and kept for the rest of the run, so the reference stays valid for
// callers.
const D3DMATRIX& sphereMapMatrix() {
    static const D3DMATRIX m = makeSphereMap();
    return m;
}

const D3DMATRIX& unitMatrix() {
    static const D3DMATRIX m;
    return m;
}

// The numbers are the engine's own, packed into typeParam and taken apart by setOneTextureBlend,
// which also relies on 6 to 10 being exactly the factors that read an alpha. An unknown number
// gives 0, which is not a Direct3D blend factor.
DWORD blendFactorOf(u32 factor) {
    switch (factor) {
        case 0: return D3DBLEND_ZERO;
        case 1: return D3DBLEND_ONE;
        case 2: return D3DBLEND_DESTCOLOR;
        case 3: return D3DBLEND_INVDESTCOLOR;
        case 4: return D3DBLEND_SRCCOLOR;
        case 5: return D3DBLEND_INVSRCCOLOR;
        case 6: return D3DBLEND_SRCALPHA;
        case 7: return D3DBLEND_INVSRCALPHA;
        case 8: return D3DBLEND_DESTALPHA;
        case 9: return D3DBLEND_INVDESTALPHA;
        case 10: return D3DBLEND_SRCALPHASAT;
        default: return 0;
    }
}

// Sends the difference between the new material M and the last one L, so L has to describe what
// the device really holds; a wrong L leaves stale states behind. Where a test names reset, reset
// sends that group even if both materials agree.
void applyBasicRenderStates(StateSink& sink, const Material& M, const Material& L, bool reset,
                            const BasicStateOptions& options) {
    if (reset || M.ambientColor != L.ambientColor || M.diffuseColor != L.diffuseColor ||
        M.specularColor != L.specularColor || M.emissiveColor != L.emissiveColor ||
        M.shininess != L.shininess) {
        // Direct3D takes the five values in one structure, so a change in one of them sends them
        // all.
        D3DMATERIAL mat;
        mat.Ambient = colorValue(M.ambientColor);
        mat.Diffuse = colorValue(M.diffuseColor);
        mat.Specular = colorValue(M.specularColor);
        mat.Emissive = colorValue(M.emissiveColor);
        mat.Power = M.shininess;
        sink.setMaterial(mat);
    }
    if (M.colorMaterial != L.colorMaterial) {
        const u8 v = M.colorMaterial;
        // Vertex colours are read only for a nonzero value. Value 5 feeds both diffuse and ambient
        // from the vertex, while 1 to 4 feed one of diffuse, ambient, emissive and specular in
        // that order; the rest stay with the material set above.
        sink.setRenderState(D3DRS_COLORVERTEX, v != 0 ? 1u : 0u);
        sink.setRenderState(D3DRS_DIFFUSEMATERIALSOURCE, colorMaterialSource(v, 1, 5));
        sink.setRenderState(D3DRS_AMBIENTMATERIALSOURCE, colorMaterialSource(v, 2, 5));
        sink.setRenderState(D3DRS_EMISSIVEMATERIALSOURCE, colorMaterialSource(v, 3));
        sink.setRenderState(D3DRS_SPECULARMATERIALSOURCE, colorMaterialSource(v, 4));
    }
    if (reset || M.wireframe != L.wireframe || M.pointCloud != L.pointCloud) {
        // Wireframe wins when both flags are set.
        sink.setRenderState(D3DRS_FILLMODE, M.wireframe    ? D3DFILL_WIREFRAME
                                            : M.pointCloud ? D3DFILL_POINT
                                                           : D3DFILL_SOLID);
    }
    if (reset || M.gouraudShading != L.gouraudShading)
        sink.setRenderState(D3DRS_SHADEMODE, M.gouraudShading ? D3DSHADE_GOURAUD : D3DSHADE_FLAT);
    if (reset || M.lighting != L.lighting) sink.setRenderState(D3DRS_LIGHTING, M.lighting ? 1u : 0u);
    if (reset || M.depthTest != L.depthTest) {
        // Indexed by depthTest itself. Entry 0 only fills the place, as a depthTest of 0 switches
        // the test off below and never reads the table.
        static constexpr DWORD kFunctions[8] = {0,
                                                D3DCMP_LESSEQUAL,
                                                D3DCMP_EQUAL,
                                                D3DCMP_LESS,
                                                D3DCMP_NOTEQUAL,
                                                D3DCMP_GREATEREQUAL,
                                                D3DCMP_GREATER,
                                                D3DCMP_ALWAYS};
        if (M.depthTest == 0) {
            sink.setRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
        } else if (M.depthTest <= 7) {
            // The limit of 7 keeps the index inside the table; a larger value leaves both depth
            // states as they were. The test is switched on each time because the last material may
            // have had it off.
            sink.setRenderState(D3DRS_ZENABLE, D3DZB_TRUE);
            sink.setRenderState(D3DRS_ZFUNC, kFunctions[M.depthTest]);
        }
    }
    if (reset || M.depthWrite != L.depthWrite)
        sink.setRenderState(D3DRS_ZWRITEENABLE, M.depthWrite ? 1u : 0u);
    if (reset || M.cullFront != L.cullFront || M.cullBack != L.cullBack) {
        // Front faces are the clockwise ones here. With both flags set cullFront wins, so back
        // faces are still drawn.
        sink.setRenderState(D3DRS_CULLMODE, M.cullFront  ? D3DCULL_CW
                                            : M.cullBack ? D3DCULL_CCW
                                                         : D3DCULL_NONE);
    }
    if (reset || M.fogEnabled != L.fogEnabled)
        sink.setRenderState(D3DRS_FOGENABLE, M.fogEnabled ? 1u : 0u);
    if (reset || M.normalizeNormals != L.normalizeNormals)
        sink.setRenderState(D3DRS_NORMALIZENORMALS, M.normalizeNormals ? 1u : 0u);
    if (options.colorMaskAvailable && (reset || M.colorMask != L.colorMask)) {
        const u8 m = M.colorMask;
        // The engine's mask has alpha in its lowest bit and then red, green and blue, while
        // Direct3D has red lowest and alpha highest, so the bits must be moved one by one. A mask
        // of 14 (colour without alpha) becomes 7, and a mask of 1 becomes 8.
        const DWORD bits = ((m & 2) ? D3DCOLORWRITEENABLE_RED : 0u) |
                           ((m & 4) ? D3DCOLORWRITEENABLE_GREEN : 0u) |
                           ((m & 8) ? D3DCOLORWRITEENABLE_BLUE : 0u) |
                           ((m & 1) ? D3DCOLORWRITEENABLE_ALPHA : 0u);
        sink.setRenderState(D3DRS_COLORWRITEENABLE, bits);
    }
    if (options.applyAntiAliasing && (reset || M.antiAliasing != L.antiAliasing)) {
        if (options.alphaToCoverage) {
            // Direct3D 9 has no render state of its own for alpha to coverage. It is switched by
            // writing a special code into an unrelated state, and which state depends on the
            // adapter's vendor id; other vendors get nothing. D3DRS_POINTSIZE is one of these and
            // also carries the real point size further down.
            if (M.antiAliasing & 16) {
                if (options.vendorId == 0x10DE)
                    sink.setRenderState(D3DRS_ADAPTIVETESS_Y, kFourCCAlphaToCoverage);
                else if (options.vendorId == 0x1002)
                    sink.setRenderState(D3DRS_POINTSIZE, kFourCCAlphaToMaskOn);
            } else if (L.antiAliasing & 16) {
                // The off code goes out only when the last material had bit 16 set, so materials
                // that never use it cause no writes.
                if (options.vendorId == 0x10DE)
                    sink.setRenderState(D3DRS_ADAPTIVETESS_Y, 0);
                else if (options.vendorId == 0x1002)
                    sink.setRenderState(D3DRS_POINTSIZE, kFourCCAlphaToMaskOff);
            }
        }
        if (options.multisampling) {
            // Bits 1 and 2 both ask for multisampling and bit 4 asks for smoothed lines, each
            // handled apart. Going from 1 to 4 turns multisampling off and line smoothing on.
            if (M.antiAliasing & (1 | 2))
                sink.setRenderState(D3DRS_MULTISAMPLEANTIALIAS, 1);
            else if (L.antiAliasing & (1 | 2))
                sink.setRenderState(D3DRS_MULTISAMPLEANTIALIAS, 0);
            if (M.antiAliasing & 4)
                sink.setRenderState(D3DRS_ANTIALIASEDLINEENABLE, 1);
            else if (L.antiAliasing & 4)
                sink.setRenderState(D3DRS_ANTIALIASEDLINEENABLE, 0);
        }
    }
    // Render states are passed as DWORDs, but this one is read as a float, so the bit pattern is
    // handed over: 1.0 goes out as 0x3F800000. A plain integer conversion would be read as a size
    // near zero.
    if (reset || M.thickness != L.thickness)
        sink.setRenderState(D3DRS_POINTSIZE, floatBits(M.thickness));

    // Only the layers M uses are compared and sent; sampler states of higher layers stay as they
    // are, even on a reset.
    const u32 layers = M.getUsedLayerCount();
    for (u32 i = 0; i < layers; ++i) {
        const MaterialLayer& a = M.layers[i];
        const MaterialLayer& b = L.layers[i];
        if (reset || a.lodBias != b.lodBias) {
            // The bias is stored in eighths of a mip level, so 8 shifts by one whole level and 4
            // by half a level. Like the point size it travels as float bits.
            sink.setSamplerState(i, D3DSAMP_MIPMAPLODBIAS,
                                 floatBits(static_cast<f32>(a.lodBias) * 0.125f));
        }
        if (reset || a.wrapMode != b.wrapMode) {
            const DWORD address = addressOf(a.wrapMode);
            sink.setSamplerState(i, D3DSAMP_ADDRESSU, address);
            sink.setSamplerState(i, D3DSAMP_ADDRESSV, address);
        }
        if (reset || a.bilinearFilter != b.bilinearFilter ||
            a.trilinearFilter != b.trilinearFilter || a.anisotropy != b.anisotropy) {
            // Any one of the three settings gives at least linear filtering inside a mip level.
            // Anisotropic filtering replaces it separately for magnifying and minifying, and only
            // where the device's caps allow it.
            if (a.bilinearFilter || a.trilinearFilter || a.anisotropy) {
                const bool magAniso =
                    (options.textureFilterCaps & D3DPTFILTERCAPS_MAGFANISOTROPIC) && a.anisotropy;
                const bool minAniso =
                    (options.textureFilterCaps & D3DPTFILTERCAPS_MINFANISOTROPIC) && a.anisotropy;
                sink.setSamplerState(i, D3DSAMP_MAGFILTER,
                                     magAniso ? D3DTEXF_ANISOTROPIC : D3DTEXF_LINEAR);
                sink.setSamplerState(i, D3DSAMP_MINFILTER,
                                     minAniso ? D3DTEXF_ANISOTROPIC : D3DTEXF_LINEAR);
                if (magAniso || minAniso) {
                    // Held to the device's limit: a request of 16 on a device that allows 8 sets
                    // 8. The state matters only with an anisotropic filter, so it is left alone
                    // otherwise.
                    sink.setSamplerState(i, D3DSAMP_MAXANISOTROPY,
                                         std::min<DWORD>(a.anisotropy, options.maxAnisotropy));
                }
                // Without trilinear filtering the nearest mip level is taken, which keeps mipmaps
                // in use but shows the step between levels.
                sink.setSamplerState(i, D3DSAMP_MIPFILTER,
                                     a.trilinearFilter ? D3DTEXF_LINEAR : D3DTEXF_POINT);
            } else {
                // With no filter asked for, the mip filter is NONE rather than POINT, so only the
                // largest level is sampled.
                sink.setSamplerState(i, D3DSAMP_MINFILTER, D3DTEXF_POINT);
                sink.setSamplerState(i, D3DSAMP_MIPFILTER, D3DTEXF_NONE);
                sink.setSamplerState(i, D3DSAMP_MAGFILTER, D3DTEXF_POINT);
            }
        }
    }
}

// One class serves all the fixed materials: the type number picks the case in setStates, the
// states undone in onUnsetMaterial and the answer of isTransparent. A new type has to be
// considered in each of them, and in the ranges tested by onSetMaterial.
FixedFunctionRenderer::FixedFunctionRenderer(s32 type, StateSink* sink, bool olderDevice)
    : type_(type), sink_(sink), olderDevice_(olderDevice) {}

// Sets the operation together with both arguments, because stage states persist and an argument
// left by another material would otherwise be used.
void FixedFunctionRenderer::colorOp(DWORD s, DWORD op, DWORD a1, DWORD a2) {
    stage(s, D3DTSS_COLOROP, op);
    stage(s, D3DTSS_COLORARG1, a1);
    stage(s, D3DTSS_COLORARG2, a2);
}

void FixedFunctionRenderer::alphaOp(DWORD s, DWORD op, DWORD a1, DWORD a2) {
    stage(s, D3DTSS_ALPHAOP, op);
    stage(s, D3DTSS_ALPHAARG1, a1);
    stage(s, D3DTSS_ALPHAARG2, a2);
}

// When blending goes off the factors are left alone, since the device ignores them until it is
// switched on again.
void FixedFunctionRenderer::blending(bool on, DWORD source, DWORD destination) {
    render(D3DRS_ALPHABLENDENABLE, on ? 1u : 0u);
    if (on) {
        render(D3DRS_SRCBLEND, source);
        render(D3DRS_DESTBLEND, destination);
    }
}

// Unpacks typeParam, a whole number held in a float: destination factor in the low byte, source
// factor in the next, modulation in the third. For modulation 1, source 6 and destination 7 it is
// 65536 + 1536 + 7 = 67079. A float holds whole numbers exactly up to 16777216, so such values
// survive.
void FixedFunctionRenderer::setOneTextureBlend(const Material& m) {
    // Converting a negative float to an unsigned type is undefined, so anything not above zero is
    // read as 0.
    const u32 packed = m.typeParam > 0.0f ? static_cast<u32>(m.typeParam) : 0u;
    const u32 destination = packed & 0xFF;
    const u32 source = (packed >> 8) & 0xFF;
    const u32 modulation = (packed >> 16) & 0xFF;
    // Source colour times itself with nothing of the target is treated as solid drawing: the blend
    // is switched off and the colour goes out unsquared.
    if (source == 4 && destination == 0) {
        blending(false);
    } else {
        blending(true, blendFactorOf(source), blendFactorOf(destination));
    }
    const DWORD op = modulation == 2   ? D3DTOP_MODULATE2X
                     : modulation == 4 ? D3DTOP_MODULATE4X
                                       : D3DTOP_MODULATE;
    colorOp(0, op, D3DTA_TEXTURE, D3DTA_DIFFUSE);
    // Factors 6 to 10 read an alpha, so the texture's alpha must reach the blend unit; the other
    // factors work on colours alone and the alpha operation is switched off.
    const bool alphaFactor = (source >= 6 && source <= 10) || (destination >= 6 && destination <= 10);
    if (alphaFactor)
        alphaOp(0, D3DTOP_SELECTARG1, D3DTA_TEXTURE, D3DTA_DIFFUSE);
    else
        stage(0, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
    stage(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
}

// Writes the texture stages and, where the type needs them, blending and alpha test. T is the
// stage's texture, D the interpolated vertex colour and C the result of the stage before. A colour
// operation of DISABLE ends the chain at that stage. States a later type would not overwrite
// itself have to be undone in onUnsetMaterial.
void FixedFunctionRenderer::setStates(const Material& m) {
    const DWORD T = D3DTA_TEXTURE, D = D3DTA_DIFFUSE, C = D3DTA_CURRENT;
    switch (type_) {
        case 0:
            colorOp(0, D3DTOP_MODULATE, T, D);
            stage(0, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
            break;
        case 1:
            stage(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
            stage(0, D3DTSS_COLORARG1, T);
            stage(0, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
            stage(1, D3DTSS_TEXCOORDINDEX, 0);
            // Mixes the second texture over the first by the vertex alpha: 0 shows the first, 255
            // the second. The arguments of stage 1 are not set here; the other cases that set them
            // use texture and current, which this one depends on.
            stage(1, D3DTSS_COLOROP, D3DTOP_BLENDDIFFUSEALPHA);
            blending(false);
            break;
        case 9:
            colorOp(0, D3DTOP_MODULATE, T, D);
            stage(0, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
            // Adds the second texture less one half, so mid grey leaves the base unchanged: a base
            // of 0.6 with a detail of 0.7 gives 0.8.
            colorOp(1, D3DTOP_ADDSIGNED, T, C);
            stage(1, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
            stage(1, D3DTSS_TEXCOORDINDEX, 1);
            blending(false);
            break;
        case 10:
            colorOp(0, D3DTOP_MODULATE, T, D);
            stage(0, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
            stage(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
            blending(false);
            // The texture coordinates are generated from the camera-space normal and sent through
            // the sphere map matrix, so the mesh's own coordinates are not used. All three
            // settings outlast this material until onUnsetMaterial takes them back.
            sink_->setTransform(D3DTS_TEXTURE0, sphereMapMatrix());
            stage(0, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_COUNT2);
            stage(0, D3DTSS_TEXCOORDINDEX, D3DTSS_TCI_CAMERASPACENORMAL);
            break;
        case 11:
        case 16:
            colorOp(0, D3DTOP_MODULATE, T, D);
            stage(0, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
            colorOp(1, D3DTOP_MODULATE, T, C);
            sink_->setTransform(D3DTS_TEXTURE1, sphereMapMatrix());
            stage(1, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_COUNT2);
            stage(1, D3DTSS_TEXCOORDINDEX, D3DTSS_TCI_CAMERASPACEREFLECTIONVECTOR);
            // Both types reflect through stage 1 with the same setup; 11 is solid while 16 is
            // blended by alpha.
            if (type_ == 11)
                blending(false);
            else
                blending(true, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA);
            break;
        case 12:
            colorOp(0, D3DTOP_MODULATE, T, D);
            stage(0, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
            stage(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
            // Gives source + target * (1 - source), which brightens without passing 1: two halves
            // make 0.75, not 1.
            blending(true, D3DBLEND_ONE, D3DBLEND_INVSRCCOLOR);
            break;
        case 13:
        case 14: {
            colorOp(0, D3DTOP_MODULATE, T, C);
            stage(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
            stage(0, D3DTSS_ALPHAARG1, T);
            stage(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
            stage(1, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
            DWORD reference = 127;
            if (type_ == 13) {
                blending(true, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA);
                // Turns a threshold of 0 to 1 into the 0 to 255 reference: 0.25 gives 63.75 and so
                // 63. A result of zero or less, including a parameter left at 0, falls back to
                // 127, so a cut-off of nothing cannot be asked for this way.
                const f32 scaled = std::floor(m.typeParam * 255.0f);
                const DWORD fromParam = scaled > 0.0f ? static_cast<DWORD>(scaled) : 0u;
                reference = fromParam != 0 ? fromParam : 127u;
            } else {
                blending(false);
            }
            render(D3DRS_ALPHAREF, reference);
            render(D3DRS_ALPHAFUNC, D3DCMP_GREATEREQUAL);
            // The alpha test stays on in the device until switched off, which is why
            // onUnsetMaterial ends it for these types.
            render(D3DRS_ALPHATESTENABLE, 1);
            break;
        }
        case 15:
            colorOp(0, D3DTOP_MODULATE, T, D);
            // The alpha comes from the vertex colour alone; the texture's alpha plays no part.
            stage(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
            stage(0, D3DTSS_ALPHAARG1, D);
            stage(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
            if (!olderDevice_) stage(1, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
            blending(true, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA);
            break;
        case 23: setOneTextureBlend(m); break;
        case 27:
        case 28:
            // 26's first stage; the second adds the second layer's colour
            // (27) or multiplies by it twice over (28); alphas multiply.
            blending(true, D3DBLEND_SRCALPHA, m.additiveBlend ? D3DBLEND_ONE : D3DBLEND_INVSRCALPHA);
            stage(0, D3DTSS_TEXCOORDINDEX, 0);
            colorOp(0, D3DTOP_MODULATE, T, D);
            alphaOp(0, D3DTOP_MODULATE, T, D);
            stage(1, D3DTSS_TEXCOORDINDEX, 1);
            // Doubling the product makes mid grey neutral for 28: a second layer of 0.5 leaves the
            // first stage's colour as it was.
            colorOp(1, type_ == 27 ? D3DTOP_ADD : D3DTOP_MODULATE2X, T, C);
            alphaOp(1, D3DTOP_MODULATE, T, C);
            stage(2, D3DTSS_COLOROP, D3DTOP_DISABLE);
            stage(2, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
            break;
        case 24:
        case 25:
        case 26:
            blending(true, D3DBLEND_SRCALPHA, m.additiveBlend ? D3DBLEND_ONE : D3DBLEND_INVSRCALPHA);
            if (type_ == 26) {
                // Two layers, each with its own coordinate set: stage 0 multiplies its texture by
                // the vertex colour and stage 1 multiplies the second texture by that result, for
                // colour and alpha alike.
                for (DWORD s = 0; s < 2; ++s) {
                    const DWORD previous = s == 0 ? D : C;
                    stage(s, D3DTSS_TEXCOORDINDEX, s);
                    colorOp(s, D3DTOP_MODULATE, T, previous);
                    alphaOp(s, D3DTOP_MODULATE, T, previous);
                }
                stage(2, D3DTSS_COLOROP, D3DTOP_DISABLE);
                stage(2, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
            } else {
                colorOp(0, type_ == 25 ? D3DTOP_ADD : D3DTOP_MODULATE, T, D);
                alphaOp(0, D3DTOP_MODULATE, T, D);
                stage(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
                stage(1, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
            }
            break;
        default: break;
    }
}

// Stage states are rewritten only when the type changed, on a reset, or when a parameter this type
// reads in setStates differs: typeParam for 13 and 23, additiveBlend for 24 to 28. A case that
// starts reading another material field needs it added here, or a change between two materials of
// the same type goes unnoticed.
void FixedFunctionRenderer::onSetMaterial(const Material& material, const Material& lastMaterial,
                                          bool reset, RendererServices* services) {
    // The only guard against a missing sink on this path; setStates uses the sink without
    // checking.
    if (!sink_) return;
    bool changed = reset || material.materialType != lastMaterial.materialType;
    if (type_ == 13 || type_ == 23) changed = changed || material.typeParam != lastMaterial.typeParam;
    if (type_ >= 24 && type_ <= 28)
        changed = changed || material.additiveBlend != lastMaterial.additiveBlend;
    if (changed) setStates(material);
    // Type 0 does not set stage 1 or blending in setStates, so they are switched off here on every
    // call, even when nothing else changed.
    if (type_ == 0) {
        stage(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
        blending(false);
    }
    if (!services) return;
    if ((type_ >= 12 && type_ <= 15) || (type_ >= 24 && type_ <= 26)) {
        // These draw without writing depth, whatever the material says. The
        // sprite types among them hold writes off as OpenGL's do: a sprite's
        // corners lie at depth 1 while a text lies at its node's world
        // depth, and a sprite that wrote its depth hid every text above it
        // from the depth test.
        Material withoutDepthWrite(material);
        // Done on a copy, as the caller's material is const and must keep its own setting. Types
        // 16, 27 and 28 are outside these ranges and follow the material.
        withoutDepthWrite.depthWrite = false;
        services->setBasicRenderStates(withoutDepthWrite, lastMaterial, reset);
    } else {
        services->setBasicRenderStates(material, lastMaterial, reset);
    }
}

// Takes back the settings that would leak into the next material: generated coordinates, texture
// transforms and the alpha test. Each stage returns to the coordinate set of its own number, 0 for
// stage 0 and 1 for stage 1.
void FixedFunctionRenderer::onUnsetMaterial() {
    if (!sink_) return;
    switch (type_) {
        case 10:
            stage(0, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_DISABLE);
            stage(0, D3DTSS_TEXCOORDINDEX, 0);
            sink_->setTransform(D3DTS_TEXTURE0, unitMatrix());
            break;
        case 11:
        case 16:
            stage(1, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_DISABLE);
            stage(1, D3DTSS_TEXCOORDINDEX, 1);
            sink_->setTransform(D3DTS_TEXTURE1, unitMatrix());
            break;
        case 13:
        case 14:
        case 24:
        case 25:
        case 26:
        case 27:
        case 28: render(D3DRS_ALPHATESTENABLE, 0); break;
        default: break;
    }
}

// Type 14 is missing on purpose of its setup: it cuts pixels out by the alpha test with blending
// off, so it counts as solid.
bool FixedFunctionRenderer::isTransparent() const {
    switch (type_) {
        case 12:
        case 13:
        case 15:
        case 16:
        case 24:
        case 25:
        case 26:
        case 27:
        case 28: return true;
        default: return false;
    }
}

// The fixed pipeline has no shader constants to set, so each call is logged and refused.
bool FixedFunctionRenderer::setVariable(bool, const c8*, const f32*, s32) {
    getLogger()->writeText("Invalid material to set variable in.", 1);
    return false;
}

bool setRendererVariable(MaterialRenderer* renderer, bool vertexShader, const c8* name,
                         const f32* floats, s32 count) {
    // The cast finds out at run time whether the renderer takes variables. A null renderer also
    // casts to null, so it ends in the same logged refusal.
    auto* variables = dynamic_cast<VariableRenderer*>(renderer);
    if (!variables) {
        getLogger()->writeText("Invalid material to set variable in.", 1);
        return false;
    }
    return variables->setVariable(vertexShader, name, floats, count);
}

}  // namespace kyr::d3d
