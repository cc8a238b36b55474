#include <cstring>

#include <vexa/image/DebugDrawer/DebugDrawer.h>

// The debug font's file, compiled into the library's read-only data.
#ifndef VX_EMBEDDED_FONT
#error "VX_EMBEDDED_FONT must name the font file to embed"
#endif
#ifdef VX_EMBEDDED_FONT_SHA256
// Part of the preprocessed text, so that a compiler cache tells font files apart.
[[maybe_unused]] static const char kEmbeddedFontHash[] = VX_EMBEDDED_FONT_SHA256;
#endif

__asm__(".section .rodata\n"
        ".balign 16\n"
        ".hidden vx_embedded_font_begin\n"
        "vx_embedded_font_begin:\n"
        ".incbin \"" VX_EMBEDDED_FONT "\"\n"
        ".hidden vx_embedded_font_end\n"
        "vx_embedded_font_end:\n"
        ".byte 0\n"
        ".previous\n");

extern "C" const unsigned char vx_embedded_font_begin[];
extern "C" const unsigned char vx_embedded_font_end[];

extern "C" const unsigned char* find_embedded_font(const char* name, unsigned long* size) {
    if (!size) return nullptr;
    *size = 0;
    if (!name || std::strcmp(name, "Helvetica.ttc") != 0) return nullptr;
    *size = static_cast<unsigned long>(vx_embedded_font_end - vx_embedded_font_begin);
    return vx_embedded_font_begin;
}
