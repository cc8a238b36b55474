/*
 * Drives painting on a layer's mask: calls become operations on the parent's processing queue,
 * where the brush controller, the layer and the image processor are used. Strokes, fills, clears,
 * inversions and gradients are also recorded as dictionaries in historyBrushStack_, which
 * setHistoryBrushStack can replay over a saved base mask. Points gather in strokeStack_ and are
 * drawn in batches, and a stroke in progress is ended before the mode, a setting or the controller
 * changes. Results and previews go back through the main queue to callbacks, the parent and
 * observers. Rectangles and points are flipped in y on their way to the library and back.
 */
#include "VXCore/ImageProcessing/VXLayerMask.h"

#include <cfloat>
#include <cmath>

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include <vexa/brush/BrushController.h>
#include <vexa/core/PlatformGeometry.h>
#include <vexa/layers/BaseLayer.h>
#include <vexa/processor/ImageProcessor.h>

#include <Platform/ImageIO/Path.h>

#include "Platform/Foundation/MainQueue.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "VXCore/ImageProcessing/VXDodgeBurnDispatchGroup.h"
#include "VXCore/ImageProcessing/VXEffectParameterProtocol.h"
#include "VXCore/ImageProcessing/VXHistoryManager/VXHistoryManagerProtocol.h"
#include "VXCore/ImageProcessing/VXIPImage.h"
#include "VXCore/ImageProcessing/VXIPLayer.h"
#include "VXCore/ImageProcessing/VXIPMask.h"
#include "VXCore/ImageProcessing/VXStrokeBatching.h"
#include "Platform/Parallel/ParallelLoops.h"

// This and kVXLayerMaskDidInvert are notification names, posted with the mask as object. The
// strings after them travel inside the info that goes with kVXLayerMaskDidChangeNotification.
const char* const kVXLayerMaskDidCreateBrushController = "kVXLayerMaskDidCreateBrushController";
const char* const kVXLayerMaskDidInvert = "kVXLayerMaskDidInvert";
const char* const kVXLayerMaskPaintingStarted = "kVXLayerMaskPaintingStarted";
// The key whose value is one of the three strings below, telling the receiver which step changed
// the mask.
const char* const kVXLayerMaskChangeType = "kVXLayerMaskChangeType";
const char* const kVXLayerMaskStroke = "kVXLayerMaskStroke";
const char* const kVXLayerMaskEndStroke = "kVXLayerMaskEndStroke";
const char* const kVXLayerMaskApplyFeatherAndDensity = "kVXLayerMaskApplyFeatherAndDensity";

namespace {

// More entries than this make a replay ask for a progress indication.
constexpr size_t kReplayProgressThreshold = 250;

// A missing key reads as 0, so an incomplete entry can still be replayed, with 0 for what it
// lacks.
float floatOf(const ns::Dictionary& entry, const char* key) {
    const ns::Value* v = ns::find(entry, key);
    return v ? v->floatValue() : 0.0f;
}

bool boolOf(const ns::Dictionary& entry, const char* key) {
    const ns::Value* v = ns::find(entry, key);
    return v && v->boolValue();
}

std::string idOf(const ns::Dictionary& entry) {
    const ns::Value* v = ns::find(entry, "ID");
    return v ? v->stringValue() : std::string{};
}

// An entry without a date gives 0. Only the pending copy made in updateAtRelativePoint gets one;
// the recorded entry does not.
double dateOf(const ns::Dictionary& entry) {
    const ns::Value* v = ns::find(entry, "date");
    const ns::Date* d = v ? v->asDate() : nullptr;
    return d ? d->timeIntervalSince1970() : 0.0;
}

// Opacity and softness are stored on a scale of 0 to 100 and divided by 100 only when the stroke
// is drawn. Numbers are narrowed to float, the type floatOf reads back.
ns::Dictionary pointEntry(double x, double y, double radius, double opacity, double softness) {
    return {{"ID", "BrushAtPoint"},
            {"relativePointX", float(x)},
            {"relativePointY", float(y)},
            {"relativeBrushRadius", float(radius)},
            {"opacity", float(opacity)},
            {"softness", float(softness)}};
}

// Grows in place: moving a temporary value into the list trips a false uninitialised warning.
void append(ns::Array& list, ns::Dictionary entry) {
    list.resize(list.size() + 1);
    list.back() = ns::Value(std::move(entry));
}

// Compares with the default rectangle, which is stricter than being empty: one at (5, 5) without
// width is empty but not zero.
bool isZero(const ns::Rect& r) { return r == ns::Rect{}; }
bool isZero(const vexa::Rect& r) { return r == vexa::Rect{}; }

}  // namespace

// The mask must be owned by a shared_ptr from the start, because queued work finds it again
// through weak_from_this and shared_from_this.
std::shared_ptr<VXLayerMask> VXLayerMask::create(const std::weak_ptr<VXIPLayer>& parent) {
    return std::shared_ptr<VXLayerMask>(new VXLayerMask(parent));
}

// ---- queue, history and reports ----

std::shared_ptr<ns::OperationQueue> VXLayerMask::queue() const {
    auto p = parent();
    return p ? p->parentProcessingQueue() : nullptr;
}

// False means that nothing was queued: the parent or its queue is gone, or the operation is null.
// A null operation is allowed, since an empty list of points produces one.
bool VXLayerMask::enqueue(const std::shared_ptr<ns::Operation>& operation) const {
    auto q = queue();
    if (!q || !operation) return false;
    q->addOperation(operation);
    return true;
}

// Without a queue this returns at once and the operation is not run, so a caller cannot count on
// its effect.
void VXLayerMask::enqueueAndWait(const std::shared_ptr<ns::Operation>& operation) const {
    if (auto q = queue()) q->performAndWait(operation);
}

