// Reads what the current OpenGL context offers: version, extensions, entry
// points and limits.
#include "engine/video/opengl/opengl_extension_handler.h"

#include "engine/core/logger.h"
#include "engine/core/text_convert.h"
#include "engine/platform/wgl.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace kyr {

namespace {

// The longest extension name taken from the list; longer words cannot be in
// the table and are skipped without copying.
constexpr size_t kMaxExtensionNameLength = 128;

// Looks up one function by its exact name and stores the pointer in target. wglGetProcAddress
// works on the current context, so one must be current here, and it gives null for a function that
// context does not have; a null member therefore means the call is unavailable.
template <typename T>
void load(T& target, const c8* name) {
    target = reinterpret_cast<T>(wglGetProcAddress(name));
}

// The limits are kept in bytes. A report above 255 stays at 255 instead of wrapping: 256 cast
// directly would become 0, which reads as no support at all. Negative values become 0.
u8 clampByte(GLint value) { return static_cast<u8>(std::clamp<GLint>(value, 0, 255)); }

}  // namespace

// Packs a version into major * 100 + minor, so versions compare as plain integers: "2.1" gives 201
// and "1.4" gives 104. Only the first digit after the point counts, so a shading language "3.30"
// gives 303. Null text, or text without a positive number, gives 0, which is below every version
// tested for.
u16 parseOpenGLVersion(const c8* text) {
    if (!text) return 0;
    f32 v = 0.0f;
    parseFloat(text, &v);
    if (!(v > 0.0f)) return 0;
    const f32 major = std::floor(v);
    // The half rounds to the nearest digit. As a float, 2.1 minus 2 is slightly under 0.1, so ten
    // times that is just under 1 and a bare floor would make the minor version 0.
    const f32 minor = std::floor((v - major) * 10.0f + 0.5f);
    const f32 result = major * 100.0f + minor;
    // Converting a float beyond the range of u16 is undefined in C++, so large results are capped
    // before the cast.
    return result > 65535.0f ? u16{65535} : static_cast<u16>(result);
}

// Walks the space-separated list and sets the flag of each word found in the table. Flags are only
// set here and never cleared, so a second list would add to the first. A null list changes
// nothing.
void COpenGLExtensionHandler::setExtensionsFromList(const c8* list) {
    if (!list) return;
    const c8* p = list;
    while (*p) {
        while (*p == ' ') ++p;
        const c8* start = p;
        while (*p && *p != ' ') ++p;
        const size_t length = static_cast<size_t>(p - start);
        // A length of 0 arises when the list ends in spaces; p is then at the terminator and the
        // loop ends. Whole words are looked up, so a name that merely begins with another one is
        // not cut down to it.
        if (length == 0 || length > kMaxExtensionNameLength) continue;
        const u32 index = findOpenGLExtension(std::string_view(start, length));
        // An index at or past the count marks a name that is not in the table; it must not reach
        // the array.
        if (index < kOpenGLExtensionCount) extensions_[index] = true;
    }
}

