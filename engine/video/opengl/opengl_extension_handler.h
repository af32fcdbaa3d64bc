// The OpenGL driver's extension handling: the table of extension names
// whose presence it records, the entry points it loads, the device limits it
// reads, and its answers on features.
#pragma once

#include "engine/core/types.h"
#include "engine/video/driver_types.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <string_view>

namespace kyr {

// The extension names the handler knows, in ASCII order; a name's flag has
// its index here.
inline constexpr u32 kOpenGLExtensionCount = 338;
// The order is by character code, in which digits and capitals come before the underscore:
// GL_EXT_texture3D stands before GL_EXT_texture_array, and GL_ATIX_point_sprites before
// GL_ATI_draw_buffers. A name added or removed needs kOpenGLExtensionCount changed with it: one
// initialiser too many stops the build, while one too few leaves an empty entry at the end. The
// indexes after the changed name shift, so they must not be stored or written as plain numbers.
inline constexpr std::string_view kOpenGLExtensionNames[kOpenGLExtensionCount] = {
    "GL_3DFX_multisample",
    "GL_3DFX_tbuffer",
    "GL_3DFX_texture_compression_FXT1",
    "GL_APPLE_client_storage",
    "GL_APPLE_element_array",
    "GL_APPLE_fence",
    "GL_APPLE_flush_buffer_range",
    "GL_APPLE_object_purgeable",
    "GL_APPLE_rgb_422",
    "GL_APPLE_specular_vector",
    "GL_APPLE_texture_range",
    "GL_APPLE_transform_hint",
    "GL_APPLE_vertex_array_object",
    "GL_APPLE_vertex_array_range",
    "GL_APPLE_vertex_program_evaluators",
    "GL_APPLE_ycbcr_422",
    "GL_ARB_color_buffer_float",
    "GL_ARB_compatibility",
    "GL_ARB_copy_buffer",
    "GL_ARB_depth_buffer_float",
    "GL_ARB_depth_texture",
    "GL_ARB_draw_buffers",
    "GL_ARB_draw_buffers_blend",
    "GL_ARB_draw_instanced",
    "GL_ARB_fragment_program",
    "GL_ARB_fragment_program_shadow",
    "GL_ARB_fragment_shader",
    "GL_ARB_framebuffer_object",
    "GL_ARB_framebuffer_sRGB",
    "GL_ARB_geometry_shader4",
    "GL_ARB_half_float_pixel",
    "GL_ARB_half_float_vertex",
    "GL_ARB_imaging",
    "GL_ARB_instanced_arrays",
    "GL_ARB_map_buffer_range",
    "GL_ARB_matrix_palette",
    "GL_ARB_multisample",
    "GL_ARB_multitexture",
    "GL_ARB_occlusion_query",
    "GL_ARB_pixel_buffer_object",
    "GL_ARB_point_parameters",
    "GL_ARB_point_sprite",
    "GL_ARB_provoking_vertex",
    "GL_ARB_shader_objects",
    "GL_ARB_shader_texture_lod",
    "GL_ARB_shading_language_100",
    "GL_ARB_shadow",
    "GL_ARB_shadow_ambient",
    "GL_ARB_texture_border_clamp",
    "GL_ARB_texture_buffer_object",
    "GL_ARB_texture_compression",
    "GL_ARB_texture_compression_rgtc",
    "GL_ARB_texture_cube_map",
    "GL_ARB_texture_env_add",
    "GL_ARB_texture_env_combine",
    "GL_ARB_texture_env_crossbar",
    "GL_ARB_texture_env_dot3",
    "GL_ARB_texture_float",
    "GL_ARB_texture_mirrored_repeat",
    "GL_ARB_texture_non_power_of_two",
    "GL_ARB_texture_rectangle",
    "GL_ARB_texture_rg",
    "GL_ARB_transpose_matrix",
    "GL_ARB_uniform_buffer_object",
    "GL_ARB_vertex_array_bgra",
    "GL_ARB_vertex_array_object",
    "GL_ARB_vertex_blend",
    "GL_ARB_vertex_buffer_object",
    "GL_ARB_vertex_program",
    "GL_ARB_vertex_shader",
    "GL_ARB_window_pos",
    "GL_ATIX_point_sprites",
    "GL_ATIX_texture_env_combine3",
    "GL_ATIX_texture_env_route",
    "GL_ATIX_vertex_shader_output_point_size",
    "GL_ATI_draw_buffers",
    "GL_ATI_element_array",
    "GL_ATI_envmap_bumpmap",
    "GL_ATI_fragment_shader",
    "GL_ATI_map_object_buffer",
    "GL_ATI_meminfo",
    "GL_ATI_pn_triangles",
    "GL_ATI_separate_stencil",
    "GL_ATI_shader_texture_lod",
    "GL_ATI_text_fragment_shader",
    "GL_ATI_texture_compression_3dc",
    "GL_ATI_texture_env_combine3",
    "GL_ATI_texture_float",
    "GL_ATI_texture_mirror_once",
    "GL_ATI_vertex_array_object",
    "GL_ATI_vertex_attrib_array_object",
    "GL_ATI_vertex_streams",
    "GL_EXT_422_pixels",
    "GL_EXT_Cg_shader",
    "GL_EXT_abgr",
    "GL_EXT_bgra",
    "GL_EXT_bindable_uniform",
    "GL_EXT_blend_color",
    "GL_EXT_blend_equation_separate",
    "GL_EXT_blend_func_separate",
    "GL_EXT_blend_logic_op",
    "GL_EXT_blend_minmax",
    "GL_EXT_blend_subtract",
    "GL_EXT_clip_volume_hint",
    "GL_EXT_cmyka",
    "GL_EXT_color_subtable",
    "GL_EXT_compiled_vertex_array",
    "GL_EXT_convolution",
    "GL_EXT_coordinate_frame",
    "GL_EXT_copy_texture",
    "GL_EXT_cull_vertex",
    "GL_EXT_depth_bounds_test",
    "GL_EXT_direct_state_access",
    "GL_EXT_draw_buffers2",
    "GL_EXT_draw_instanced",
    "GL_EXT_draw_range_elements",
    "GL_EXT_fog_coord",
    "GL_EXT_four_bit",
    "GL_EXT_fragment_lighting",
    "GL_EXT_framebuffer_blit",
    "GL_EXT_framebuffer_multisample",
    "GL_EXT_framebuffer_object",
    "GL_EXT_framebuffer_sRGB",
    "GL_EXT_geometry_shader4",
    "GL_EXT_gpu_program_parameters",
    "GL_EXT_gpu_shader4",
    "GL_EXT_histogram",
    "GL_EXT_index_array_formats",
    "GL_EXT_index_func",
    "GL_EXT_index_material",
    "GL_EXT_index_texture",
    "GL_EXT_light_texture",
    "GL_EXT_misc_attribute",
    "GL_EXT_multi_draw_arrays",
    "GL_EXT_multisample",
    "GL_EXT_packed_depth_stencil",
    "GL_EXT_packed_float",
    "GL_EXT_packed_pixels",
    "GL_EXT_paletted_texture",
    "GL_EXT_pixel_buffer_object",
    "GL_EXT_pixel_transform",
    "GL_EXT_pixel_transform_color_table",
    "GL_EXT_point_parameters",
    "GL_EXT_polygon_offset",
    "GL_EXT_provoking_vertex",
    "GL_EXT_rescale_normal",
    "GL_EXT_scene_marker",
    "GL_EXT_secondary_color",
    "GL_EXT_separate_shader_objects",
    "GL_EXT_separate_specular_color",
    "GL_EXT_shadow_funcs",
    "GL_EXT_shared_texture_palette",
    "GL_EXT_stencil_clear_tag",
    "GL_EXT_stencil_two_side",
    "GL_EXT_stencil_wrap",
    "GL_EXT_subtexture",
    "GL_EXT_texture",
    "GL_EXT_texture3D",
    "GL_EXT_texture_array",
    "GL_EXT_texture_buffer_object",
    "GL_EXT_texture_compression_dxt1",
    "GL_EXT_texture_compression_latc",
    "GL_EXT_texture_compression_rgtc",
    "GL_EXT_texture_compression_s3tc",
    "GL_EXT_texture_cube_map",
    "GL_EXT_texture_edge_clamp",
    "GL_EXT_texture_env",
    "GL_EXT_texture_env_add",
    "GL_EXT_texture_env_combine",
    "GL_EXT_texture_env_dot3",
    "GL_EXT_texture_filter_anisotropic",
    "GL_EXT_texture_integer",
    "GL_EXT_texture_lod_bias",
    "GL_EXT_texture_mirror_clamp",
    "GL_EXT_texture_object",
    "GL_EXT_texture_perturb_normal",
    "GL_EXT_texture_rectangle",
    "GL_EXT_texture_sRGB",
    "GL_EXT_texture_shared_exponent",
    "GL_EXT_texture_snorm",
    "GL_EXT_texture_swizzle",
    "GL_EXT_timer_query",
    "GL_EXT_transform_feedback",
    "GL_EXT_vertex_array",
    "GL_EXT_vertex_array_bgra",
    "GL_EXT_vertex_shader",
    "GL_EXT_vertex_weighting",
    "GL_FfdMaskSGIX",
    "GL_GREMEDY_frame_terminator",
    "GL_GREMEDY_string_marker",
    "GL_HP_convolution_border_modes",
    "GL_HP_image_transform",
    "GL_HP_occlusion_test",
    "GL_HP_texture_lighting",
    "GL_IBM_cull_vertex",
    "GL_IBM_multimode_draw_arrays",
    "GL_IBM_rasterpos_clip",
    "GL_IBM_static_data",
    "GL_IBM_texture_mirrored_repeat",
    "GL_IBM_vertex_array_lists",
    "GL_INGR_color_clamp",
    "GL_INGR_interlace_read",
    "GL_INTEL_parallel_arrays",
    "GL_INTEL_texture_scissor",
    "GL_KTX_buffer_region",
    "GL_MESAX_texture_stack",
    "GL_MESA_pack_invert",
    "GL_MESA_resize_buffers",
    "GL_MESA_window_pos",
    "GL_MESA_ycbcr_texture",
    "GL_NVX_gpu_memory_info",
    "GL_NV_blend_square",
    "GL_NV_conditional_render",
    "GL_NV_copy_depth_to_color",
    "GL_NV_depth_buffer_float",
    "GL_NV_depth_clamp",
    "GL_NV_evaluators",
    "GL_NV_fence",
    "GL_NV_float_buffer",
    "GL_NV_fog_distance",
    "GL_NV_fragment_program",
    "GL_NV_fragment_program2",
    "GL_NV_fragment_program4",
    "GL_NV_fragment_program_option",
    "GL_NV_framebuffer_multisample_coverage",
    "GL_NV_geometry_program4",
    "GL_NV_geometry_shader4",
    "GL_NV_gpu_program4",
    "GL_NV_half_float",
    "GL_NV_light_max_exponent",
    "GL_NV_multisample_filter_hint",
    "GL_NV_occlusion_query",
    "GL_NV_packed_depth_stencil",
    "GL_NV_parameter_buffer_object",
    "GL_NV_pixel_data_range",
    "GL_NV_point_sprite",
    "GL_NV_present_video",
    "GL_NV_primitive_restart",
    "GL_NV_register_combiners",
    "GL_NV_register_combiners2",
    "GL_NV_shader_buffer_load",
    "GL_NV_texgen_emboss",
    "GL_NV_texgen_reflection",
    "GL_NV_texture_compression_vtc",
    "GL_NV_texture_env_combine4",
    "GL_NV_texture_expand_normal",
    "GL_NV_texture_rectangle",
    "GL_NV_texture_shader",
    "GL_NV_texture_shader2",
    "GL_NV_texture_shader3",
    "GL_NV_transform_feedback",
    "GL_NV_transform_feedback2",
    "GL_NV_vertex_array_range",
    "GL_NV_vertex_array_range2",
    "GL_NV_vertex_buffer_unified_memory",
    "GL_NV_vertex_program",
    "GL_NV_vertex_program1_1",
    "GL_NV_vertex_program2",
    "GL_NV_vertex_program2_option",
    "GL_NV_vertex_program3",
    "GL_NV_vertex_program4",
    "GL_OES_read_format",
    "GL_OML_interlace",
    "GL_OML_resample",
    "GL_OML_subsample",
    "GL_PGI_misc_hints",
    "GL_PGI_vertex_hints",
    "GL_REND_screen_coordinates",
    "GL_S3_s3tc",
    "GL_SGIS_color_range",
    "GL_SGIS_detail_texture",
    "GL_SGIS_fog_function",
    "GL_SGIS_generate_mipmap",
    "GL_SGIS_multisample",
    "GL_SGIS_pixel_texture",
    "GL_SGIS_point_line_texgen",
    "GL_SGIS_point_parameters",
    "GL_SGIS_sharpen_texture",
    "GL_SGIS_texture4D",
    "GL_SGIS_texture_border_clamp",
    "GL_SGIS_texture_color_mask",
    "GL_SGIS_texture_edge_clamp",
    "GL_SGIS_texture_filter4",
    "GL_SGIS_texture_lod",
    "GL_SGIS_texture_select",
    "GL_SGIX_async",
    "GL_SGIX_async_histogram",
    "GL_SGIX_async_pixel",
    "GL_SGIX_blend_alpha_minmax",
    "GL_SGIX_clipmap",
    "GL_SGIX_convolution_accuracy",
    "GL_SGIX_depth_pass_instrument",
    "GL_SGIX_depth_texture",
    "GL_SGIX_flush_raster",
    "GL_SGIX_fog_offset",
    "GL_SGIX_fog_scale",
    "GL_SGIX_fragment_lighting",
    "GL_SGIX_framezoom",
    "GL_SGIX_igloo_interface",
    "GL_SGIX_impact_pixel_texture",
    "GL_SGIX_instruments",
    "GL_SGIX_interlace",
    "GL_SGIX_ir_instrument1",
    "GL_SGIX_list_priority",
    "GL_SGIX_pixel_texture",
    "GL_SGIX_pixel_tiles",
    "GL_SGIX_polynomial_ffd",
    "GL_SGIX_reference_plane",
    "GL_SGIX_resample",
    "GL_SGIX_scalebias_hint",
    "GL_SGIX_shadow",
    "GL_SGIX_shadow_ambient",
    "GL_SGIX_sprite",
    "GL_SGIX_subsample",
    "GL_SGIX_tag_sample_buffer",
    "GL_SGIX_texture_add_env",
    "GL_SGIX_texture_coordinate_clamp",
    "GL_SGIX_texture_lod_bias",
    "GL_SGIX_texture_multi_buffer",
    "GL_SGIX_texture_scale_bias",
    "GL_SGIX_texture_select",
    "GL_SGIX_vertex_preclip",
    "GL_SGIX_ycrcb",
    "GL_SGIX_ycrcb_subsample",
    "GL_SGIX_ycrcba",
    "GL_SGI_color_matrix",
    "GL_SGI_color_table",
    "GL_SGI_depth_pass_instrument",
    "GL_SGI_texture_color_table",
    "GL_SUNX_constant_data",
    "GL_SUN_convolution_border_modes",
    "GL_SUN_global_alpha",
    "GL_SUN_mesh_array",
    "GL_SUN_slice_accum",
    "GL_SUN_triangle_list",
    "GL_SUN_vertex",
    "GL_WIN_phong_shading",
    "GL_WIN_specular_fog",
};

// The index of an extension name; kOpenGLExtensionCount when unknown.
constexpr u32 findOpenGLExtension(std::string_view name) {
    // The scan goes from the front and takes the first match, so it does not rely on the order of
    // the table. Whole names are compared with regard to case: GL_EXT_texture does not match
    // GL_EXT_texture3D. For the constants below the loop runs in the compiler; at run time a name
    // that the table lacks costs 338 comparisons.
    for (u32 i = 0; i < kOpenGLExtensionCount; ++i)
        if (kOpenGLExtensionNames[i] == name) return i;
    // One past the last index, so it cannot be mistaken for a name. hasExtension answers false for
    // it, and the assertion in KYR_GL_EXTENSION refuses it.
    return kOpenGLExtensionCount;
}

// The extensions the driver reads.
namespace GLExt {
// Makes the constant by looking the name up, so that reading a flag costs an index and no string
// comparison, and the constants follow when the table changes. A misspelt name stops the build
// instead of reading as an absent extension. The name has to be a string literal, because the
// message is formed by joining it to the literal beside it.
#define KYR_GL_EXTENSION(id, name)                           \
    inline constexpr u32 id = findOpenGLExtension(name);   \
    static_assert(id < kOpenGLExtensionCount, name " is not in the table");
// The constants go without the GL_ prefix because glext.h defines the full names as macros: an
// identifier GL_ARB_fragment_program would be replaced by 1 before the compiler saw it.
KYR_GL_EXTENSION(ARB_fragment_program, "GL_ARB_fragment_program")
KYR_GL_EXTENSION(ARB_multisample, "GL_ARB_multisample")
KYR_GL_EXTENSION(ARB_multitexture, "GL_ARB_multitexture")
KYR_GL_EXTENSION(ARB_point_sprite, "GL_ARB_point_sprite")
KYR_GL_EXTENSION(ARB_shading_language_100, "GL_ARB_shading_language_100")
KYR_GL_EXTENSION(ARB_texture_border_clamp, "GL_ARB_texture_border_clamp")
KYR_GL_EXTENSION(ARB_texture_compression, "GL_ARB_texture_compression")
KYR_GL_EXTENSION(ARB_texture_env_combine, "GL_ARB_texture_env_combine")
KYR_GL_EXTENSION(ARB_texture_mirrored_repeat, "GL_ARB_texture_mirrored_repeat")
KYR_GL_EXTENSION(ARB_texture_non_power_of_two, "GL_ARB_texture_non_power_of_two")
KYR_GL_EXTENSION(ARB_vertex_buffer_object, "GL_ARB_vertex_buffer_object")
KYR_GL_EXTENSION(ARB_vertex_program, "GL_ARB_vertex_program")
KYR_GL_EXTENSION(EXT_fog_coord, "GL_EXT_fog_coord")
KYR_GL_EXTENSION(EXT_framebuffer_object, "GL_EXT_framebuffer_object")
KYR_GL_EXTENSION(EXT_packed_depth_stencil, "GL_EXT_packed_depth_stencil")
KYR_GL_EXTENSION(EXT_separate_specular_color, "GL_EXT_separate_specular_color")
KYR_GL_EXTENSION(EXT_stencil_wrap, "GL_EXT_stencil_wrap")
KYR_GL_EXTENSION(EXT_texture_filter_anisotropic, "GL_EXT_texture_filter_anisotropic")
KYR_GL_EXTENSION(MESA_pack_invert, "GL_MESA_pack_invert")
KYR_GL_EXTENSION(NV_multisample_filter_hint, "GL_NV_multisample_filter_hint")
KYR_GL_EXTENSION(SGIS_generate_mipmap, "GL_SGIS_generate_mipmap")
KYR_GL_EXTENSION(SGIS_texture_border_clamp, "GL_SGIS_texture_border_clamp")
KYR_GL_EXTENSION(SGIS_texture_edge_clamp, "GL_SGIS_texture_edge_clamp")
#undef KYR_GL_EXTENSION
}  // namespace GLExt

// "major.minor..." as major x 100 + minor (the first decimal, rounded): "1.1"
// is 101, "2.1.2" 201. Text that starts with no number gives 0.
[[nodiscard]] u16 parseOpenGLVersion(const c8* text);

// Until its initialisers are replaced, the object describes a very weak context: version 0, one
// texture unit, no extension and no entry point. Code that reads it then takes the plainest path,
// as setWrapMode does with its single unit and its GL_REPEAT and GL_CLAMP modes. The limits are
// public and the driver reads several directly, so a new scale for one of them has to be carried
// into its readers.
class COpenGLExtensionHandler {
public:
    // Reads the version, the extension list, the entry points and the
    // limits of the current context.
    void initExtensions(bool stencilBuffer);