void VXLayerMask::registerHistory(const std::string& action) const {
    auto p = parent();
    if (!p) return;
    // The step carries the layer's name in front: for a layer called Sky, a fill is registered as
    // "Sky: Mask Filled".
    if (auto manager = p->historyManager()) manager->registerHistoryWithActionName(p->name() + ": " + action);
}

void VXLayerMask::tellParent(const ns::Dictionary& info) const {
    if (auto p = parent()) p->childDidChangeState(selfObject(), info);
}

void VXLayerMask::appendEntry(const char* identifier, ns::Dictionary values) {
    // The identifier is written last, so it wins over an ID in the given values.
    values["ID"] = identifier;
    append(historyBrushStack(), std::move(values));
}

// Wraps work that needs the brush controller. The check is made when the operation runs, not when
// it is queued, so the work is skipped if the mask or its controller has gone in between. The weak
// pointer keeps a waiting operation from holding the mask alive.
std::shared_ptr<ns::Operation> VXLayerMask::controllerOperation(
    std::function<void(VXLayerMask&, vexa::BrushController&)> work) {
    std::weak_ptr<VXLayerMask> weak = weak_from_this();
    return ns::BlockOperation::create([weak, work = std::move(work)] {
        auto self = weak.lock();
        if (!self || !self->brushController_) return;
        // A second reference keeps the controller alive through the work even if the member is
        // replaced meanwhile.
        auto controller = self->brushController_;
        work(*self, *controller);
    });
}

void VXLayerMask::updateMaskDeleted(bool deleted) { updateMaskWithInfo(ns::Dictionary{{kVXLayerMaskDeleted, deleted}}); }

// The parent gets the info with the change key added. Observers get two notifications: one with
// the mask as object and no info, and one with the parent layer as object and the caller's info as
// given.
void VXLayerMask::updateMaskWithInfo(const std::optional<ns::Dictionary>& info) {
    ns::Dictionary copy = info.value_or(ns::Dictionary{});
    copy[kVXLayerMaskDidChangeNotification] = true;
    tellParent(copy);
    ns::MainQueue::postNotification(kVXLayerMaskDidChangeNotification, selfObject());
    auto p = parent();
    ns::MainQueue::postNotification(kVXLayerMaskDidChangeNotification, p.get(),
                                                info.value_or(ns::Dictionary{}));
}

// ---- controller ----

void VXLayerMask::createBrushController() {
    if (brushController_) return;
    auto p = parent();
    if (!p || !queue()) return;
    std::weak_ptr<VXLayerMask> weak = weak_from_this();
    // The controller is made on the processing queue, and the caller waits for it, so operations
    // queued after this call find it in place. Without a processor it gets a default canvas size.
    auto operation = ns::BlockOperation::create([weak, p] {
        auto self = weak.lock();
        if (!self) return;
        const auto processor = p->processor();
        const vexa::Size canvas = processor ? processor->canvasSize() : vexa::Size{};
        self->brushController_ = std::make_shared<vexa::BrushController>(p->cppLayer(), canvas, false);
    });
    enqueueAndWait(operation);
    ns::MainQueue::postNotification(kVXLayerMaskDidCreateBrushController, selfObject());
}

// Ends the running stroke first, because the operation that finishes it needs the old controller.
// Null drops the current controller; without a queue the old one stays.
void VXLayerMask::setBrushController(const std::shared_ptr<vexa::BrushController>& controller) {
    if (controller == brushController_) return;
    endStrokeIfNeeded();
    if (!queue()) return;
    std::weak_ptr<VXLayerMask> weak = weak_from_this();
    enqueueAndWait(ns::BlockOperation::create([weak, controller] {
        if (auto self = weak.lock()) self->brushController_ = controller;
    }));
}

// endStroke is called even when no stroke is in progress, so points still pending are queued
// before the controller goes.
void VXLayerMask::finishDrawing() {
    if (!brushController_) return;
    endStroke();
    setBrushController(nullptr);
}

// ---- modes and settings ----

void VXLayerMask::setBrushMode(uint64_t mode) {
    // Comes before the comparison, so a running stroke ends even when the mode stays the same, and
    // otherwise ends in its old mode.
    endStrokeIfNeeded();
    if (mode == brushMode_) return;
    brushMode_ = mode;
    needUpdateEraseMode_ = true;
}

void VXLayerMask::setEraseMode(bool eraseMode) {
    endStrokeIfNeeded();
    // Erasing is brush mode 1; false selects mode 0.
    setBrushMode(eraseMode ? 1 : 0);
}

void VXLayerMask::setDensity(double density) {
    endStrokeIfNeeded();
    density_ = density;
    updateMaskSetting();
}

void VXLayerMask::setFeather(double feather) {
    endStrokeIfNeeded();
    feather_ = feather;
    updateMaskSetting();
}

// Queues the pending points first, so they are drawn before the setting changes. A setting
// operation still waiting is cancelled; since each one carries both density and feather, the
// newest is enough, and setDensity followed at once by setFeather still applies both.
void VXLayerMask::updateMaskSetting() {
    processStrokeStack();
    createBrushController();
    if (updateMaskSettingsOperation_) updateMaskSettingsOperation_->cancel();
    const vexa::MaskSetting setting{float(density_), float(feather_)};
    updateMaskSettingsOperation_ = controllerOperation([setting](VXLayerMask& self, vexa::BrushController& controller) {
        controller.setMaskSetting(setting);
        std::weak_ptr<VXLayerMask> weak = self.weak_from_this();
        ns::MainQueue::async([weak] {
            auto mask = weak.lock();
            if (!mask) return;
            mask->tellParent({{kVXLayerMaskDidChangeNotification, true}, {kVXLayerMaskSettingsDidChange, true}});
            ns::MainQueue::postNotification(kVXLayerMaskDidChangeNotification, mask->selfObject());
        }, ns::MainQueue::RunInline);
    });
    enqueue(updateMaskSettingsOperation_);
}

