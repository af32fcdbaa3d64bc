// The assembly shader material renderer of the Direct3D 8 driver. Its
// shader texts go through the D3DX 8 assembler, which is part of the
// program, so these materials need no module at run time.
#pragma once

#include "engine/core/ref_counted.h"
#include "engine/platform/d3d8_api.h"
#include "engine/video/material_renderer.h"

namespace kyr {

class CD3D8Driver;

class CD3D8ShaderMaterialRenderer : public MaterialRenderer {
public:
    // Builds both shaders and registers itself when they build.
    CD3D8ShaderMaterialRenderer(IDirect3DDevice8* device, CD3D8Driver* driver, const c8* vertexProgram,
                                const c8* pixelProgram, ShaderConstantCallback* callback,
                                MaterialRenderer* baseRenderer, s32 userValue);

    void onSetMaterial(const Material& material, const Material& lastMaterial,
                       bool resetAllRenderStates, RendererServices* services) override;
    void onUnsetMaterial() override;
    bool onRender(RendererServices* services, VertexType vertexType) override;
    bool onPrepareRender(void*, void*) override { return true; }
    [[nodiscard]] bool isTransparent() const override;
    [[nodiscard]] s32 getRenderCapability() const override { return 0; }

    // The material type it was registered under; -1 when it did not build.
    [[nodiscard]] s32 getMaterialType() const { return materialType_; }

protected:
    ~CD3D8ShaderMaterialRenderer() override;

private:
    bool createVertexShader(const c8* text);
    bool createPixelShader(const c8* text);

    IDirect3DDevice8* device_;
    CD3D8Driver* driver_;
    RefHandle<ShaderConstantCallback> callback_;
    RefHandle<MaterialRenderer> baseRenderer_;
    DWORD vertexShader_ = 0;
    DWORD pixelShader_ = 0;
    s32 userValue_;
    s32 materialType_ = -1;
};

}  // namespace kyr
