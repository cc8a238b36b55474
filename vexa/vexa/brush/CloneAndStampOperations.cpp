/*
 * Runs the clone stamp's steps on a context that holds a committed source image and a result
 * image. Previews and strokes write blended pixels into the result only; finishing a stroke copies
 * its rectangle from result to source, while cancelling copies it from source to result. Each step
 * is reached through the shared-pointer overload, which runs the base step first and then casts
 * the context. Rectangles kept in the context carry what one operation touched to the one that
 * later undoes or commits it.
 */
#include <vexa/brush/CloneAndStampOperations.h>

#include <algorithm>
#include <cmath>
#include <utility>

#include <vexa/brush/BrushPixels.h>
#include <vexa/brush/BrushUtils.h>
#include <vexa/core/Diagnostics.h>
#include <vexa/imaging/PixelLoops.h>

namespace vexa {

namespace {

// Limits the value before the cast, because converting a float outside the range of int is
// undefined. The limit of 1e9 also leaves room to subtract half a tip width afterwards.
int toPixel(float v) { return int(std::clamp(v, -1.0e9f, 1.0e9f)); }

// The destinations of `r` whose source (destination minus shift) lies inside the image.
Rect withSource(const Rect& r, Point shift, Size size) {
    // Clipping in source space and again in destination space keeps both reads inside the image.
    // With shift.x = 30 in an image 100 wide, destinations 10 to 49 have sources -20 to 19; 0 to
    // 19 remain, which gives destinations 30 to 49.
    const Rect source = Rect{r.x - shift.x, r.y - shift.y, r.width, r.height}.clipped(size);
    if (source.isEmpty()) return {};
    return Rect{source.x + shift.x, source.y + shift.y, source.width, source.height}.clipped(size);
}

// result[d] = source[d] + a · (source[s] − source[d]) with s = d − shift. Both terms come from
// the committed source, so going over a pixel again never accumulates.
template <typename Weight>
void cloneInto(CloneAndStampContext& c, const Rect& f, Point shift, Weight weight) {
    // The loop below does no bounds checks of its own, so the rectangle has to come from
    // withSource.
    if (f.isEmpty()) return;
    const ImageData& src = *c.sourceImage;
    ImageData& dst = *c.resultImage;
    const MaskImage* process = c.usableProcessMask();
    forEachRow(f.height, [&](int r) {
        const int y = f.y + r, sy = y - shift.y;
        const PixelRGB<float>* from = src.row(sy);
        const PixelRGB<float>* here = src.row(y);
        PixelRGB<float>* out = dst.row(y);
        const float* pm = process ? process->row(sy) : nullptr;
        for (int x = f.x; x < f.right(); ++x) {
            const int sx = x - shift.x;
            // With a weight of 0.5 and a process mask value of 0.5, a is 0.25, and a channel at
            // 0.2 moving towards 0.6 becomes 0.3.
            const float a = weight(x, y) * (pm ? pm[sx] : 1.0f);
            const PixelRGB<float>& d = here[x];
            const PixelRGB<float>& s = from[sx];
            out[x] = {d.r + a * (s.r - d.r), d.g + a * (s.g - d.g), d.b + a * (s.b - d.b)};
        }
    });
}

void restore(CloneAndStampContext& c, const Rect& r) {
    if (c.hasConsistentImages()) brushpixels::copyRect(*c.resultImage, *c.sourceImage, r);
}

}  // namespace

void CloneAndStampOperation::execute(std::shared_ptr<BaseBrushContext> context) {
    BaseBrushOperation::execute(context);
    // A context of another type gets the base step and nothing more.
    if (auto* c = dynamic_cast<CloneAndStampContext*>(context.get())) execute(c);
}

void CloneAndStampOperation::execute(CloneAndStampContext*) {}

void CloneAndStampPreviewOperation::execute(CloneAndStampContext* c) {
    // The old dab goes before any of the checks that can end this step early, and its area is
    // notified separately because the new dab may lie elsewhere.
    if (!c->previewRect.isEmpty()) {
        restore(*c, c->previewRect);
        c->notify(c->previewRect);
        c->previewRect = RectZero;
    }
    if (!c->hasConsistentImages()) return;
    const std::shared_ptr<MaskImage> tip = BrushUtils::getWorkingBrush(setting, c);
    if (!tip) return;
    const float W = float(c->canvasSize.width), H = float(c->canvasSize.height);
    const PointF p = c->canvasToContext().transformPoint({W * point.x, H * point.y});
    const Point s = c->mappedShift(shift);
    const int half = tip->width() / 2;
    // These stay unclipped because the weight below is indexed from them: with left = -5, image
    // column 0 reads tip column 5.
    const int left = toPixel(p.x) - half, top = toPixel(p.y) - half;
    const Size size = c->resultImage->size();
    const Rect f = withSource(Rect{left, top, tip->width(), tip->height()}.clipped(size), s, size);
    // Softness weakens the previewed dab evenly: 0.5 gives a factor of 0.66 and 1 gives 0.32.
    const float k = 1.0f - 0.68f * std::clamp(setting.softness, 0.0f, 1.0f);
    cloneInto(*c, f, s, [&](int x, int y) { return tip->at(x - left, y - top) * k; });
    // An empty rectangle here means the next preview or cancel has nothing to restore.
    c->previewRect = f;
    c->notify(c->previewRect);
}

void CloneAndStampCancelPreviewOperation::execute(CloneAndStampContext* c) {
    if (c->previewRect.isEmpty()) return;
    restore(*c, c->previewRect);
    c->notify(c->previewRect);
    c->previewRect = RectZero;
}

void CloneAndStampStrokeOperation::execute(CloneAndStampContext* c) {
    // The listener hears of the rectangle once its pixels are written, so that a preview it
    // refreshes shows the stroke's last dab.
    BaseBrushContext::Listener listener = std::exchange(c->updateListener, nullptr);
    Rect changed;
    const bool painted = BrushUtils::processStroke(point, setting, c, changed);
    // Put back before the early return, so a refused dab doesn't leave the context without its
    // listener.
    c->updateListener = std::move(listener);
    c->success = painted;
    if (!painted) return;
    // Mask and result are addressed with the same x and y, so their sizes must match.
    if (c->hasConsistentImages() && c->resultMask && c->resultMask->size() == c->resultImage->size()) {
        const Point s = c->mappedShift(c->shift);
        const MaskImage& mask = *c->resultMask;
        cloneInto(*c, withSource(changed, s, c->resultImage->size()), s, [&](int x, int y) { return mask.at(x, y); });
    }
    c->notify(changed);
}

void CloneAndStampFinishStrokeOperation::execute(CloneAndStampContext* c) {
    if (!c->strokeInProgress) {
        writeDiagnosticAs("virtual void vexa::CloneAndStampFinishStrokeOperation::execute(vexa::CloneAndStampContext *)",
                          "Can't finish stroke. It is not started yet.");
        c->success = false;
        return;
    }
    c->lastDab = {BaseBrushContext::kNoDab, BaseBrushContext::kNoDab};
    c->strokeInProgress = false;
    if (c->hasConsistentImages()) brushpixels::copyRect(*c->sourceImage, *c->resultImage, c->resultRect);
    // Every stroke starts from an empty mask.
    if (c->resultMask) brushpixels::fillRect(*c->resultMask, 0.0f, c->resultRect);
    if (c->snapshotMask) brushpixels::fillRect(*c->snapshotMask, 0.0f, c->resultRect);
    if (c->coverageMask) brushpixels::fillRect(*c->coverageMask, 0.0f, c->coverageRect);
    // Reset only now, since the copy and the fills above still read both rectangles.
    c->resultRect = RectZero;
    c->coverageRect = RectZero;
}

void CloneAndStampCancelStrokeOperation::execute(CloneAndStampContext* c) {
    // Held back because the cancel restores its own state first and the image pixels follow
    // afterwards; the listener then hears once, about both.
    BaseBrushContext::Listener listener = std::exchange(c->updateListener, nullptr);
    Rect restored;
    const bool cancelled = BrushUtils::processCancelStroke(c, restored);
    c->updateListener = std::move(listener);
    if (!cancelled) return;
    restore(*c, restored);
    c->notify(restored);
}

// Affects only dabs executed later, as the stroke step reads the shift from the context each time.
void CloneAndStampSetShiftOperation::execute(CloneAndStampContext* c) { c->shift = shift; }

}  // namespace vexa