// Needs the context to be current. The order matters: the version and extension flags come first
// because the limit queries below depend on them, and the decision on multitexturing comes last
// because it needs both the entry points and the unit count.
void COpenGLExtensionHandler::initExtensions(bool stencil) {
    version = parseOpenGLVersion(reinterpret_cast<const c8*>(glGetString(GL_VERSION)));
    if (version < 102)
        getLogger()->writeText("OpenGL driver version is not 1.2 or better.", 2);
    else
        getLogger()->writeText("OpenGL driver version is 1.2 or better.", 1);

    setExtensionsFromList(reinterpret_cast<const c8*>(glGetString(GL_EXTENSIONS)));

    multiTexture = hasExtension(GLExt::ARB_multitexture);
    textureCompression = hasExtension(GLExt::ARB_texture_compression);
    stencilBuffer = stencil;
    loadEntryPoints();

    GLint value = 0;
    // The unit count is asked for only where the context knows the query; otherwise the member
    // keeps its value.
    if (version >= 103 || multiTexture) {
        glGetIntegerv(GL_MAX_TEXTURE_UNITS_ARB, &value);
        textureUnits = clampByte(value);
    }
    // A failed glGet call leaves its output untouched. Setting the value to 0 before each query
    // keeps the previous limit from being stored as this one.
    value = 0;
    glGetIntegerv(GL_MAX_LIGHTS, &value);
    maxLights = clampByte(value);
    if (hasExtension(GLExt::EXT_texture_filter_anisotropic)) {
        value = 0;
        glGetIntegerv(GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT, &value);
        maxAnisotropy = clampByte(value);
    }
    if (version >= 102) {
        value = 0;
        glGetIntegerv(GL_MAX_ELEMENTS_INDICES, &value);
        maxIndices = static_cast<u32>(std::max<GLint>(value, 0));
    }
    value = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &value);
    maxTextureSize = static_cast<u32>(std::max<GLint>(value, 0));
    value = 0;
    glGetIntegerv(GL_MAX_CLIP_PLANES, &value);
    clipPlaneCount = clampByte(value);
    value = 0;
    glGetIntegerv(GL_AUX_BUFFERS, &value);
    auxBuffers = clampByte(value);
    glGetFloatv(GL_ALIASED_LINE_WIDTH_RANGE, aliasedLineWidthRange);
    glGetFloatv(GL_ALIASED_POINT_SIZE_RANGE, aliasedPointSizeRange);
    glGetFloatv(GL_LINE_WIDTH_RANGE, lineWidthRange);
    glGetFloatv(GL_POINT_SIZE_RANGE, pointSizeRange);

    if (hasExtension(GLExt::ARB_shading_language_100) || version >= 200) {
        // OpenGL keeps an error until it is read. Earlier ones are drained here so that the check
        // after the version query sees only what that query raised.
        while (glGetError() != GL_NO_ERROR) {
        }
        const GLubyte* text = glGetString(GL_SHADING_LANGUAGE_VERSION);
        // A context that has the shading language but rejects the version query counts as 1.0,
        // written 100 in the same packed form.
        if (glGetError() == GL_INVALID_ENUM || !text)
            shadingLanguageVersion = 100;
        else
            shadingLanguageVersion = parseOpenGLVersion(reinterpret_cast<const c8*>(text));
    }

    // The extension flag alone is not enough: both selectors must have loaded, since one chooses
    // the unit for texture state and the other the unit for coordinate arrays. If either is null,
    // the driver goes on with a single unit.
    if (!pGlActiveTextureARB || !pGlClientActiveTextureARB) {
        multiTexture = false;
        getLogger()->writeText("Failed to load OpenGL's multitexture extension, proceeding without.",
                               2);
    } else if (textureUnits < 2) {
        multiTexture = false;
        getLogger()->writeText(
            "Warning: OpenGL device only has one texture unit. Disabling multitexturing.", 2);
    }
    // Without unit selection every binding lands on unit 0; counting more
    // units would let a second layer replace the first.
    if (!multiTexture) textureUnits = 1;
    // Matches the driver's kMaxTextureUnits, the size of its table of bound textures.
    textureUnits = std::min<u8>(textureUnits, 4);
}

// Asks for every entry point whatever the extension list says, so each member ends up either valid
// or null for this context. Core, ARB, EXT and ATI names go to members of their own, so code using
// them has to pick a variant that is not null.
void COpenGLExtensionHandler::loadEntryPoints() {
    load(pGlActiveTextureARB, "glActiveTextureARB");
    load(pGlClientActiveTextureARB, "glClientActiveTextureARB");
    load(pGlGenProgramsARB, "glGenProgramsARB");
    load(pGlBindProgramARB, "glBindProgramARB");
    load(pGlProgramStringARB, "glProgramStringARB");
    load(pGlDeleteProgramsARB, "glDeleteProgramsARB");
    load(pGlProgramLocalParameter4fvARB, "glProgramLocalParameter4fvARB");
    load(pGlCreateShaderObjectARB, "glCreateShaderObjectARB");
    load(pGlShaderSourceARB, "glShaderSourceARB");
    load(pGlCompileShaderARB, "glCompileShaderARB");
    load(pGlCreateProgramObjectARB, "glCreateProgramObjectARB");
    load(pGlAttachObjectARB, "glAttachObjectARB");
    load(pGlLinkProgramARB, "glLinkProgramARB");
    load(pGlUseProgramObjectARB, "glUseProgramObjectARB");
    load(pGlDeleteObjectARB, "glDeleteObjectARB");
    load(pGlGetInfoLogARB, "glGetInfoLogARB");
    load(pGlGetObjectParameterivARB, "glGetObjectParameterivARB");
    load(pGlGetUniformLocationARB, "glGetUniformLocationARB");
    load(pGlUniform4fvARB, "glUniform4fvARB");
    load(pGlUniform1ivARB, "glUniform1ivARB");
    load(pGlUniform1fvARB, "glUniform1fvARB");
    load(pGlUniform2fvARB, "glUniform2fvARB");
    load(pGlUniform3fvARB, "glUniform3fvARB");
    load(pGlUniformMatrix2fvARB, "glUniformMatrix2fvARB");
    load(pGlUniformMatrix3fvARB, "glUniformMatrix3fvARB");
    load(pGlUniformMatrix4fvARB, "glUniformMatrix4fvARB");
    load(pGlGetActiveUniformARB, "glGetActiveUniformARB");
    load(pGlPointParameterfARB, "glPointParameterfARB");
    load(pGlPointParameterfvARB, "glPointParameterfvARB");
    load(pGlStencilFuncSeparate, "glStencilFuncSeparate");
    load(pGlStencilOpSeparate, "glStencilOpSeparate");
    load(pGlStencilFuncSeparateATI, "glStencilFuncSeparateATI");
    load(pGlStencilOpSeparateATI, "glStencilOpSeparateATI");
    load(pGlCompressedTexImage2D, "glCompressedTexImage2D");
    load(pGlBindFramebufferEXT, "glBindFramebufferEXT");
    load(pGlDeleteFramebuffersEXT, "glDeleteFramebuffersEXT");
    load(pGlGenFramebuffersEXT, "glGenFramebuffersEXT");
    load(pGlCheckFramebufferStatusEXT, "glCheckFramebufferStatusEXT");
    load(pGlFramebufferTexture2DEXT, "glFramebufferTexture2DEXT");
    load(pGlBindRenderbufferEXT, "glBindRenderbufferEXT");
    load(pGlDeleteRenderbuffersEXT, "glDeleteRenderbuffersEXT");
    load(pGlGenRenderbuffersEXT, "glGenRenderbuffersEXT");
    load(pGlRenderbufferStorageEXT, "glRenderbufferStorageEXT");
    load(pGlFramebufferRenderbufferEXT, "glFramebufferRenderbufferEXT");
    load(pGlDrawBuffersARB, "glDrawBuffersARB");
    load(pGlDrawBuffersATI, "glDrawBuffersATI");
    load(pGlGenBuffersARB, "glGenBuffersARB");
    load(pGlBindBufferARB, "glBindBufferARB");
    load(pGlBufferDataARB, "glBufferDataARB");
    load(pGlDeleteBuffersARB, "glDeleteBuffersARB");
    load(pGlBufferSubDataARB, "glBufferSubDataARB");
    load(pGlGetBufferSubDataARB, "glGetBufferSubDataARB");
    load(pGlMapBufferARB, "glMapBufferARB");
    load(pGlUnmapBufferARB, "glUnmapBufferARB");
    load(pGlIsBufferARB, "glIsBufferARB");
    load(pGlGetBufferParameterivARB, "glGetBufferParameterivARB");
    load(pGlGetBufferPointervARB, "glGetBufferPointervARB");
    load(pGlProvokingVertex, "glProvokingVertex");
    load(pGlProvokingVertexEXT, "glProvokingVertexEXT");
}