    // Sets the flags of the space-separated names that the table knows.
    void setExtensionsFromList(const c8* list);

    [[nodiscard]] bool queryFeature(DriverFeature feature) const;
    // The range test comes first so that the array is not read past its end. It also lets the
    // result of findOpenGLExtension be passed straight in: an unknown name arrives as 338 and
    // gives false.
    [[nodiscard]] bool hasExtension(u32 index) const {
        return index < kOpenGLExtensionCount && extensions_[index];
    }

    // Unit-selecting wrappers that do nothing when the entry point is
    // missing, nor when the unit is already selected: every selection of
    // the driver's context comes through them (a new context starts at
    // unit 0).
    void extGlActiveTexture(GLenum unit) const;
    // OpenGL keeps two selections. The client unit decides which texture coordinate array
    // glTexCoordPointer and the array switches act on; the active unit decides where textures are
    // bound and their parameters go. Selecting one leaves the other as it was, so code that needs
    // both must call both wrappers.
    void extGlClientActiveTexture(GLenum unit) const;

    bool stencilBuffer = false;
    // While this is false, setWrapMode and setBasicRenderStates work on unit 0 alone, whatever
    // textureUnits holds.
    bool multiTexture = false;
    bool textureCompression = false;
    // The loops over units in the renderer services read this only when multiTexture is true, and
    // bound it again by the layer count, so a device with more units than a material has layers
    // does not lead them past the layers.
    u8 textureUnits = 1;
    u8 maxLights = 1;
    // The ceiling for a layer's anisotropy: a layer asking for 16 where this is 8 gets 8, and at
    // the initial 1 no request has an effect. It must keep the type of the layer's field, since
    // std::min takes two arguments of one type.
    u8 maxAnisotropy = 1;
    u8 clipPlaneCount = 0;
    u8 auxBuffers = 0;
    // 65535, the largest value that 16 bits hold.
    u32 maxIndices = 0xFFFF;
    u32 maxTextureSize = 1;
    // The smallest width, then the largest. setBasicRenderStates clamps a material's thickness to
    // them, so with the initial pair every line is sent as 1.0.
    f32 aliasedLineWidthRange[2] = {1.0f, 1.0f};
    // Used in the same way for the point size, which comes from the same material thickness.
    f32 aliasedPointSizeRange[2] = {1.0f, 1.0f};
    f32 lineWidthRange[2] = {1.0f, 1.0f};
    f32 pointSizeRange[2] = {1.0f, 1.0f};
    // In the scale of parseOpenGLVersion, so 1.2 compares as 102 and 1.4 as 104. The initial 0
    // fails the version tests, and an ability that can also come from an extension then depends on
    // its flag alone.
    u16 version = 0;
    u16 shadingLanguageVersion = 0;

