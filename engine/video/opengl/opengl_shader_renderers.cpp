// Assembly-program and GLSL material renderers of the OpenGL driver.
#include "engine/video/opengl/opengl_shader_renderers.h"

#include "engine/core/logger.h"
#include "engine/video/opengl/opengl_driver.h"
#include "engine/video/opengl/opengl_material_renderers.h"

#include <cstdio>
#include <cstring>
#include <vector>

namespace kyr {

namespace {

// Uniform names and info logs longer than this are cut, so a driver's
// answer cannot make the renderer allocate without bound.
constexpr GLint kMaxInfoLogBytes = 1 << 16;
constexpr GLint kMaxUniformNameBytes = 1024;

// A shader material keeps depth writes off when its base material does.
bool holdsDepthWritesOff(const MaterialRenderer* base) {
    // A null base, or one that is not a fixed-function renderer, gives false, since dynamic_cast
    // then yields null.
    const auto* fixed = dynamic_cast<const COpenGLMaterialRenderer*>(base);
    return fixed && fixed->holdsDepthWritesOff();
}

}  // namespace

// ---- Assembly programs ----

COpenGLShaderMaterialRenderer::COpenGLShaderMaterialRenderer(
    COpenGLDriver* driver, const c8* vertexProgram, const c8* pixelProgram,
    ShaderConstantCallback* callback, MaterialRenderer* baseRenderer, s32 userValue)
    : driver_(driver),
      callback_(RefHandle<ShaderConstantCallback>::share(callback)),
      baseRenderer_(RefHandle<MaterialRenderer>::share(baseRenderer)),
      userValue_(userValue) {
    // A failed program ends construction before registration, so the material type stays at its
    // initial value for the creator to read. A null text counts as success and simply leaves that
    // stage without a program.
    if (!compile(GL_VERTEX_PROGRAM_ARB, vertexProgram, &vertexProgram_)) return;
    if (!compile(GL_FRAGMENT_PROGRAM_ARB, pixelProgram, &fragmentProgram_)) return;
    // Registration comes last, so the driver is never handed a renderer whose programs did not
    // load.
    materialType_ = driver_->addShaderRenderer(this);
}

// The programs are deleted through the driver's entry points, so the driver must still be alive at
// this point. Names that are zero were not generated and are skipped.
COpenGLShaderMaterialRenderer::~COpenGLShaderMaterialRenderer() {
    callback_ = nullptr;
    const COpenGLExtensionHandler& ext = driver_->extensions();
    if (ext.pGlDeleteProgramsARB) {
        if (vertexProgram_) ext.pGlDeleteProgramsARB(1, &vertexProgram_);
        if (fragmentProgram_) ext.pGlDeleteProgramsARB(1, &fragmentProgram_);
    }
    baseRenderer_ = nullptr;
}

// Loads one program and reports through the GL error flag whether it was accepted. On failure the
// generated name stays in *name, and the destructor releases it.
bool COpenGLShaderMaterialRenderer::compile(GLenum target, const c8* text, GLuint* name) {
    if (!text) return true;
    const COpenGLExtensionHandler& ext = driver_->extensions();
    if (!ext.pGlGenProgramsARB || !ext.pGlBindProgramARB || !ext.pGlProgramStringARB) return false;
    ext.pGlGenProgramsARB(1, name);
    ext.pGlBindProgramARB(target, *name);
    // GL keeps errors until they are read and hands them out one per call. Emptying them first
    // means the check after the upload sees just the errors of this program.
    while (glGetError() != GL_NO_ERROR) {
    }
    ext.pGlProgramStringARB(target, GL_PROGRAM_FORMAT_ASCII_ARB,
                            static_cast<GLsizei>(std::strlen(text)), text);
    if (glGetError() != GL_NO_ERROR) {
        // The position stays at -1 if GL does not supply one.
        GLint position = -1;
        glGetIntegerv(GL_PROGRAM_ERROR_POSITION_ARB, &position);
        const c8* error = reinterpret_cast<const c8*>(glGetString(GL_PROGRAM_ERROR_STRING_ARB));
        // The 128 extra bytes hold the fixed wording, the number and the terminator around GL's
        // own text; snprintf cuts anything longer.
        std::vector<c8> message(std::strlen(error ? error : "") + 128);
        std::snprintf(message.data(), message.size(),
                      target == GL_VERTEX_PROGRAM_ARB ? "Vertex shader compilation failed at position %d:\n%s"
                                                      : "Pixel shader compilation failed at position %d:\n%s",
                      position, error ? error : "");
        getLogger()->writeText(message.data(), 1);
        return false;
    }
    return true;
}

// The order matters: programs and base states first, then the callback, the textures, the depth
// hold and finally the basic states, which write to the bound textures and read the hold.
void COpenGLShaderMaterialRenderer::onSetMaterial(const Material& material,
                                                  const Material& lastMaterial, bool reset,
                                                  RendererServices* services) {
    const COpenGLExtensionHandler& ext = driver_->extensions();
    // Binding is skipped while the same material type stays in use, as the programs are then still
    // bound from the earlier call.
    if (material.materialType != lastMaterial.materialType || reset) {
        if (vertexProgram_ && ext.pGlBindProgramARB) {
            ext.pGlBindProgramARB(GL_VERTEX_PROGRAM_ARB, vertexProgram_);
            glEnable(GL_VERTEX_PROGRAM_ARB);
        }
        if (fragmentProgram_ && ext.pGlBindProgramARB) {
            ext.pGlBindProgramARB(GL_FRAGMENT_PROGRAM_ARB, fragmentProgram_);
            glEnable(GL_FRAGMENT_PROGRAM_ARB);
        }
        // The material is passed as its own predecessor with reset set to true, so the base
        // applies all its states, such as blending, whatever was active before.
        if (baseRenderer_) baseRenderer_->onSetMaterial(material, material, true, services);
    }
    if (callback_) callback_->onSetMaterial(material);
    // All units are set, including those whose layer has no texture, so that a texture from the
    // previous material does not stay behind on a unit.
    for (u32 i = 0; i < COpenGLDriver::kMaxTextureUnits; ++i)
        driver_->setActiveTexture(i, getLayerDriverTexture(material.layers[i]));
    // Set on each call, with false too, so a hold from an earlier material is not carried over. It
    // has to come before setBasicRenderStates, which combines it with the material's depthWrite
    // flag.
    driver_->holdDepthWritesOff(holdsDepthWritesOff(baseRenderer_.get()));
    if (services) services->setBasicRenderStates(material, lastMaterial, reset);
}

// The program targets are switched off so that a following fixed-function material is not drawn
// through them. The base then gets its chance to undo its own states.
void COpenGLShaderMaterialRenderer::onUnsetMaterial() {
    if (vertexProgram_) glDisable(GL_VERTEX_PROGRAM_ARB);
    if (fragmentProgram_) glDisable(GL_FRAGMENT_PROGRAM_ARB);
    if (baseRenderer_) baseRenderer_->onUnsetMaterial();
}

bool COpenGLShaderMaterialRenderer::onRender(RendererServices*, VertexType) {
    // Constants are supplied at render time, when the programs are bound. The callback gets the
    // driver as its services object, so it must use the register-based setters; the named ones log
    // an error and return false.
    if (callback_ && (vertexProgram_ || fragmentProgram_)) callback_->onSetConstants(driver_, userValue_);
    return true;
}

// A shader material takes its transparency from its base and counts as opaque without one.
bool COpenGLShaderMaterialRenderer::isTransparent() const {
    return baseRenderer_ ? baseRenderer_->isTransparent() : false;
}

// ---- GLSL programs ----

COpenGLSLMaterialRenderer::COpenGLSLMaterialRenderer(COpenGLDriver* driver,
                                                     const c8* vertexProgram,
                                                     const c8* pixelProgram,
                                                     ShaderConstantCallback* callback,
                                                     MaterialRenderer* baseRenderer, s32 userValue)
    : driver_(driver),
      callback_(RefHandle<ShaderConstantCallback>::share(callback)),
      baseRenderer_(RefHandle<MaterialRenderer>::share(baseRenderer)),
      userValue_(userValue) {
    const COpenGLExtensionHandler& ext = driver_->extensions();
    // These entry points are called without further checks while building, so if one is absent
    // construction stops before the renderer is registered.
    if (!ext.pGlCreateProgramObjectARB || !ext.pGlCreateShaderObjectARB || !ext.pGlShaderSourceARB ||
        !ext.pGlCompileShaderARB || !ext.pGlAttachObjectARB || !ext.pGlLinkProgramARB ||
        !ext.pGlGetObjectParameterivARB || !ext.pGlGetInfoLogARB)
        return;
    program_ = ext.pGlCreateProgramObjectARB();
    // Either stage may be null and is then left out of the program. A stage that fails to compile,
    // or a failed link, ends construction without registration.
    if (vertexProgram && !addShader(GL_VERTEX_SHADER_ARB, vertexProgram)) return;
    if (pixelProgram && !addShader(GL_FRAGMENT_SHADER_ARB, pixelProgram)) return;
    if (!link()) return;
    materialType_ = driver_->addShaderRenderer(this);
}

// The program object is deleted through the driver, which must therefore outlive this renderer.
COpenGLSLMaterialRenderer::~COpenGLSLMaterialRenderer() {
    callback_ = nullptr;
    if (program_ && driver_->extensions().pGlDeleteObjectARB)
        driver_->extensions().pGlDeleteObjectARB(program_);
    program_ = 0;
    uniforms_.clear();
    baseRenderer_ = nullptr;
}

// Compiles one stage and attaches it to program_, which must already exist. The result becomes
// usable only after link.
bool COpenGLSLMaterialRenderer::addShader(GLenum type, const c8* text) {
    const COpenGLExtensionHandler& ext = driver_->extensions();
    GLhandleARB shader = ext.pGlCreateShaderObjectARB(type);
    ext.pGlShaderSourceARB(shader, 1, &text, nullptr);
    ext.pGlCompileShaderARB(shader);
    GLint status = 0;
    ext.pGlGetObjectParameterivARB(shader, GL_OBJECT_COMPILE_STATUS_ARB, &status);
    if (!status) {
        getLogger()->writeText("GLSL shader failed to compile", 1);
        GLint length = 0;
        ext.pGlGetObjectParameterivARB(shader, GL_OBJECT_INFO_LOG_LENGTH_ARB, &length);
        if (length > 0) {
            // The extra zeroed byte keeps the log terminated even when it is cut: a reported
            // length of 200000 gives a buffer of 65537 bytes, of which GL may fill 65536.
            std::vector<c8> log(static_cast<size_t>(std::min(length, kMaxInfoLogBytes)) + 1, 0);
            ext.pGlGetInfoLogARB(shader, static_cast<GLsizei>(log.size() - 1), nullptr, log.data());
            getLogger()->writeText(log.data(), 1);
        }
        // A shader that failed was not attached to anything, so it is released here.
        if (ext.pGlDeleteObjectARB) ext.pGlDeleteObjectARB(shader);
        return false;
    }
    ext.pGlAttachObjectARB(program_, shader);
    // The program keeps the attached shader alive.
    if (ext.pGlDeleteObjectARB) ext.pGlDeleteObjectARB(shader);
    return true;
}

// Links the attached stages, then records the name and type of each active uniform.
// setPixelShaderConstant depends on that list to find a name and pick the matching upload call.
// False keeps the constructor from registering the material.
bool COpenGLSLMaterialRenderer::link() {
    const COpenGLExtensionHandler& ext = driver_->extensions();
    ext.pGlLinkProgramARB(program_);
    GLint status = 0;
    ext.pGlGetObjectParameterivARB(program_, GL_OBJECT_LINK_STATUS_ARB, &status);
    if (!status) {
        getLogger()->writeText("GLSL shader program failed to link", 1);
        GLint length = 0;
        ext.pGlGetObjectParameterivARB(program_, GL_OBJECT_INFO_LOG_LENGTH_ARB, &length);
        if (length > 0) {
            std::vector<c8> log(static_cast<size_t>(std::min(length, kMaxInfoLogBytes)) + 1, 0);
            ext.pGlGetInfoLogARB(program_, static_cast<GLsizei>(log.size() - 1), nullptr, log.data());
            getLogger()->writeText(log.data(), 1);
        }
        return false;
    }
    GLint count = 0;
    ext.pGlGetObjectParameterivARB(program_, GL_OBJECT_ACTIVE_UNIFORMS_ARB, &count);
    // A program without active uniforms is valid and leaves the list empty.
    if (count <= 0) return true;
    GLint maxLength = 0;
    ext.pGlGetObjectParameterivARB(program_, GL_OBJECT_ACTIVE_UNIFORM_MAX_LENGTH_ARB, &maxLength);
    // Uniforms exist but cannot be listed, so constants could not be set by name; this is treated
    // as a failed link.
    if (maxLength <= 0 || !ext.pGlGetActiveUniformARB) {
        getLogger()->writeText("GLSL: failed to retrieve uniform information", 1);
        return false;
    }
    // One buffer serves all names. A reported length of 5000 is limited to 1024 plus the
    // terminating byte, and a longer name is stored cut.
    std::vector<c8> name(static_cast<size_t>(std::min(maxLength, kMaxUniformNameBytes)) + 1, 0);
    for (GLint i = 0; i < count; ++i) {
        GLint size = 0;
        GLenum type = 0;
        // Clearing the buffer removes the previous name, so nothing of it can show behind a
        // shorter one.
        std::fill(name.begin(), name.end(), 0);
        ext.pGlGetActiveUniformARB(program_, static_cast<GLuint>(i), static_cast<GLsizei>(name.size() - 1),
                                   nullptr, &size, &type, name.data());
        // The array size GL reports is not kept; how many elements to upload follows from the
        // caller's count.
        Uniform uniform;
        uniform.name = stringc(name.data());
        uniform.type = type;
        uniforms_.push_back(uniform);
    }
    return true;
}

// Follows the order of the assembly renderer: program, base states, callback, textures, depth
// hold, basic states.
void COpenGLSLMaterialRenderer::onSetMaterial(const Material& material,
                                              const Material& lastMaterial, bool reset,
                                              RendererServices* services) {
    const COpenGLExtensionHandler& ext = driver_->extensions();
    if (material.materialType != lastMaterial.materialType || reset) {
        if (program_ && ext.pGlUseProgramObjectARB) ext.pGlUseProgramObjectARB(program_);
        // The base receives this object as its services, so its request for basic states arrives
        // at setBasicRenderStates below and is passed on to the driver. Reset is true so that the
        // base applies its states in full.
        if (baseRenderer_) baseRenderer_->onSetMaterial(material, material, true, this);
    }
    if (callback_) callback_->onSetMaterial(material);
    // Textures are set after the base, which may have chosen its own, and before the basic states,
    // which write filters and wrap modes to them.
    for (u32 i = 0; i < COpenGLDriver::kMaxTextureUnits; ++i)
        driver_->setActiveTexture(i, getLayerDriverTexture(material.layers[i]));
    driver_->holdDepthWritesOff(holdsDepthWritesOff(baseRenderer_.get()));
    if (services) services->setBasicRenderStates(material, lastMaterial, reset);
}

void COpenGLSLMaterialRenderer::onUnsetMaterial() {
    // Program 0 returns GL to fixed-function processing.
    if (driver_->extensions().pGlUseProgramObjectARB) driver_->extensions().pGlUseProgramObjectARB(0);
    if (baseRenderer_) baseRenderer_->onUnsetMaterial();
}

bool COpenGLSLMaterialRenderer::onRender(RendererServices*, VertexType) {
    // The callback gets this renderer and not the driver, because uniform names are known only
    // here. Uniform uploads go to the program in use, so onSetMaterial must have made this one
    // current.
    if (callback_ && program_) callback_->onSetConstants(this, userValue_);
    return true;
}

bool COpenGLSLMaterialRenderer::isTransparent() const {
    return baseRenderer_ ? baseRenderer_->isTransparent() : false;
}

// Pure forwarding, needed because the base renderer is given this object as its services.
void COpenGLSLMaterialRenderer::setBasicRenderStates(const Material& material,
                                                     const Material& lastMaterial, bool reset) {
    driver_->setBasicRenderStates(material, lastMaterial, reset);
}

// GLSL uniforms have no register numbers here, so the call is logged and the data is dropped.
void COpenGLSLMaterialRenderer::setVertexShaderConstant(const f32*, s32, s32) {
    getLogger()->writeText("Cannot set constant, please use high level shader call instead.", 1);
}

// The linked program has one set of uniforms for both stages, so vertex and pixel constants share
// the same lookup.
bool COpenGLSLMaterialRenderer::setVertexShaderConstant(const c8* name, const f32* floats,
                                                        s32 count) {
    return setPixelShaderConstant(name, floats, count);
}

void COpenGLSLMaterialRenderer::setPixelShaderConstant(const f32*, s32, s32) {
    getLogger()->writeText("Cannot set constant, use high level shader call.", 1);
}

// The count is in floats, not in elements, and is divided by the size of the uniform's type: 6
// floats for a vec3 upload two elements, 16 for a mat4 one matrix. A remainder is ignored, so 5
// floats for a vec3 upload one. The result is false for a null argument, a negative count or a
// name not in the list.
bool COpenGLSLMaterialRenderer::setPixelShaderConstant(const c8* name, const f32* floats,
                                                       s32 count) {
    if (!name || !floats || count < 0) return false;
    const Uniform* found = nullptr;
    for (u32 i = 0; i < uniforms_.size(); ++i) {
        // The match is exact and case-sensitive, and the first hit ends the search.
        if (std::strcmp(uniforms_[i].name.c_str(), name) == 0) {
            found = &uniforms_[i];
            break;
        }
    }
    if (!found) return false;
    const COpenGLExtensionHandler& ext = driver_->extensions();
    if (!ext.pGlGetUniformLocationARB) return false;
    // The location is asked for on each call; link stores just names and types.
    const GLint location = ext.pGlGetUniformLocationARB(program_, name);
    switch (found->type) {
        case GL_FLOAT:
            if (ext.pGlUniform1fvARB) ext.pGlUniform1fvARB(location, count, floats);
            break;
        case GL_FLOAT_VEC2_ARB:
            if (ext.pGlUniform2fvARB) ext.pGlUniform2fvARB(location, count / 2, floats);
            break;
        case GL_FLOAT_VEC3_ARB:
            if (ext.pGlUniform3fvARB) ext.pGlUniform3fvARB(location, count / 3, floats);
            break;
        case GL_FLOAT_VEC4_ARB:
            if (ext.pGlUniform4fvARB) ext.pGlUniform4fvARB(location, count / 4, floats);
            break;
        case GL_FLOAT_MAT2_ARB:
            // Transposition is off here and for the larger matrices, so the floats must be in
            // column order.
            if (ext.pGlUniformMatrix2fvARB) ext.pGlUniformMatrix2fvARB(location, count / 4, GL_FALSE, floats);
            break;
        case GL_FLOAT_MAT3_ARB:
            if (ext.pGlUniformMatrix3fvARB) ext.pGlUniformMatrix3fvARB(location, count / 9, GL_FALSE, floats);
            break;
        case GL_FLOAT_MAT4_ARB:
            if (ext.pGlUniformMatrix4fvARB) ext.pGlUniformMatrix4fvARB(location, count / 16, GL_FALSE, floats);
            break;
        default: {
            // Samplers and integers take integer values.
            std::vector<GLint> ints(static_cast<size_t>(count));
            // The cast drops the fraction, so 2.9 becomes 2. For a sampler the value is the number
            // of the texture unit to read from.
            for (s32 i = 0; i < count; ++i) ints[static_cast<size_t>(i)] = static_cast<GLint>(floats[i]);
            if (ext.pGlUniform1ivARB) ext.pGlUniform1ivARB(location, count, ints.data());
            break;
        }
    }
    return true;
}

IGraphicsDriver* COpenGLSLMaterialRenderer::getDriver() { return driver_; }

}  // namespace kyr