void VXLayerMask::applyFeatherAndDensity() {
    processStrokeStack();
    // Unlike updateMaskSetting, this makes no controller of its own and ends here when there is
    // none.
    if (!brushController_) return;
    enqueue(controllerOperation([](VXLayerMask& self, vexa::BrushController& controller) {
        controller.forceDensityFeatherApplying();
        std::weak_ptr<VXLayerMask> weak = self.weak_from_this();
        ns::MainQueue::async([weak] {
            if (auto mask = weak.lock())
                mask->updateMaskWithInfo(ns::Dictionary{{kVXLayerMaskChangeType, kVXLayerMaskApplyFeatherAndDensity}});
        }, ns::MainQueue::RunInline);
    }));
}

// ---- strokes ----

void VXLayerMask::beginStrokeUpdatePreview(bool updatePreview) {
    endStrokeIfNeeded();
    // Observers hear of the start of painting once, not with each stroke. setHistoryBrushStack
    // clears the flag when it loads a different recording.
    if (!paintingStarted_) {
        paintingStarted_ = true;
        ns::NotificationCenter::defaultCenter().post(kVXLayerMaskDidChangeNotification, selfObject(),
                                                                     {{kVXLayerMaskPaintingStarted, true}});
    }
    registerHistory("Brush Stroke");
    // The controller must exist before the operations below run, or each of them would find none
    // and do nothing.
    createBrushController();
    strokeInProgress_ = true;
    if (needUpdateEraseMode_) {
        const uint64_t mode = brushMode_;
        enqueue(controllerOperation([mode](VXLayerMask&, vexa::BrushController& controller) {
            // Only modes 0 to 2 are handed on. A larger number, which a stored recording could
            // hold, leaves the controller's mode as it was.
            if (mode <= 2) controller.setBrushMode(vexa::BrushMode(mode));
        }));
    }
    // The mode is recorded with the stroke, so a replay does not depend on the mode in force at
    // that time.
    appendEntry("BeginStroke", {{"brushMode", brushMode_}});
    // Callback, region and size are copied now, so the operation does not read members that may
    // change before it runs.
    const PreviewCallback callback = updatePreviewCallback_;
    const ns::Rect roi = roi_;
    const ns::Size size = size_;
    enqueue(controllerOperation(
        [updatePreview, callback, roi, size](VXLayerMask& self, vexa::BrushController& controller) {
            controller.startStroke();
            if (!updatePreview || !callback) return;
            std::shared_ptr<VXImageProtocol> image = self.processImageForRoi(roi, size, {});
            ns::MainQueue::async([callback, image, roi, size] { callback(image, roi, size, {}); }, ns::MainQueue::RunInline);
        }));
}

// Records the point for a later replay; nothing is drawn from here.
void VXLayerMask::saveBrushAtRelativePoint(double x, double y, double relativeBrushRadius, double opacity,
                                           double softness) {
    append(historyBrushStack(), pointEntry(x, y, relativeBrushRadius, opacity, softness));
}

void VXLayerMask::updateAtRelativePoint(double x, double y, double relativeBrushRadius, double opacity,
                                        double softness) {
    // The point is kept twice: the recorded entry stays for replay, and the pending one, dated for
    // VXStrokeBatching::takeBatch, waits to be drawn.
    saveBrushAtRelativePoint(x, y, relativeBrushRadius, opacity, softness);
    ns::Dictionary pending = pointEntry(x, y, relativeBrushRadius, opacity, softness);
    pending["date"] = ns::Date(VXStrokeBatching::pointDate());
    strokeStack_.push_back(std::move(pending));
    processStrokeStackIfNeeded();
}

// Keeps one batch of this kind on the queue at a time. Points that arrive meanwhile wait in
// strokeStack_, and the completion block calls back here through the main queue until a batch is
// empty; the null operation then ends the chain.
void VXLayerMask::processStrokeStackIfNeeded() {
    if (strokeOperation_ && !strokeOperation_->isFinished()) return;
    auto batch = VXStrokeBatching::takeBatch(strokeStack_, dateOf);
    auto operation = strokeOperationForProcessingStrokePoints(batch, true);
    if (!operation) return;
    std::weak_ptr<VXLayerMask> weak = weak_from_this();
    operation->setCompletionBlock([weak] {
        ns::MainQueue::async([weak] {
            if (auto self = weak.lock()) self->processStrokeStackIfNeeded();
        }, ns::MainQueue::RunInline);
    });
    // Kept only when queued: one that never runs would hold back every later batch.
    if (enqueue(operation)) strokeOperation_ = operation;
}

// Takes all waiting points at once, without regard to a batch still on the queue. Called before
// anything that must follow those points in the mask, such as the end of a stroke or a new
// setting.
void VXLayerMask::processStrokeStack() {
    if (strokeStack_.empty()) return;
    processStrokePoints(VXStrokeBatching::takeAll(strokeStack_), true);
}

// A replay comes this way too and passes false, which draws the points without rendering previews.
void VXLayerMask::processStrokePoints(const std::vector<ns::Dictionary>& points, bool updatePreview) {
    enqueue(strokeOperationForProcessingStrokePoints(points, updatePreview));
}

// Waits on the controller's own queue, not on the parent's processing queue, so points whose
// operation has not run yet are not covered.
void VXLayerMask::waitForPaintedStrokes() const {
    if (brushController_) brushController_->getQueue()->wait();
}

