/*
 * Builds the OpenCL kernel texts into the binary and finds them again by name, so that no kernel
 * file has to be read at run time. Each text is embedded under a symbol whose begin and end
 * markers then bound its row in a lookup table, and the finder at the end searches that table. A
 * new kernel therefore needs both an embed line and a table row.
 */
#include <vexa/core/EmbeddedFiles.h>
#include <vexa/gpu/CLContextsManager.h>

// The kernel folder's texts, compiled into the library's read-only data.
#ifndef VX_CL_DIR
#error "VX_CL_DIR must name the folder of the OpenCL kernel texts to embed, ending in /"
#endif
#ifdef VX_CL_SHA256
// Part of the preprocessed text, so that a compiler cache tells kernel texts apart.
[[maybe_unused]] static const char kEmbeddedKernelsHash[] = VX_CL_SHA256;
#endif

// The folder and the file name are adjacent string literals that the compiler joins with nothing
// between them, hence the slash VX_CL_DIR must end in.
#define VX_EMBED_CL(symbol, file) VX_EMBED_FILE(symbol, VX_CL_DIR file)

VX_EMBED_CL(vx_cl_saturation, "saturation.cl")
VX_EMBED_CL(vx_cl_aggregate, "aggregate.cl")
VX_EMBED_CL(vx_cl_grain_fliter, "grain_fliter.cl")
VX_EMBED_CL(vx_cl_denoise_stack_wht, "denoise_stack_wht.cl")
VX_EMBED_CL(vx_cl_make_LUT, "make_LUT.cl")
VX_EMBED_CL(vx_cl_blocks_match_wht_fast8, "blocks_match_wht_fast8.cl")
VX_EMBED_CL(vx_cl_denoise_stack_wht_fast, "denoise_stack_wht_fast.cl")
VX_EMBED_CL(vx_cl_apply_grain, "apply_grain.cl")
VX_EMBED_CL(vx_cl_blocks_match_wht, "blocks_match_wht.cl")
VX_EMBED_CL(vx_cl_make_grain, "make_grain.cl")
VX_EMBED_CL(vx_cl_apply_LUT, "apply_LUT.cl")
VX_EMBED_CL(vx_cl_zero_mem, "zero_mem.cl")
VX_EMBED_CL(vx_cl_box_blur, "box_blur.cl")
VX_EMBED_CL(vx_cl_block_matching, "block_matching.cl")
VX_EMBED_CL(vx_cl_group_filtering, "group_filtering.cl")

namespace {

// The keys carry "_source" after the file name, and callers ask with that suffix: the box blur
// processor passes "box_blur.cl_source".
const vexa::EmbeddedFile kSources[] = {
    {"saturation.cl_source", vx_cl_saturation_begin, vx_cl_saturation_end},
    {"aggregate.cl_source", vx_cl_aggregate_begin, vx_cl_aggregate_end},
    {"grain_fliter.cl_source", vx_cl_grain_fliter_begin, vx_cl_grain_fliter_end},
    {"denoise_stack_wht.cl_source", vx_cl_denoise_stack_wht_begin, vx_cl_denoise_stack_wht_end},
    {"make_LUT.cl_source", vx_cl_make_LUT_begin, vx_cl_make_LUT_end},
    {"blocks_match_wht_fast8.cl_source", vx_cl_blocks_match_wht_fast8_begin, vx_cl_blocks_match_wht_fast8_end},
    {"denoise_stack_wht_fast.cl_source", vx_cl_denoise_stack_wht_fast_begin, vx_cl_denoise_stack_wht_fast_end},
    {"apply_grain.cl_source", vx_cl_apply_grain_begin, vx_cl_apply_grain_end},
    {"blocks_match_wht.cl_source", vx_cl_blocks_match_wht_begin, vx_cl_blocks_match_wht_end},
    {"make_grain.cl_source", vx_cl_make_grain_begin, vx_cl_make_grain_end},
    {"apply_LUT.cl_source", vx_cl_apply_LUT_begin, vx_cl_apply_LUT_end},
    {"zero_mem.cl_source", vx_cl_zero_mem_begin, vx_cl_zero_mem_end},
    {"box_blur.cl_source", vx_cl_box_blur_begin, vx_cl_box_blur_end},
    {"block_matching.cl_source", vx_cl_block_matching_begin, vx_cl_block_matching_end},
    {"group_filtering.cl_source", vx_cl_group_filtering_begin, vx_cl_group_filtering_end},
};

}  // namespace

// A null length gives null before any search, because the lookup is handed *length and a null
// pointer must not be dereferenced.
const char* find_embedded_CLShaders(const char* name, size_t* length) {
    if (!length) return nullptr;
    return vexa::findEmbeddedFile(kSources, name, *length);
}
