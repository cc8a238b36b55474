/*
 * Shows a polygon lasso view while the erase settings ask for it and turns the finished lasso into
 * a layer mask. Notifications from the settings lead to validatePolygonView, which creates or
 * removes the view. The finished path comes back through polygonViewPoligonPath, is mapped point
 * by point from view to canvas, and goes to the mask, whose callback merges the result into the
 * edited layer. Settings and processor are looked up anew on each use, and a missing one ends the
 * step.
 */
#include "Classes/Application/UserStories/Preview/Controllers/VXEraseModeController/VXEraseModeController.h"

#include "Classes/Common/VXNotificationNames.h"
#include "Classes/Service/Services/VXAppStateService.h"
#include "Classes/Service/Services/VXToolSettings.h"
#include "Platform/ImageIO/Path.h"
#include "Platform/VXClasses/VXTCropDescription.h"
#include "Platform/VXServices/VXSLogger.h"
#include "VXCore/ImageProcessing/VXHistoryManager/VXHistoryManagerProtocol.h"
#include "VXCore/ImageProcessing/VXIPLayer.h"
#include "VXCore/ImageProcessing/VXImageProcessorProtocol.h"
#include "VXCore/ImageProcessing/VXLayerMaskProtocol.h"
#include "VXCore/ImageProcessing/VXMaskProtocol.h"

namespace {

// No description and an identity crop both count as uncropped.
bool hasCrop(const VXImageProcessorProtocol& processor) {
    const auto& crop = processor.cropDescription();
    return crop && !crop->isIdentity();
}

void warnCropNotSupported() { VXSLOG("Warning: Not implemented if crop description is not identity."); }

bool isZeroRect(const ns::Rect& r) {
    return r.origin.x == 0 && r.origin.y == 0 && r.size.width == 0 && r.size.height == 0;
}

}  // namespace

VXEraseModeController::VXEraseModeController(const VXEditorContext& editor) : editor_(editor) {
    VXEraseSettings* settings = eraseSettings();
    if (!settings) return;
    auto& center = ns::NotificationCenter::defaultCenter();
    // The observations go with the controller, so the handlers never outlive it.
    observations_.push_back(center.addObserver(kVXEraseSettingsModeDidChangeNotification, settings,
                                               [this](const ns::Notification& n) { drawModeDidChangeNotification(n); }));
    observations_.push_back(center.addObserver(kVXEraseSettingsHandModeDidChangeNotification, settings,
                                               [this](const ns::Notification& n) { handModeDidChangeNotification(n); }));
}

VXEraseModeController::~VXEraseModeController() {
    observations_.clear();
    // Deletion waits for the event loop, so a view still handling an event is not destroyed under
    // it.
    if (polygonView_) polygonView_->deleteLater();
}

// Points into the app state without keeping it alive, so the result is for immediate use and is
// not to be stored.
VXEraseSettings* VXEraseModeController::eraseSettings() const {
    auto state = editor_.appState();
    return state ? &state->eraseSettings() : nullptr;
}

// The lasso needs polygon mode with hand mode off; any other combination, or no settings, removes
// it.
void VXEraseModeController::validatePolygonView() {
    VXEraseSettings* settings = eraseSettings();
    if (settings && settings->drawMode() == VXEraseSettings::kPolygon && !settings->isHandMode())
        showPolygonView();
    else
        hidePolygonView();
}

void VXEraseModeController::drawModeDidChangeNotification(const ns::Notification&) {
    validatePolygonView();
    VXEraseSettings* settings = eraseSettings();
    // Only the switch to the eraser goes on to prepare the edited layer's mask.
    if (!settings || settings->drawMode() != VXEraseSettings::kEraser) return;
    auto state = editor_.appState();
    auto processor = state ? state->workingProcessor() : nullptr;
    if (processor) settings->prepareMaskOfLayer(processor->editedLayer().get());
}

void VXEraseModeController::handModeDidChangeNotification(const ns::Notification&) { validatePolygonView(); }

void VXEraseModeController::showPolygonView() {
    if (polygonView_) return;
    // shared_from_this needs a shared pointer that already owns the controller, so this must not
    // run from the constructor. The view gets only a weak reference back.
    polygonView_ = new VXPolygonView(std::weak_ptr<VXObject>(shared_from_this()), container_);
    polygonView_->show();
    updatePolygonFrame();
}

void VXEraseModeController::hidePolygonView() {
    if (!polygonView_ || !polygonView_->parentWidget()) return;
    polygonView_->close();
    polygonView_->deleteLater();
    polygonView_ = nullptr;
}

void VXEraseModeController::hide() {
    // Closes the view but keeps the pointer, unlike hidePolygonView.
    if (polygonView_ && polygonView_->parentWidget()) polygonView_->close();
}

void VXEraseModeController::updatePolygonFrame() {
    VXEraseSettings* settings = eraseSettings();
    if (!polygonView_ || !settings) return;
    const ns::Rect r = settings->polygonRect();
    polygonView_->setGeometry(QRectF(r.origin.x, r.origin.y, r.size.width, r.size.height).toRect());
}