// Builds the operation that draws the points and then, if asked, renders what changed. Drawing and
// rendering happen inside the operation, and the callbacks are called through the main queue. No
// points give null, which enqueue refuses.
std::shared_ptr<ns::Operation> VXLayerMask::strokeOperationForProcessingStrokePoints(
    const std::vector<ns::Dictionary>& points, bool updatePreview) {
    if (points.empty()) return nullptr;
    const PreviewCallback preview = updatePreviewCallback_;
    const PreviewCallback maskPreview = updateMaskPreviewCallback_;
    const PreviewCallback lowRes = updateLowResMaskPreviewCallback_;
    const ns::Rect roi = roi_;
    const ns::Size size = size_;
    std::weak_ptr<VXLayerMask> weak = weak_from_this();
    return ns::BlockOperation::create([=] {
        auto self = weak.lock();
        if (!self || !self->brushController_) return;
        auto p = self->parent();
        const auto layer = p ? p->cppLayer() : nullptr;
        // Checked when the operation runs: a layer that has no mask by then takes no points, and
        // no change is reported.
        if (!layer || !layer->hasMask()) return;
        auto controller = self->brushController_;
        bool changed = false;
        for (const auto& e : points) {
            // The library counts y from the opposite edge: a relative y of 0.25 becomes 0.75.
            // Below, an opacity of 50 becomes 0.5 and softness is scaled likewise, while the
            // radius passes unchanged.
            const vexa::PointF point{floatOf(e, "relativePointX"), 1.0f - floatOf(e, "relativePointY")};
            const vexa::BrushSetting setting{floatOf(e, "relativeBrushRadius"), floatOf(e, "opacity") / 100.0f,
                                             floatOf(e, "softness") / 100.0f};
            // The call must stand left of the ||. The other way round, the first point that
            // changes something would keep the later ones from being drawn.
            changed = controller->stroke(point, setting) || changed;
        }
        // The low-resolution callback alone is not enough to get past this: it is served only
        // along with one of the other two.
        if (!changed || (!preview && !maskPreview) || roi.isEmpty() || !(size.width > 0 && size.height > 0) ||
            !updatePreview)
            return;
        const auto rects = self->updateRectsForRoi(roi, size);
        if (!rects) return;
        std::shared_ptr<VXImageProtocol> previewImage, maskImage, lowResImage;
        ns::Rect lowResRect;
        if (preview) previewImage = self->processImageForRoi(roi, size, rects->preview);
        if (maskPreview) maskImage = self->obtainMaskPreviewForRoi(roi, size, rects->mask);
        if (lowRes) lowResImage = self->obtainLowResMaskPreviewUpdate(&lowResRect);
        ns::MainQueue::async([=] {
            auto mask = weak.lock();
            if (!mask) return;
            if (preview) preview(previewImage, roi, size, rects->preview);
            if (maskPreview) maskPreview(maskImage, roi, size, rects->mask);
            // A null image here means that the low-resolution update area was empty, so there is
            // nothing to pass on.
            if (lowRes && lowResImage) lowRes(lowResImage, {}, {}, lowResRect);
            mask->updateMaskWithInfo(ns::Dictionary{{kVXLayerMaskChangeType, kVXLayerMaskStroke}});
        }, ns::MainQueue::RunInline);
    });
}

void VXLayerMask::endStroke() {
    // Cleared first, so that a call coming back through endStrokeIfNeeded does not end the same
    // stroke twice.
    strokeInProgress_ = false;
    if (!brushController_) return;
    // The last points must reach the queue before finishStroke, or they would miss the stroke they
    // belong to.
    processStrokeStack();
    appendEntry("EndStroke");
    enqueue(controllerOperation([](VXLayerMask&, vexa::BrushController& controller) { controller.finishStroke(); }));
    updateMaskWithInfo(ns::Dictionary{{kVXLayerMaskChangeType, kVXLayerMaskEndStroke}});
}

void VXLayerMask::endStrokeIfNeeded() {
    if (strokeInProgress_) endStroke();
}

void VXLayerMask::cancelStroke() {
    if (!strokeInProgress_) return;
    gradientDict_.reset();
    gradientStroke_ = false;
    // Cleared before setBrushController below, whose endStrokeIfNeeded would otherwise finish the
    // stroke that is being cancelled.
    strokeInProgress_ = false;
    enqueue(controllerOperation([](VXLayerMask& self, vexa::BrushController& controller) {
        if (!controller.cancelStroke()) return;
        auto p = self.parent();
        // Read after the cancel and still inside the operation, so the report tells whether the
        // layer has a mask left: with none, the mask is reported as deleted.
        const bool hasMask = p && p->cppLayer() && p->cppLayer()->hasMask();
        std::weak_ptr<VXLayerMask> weak = self.weak_from_this();
        ns::MainQueue::async([weak, hasMask] {
            if (auto mask = weak.lock()) mask->updateMaskDeleted(!hasMask);
        }, ns::MainQueue::RunInline);
    }));
    setBrushController(nullptr);
}

// ---- whole-mask operations ----

