// Shader materials of the OpenGL driver: assembly vertex and fragment
// programs, and high-level GLSL programs with their uniform table.
#pragma once

#include "engine/core/array.h"
#include "engine/core/ref_counted.h"
#include "engine/core/string_types.h"
#include "engine/video/material_renderer.h"

#include <GL/gl.h>
#include <GL/glext.h>

namespace kyr {

// Declares two material renderers that wrap shader programs, one built from assembly programs and
// one from high-level GLSL. Both keep a counted reference to a constant callback and to a base
// renderer, and both report the material type they obtained. The GLSL renderer also implements the
// services interface, so it can set shader constants itself and answers for its driver. The driver
// is held as a plain pointer in both, so it has to outlive any use they make of it.
class COpenGLDriver;

class COpenGLShaderMaterialRenderer : public MaterialRenderer {
public:
    // Compiles the programs (either may be null) and registers itself when
    // both build; the callback and the base renderer are referenced.
    COpenGLShaderMaterialRenderer(COpenGLDriver* driver, const c8* vertexProgram,
                                  const c8* pixelProgram, ShaderConstantCallback* callback,
                                  MaterialRenderer* baseRenderer, s32 userValue);

    void onSetMaterial(const Material& material, const Material& lastMaterial,
                       bool resetAllRenderStates, RendererServices* services) override;
    void onUnsetMaterial() override;
    bool onRender(RendererServices* services, VertexType vertexType) override;
    // Ignores both arguments and never vetoes a draw.
    bool onPrepareRender(void*, void*) override { return true; }
    [[nodiscard]] bool isTransparent() const override;
    [[nodiscard]] s32 getRenderCapability() const override { return 0; }

    // The material type it was registered under; -1 when it did not build.
    [[nodiscard]] s32 getMaterialType() const { return materialType_; }

protected:
    // Protected, so outside code can neither delete a renderer directly nor place one on the
    // stack.
    ~COpenGLShaderMaterialRenderer() override;

private:
    bool compile(GLenum target, const c8* text, GLuint* name);

    // A plain pointer that takes no reference, unlike the two handles below.
    COpenGLDriver* driver_;
    RefHandle<ShaderConstantCallback> callback_;
    RefHandle<MaterialRenderer> baseRenderer_;
    // Zero means no program, since GL never hands out that name.
    GLuint vertexProgram_ = 0;
    GLuint fragmentProgram_ = 0;
    s32 userValue_ = 0;
    s32 materialType_ = -1;
};

// Having two bases, the object has a separate subobject for each interface. Convert between them
// with proper casts, never by reinterpreting the pointer.
class COpenGLSLMaterialRenderer : public MaterialRenderer, public RendererServices {
public:
    COpenGLSLMaterialRenderer(COpenGLDriver* driver, const c8* vertexProgram,
                              const c8* pixelProgram, ShaderConstantCallback* callback,
                              MaterialRenderer* baseRenderer, s32 userValue);

    void onSetMaterial(const Material& material, const Material& lastMaterial,
                       bool resetAllRenderStates, RendererServices* services) override;
    void onUnsetMaterial() override;
    bool onRender(RendererServices* services, VertexType vertexType) override;
    bool onPrepareRender(void*, void*) override { return true; }
    [[nodiscard]] bool isTransparent() const override;
    [[nodiscard]] s32 getRenderCapability() const override { return 0; }

    void setBasicRenderStates(const Material& material, const Material& lastMaterial,
                              bool resetAllRenderStates) override;
    // A default argument follows the static type of the call, so a call made through the interface
    // does not take its count from here.
    void setVertexShaderConstant(const f32* data, s32 startRegister,
                                 s32 constantCount = 1) override;
    // Unlike the register form, the named form returns a bool to its caller.
    bool setVertexShaderConstant(const c8* name, const f32* floats, s32 count) override;
    void setPixelShaderConstant(const f32* data, s32 startRegister,
                                s32 constantCount = 1) override;
    bool setPixelShaderConstant(const c8* name, const f32* floats, s32 count) override;
    // Needs an out-of-line body, because the conversion to the interface requires the complete
    // driver class.
    [[nodiscard]] IGraphicsDriver* getDriver() override;

    [[nodiscard]] s32 getMaterialType() const { return materialType_; }

    struct Uniform {
        stringc name;
        GLenum type = 0;
    };
    // Returns the table itself, not a copy, so the reference must not be kept beyond the
    // renderer's life.
    [[nodiscard]] const array<Uniform>& getUniforms() const { return uniforms_; }

protected:
    ~COpenGLSLMaterialRenderer() override;

private:
    bool addShader(GLenum type, const c8* text);
    bool link();

    COpenGLDriver* driver_;
    RefHandle<ShaderConstantCallback> callback_;
    RefHandle<MaterialRenderer> baseRenderer_;
    GLhandleARB program_ = 0;
    array<Uniform> uniforms_;
    s32 userValue_ = 0;
    s32 materialType_ = -1;
};

}  // namespace kyr