// Answers from what initExtensions stored and makes no OpenGL calls. The first group is always
// reported as present, the others follow an extension flag, the version or the stencil request,
// and a feature not listed is reported as missing.
bool COpenGLExtensionHandler::queryFeature(DriverFeature feature) const {
    switch (feature) {
        case DriverFeature::RenderToTexture:
        case DriverFeature::BilinearFilter:
        case DriverFeature::MipMap:
        case DriverFeature::NonSquareTextures:
        case DriverFeature::ColorMask: return true;
        case DriverFeature::MultiTexture: return multiTexture;
        case DriverFeature::MipMapAutoUpdate: return hasExtension(GLExt::SGIS_generate_mipmap);
        case DriverFeature::StencilBuffer: return stencilBuffer;
        case DriverFeature::AssemblyVertexProgram: return hasExtension(GLExt::ARB_vertex_program);
        case DriverFeature::AssemblyFragmentProgram:
            return hasExtension(GLExt::ARB_fragment_program);
        case DriverFeature::OpenGLShadingLanguage:
            return hasExtension(GLExt::ARB_shading_language_100) || version >= 200;
        case DriverFeature::NonPowerOfTwoTextures:
            return hasExtension(GLExt::ARB_texture_non_power_of_two);
        case DriverFeature::FrameBufferObject: return hasExtension(GLExt::EXT_framebuffer_object);
        case DriverFeature::VertexBufferObject:
            return hasExtension(GLExt::ARB_vertex_buffer_object);
        case DriverFeature::AlphaToCoverage: return hasExtension(GLExt::ARB_multisample);
        default: return false;
    }
}

// Remembers the selected unit and skips the call when it would not change. All unit switches have
// to go through here: a direct call would leave activeUnit_ stale, and a later switch could be
// skipped wrongly. Without multitexturing nothing is sent and unit 0 stays active.
void COpenGLExtensionHandler::extGlActiveTexture(GLenum unit) const {
    if (!multiTexture || !pGlActiveTextureARB || unit == activeUnit_) return;
    pGlActiveTextureARB(unit);
    activeUnit_ = unit;
}

void COpenGLExtensionHandler::extGlClientActiveTexture(GLenum unit) const {
    // The client unit, used by texture-coordinate arrays, is separate OpenGL state and so has a
    // cache of its own.
    if (!multiTexture || !pGlClientActiveTextureARB || unit == clientActiveUnit_) return;
    pGlClientActiveTextureARB(unit);
    clientActiveUnit_ = unit;
}

}  // namespace kyr