void VXLayerMask::clearMaskWithNextDelete(bool deleteMask) {
    endStrokeIfNeeded();
    registerHistory(deleteMask ? "Mask Deleted" : "Mask Cleared");
    // Empties the recording, so ClearMask becomes its first entry and a replay does not repeat
    // what the clear wiped out.
    resetState();
    const bool hadController = bool(brushController_);
    if (!hadController) createBrushController();
    appendEntry("ClearMask");
    // The group is entered only for work that will run, or it would never be left.
    if (queue()) {
        VXDodgeBurnDispatchGroup::shared().enter();
        std::weak_ptr<VXLayerMask> weak = weak_from_this();
        // A strong pointer, unlike the weak ones in most operations here: the inner block must run
        // in full, so that leave matches enter.
        auto self = shared_from_this();
        enqueueAndWait(ns::BlockOperation::create([self, deleteMask] {
            if (self->brushController_) self->brushController_->clear();
            ns::MainQueue::async([self, deleteMask] {
                self->tellParent({{kVXLayerMaskDidChangeNotification, false}, {kVXLayerMaskDeleted, deleteMask}});
                ns::MainQueue::postNotification(kVXLayerMaskDidChangeNotification, self->selfObject());
                VXDodgeBurnDispatchGroup::shared().leave();
            }, ns::MainQueue::RunInline);
        }));
    }
    // A controller made only for this call is dropped again; one that was already in use stays.
    if (!hadController) setBrushController(nullptr);
    if (!deleteMask) paintingStarted_ = true;
}

void VXLayerMask::fillMask() {
    endStrokeIfNeeded();
    registerHistory("Mask Filled");
    // A fill replaces whatever the mask held, so the recording starts again with the FillMask
    // entry and no saved base.
    resetState();
    appendEntry("FillMask");
    const bool madeController = !brushController_;
    if (madeController) createBrushController();
    enqueue(controllerOperation([](VXLayerMask& self, vexa::BrushController& controller) {
        controller.setFill();
        std::weak_ptr<VXLayerMask> weak = self.weak_from_this();
        ns::MainQueue::async([weak] {
            auto mask = weak.lock();
            if (!mask) return;
            mask->tellParent({{kVXLayerMaskDidChangeNotification, true}});
            ns::MainQueue::postNotification(kVXLayerMaskDidChangeNotification, mask->selfObject());
        }, ns::MainQueue::RunInline);
    }));
    if (madeController) setBrushController(nullptr);
}

void VXLayerMask::invertMask() {
    endStrokeIfNeeded();
    paintingStarted_ = true;
    registerHistory("Mask Inverted");
    // The recording is not reset here, unlike for a fill. An inversion depends on what the mask
    // held, so a replay needs the earlier entries and the saved base.
    appendEntry("InvertMask");
    const bool madeController = !brushController_;
    if (madeController) createBrushController();
    auto self = shared_from_this();
    enqueue(ns::BlockOperation::create([self] {
        if (!self->brushController_) return;
        self->brushController_->invert();
        ns::MainQueue::async([self] {
            self->tellParent({{kVXLayerMaskDidChangeNotification, true}});
            ns::MainQueue::postNotification(kVXLayerMaskDidChangeNotification, self->selfObject());
            ns::MainQueue::postNotification(kVXLayerMaskDidInvert, self->selfObject());
        }, ns::MainQueue::RunInline);
    }));
    if (madeController) setBrushController(nullptr);
}

// Forgets the saved base and the recorded entries. The layer's own mask is left alone until the
// caller queues a change.
void VXLayerMask::resetState() {
    endStrokeIfNeeded();
    historyMaskName_.reset();
    historyBrushStack_.reset();
    historyMaskPtr_.reset();
}

// ---- recorded stack ----

ns::Array& VXLayerMask::historyBrushStack() {
    // Made on first use, so even a caller that only wants to look at the list turns a missing one
    // into an empty one.
    if (!historyBrushStack_) historyBrushStack_.emplace();
    return *historyBrushStack_;
}

void VXLayerMask::setBrushStack(const std::optional<ns::Array>& stack) {
    setHistoryBrushStack(stack.value_or(ns::Array{}));
}

// Makes the mask match a recording: the base is put back, then each entry goes through the same
// methods that painting uses. An equal recording is not replayed, but the change is still
// reported; when both are empty the call ends without a report.
void VXLayerMask::setHistoryBrushStack(std::optional<ns::Array> stack) {
    const bool newEmpty = !stack || stack->empty();
    const bool currentEmpty = !historyBrushStack_ || historyBrushStack_->empty();
    if (newEmpty && currentEmpty) return;
    ns::Array list = stack.value_or(ns::Array{});
    if (!historyBrushStack_ || *historyBrushStack_ != list) {
        paintingStarted_ = false;
        endStrokeIfNeeded();
        auto p = parent();
        // With both a name and a picture the replay starts from the saved mask, otherwise from no
        // mask at all.
        const auto base = historyMaskName_ && historyMaskPtr_ ? historyMaskPtr_ : nullptr;
        enqueue(ns::BlockOperation::create([p, base] {
            const auto layer = p ? p->cppLayer() : nullptr;
            if (!layer) return;
            if (base) layer->setMask(base);
            else layer->removeMask();
        }));
        // An existing controller is replaced by a new one, made after the layer's mask has been
        // set back.
        if (brushController_) {
            setBrushController(nullptr);
            createBrushController();
        }
        if (!list.empty()) {
            if (list.size() > kReplayProgressThreshold && p)
                p->childWillChangeState(selfObject(), {{kVXChangeTypeStateInfoKey, VXLayerDidChangeStateNotification},
                                               {VXLayerDidChangeStateNeedProgress, true}});
            createBrushController();
            std::vector<ns::Dictionary> pending;
            // Neighbouring points are drawn as one operation. For BeginStroke, three BrushAtPoint
            // entries and EndStroke, the three points go out together when EndStroke is reached,
            // before endStroke queues finishStroke.
            auto flush = [&] {
                if (pending.empty()) return;
                processStrokePoints(pending, false);
                pending.clear();
            };
            for (const ns::Value& value : list) {
                const ns::Dictionary* entry = value.asDictionary();
                const ns::Dictionary empty;
                // A value that is not a dictionary gets an empty identifier, falls through to
                // applyGradienFromDict and is ignored there.
                const ns::Dictionary& e = entry ? *entry : empty;
                const std::string id = idOf(e);
                if (id != "BrushAtPoint") flush();
                if (id == "BeginStroke") {
                    // An entry without brushMode is read by its eraseMode flag instead, giving
                    // mode 1 or 0; with neither key the mode is 0.
                    if (const ns::Value* mode = ns::find(e, "brushMode")) setBrushMode(uint64_t(mode->integerValue()));
                    else setEraseMode(boolOf(e, "eraseMode"));
                    beginStroke();
                } else if (id == "EndStroke") {
                    endStroke();
                } else if (id == "ClearMask") {
                    clearMaskWithNextDelete(false);
                } else if (id == "FillMask") {
                    fillMask();
                } else if (id == "InvertMask") {
                    invertMask();
                } else if (id == "EraseMode" || id == "BrushMode") {
                } else if (id == "BrushAtPoint") {
                    pending.push_back(e);
                } else {
                    applyGradienFromDict(e);
                }
            }
            // Draws the points left over when the list ends with points.
            flush();
        }
        // The replayed calls recorded entries of their own, and a ClearMask or FillMask emptied
        // the list on the way. Putting the given list in place undoes both.
        historyBrushStack_ = std::move(list);
    }
    // A gradient still being adjusted is recorded only by applyGradient, so it is not in the list
    // and has to be put over the replayed mask again.
    if (gradientStroke_ && gradientDict_) applyGradienFromDict(*gradientDict_);
    // Without entries, a saved base or an open gradient there is no mask left, and the parent is
    // told that it was deleted.
    if (historyBrushStack().empty() && !historyMaskName_ && !gradientDict_) {
        finishDrawing();
        tellParent({{kVXLayerMaskDidChangeNotification, true}, {kVXLayerMaskDeleted, true}});
    } else {
        tellParent({{kVXLayerMaskDidChangeNotification, true}});
    }
    ns::NotificationCenter::defaultCenter().post(kVXLayerMaskDidChangeNotification, selfObject(), {});
}

