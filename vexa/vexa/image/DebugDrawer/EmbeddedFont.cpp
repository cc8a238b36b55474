#include <vexa/core/EmbeddedFiles.h>
#include <vexa/image/DebugDrawer/DebugDrawer.h>

// The debug font's file, compiled into the library's read-only data.
#ifndef VX_EMBEDDED_FONT
#error "VX_EMBEDDED_FONT must name the font file to embed"
#endif
#ifdef VX_EMBEDDED_FONT_SHA256
// Part of the preprocessed text, so that a compiler cache tells font files apart.
[[maybe_unused]] static const char kEmbeddedFontHash[] = VX_EMBEDDED_FONT_SHA256;
#endif

VX_EMBED_FILE(vx_embedded_font, VX_EMBEDDED_FONT)

namespace {

const vexa::EmbeddedFile kFont[] = {{"Helvetica.ttc", vx_embedded_font_begin, vx_embedded_font_end}};

}  // namespace

extern "C" const unsigned char* find_embedded_font(const char* name, unsigned long* size) {
    if (!size) return nullptr;
    size_t n = 0;
    const char* bytes = vexa::findEmbeddedFile(kFont, name, n);
    *size = static_cast<unsigned long>(n);
    return reinterpret_cast<const unsigned char*>(bytes);
}
