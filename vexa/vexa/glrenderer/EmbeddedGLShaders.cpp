/*
 * Embeds the GLSL texts at build time and serves them by name. Each embed line yields a begin and
 * an end symbol, the table pairs these with the text's file name, and the exported function
 * searches that table.
 */
#include <vexa/glrenderer/EmbeddedGLShaders.h>

#include <vexa/core/EmbeddedFiles.h>

// The shader folder's texts, compiled into the library's read-only data.
#ifndef VX_GLSL_DIR
#error "VX_GLSL_DIR must name the folder of the GLSL texts to embed, ending in /"
#endif
#ifdef VX_GLSL_SHA256
// Part of the preprocessed text, so that a compiler cache tells shader texts apart.
[[maybe_unused]] static const char kEmbeddedShadersHash[] = VX_GLSL_SHA256;
#endif

// VX_GLSL_DIR and the file name are adjacent string literals that join into one path, hence the
// required trailing slash.
#define VX_EMBED_GLSL(symbol, file) VX_EMBED_FILE(symbol, VX_GLSL_DIR file)

VX_EMBED_GLSL(vx_glsl_textured_quad_vs, "textured_quad.vs")
VX_EMBED_GLSL(vx_glsl_common_vs, "common.vs")
VX_EMBED_GLSL(vx_glsl_common_fs, "common.fs")
VX_EMBED_GLSL(vx_glsl_textured_quad_fs, "textured_quad.fs")
VX_EMBED_GLSL(vx_glsl_textured_quad_mask_fs, "textured_quad_mask.fs")
VX_EMBED_GLSL(vx_glsl_compare_fs, "compare.fs")

namespace {

// A text can be found only if it has a row here as well as an embed line above.
const vexa::EmbeddedFile kTexts[] = {
    {"textured_quad.vs", vx_glsl_textured_quad_vs_begin, vx_glsl_textured_quad_vs_end},
    {"common.vs", vx_glsl_common_vs_begin, vx_glsl_common_vs_end},
    {"common.fs", vx_glsl_common_fs_begin, vx_glsl_common_fs_end},
    {"textured_quad.fs", vx_glsl_textured_quad_fs_begin, vx_glsl_textured_quad_fs_end},
    {"textured_quad_mask.fs", vx_glsl_textured_quad_mask_fs_begin, vx_glsl_textured_quad_mask_fs_end},
    {"compare.fs", vx_glsl_compare_fs_begin, vx_glsl_compare_fs_end},
};

}  // namespace

extern "C" const char* find_embedded_GLShaders(const char* name, unsigned long* length) {
    size_t n = 0;
    const char* text = vexa::findEmbeddedFile(kTexts, name, n);
    // n starts at 0 and the caller may pass a null length.
    if (length) *length = static_cast<unsigned long>(n);
    return text;
}