// Another identifier is ignored. In a replay, the BeginStroke entry before a gradient has already
// set strokeInProgress_, so the generate methods start no stroke of their own and do not treat the
// gradient as open.
void VXLayerMask::applyGradienFromDict(const ns::Dictionary& e) {
    const std::string id = idOf(e);
    const ns::Point point{floatOf(e, "relativePointX"), floatOf(e, "relativePointY")};
    if (id == "DrawRadialGradientID") {
        generateRadialGradientWithPoint(point, floatOf(e, "gradientRotation"), floatOf(e, "gradientInnerRadius"),
                                        floatOf(e, "gradientOuterRadius"), floatOf(e, "gradientAspectRatio"),
                                        boolOf(e, "gradientIsInvert"), false);
    } else if (id == "DrawGradientID") {
        generateGradientWithBlend(floatOf(e, "gradientBlend"), point, floatOf(e, "gradientRotation"), false,
                                  boolOf(e, "gradientSubtract"));
    }
}

// ---- gradients and polygons ----

void VXLayerMask::generateGradientWithBlend(double blend, ns::Point point, double rotation, bool applyToPreview,
                                            bool subtract) {
    createBrushController();
    // While a gradient is being adjusted only the newest values matter, so an operation still
    // waiting is cancelled.
    if (gradientOperation_) gradientOperation_->cancel();
    if (!strokeInProgress_) {
        beginStroke();
        // Takes off the BeginStroke entry that beginStroke has just recorded, because
        // applyGradient records it with the final gradient. Ten adjustments thus leave
        // BeginStroke, one gradient entry and EndStroke.
        if (historyBrushStack_ && !historyBrushStack_->empty()) historyBrushStack_->pop_back();
        gradientStroke_ = true;
    }
    const float b = float(blend), x = float(point.x), y = float(point.y), r = float(rotation);
    // Calls with applyToPreview leave gradientDict_ as it is, so what gets recorded is the last
    // set of values given without it.
    if (!applyToPreview && gradientStroke_)
        gradientDict_ = ns::Dictionary{{"ID", "DrawGradientID"},   {"relativePointX", x},   {"relativePointY", y},
                                       {"gradientRotation", r},    {"gradientBlend", b},    {"gradientSubtract", subtract}};
    gradientOperation_ = controllerOperation(
        [b, x, y, r, applyToPreview, subtract](VXLayerMask& self, vexa::BrushController& controller) {
            // y is flipped only here. gradientDict_ keeps the caller's y, so a replay flips it
            // once, not twice.
            controller.appendGradient(b, {x, 1.0f - y}, r, applyToPreview, subtract);
            self.updateMask();
        });
    enqueue(gradientOperation_);
}

void VXLayerMask::generateRadialGradientWithPoint(ns::Point point, double rotation, double innerRadius,
                                                  double outerRadius, double aspectRatio, bool invert,
                                                  bool applyToPreview) {
    createBrushController();
    // Radial gradients have an operation of their own, so this does not cancel a linear one that
    // is still waiting.
    if (radialGradientOperation_) radialGradientOperation_->cancel();
    if (!strokeInProgress_) {
        beginStroke();
        // As for the linear gradient, the BeginStroke entry is left for applyGradient to record.
        if (historyBrushStack_ && !historyBrushStack_->empty()) historyBrushStack_->pop_back();
        gradientStroke_ = true;
    }
    const float x = float(point.x), y = float(point.y), r = float(rotation), i = float(innerRadius),
                o = float(outerRadius), a = float(aspectRatio);
    if (!applyToPreview && gradientStroke_)
        gradientDict_ = ns::Dictionary{{"ID", "DrawRadialGradientID"}, {"relativePointX", x},
                                       {"relativePointY", y},          {"gradientRotation", r},
                                       {"gradientInnerRadius", i},     {"gradientOuterRadius", o},
                                       {"gradientAspectRatio", a},     {"gradientIsInvert", invert}};
    radialGradientOperation_ = controllerOperation(
        [x, y, r, i, o, a, invert, applyToPreview](VXLayerMask& self, vexa::BrushController& controller) {
            controller.appendRadialGradient({x, 1.0f - y}, r, i, o, a, invert, applyToPreview);
            self.updateMask();
        });
    enqueue(radialGradientOperation_);
}