// Undoes the orientation about the centre of the bounds, scales to the region and adds the
// region's offset, with its y counted from the opposite edge of the canvas. Bounds 200 x 100,
// region (10, 20, 400, 200) and canvas height 500 take (50, 25) at orientation 1 to (100, 50),
// then to (110, 330); orientation 3 first turns the point to (150, 75) and ends at (310, 430).
// Bounds must not be empty, as their sides are divisors.
ns::Point VXEraseModeController::canvasPointForLassoPoint(ns::Point point, uint64_t orientation, ns::Rect bounds,
                                                          ns::Rect region, double canvasHeight) {
    const double cx = bounds.origin.x + bounds.size.width / 2, cy = bounds.origin.y + bounds.size.height / 2;
    const double u = point.x - cx, v = point.y - cy;
    ns::Point p = point;
    switch (orientation) {
    case 2: p = {cx - u, cy + v}; break;
    case 3: p = {cx - u, cy - v}; break;
    case 4: p = {cx + u, cy - v}; break;
    case 5: p = {cy + v, cx + u}; break;
    case 6: p = {cy + v, cx - u}; break;
    case 7: p = {cy - v, cx - u}; break;
    case 8: p = {cy - v, cx + u}; break;
    default: break;
    }
    p.x -= bounds.origin.x;
    p.y -= bounds.origin.y;
    // A quarter turn shows the view's width along the region's height.
    const bool turned = orientation > 4 && orientation <= 8;
    // Orientation 6 with bounds 200 x 100 turns (50, 25) into (25, 150), which lies in a 100 x 200
    // area, so the sides are swapped before scaling.
    const double bw = turned ? bounds.size.height : bounds.size.width;
    const double bh = turned ? bounds.size.width : bounds.size.height;
    p.x *= region.size.width / bw;
    p.y *= region.size.height / bh;
    return {p.x + region.origin.x, p.y + canvasHeight - region.origin.y - region.size.height};
}

std::shared_ptr<VXLayerMaskProtocol> VXEraseModeController::maskEditorOfLayer(VXIPLayer& layer) { return layer.mask(); }

void VXEraseModeController::polygonViewPoligonPath(VXPolygonView* view, const QPainterPath& path) {
    auto state = editor_.appState();
    VXEraseSettings* settings = eraseSettings();
    auto processor = state ? state->workingProcessor() : nullptr;
    auto layer = processor ? processor->editedLayer() : nullptr;
    if (!settings || !processor || !layer || !view) return;
    const ns::Size canvas = processor->canvasSize();
    ns::Rect region = settings->visibleRegion();
    // An all-zero region stands for the whole image.
    if (isZeroRect(region)) {
        if (hasCrop(*processor))
            warnCropNotSupported();
        else
            region = {{0, 0}, processor->imageSize()};
    }
    auto mask = maskEditorOfLayer(*layer);
    if (!mask) return;
    // Drawing in progress is ended before the polygon is made, and also when a crop then stops the
    // step.
    mask->finishDrawing();
    if (hasCrop(*processor)) {
        warnCropNotSupported();
        return;
    }
    const ns::Rect bounds{{0, 0}, {double(view->width()), double(view->height())}};
    // An empty lasso view or visible region gives nothing to map onto.
    if (!(bounds.size.width > 0 && bounds.size.height > 0 && region.size.width > 0 && region.size.height > 0)) return;
    const auto document = editor_.imageProcessor();
    // Without a document, 1 leaves the points unturned.
    const uint64_t orientation = document ? document->orientation() : 1;

    imageio::Path mapped;
    for (int i = 0; i < path.elementCount(); ++i) {
        const QPainterPath::Element e = path.elementAt(i);
        const ns::Point p = canvasPointForLassoPoint({e.x, e.y}, orientation, bounds, region, canvas.height);
        if (e.isMoveTo())
            mapped.moveTo(p.x, p.y);
        else
            mapped.lineTo(p.x, p.y);
    }
    mapped.closeSubpath();

    // Held weakly, so a waiting callback does not keep the processor alive; if it is gone, the
    // callback returns false.
    std::weak_ptr<VXImageProcessorProtocol> weakProcessor = processor;
    mask->generatePolygon(mapped, canvas, settings->polygonRect(),
                          [weakProcessor](const std::shared_ptr<VXMaskProtocol>& polygon) {
                              auto processor = weakProcessor.lock();
                              auto layer = processor ? processor->editedLayer() : nullptr;
                              if (!layer || !polygon) return false;
                              auto current = layer->getMask();
                              // A mask with content is joined with the polygon; with none, or an
                              // empty buffer, the polygon becomes the whole mask.
                              auto result = current && current->buffer() && !current->buffer()->empty()
                                                ? polygon->unionMask(current)
                                                : polygon;
                              // Registered before applyMask, while the layer still has its old
                              // mask.
                              if (auto history = processor->historyManager())
                                  history->registerHistoryWithActionName(layer->name() + ": Polygonal Mask");
                              layer->applyMask(result, nullptr);
                              return true;
                          });
}
