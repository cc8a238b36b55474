#pragma once

#include <memory>
#include <vector>

#include <vexa/brush/BaseBrushContext.h>
#include <vexa/brush/BrushSetting.h>

namespace vexa {

class BrushQueue;

// Dab placement, brush tips and mask blending shared by every brush controller. Each
// function works on the context it is given, on the thread that runs the calling operation.
class BrushUtils {
public:
    // The dab positions (relative) a stroke needs up to `point`; advances lastDab.
    static std::vector<PointF> generateStrokeBrushes(PointF point, BrushSetting setting, BaseBrushContext* context);
    // The key a tip is cached under: inner and outer radius in canvas pixels, and opacity.
    static BrushSetting makeBrushSettingInternal(BrushSetting setting, BaseBrushContext* context);
    // Rebuilds brushTip when the key changed; true when it did.
    static bool createBrush(BrushSetting setting, BaseBrushContext* context);
    static std::shared_ptr<MaskImage> makeBrush(BrushSetting setting, BaseBrushContext* context);
    // The canvas tip, or for a preview context the tip resampled to the view; empty when none.
    static std::shared_ptr<MaskImage> getWorkingBrush(BrushSetting setting, BaseBrushContext* context);
    // Renders the dabs up to `point`; `changed` receives the changed rectangle.
    static bool processStroke(PointF point, BrushSetting setting, BaseBrushContext* context, Rect& changed);
    // Ends the stroke and commits it into the snapshot.
    static void processFinishStroke(BaseBrushContext* context);
    // Ends the stroke and rolls it back; `restored` receives what was restored.
    static bool processCancelStroke(BaseBrushContext* context, Rect& restored);
    // The mask the queue's context will hold once every queued operation has run, for a view.
    // The queue's own context is not changed.
    static std::shared_ptr<MaskImage> getMaskPreview(std::shared_ptr<BrushQueue> queue, ImageTransformSettings settings);
};

}  // namespace vexa