// Closes an open gradient: the recording gets BeginStroke and the last gradient values, and
// endStroke then adds EndStroke and queues the finish. For an ordinary stroke only endStroke has
// an effect.
void VXLayerMask::applyGradient() {
    if (gradientStroke_ && gradientDict_) {
        appendEntry("BeginStroke", {{"brushMode", brushMode_}});
        append(historyBrushStack(), *gradientDict_);
    }
    gradientDict_.reset();
    gradientStroke_ = false;
    endStroke();
}

void VXLayerMask::generatePolygon(const imageio::Path& path, ns::Size imageSize, ns::Rect /*polygonRect*/,
                                  const PolygonCallback& callback) {
    auto mask = VXIPMask::make();
    mask->setSize(imageSize);
    const uint64_t count = VXIPMask::valueCount(imageSize);
    auto buffer = std::make_shared<std::vector<float>>(count, 0.0f);
    // The rows follow from the value count: 12 values at width 4 make 3 rows. A count or width of
    // 0 gives no rows and keeps the division from dividing by zero.
    const uint64_t w = count ? uint64_t(imageSize.width) : 0;
    const int64_t h = w ? int64_t(count / w) : 0;
    loops::parallelFor(
        tbb::blocked_range<int64_t>(0, h, 1),
        [&](const tbb::blocked_range<int64_t>& rows) {
            for (int64_t j = rows.begin(); j != rows.end(); ++j) {
                // Each row is written by one task alone, so the loop needs no lock on the buffer.
                float* row = buffer->data() + uint64_t(j) * w;
                // The test is made at the whole-number position (x, j), and the answer is 1 or 0,
                // so the edge gets no values in between.
                for (uint64_t x = 0; x < w; ++x) row[x] = path.containsPoint(double(x), double(j)) ? 1.0f : 0.0f;
            }
        },
        tbb::auto_partitioner());
    mask->setBuffer(std::move(buffer));
    // The finished mask is only offered to the callback; a change is reported when the callback
    // returns true.
    if (callback && callback(mask)) updateMask();
}

// ---- previews ----

vexa::Size VXLayerMask::vexaSizeFromSize(ns::Size size) { return {int32_t(size.width), int32_t(size.height)}; }

vexa::RectF VXLayerMask::vexaRoiFromRoi(ns::Rect roi) const {
    auto p = parent();
    const auto processor = p ? p->processor() : nullptr;
    vexa::_Size<double> reference;
    if (processor) {
        // The region refers to the picture as shown: with a crop its size is the reference,
        // without one the whole canvas.
        const vexa::CropDescription crop = processor->getCropDescription();
        const vexa::Size s = crop == vexa::CropDescriptionNone ? processor->canvasSize()
                                                               : vexa::Size{crop.rect.width, crop.rect.height};
        reference = {double(s.width), double(s.height)};
    }
    return vexa::rectRoiFromCGRect({roi.origin.x, roi.origin.y, roi.size.width, roi.size.height}, reference);
}

bool VXLayerMask::valuesEqual(float a, float b) {
    if (a == b) return true;
    // Zero equals only zero; this also keeps the sum in the division below from being 0.
    if (a == 0.0f || b == 0.0f) return false;
    const float d = std::fabs(a - b);
    return d >= FLT_MIN && d / (std::fabs(a) + std::fabs(b)) < 1e-8f;
}

std::shared_ptr<VXIPImage> VXLayerMask::processImageForRoi(ns::Rect roi, ns::Size size, ns::Rect updateRect) {
    const vexa::RectF region = vexaRoiFromRoi(roi);
    const vexa::Size n = vexaSizeFromSize(size);
    // An empty update rectangle stands for the whole picture. Otherwise y is flipped: at height
    // 600, a part at y 100 with height 50 starts at 600 - 100 - 50 = 450.
    const vexa::Rect update = updateRect.isEmpty()
                                  ? vexa::Rect{0, 0, n.width, n.height}
                                  : vexa::Rect{int32_t(updateRect.origin.x),
                                               int32_t(size.height - updateRect.origin.y - updateRect.size.height),
                                               int32_t(updateRect.size.width), int32_t(updateRect.size.height)};
    if (isZero(update)) return nullptr;
    auto p = parent();
    const auto processor = p ? p->processor() : nullptr;
    if (!processor) return nullptr;
    vexa::ImageProcessorSettings settings;
    settings.processingROI = region;
    settings.finalRect = update;
    settings.processingSize = n;
    settings.applyCrop = true;
    settings.previewQuality = false;
    settings.useCache = true;
    settings.exportMode = false;
    settings.lensCorrectionPreview = false;
    // The result is fetched as the processor's last one, so no other render may come between these
    // two calls. The callers here run this inside operations on the processing queue.
    processor->startProcessing(settings);
    const auto result = processor->getLastResult();
    return result ? VXIPImage::initWithImageData(result) : nullptr;
}

