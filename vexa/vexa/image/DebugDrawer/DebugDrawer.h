#pragma once

#include <memory>
#include <string>

#include <vexa/core/ChannelSteps.h>
#include <vexa/image/ImageData/ImageData.h>

namespace vexa {

// Draws diagnostic text (white, 32-pixel font, no background, no wrapping) into the top-left
// corner of a rendered image. One drawer must not draw into two images at once.
class DebugDrawer {
public:
    DebugDrawer();
    ~DebugDrawer();
    DebugDrawer(const DebugDrawer&) = delete;
    DebugDrawer& operator=(const DebugDrawer&) = delete;

    // Line L has its baseline at 32 × (L + 1); what runs past the edges is cut off.
    void draw(std::shared_ptr<ImageData> image, const std::string& text) const;

    // A channel of `value` under glyph coverage 0..255: towards white by the squared coverage,
    // so white stays white and a soft glyph edge does not smear over dark pixels.
    static float blend(float value, unsigned char coverage) {
        const float u = float(coverage) * kOneOver255;
        return value + (1.0f - value) * (u * u);
    }

    struct DebugDrawerImpl;

private:
    std::unique_ptr<DebugDrawerImpl> impl_;
};

}  // namespace vexa

// The font embedded in the library: null unless `name` is "Helvetica.ttc" and `size` is set.
extern "C" const unsigned char* find_embedded_font(const char* name, unsigned long* size);