    // Entry points; any may be null.
    mutable GLenum activeUnit_ = GL_TEXTURE0_ARB;
    // Both selections are mutable because the wrappers that change them are const. They begin at
    // unit 0, as a new context does. If code selected unit 2 behind the wrappers while the record
    // still said 0, the next request for unit 0 would be taken as already met, and the calls after
    // it would act on unit 2.
    mutable GLenum clientActiveUnit_ = GL_TEXTURE0_ARB;
    // To be called through extGlActiveTexture, which tests for null and keeps activeUnit_ in step;
    // a direct call does neither.
    PFNGLACTIVETEXTUREARBPROC pGlActiveTextureARB = nullptr;
    PFNGLCLIENTACTIVETEXTUREARBPROC pGlClientActiveTextureARB = nullptr;
    PFNGLGENPROGRAMSARBPROC pGlGenProgramsARB = nullptr;
    PFNGLBINDPROGRAMARBPROC pGlBindProgramARB = nullptr;
    PFNGLPROGRAMSTRINGARBPROC pGlProgramStringARB = nullptr;
    PFNGLDELETEPROGRAMSARBPROC pGlDeleteProgramsARB = nullptr;
    // Serves vertex and fragment programs alike, the target argument telling them apart. Both
    // setVertexShaderConstant and setPixelShaderConstant with register numbers test it for null
    // and return without a word when it is.
    PFNGLPROGRAMLOCALPARAMETER4FVARBPROC pGlProgramLocalParameter4fvARB = nullptr;
    // From here the shader object calls take handles of type GLhandleARB, which are not the
    // program names of the assembly calls above; the two kinds cannot be exchanged.
    PFNGLCREATESHADEROBJECTARBPROC pGlCreateShaderObjectARB = nullptr;
    PFNGLSHADERSOURCEARBPROC pGlShaderSourceARB = nullptr;
    PFNGLCOMPILESHADERARBPROC pGlCompileShaderARB = nullptr;
    PFNGLCREATEPROGRAMOBJECTARBPROC pGlCreateProgramObjectARB = nullptr;
    PFNGLATTACHOBJECTARBPROC pGlAttachObjectARB = nullptr;
    PFNGLLINKPROGRAMARBPROC pGlLinkProgramARB = nullptr;
    PFNGLUSEPROGRAMOBJECTARBPROC pGlUseProgramObjectARB = nullptr;
    // Deletes shader objects and program objects alike. A shader still attached to a program is
    // only marked, and goes when the program lets go of it.
    PFNGLDELETEOBJECTARBPROC pGlDeleteObjectARB = nullptr;
    PFNGLGETINFOLOGARBPROC pGlGetInfoLogARB = nullptr;
    PFNGLGETOBJECTPARAMETERIVARBPROC pGlGetObjectParameterivARB = nullptr;
    PFNGLGETUNIFORMLOCATIONARBPROC pGlGetUniformLocationARB = nullptr;
    PFNGLUNIFORM4FVARBPROC pGlUniform4fvARB = nullptr;
    // Also the call for sampler uniforms, whose value is a texture unit number: 0 for the first
    // unit, not GL_TEXTURE0_ARB. The float calls are refused for a sampler.
    PFNGLUNIFORM1IVARBPROC pGlUniform1ivARB = nullptr;
    PFNGLUNIFORM1FVARBPROC pGlUniform1fvARB = nullptr;
    PFNGLUNIFORM2FVARBPROC pGlUniform2fvARB = nullptr;
    PFNGLUNIFORM3FVARBPROC pGlUniform3fvARB = nullptr;
    PFNGLUNIFORMMATRIX2FVARBPROC pGlUniformMatrix2fvARB = nullptr;
    PFNGLUNIFORMMATRIX3FVARBPROC pGlUniformMatrix3fvARB = nullptr;
    PFNGLUNIFORMMATRIX4FVARBPROC pGlUniformMatrix4fvARB = nullptr;
    PFNGLGETACTIVEUNIFORMARBPROC pGlGetActiveUniformARB = nullptr;
    PFNGLPOINTPARAMETERFARBPROC pGlPointParameterfARB = nullptr;
    PFNGLPOINTPARAMETERFVARBPROC pGlPointParameterfvARB = nullptr;
    PFNGLSTENCILFUNCSEPARATEPROC pGlStencilFuncSeparate = nullptr;
    PFNGLSTENCILOPSEPARATEPROC pGlStencilOpSeparate = nullptr;
    // The two functions take arguments of the same types, so the compiler does not notice when one
    // is used for the other. The plain form takes a face and then its comparison, and is called
    // once for each face; this form takes the front comparison and the back comparison in one
    // call, with a shared reference and mask.
    PFNGLSTENCILFUNCSEPARATEATIPROC pGlStencilFuncSeparateATI = nullptr;
    PFNGLSTENCILOPSEPARATEATIPROC pGlStencilOpSeparateATI = nullptr;
    PFNGLCOMPRESSEDTEXIMAGE2DPROC pGlCompressedTexImage2D = nullptr;
    PFNGLBINDFRAMEBUFFEREXTPROC pGlBindFramebufferEXT = nullptr;
    PFNGLDELETEFRAMEBUFFERSEXTPROC pGlDeleteFramebuffersEXT = nullptr;
    PFNGLGENFRAMEBUFFERSEXTPROC pGlGenFramebuffersEXT = nullptr;
    // A framebuffer can be drawn to only when this reports it complete, which depends on the
    // attachments together, so the question belongs after the last of them is attached.
    PFNGLCHECKFRAMEBUFFERSTATUSEXTPROC pGlCheckFramebufferStatusEXT = nullptr;
    PFNGLFRAMEBUFFERTEXTURE2DEXTPROC pGlFramebufferTexture2DEXT = nullptr;
    PFNGLBINDRENDERBUFFEREXTPROC pGlBindRenderbufferEXT = nullptr;
    PFNGLDELETERENDERBUFFERSEXTPROC pGlDeleteRenderbuffersEXT = nullptr;
    PFNGLGENRENDERBUFFERSEXTPROC pGlGenRenderbuffersEXT = nullptr;
    PFNGLRENDERBUFFERSTORAGEEXTPROC pGlRenderbufferStorageEXT = nullptr;
    PFNGLFRAMEBUFFERRENDERBUFFEREXTPROC pGlFramebufferRenderbufferEXT = nullptr;
    PFNGLDRAWBUFFERSARBPROC pGlDrawBuffersARB = nullptr;
    PFNGLDRAWBUFFERSATIPROC pGlDrawBuffersATI = nullptr;
    PFNGLGENBUFFERSARBPROC pGlGenBuffersARB = nullptr;
    PFNGLBINDBUFFERARBPROC pGlBindBufferARB = nullptr;
    PFNGLBUFFERDATAARBPROC pGlBufferDataARB = nullptr;
    PFNGLDELETEBUFFERSARBPROC pGlDeleteBuffersARB = nullptr;
    PFNGLBUFFERSUBDATAARBPROC pGlBufferSubDataARB = nullptr;
    PFNGLGETBUFFERSUBDATAARBPROC pGlGetBufferSubDataARB = nullptr;
    // Gives null when the mapping fails, so the result needs a test before it is written through.
    // The buffer must be unmapped before it is used for drawing.
    PFNGLMAPBUFFERARBPROC pGlMapBufferARB = nullptr;
    // Returns GL_FALSE when the contents were lost while the buffer was mapped, in which case the
    // data has to be written again.
    PFNGLUNMAPBUFFERARBPROC pGlUnmapBufferARB = nullptr;
    PFNGLISBUFFERARBPROC pGlIsBufferARB = nullptr;
    PFNGLGETBUFFERPARAMETERIVARBPROC pGlGetBufferParameterivARB = nullptr;
    PFNGLGETBUFFERPOINTERVARBPROC pGlGetBufferPointervARB = nullptr;
    PFNGLPROVOKINGVERTEXPROC pGlProvokingVertex = nullptr;
    PFNGLPROVOKINGVERTEXEXTPROC pGlProvokingVertexEXT = nullptr;

private:
    void loadEntryPoints();

    // Sized by the same constant as the name table, so that flag i always belongs to name i. All
    // flags start false, which makes hasExtension deny everything until a list has been read.
    bool extensions_[kOpenGLExtensionCount] = {};
};

}  // namespace kyr
