// The shader material renderers of the Direct3D 9 driver: assembly vertex
// and pixel shaders, and high-level shaders with their constant tables.
// They assemble and compile through the D3DX shader functions, looked up
// at run time; where the D3DX module is missing, shader materials are off
// and the reason is logged once per function.
#pragma once

#include "engine/core/ref_counted.h"
#include "engine/platform/d3d9_api.h"
#include "engine/video/d3d9/d3d_fixed_renderers.h"
#include "engine/video/material_renderer.h"

namespace kyr {

class CD3D9Driver;

namespace d3d9 {

// The D3DX functions, each looked up once per process; null when the
// lookup failed (logged the first time).
[[nodiscard]] D3DXAssembleShaderFunction assembleShaderFunction();
[[nodiscard]] D3DXCompileShaderFunction compileShaderFunction();
// Forgets both lookups, so that the next use looks again (tests).
void forgetShaderFunctions();

// Profiles of the high-level compilation targets; null beyond the table.
[[nodiscard]] const c8* vertexProfileOf(s32 target);
[[nodiscard]] const c8* pixelProfileOf(s32 target);

}  // namespace d3d9

class CD3D9ShaderMaterialRenderer : public MaterialRenderer, public d3d::VariableRenderer {
public:
    // Builds both shaders and registers itself when they build.
    CD3D9ShaderMaterialRenderer(IDirect3DDevice9* device, CD3D9Driver* driver, const c8* vertexProgram,
                                const c8* pixelProgram, ShaderConstantCallback* callback,
                                MaterialRenderer* baseRenderer, s32 userValue);

    void onSetMaterial(const Material& material, const Material& lastMaterial,
                       bool resetAllRenderStates, RendererServices* services) override;
    void onUnsetMaterial() override;
    bool onRender(RendererServices* services, VertexType vertexType) override;
    bool onPrepareRender(void*, void*) override { return true; }
    [[nodiscard]] bool isTransparent() const override;
    [[nodiscard]] s32 getRenderCapability() const override { return 0; }
    bool setVariable(bool vertexShader, const c8* name, const f32* floats, s32 count) override;

    // The material type it was registered under; -1 when it did not build.
    [[nodiscard]] s32 getMaterialType() const { return materialType_; }

protected:
    // For the high-level renderer, which makes its shaders itself.
    CD3D9ShaderMaterialRenderer(IDirect3DDevice9* device, CD3D9Driver* driver,
                                ShaderConstantCallback* callback, MaterialRenderer* baseRenderer,
                                s32 userValue);
    ~CD3D9ShaderMaterialRenderer() override;

    void registerSelf();

    IDirect3DDevice9* device_;
    CD3D9Driver* driver_;
    RefHandle<ShaderConstantCallback> callback_;
    RefHandle<MaterialRenderer> baseRenderer_;
    IDirect3DVertexShader9* vertexShader_ = nullptr;
    IDirect3DVertexShader9* previousVertexShader_ = nullptr;
    IDirect3DPixelShader9* pixelShader_ = nullptr;
    s32 userValue_;
    s32 materialType_ = -1;

private:
    bool createVertexShader(const c8* text);
    bool createPixelShader(const c8* text);
};

class CD3D9HLSLMaterialRenderer : public CD3D9ShaderMaterialRenderer {
public:
    CD3D9HLSLMaterialRenderer(IDirect3DDevice9* device, CD3D9Driver* driver, const c8* vertexProgram,
                              const c8* vertexEntryName, s32 vertexTarget, const c8* pixelProgram,
                              const c8* pixelEntryName, s32 pixelTarget, ShaderConstantCallback* callback,
                              MaterialRenderer* baseRenderer, s32 userValue);

    bool onRender(RendererServices* services, VertexType vertexType) override;
    bool setVariable(bool vertexShader, const c8* name, const f32* floats, s32 count) override;

protected:
    ~CD3D9HLSLMaterialRenderer() override;

private:
    bool compile(bool vertex, const c8* text, const c8* entryName, s32 target);
    void listConstants(ID3DXConstantTable* table);

    ID3DXConstantTable* vertexConstants_ = nullptr;
    ID3DXConstantTable* pixelConstants_ = nullptr;
};

}  // namespace kyr
