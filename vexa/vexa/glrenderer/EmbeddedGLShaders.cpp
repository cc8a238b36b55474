#include <vexa/glrenderer/EmbeddedGLShaders.h>

#include <cstring>
#include <iterator>

// The shader folder's texts, compiled into the library's read-only data.
#ifndef VX_GLSL_DIR
#error "VX_GLSL_DIR must name the folder of the GLSL texts to embed, ending in /"
#endif
#ifdef VX_GLSL_SHA256
// Part of the preprocessed text, so that a compiler cache tells shader texts apart.
[[maybe_unused]] static const char kEmbeddedShadersHash[] = VX_GLSL_SHA256;
#endif

#define VX_EMBED_GLSL(symbol, file)            \
    __asm__(".section .rodata\n"               \
            ".balign 16\n"                     \
            ".hidden " #symbol "_begin\n"      \
            #symbol "_begin:\n"                \
            ".incbin \"" VX_GLSL_DIR file "\"\n" \
            ".hidden " #symbol "_end\n"        \
            #symbol "_end:\n"                  \
            ".byte 0\n"                        \
            ".previous\n");                    \
    extern "C" const char symbol##_begin[];    \
    extern "C" const char symbol##_end[];

VX_EMBED_GLSL(vx_glsl_textured_quad_vs, "textured_quad.vs")
VX_EMBED_GLSL(vx_glsl_common_vs, "common.vs")
VX_EMBED_GLSL(vx_glsl_common_fs, "common.fs")
VX_EMBED_GLSL(vx_glsl_textured_quad_fs, "textured_quad.fs")
VX_EMBED_GLSL(vx_glsl_textured_quad_mask_fs, "textured_quad_mask.fs")
VX_EMBED_GLSL(vx_glsl_compare_fs, "compare.fs")

namespace {

struct EmbeddedText {
    const char* name;
    const char* begin;
    const char* end;
};

const EmbeddedText kTexts[] = {
    {"textured_quad.vs", vx_glsl_textured_quad_vs_begin, vx_glsl_textured_quad_vs_end},
    {"common.vs", vx_glsl_common_vs_begin, vx_glsl_common_vs_end},
    {"common.fs", vx_glsl_common_fs_begin, vx_glsl_common_fs_end},
    {"textured_quad.fs", vx_glsl_textured_quad_fs_begin, vx_glsl_textured_quad_fs_end},
    {"textured_quad_mask.fs", vx_glsl_textured_quad_mask_fs_begin, vx_glsl_textured_quad_mask_fs_end},
    {"compare.fs", vx_glsl_compare_fs_begin, vx_glsl_compare_fs_end},
};

}  // namespace

extern "C" const char* find_embedded_GLShaders(const char* name, unsigned long* length) {
    if (length) *length = 0;
    if (!name) return nullptr;
    for (const EmbeddedText& t : kTexts) {
        if (std::strcmp(name, t.name) != 0) continue;
        if (length) *length = static_cast<unsigned long>(t.end - t.begin);
        return t.begin;
    }
    return nullptr;
}
