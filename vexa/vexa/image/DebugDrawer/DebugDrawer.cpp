/*
 * Draws lines of text into a float RGB image with FreeType. The constructor opens the embedded
 * font once; draw then walks the text byte by byte, has FreeType render each glyph into the face's
 * single glyph slot, and blends that bitmap into the image. Because the slot is overwritten by the
 * next glyph, the pixels must be used before the loop goes on.
 */
#include <vexa/image/DebugDrawer/DebugDrawer.h>

#include <ft2build.h>
#include FT_FREETYPE_H

namespace vexa {

struct DebugDrawer::DebugDrawerImpl {
    static constexpr int penSize = 32;
    FT_Library library = nullptr;
    FT_Face face = nullptr;
};

DebugDrawer::DebugDrawer() : impl_(std::make_unique<DebugDrawerImpl>()) {
    // A drawer without a usable face simply draws nothing.
    if (FT_Init_FreeType(&impl_->library) != 0) {
        impl_->library = nullptr;
        return;
    }
    unsigned long size = 0;
    const unsigned char* font = find_embedded_font("Helvetica.ttc", &size);
    // FreeType reads from this memory for as long as the face lives and takes no copy, so the font
    // bytes must outlast the drawer.
    if (!font || FT_New_Memory_Face(impl_->library, font, FT_Long(size), 0, &impl_->face) != 0) impl_->face = nullptr;
}

DebugDrawer::~DebugDrawer() {
    // The face goes first, because closing the library destroys the faces that still belong to it.
    if (impl_->face) FT_Done_Face(impl_->face);
    if (impl_->library) FT_Done_FreeType(impl_->library);
}

void DebugDrawer::draw(std::shared_ptr<ImageData> image, const std::string& text) const {
    FT_Face face = impl_->face;
    if (!image || !face || text.empty()) return;
    constexpr int pen = DebugDrawerImpl::penSize;
    if (FT_Set_Pixel_Sizes(face, 0, pen) != 0) return;
    const int w = image->width(), h = image->height();
    int line = 0;
    size_t start = 0;
    while (start <= text.size()) {
        // When no newline is left, find returns npos and min turns it into the end of the text.
        const size_t end = std::min(text.find('\n', start), text.size());
        long penX = 0, baseline = long(pen) * (line + 1);
        for (size_t i = start; i < end; ++i) {
            // Bytes of 128 and above become negative codes, which no face maps (glyph 0).
            const long code = static_cast<signed char>(text[i]);
            const FT_UInt glyph = FT_Get_Char_Index(face, FT_ULong(code));
            if (FT_Load_Glyph(face, glyph, FT_LOAD_DEFAULT) != 0) continue;
            if (FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL) != 0) continue;
            const FT_GlyphSlot slot = face->glyph;
            const FT_Bitmap& bitmap = slot->bitmap;
            // bitmap_top counts upwards from the baseline while image rows count downwards, hence
            // the subtraction: baseline 32 and bitmap_top 20 put the first row at 12.
            const long left = penX + slot->bitmap_left, top = baseline - slot->bitmap_top;
            for (unsigned row = 0; row < bitmap.rows; ++row) {
                const long y = top + long(row);
                if (y < 0 || y >= h) continue;
                const unsigned char* coverage = bitmap.buffer + long(row) * bitmap.pitch;
                PixelRGB<float>* out = image->row(int(y));
                for (unsigned col = 0; col < bitmap.width; ++col) {
                    const long x = left + long(col);
                    if (x < 0 || x >= w) continue;
                    PixelRGB<float>& p = out[x];
                    p = {blend(p.r, coverage[col]), blend(p.g, coverage[col]), blend(p.b, coverage[col])};
                }
            }
            // Advances are in 1/64 pixel, so 640 moves the pen by 10.
            penX += slot->advance.x >> 6;
            baseline += slot->advance.y >> 6;
        }
        if (end == text.size()) break;
        start = end + 1;
        ++line;
    }
}

}  // namespace vexa