std::shared_ptr<VXIPImage> VXLayerMask::obtainMaskPreviewForRoi(ns::Rect /*roi*/, ns::Size size, ns::Rect updateRect) {
    auto p = parent();
    const auto layer = p ? p->cppLayer() : nullptr;
    const auto working = layer && layer->hasMask() ? layer->workingMask() : nullptr;
    if (!working) return VXIPImage::initWithMaskData(nullptr, size);
    const double w = working->width(), h = working->height();
    ns::Rect area{0, 0, w, h};
    // A zero rectangle asks for the whole working mask; another one is first cut to the mask's
    // bounds.
    if (!isZero(updateRect)) area = updateRect.intersection(area);
    const vexa::Rect wanted{int32_t(area.origin.x), int32_t(size.height - area.size.height - area.origin.y),
                            int32_t(area.size.width), int32_t(area.size.height)};
    // The flip uses the requested height; what falls outside the working mask is not read.
    const vexa::Rect clipped = wanted.clipped(working->width(), working->height());
    if (isZero(clipped)) return VXIPImage::initWithMaskData(nullptr, size);
    return VXIPImage::initWithMaskData(working->copy(clipped), size);
}

std::shared_ptr<VXIPImage> VXLayerMask::obtainLowResMaskPreviewUpdate(ns::Rect* updateRect) {
    ns::Rect out;
    std::shared_ptr<VXIPImage> answer;
    auto p = parent();
    const auto layer = p ? p->cppLayer() : nullptr;
    const auto preview = layer && layer->hasMask() ? layer->maskPreview() : nullptr;
    if (!preview) {
        answer = VXIPImage::initWithMaskData(nullptr, {500, 500});
    } else {
        const int32_t w = preview->width(), h = preview->height();
        const vexa::Rect u = layer->getMaskPreviewUpdateRect();
        // The update rectangle may reach past the preview, so it is cut: x 490 with width 20 in a
        // preview 500 wide leaves 490 to 500. If nothing is left, the answer stays null.
        const int32_t x0 = std::max(u.x, 0), y0 = std::max(u.y, 0);
        const int32_t x1 = std::min(u.x + u.width, w), y1 = std::min(u.y + u.height, h);
        if (x1 - x0 > 0 && y1 - y0 > 0) {
            const vexa::Rect part{x0, y0, x1 - x0, y1 - y0};
            // A full update is reported as the default rectangle. Only a real part gets its
            // position, with y flipped.
            if (!(part == vexa::Rect{0, 0, w, h}))
                out = ns::Rect(double(x0), double(h - (y1 - y0) - y0), double(x1 - x0), double(y1 - y0));
            answer = VXIPImage::initWithMaskData(preview->copy(part), {double(x1 - x0), double(y1 - y0)});
        }
    }
    if (updateRect) *updateRect = out;
    return answer;
}

// Finds what has to be redrawn after a change, in the rendered picture and in the working mask. No
// value means nothing to redraw; empty rectangles, by contrast, stand for the whole picture.
std::optional<VXLayerMask::UpdateRects> VXLayerMask::updateRectsForRoi(ns::Rect roi, ns::Size size) {
    auto p = parent();
    const auto layer = p ? p->cppLayer() : nullptr;
    const auto processor = p ? p->processor() : nullptr;
    if (!layer || !processor) return std::nullopt;
    const vexa::RectF region = vexaRoiFromRoi(roi);
    const vexa::Size n = vexaSizeFromSize(size);
    const vexa::Rect m = layer->getWorkingMaskUpdateRect();
    const vexa::Rect q = processor->getResultImageUpdateRectForUpdateRectInLayer(layer, m, region, n);
    if (isZero(q)) return std::nullopt;
    const auto settings = layer->transformSettings();
    UpdateRects rects;
    // The mask's update rectangle is in working-mask pixels, which fit the asked view only if
    // region and final size agree with the layer's settings. For another view both rectangles stay
    // empty and everything is redrawn.
    const bool sameView = valuesEqual(region.x, settings.roi.x) && valuesEqual(region.y, settings.roi.y) &&
                          valuesEqual(region.width, settings.roi.width) &&
                          valuesEqual(region.height, settings.roi.height) && n == settings.finalSize;
    if (sameView) {
        const vexa::Rect whole{0, 0, n.width, n.height};
        auto flipped = [&](const vexa::Rect& r) {
            // A rectangle covering everything becomes the empty one. Others are flipped back: at
            // height 600, y 450 with height 50 becomes 100.
            return r == whole ? ns::Rect{}
                              : ns::Rect(double(r.x), double(n.height - r.y - r.height), double(r.width),
                                         double(r.height));
        };
        rects.preview = flipped(q);
        rects.mask = flipped(m);
    }
    return rects;
}

void VXLayerMask::processPreviewIfNeeded() {
    if ((!updatePreviewCallback_ && !updateMaskPreviewCallback_) || roi_.isEmpty() ||
        !(size_.width > 0 && size_.height > 0))
        return;
    // A request still waiting may have an outdated region or size, so it gives way to the new one,
    // which renders whole previews instead of changed parts.
    if (obtainPreviewOperation_) obtainPreviewOperation_->cancel();
    const PreviewCallback preview = updatePreviewCallback_;
    const PreviewCallback maskPreview = updateMaskPreviewCallback_;
    const ns::Rect roi = roi_;
    const ns::Size size = size_;
    std::weak_ptr<VXLayerMask> weak = weak_from_this();
    obtainPreviewOperation_ = ns::BlockOperation::create([weak, preview, maskPreview, roi, size] {
        auto self = weak.lock();
        if (!self) return;
        std::shared_ptr<VXImageProtocol> image, mask;
        if (preview) image = self->processImageForRoi(roi, size, {});
        if (maskPreview) mask = self->obtainMaskPreviewForRoi(roi, size, {});
        ns::MainQueue::async([=] {
            if (preview) preview(image, roi, size, {});
            if (maskPreview) maskPreview(mask, roi, size, {});
        }, ns::MainQueue::RunInline);
    });
    enqueue(obtainPreviewOperation_);
}
