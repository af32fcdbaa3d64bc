// The extension handler's reading of the system's texts: version numbers,
// the extension list and the features the flags give.
#include "engine/video/opengl/opengl_extension_handler.h"

#include <gtest/gtest.h>

#include <string>

namespace kyr {
namespace {

// Checks how raw text from the system becomes a version number, extension flags and finally
// feature answers. The version parser and the name table are tested on their own first, then a
// handler is filled from literal lists and asked about single extensions and driver features. No
// window or OpenGL context is needed, because each handler is built directly and given its version
// and list by hand. In the version rows only the leading major and minor count: "2.1.2" gives 2 *
// 100 + 1 = 201, and the 9.3 after a vendor name is ignored.
TEST(OpenGLVersionText, GivesMajorTimesHundredPlusMinor) {
    struct Case {
        const c8* text;
        u16 version;
    } cases[] = {
        {"1.1", 101},
        {"1.2", 102},
        {"2.1.2", 201},
        {"1.5 Vendor 9.3", 105},
        {"4.5 (Compatibility Profile) Mesa 22.3.6", 405},
        {"3.0", 300},
        {"", 0},
        {"unknown", 0},
        {nullptr, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(parseOpenGLVersion(c.text), c.version) << (c.text ? c.text : "null");
}

TEST(OpenGLExtensionTable, IsSortedAndFindsEveryName) {
    EXPECT_EQ(kOpenGLExtensionNames[0], "GL_3DFX_multisample");
    EXPECT_EQ(kOpenGLExtensionNames[kOpenGLExtensionCount - 1], "GL_WIN_specular_fog");
    // Strictly less rules out duplicates as well as disorder; with a name entered twice, one
    // lookup could not return both indices in the loop below.
    for (u32 i = 1; i < kOpenGLExtensionCount; ++i)
        EXPECT_LT(kOpenGLExtensionNames[i - 1], kOpenGLExtensionNames[i]) << i;
    for (u32 i = 0; i < kOpenGLExtensionCount; ++i)
        EXPECT_EQ(findOpenGLExtension(kOpenGLExtensionNames[i]), i);
    // The count, one past the last index, means not found, so a result must be compared with it
    // before it is used as an index.
    EXPECT_EQ(findOpenGLExtension("GL_NOT_an_extension"), kOpenGLExtensionCount);
}

TEST(OpenGLExtensionList, SetsTheFlagsOfExactNames) {
    struct Case {
        const c8* list;
        u32 extension;
        bool set;
    } cases[] = {
        // The last name needs no trailing space.
        {"GL_ARB_multitexture GL_EXT_framebuffer_object", GLExt::EXT_framebuffer_object, true},
        {"GL_EXT_framebuffer_object", GLExt::EXT_framebuffer_object, true},
        {"  GL_ARB_multitexture   GL_MESA_pack_invert  ", GLExt::MESA_pack_invert, true},
        // Names that only start or end like a known one set nothing.
        {"GL_EXT_framebuffer_object_extra GL_XEXT_framebuffer_object", GLExt::EXT_framebuffer_object, false},
        {"GL_EXT_framebuffer_objec", GLExt::EXT_framebuffer_object, false},
        {"", GLExt::ARB_multitexture, false},
    };
    for (const Case& c : cases) {
        // A fresh handler for each row keeps flags from carrying over: the first rows set the same
        // extension that later rows expect to be unset.
        COpenGLExtensionHandler handler;
        handler.setExtensionsFromList(c.list);
        EXPECT_EQ(handler.hasExtension(c.extension), c.set) << c.list;
    }
    // A name longer than any in the table is skipped without harm.
    std::string longName(4096, 'x');
    COpenGLExtensionHandler handler;
    // The joined string dies at the end of this statement, so the flag read next cannot depend on
    // the text still being there.
    handler.setExtensionsFromList((longName + " GL_ARB_vertex_program").c_str());
    EXPECT_TRUE(handler.hasExtension(GLExt::ARB_vertex_program));
}

TEST(OpenGLFeatures, FollowTheFlagsAndTheVersion) {
    COpenGLExtensionHandler handler;
    // Always there, whatever the system has.
    for (DriverFeature f : {DriverFeature::RenderToTexture, DriverFeature::BilinearFilter, DriverFeature::MipMap,
                            DriverFeature::NonSquareTextures, DriverFeature::ColorMask})
        EXPECT_TRUE(handler.queryFeature(f)) << static_cast<s32>(f);
    EXPECT_FALSE(handler.queryFeature(DriverFeature::OpenGLShadingLanguage));
    EXPECT_FALSE(handler.queryFeature(DriverFeature::PixelShader20));
    EXPECT_FALSE(handler.queryFeature(DriverFeature::FrameBufferObject));

    // Set before any list is given, so the shading language here comes from version 2.0 alone.
    handler.version = 200;
    EXPECT_TRUE(handler.queryFeature(DriverFeature::OpenGLShadingLanguage));
    // The pieces join into one string, so the space ending each is needed; without it two names
    // would fuse into one unknown name.
    handler.setExtensionsFromList(
        "GL_EXT_framebuffer_object GL_ARB_texture_non_power_of_two GL_SGIS_generate_mipmap "
        "GL_ARB_vertex_buffer_object GL_ARB_multisample GL_ARB_vertex_program GL_ARB_fragment_program");
    for (DriverFeature f : {DriverFeature::FrameBufferObject, DriverFeature::NonPowerOfTwoTextures,
                            DriverFeature::MipMapAutoUpdate, DriverFeature::VertexBufferObject,
                            DriverFeature::AlphaToCoverage, DriverFeature::AssemblyVertexProgram,
                            DriverFeature::AssemblyFragmentProgram})
        EXPECT_TRUE(handler.queryFeature(f)) << static_cast<s32>(f);
    // Version 2.0 does not stand in for an extension the list leaves out.
    EXPECT_FALSE(handler.queryFeature(DriverFeature::MultiTexture));
    EXPECT_FALSE(handler.queryFeature(DriverFeature::StencilBuffer));
}

}  // namespace
}  // namespace kyr
