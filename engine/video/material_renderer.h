// The objects that turn a material into device states, the services the
// drivers hand them, and the shader-material registration interface.
#pragma once

#include "engine/core/ref_counted.h"
#include "engine/core/string_types.h"
#include "engine/core/types.h"
#include "engine/video/driver_types.h"

namespace kyr {

class IGraphicsDriver;
class IInputFile;
class Material;

// What a driver offers its material renderers while a material is set.
class RendererServices {
public:
    virtual ~RendererServices() = default;
    // Applies the fixed states of material against lastMaterial.
    virtual void setBasicRenderStates(const Material& material, const Material& lastMaterial,
                                      bool resetAllRenderStates) = 0;
    virtual void setVertexShaderConstant(const f32* data, s32 startRegister,
                                         s32 constantCount = 1) = 0;
    virtual bool setVertexShaderConstant(const c8* name, const f32* floats, s32 count) = 0;
    virtual void setPixelShaderConstant(const f32* data, s32 startRegister,
                                        s32 constantCount = 1) = 0;
    virtual bool setPixelShaderConstant(const c8* name, const f32* floats, s32 count) = 0;
    [[nodiscard]] virtual IGraphicsDriver* getDriver() = 0;
};

// Turns a material into device states; one is registered per material type.
class MaterialRenderer : public virtual RefCounted {
public:
    virtual void onSetMaterial(const Material& material, const Material& lastMaterial,
                               bool resetAllRenderStates, RendererServices* services) = 0;
    // Undoes what onSetMaterial changed that other renderers do not expect.
    virtual void onUnsetMaterial() = 0;
    // Called before each draw with the current material.
    virtual bool onRender(RendererServices* services, VertexType vertexType) = 0;
    virtual bool onPrepareRender(void* first, void* second) = 0;
    [[nodiscard]] virtual bool isTransparent() const = 0;
    // 0 when the renderer can work on this device.
    [[nodiscard]] virtual s32 getRenderCapability() const = 0;

protected:
    ~MaterialRenderer() override = default;
};

// The renderer every registry entry of the null driver holds.
class NullMaterialRenderer : public MaterialRenderer {
public:
    void onSetMaterial(const Material&, const Material&, bool, RendererServices*) override {}
    void onUnsetMaterial() override {}
    bool onRender(RendererServices*, VertexType) override { return true; }
    bool onPrepareRender(void*, void*) override { return true; }
    [[nodiscard]] bool isTransparent() const override { return false; }
    [[nodiscard]] s32 getRenderCapability() const override { return 0; }
};

// Supplies shader constants for a shader material.
class ShaderConstantCallback : public virtual RefCounted {
public:
    virtual void onSetMaterial(const Material& material) = 0;
    virtual void onSetConstants(RendererServices* services, s32 userValue) = 0;

protected:
    ~ShaderConstantCallback() override = default;
};

// Registers shader materials; each operation returns the new material type
// or -1. Either program may be absent.
class ShaderServices {
public:
    virtual ~ShaderServices() = default;

    virtual s32 addHighLevelShaderMaterial(const c8* vertexProgram, const c8* vertexEntryName,
                                           s32 vertexTarget, const c8* pixelProgram,
                                           const c8* pixelEntryName, s32 pixelTarget,
                                           ShaderConstantCallback* callback, s32 baseMaterial,
                                           s32 userValue) = 0;
    virtual s32 addHighLevelShaderMaterialFromFiles(IInputFile* vertexProgram,
                                                    const c8* vertexEntryName, s32 vertexTarget,
                                                    IInputFile* pixelProgram,
                                                    const c8* pixelEntryName, s32 pixelTarget,
                                                    ShaderConstantCallback* callback,
                                                    s32 baseMaterial, s32 userValue) = 0;
    virtual s32 addHighLevelShaderMaterialFromFiles(const stringw& vertexProgramFile,
                                                    const c8* vertexEntryName, s32 vertexTarget,
                                                    const stringw& pixelProgramFile,
                                                    const c8* pixelEntryName, s32 pixelTarget,
                                                    ShaderConstantCallback* callback,
                                                    s32 baseMaterial, s32 userValue) = 0;
    virtual s32 addShaderMaterial(const c8* vertexProgram, const c8* pixelProgram,
                                  ShaderConstantCallback* callback, s32 baseMaterial,
                                  s32 userValue) = 0;
    virtual s32 addShaderMaterialFromFiles(const stringw& vertexProgramFile,
                                           const stringw& pixelProgramFile,
                                           ShaderConstantCallback* callback, s32 baseMaterial,
                                           s32 userValue) = 0;
    virtual s32 addShaderMaterialFromFiles(IInputFile* vertexProgram, IInputFile* pixelProgram,
                                           ShaderConstantCallback* callback, s32 baseMaterial,
                                           s32 userValue) = 0;
};

}  // namespace kyr
