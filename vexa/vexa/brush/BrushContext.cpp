/*
 * Copying for the mask brush's context: a full copy gets buffers of its own, a preview copy is
 * converted to other transform settings.
 */
#include <vexa/brush/BrushContext.h>

namespace vexa {

// Copies share the layer itself with the source.
BrushContext::BrushContext(const BrushContext& o)
    : BaseBrushContext(o),
      maskSetting(o.maskSetting),
      featherApplied(o.featherApplied),
      maskWasClear(o.maskWasClear),
      useMaskPending(o.useMaskPending),
      erasingClearMask(o.erasingClearMask),
      layer(o.layer) {}

// Resets the mask state declared here; buffers and stroke state in the base stay untouched.
void BrushContext::init() {
    maskSetting = MaskSetting{};
    featherApplied = false;
    maskWasClear = false;
    useMaskPending = false;
    erasingClearMask = false;
    layer.reset();
}

std::shared_ptr<BaseBrushContext> BrushContext::copy() const {
    auto c = std::make_shared<BrushContext>(*this);
    c->transformSettings = transformSettings;
    c->deepCopyBuffers();
    return c;
}

std::shared_ptr<BaseBrushContext> BrushContext::copyPreviewContext(ImageTransformSettings settings) const {
    auto c = std::make_shared<BrushContext>(*this);
    c->convertToPreviewContext(settings);
    return c;
}

}  // namespace vexa
