#pragma once

#include <QLabel>
#include <QPointer>
#include <QString>
#include <cstdint>
#include <memory>
#include <string>

#include "Classes/Common/VXViewController.h"
#include "Platform/Foundation/Geometry.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/VXClasses/NSObject+VXScheduledOperation.h"

class QImage;
class QWidget;
class VXIPLayer;
class VXSuperMenu;
namespace ns {
class Operation;
}

// The base of rows that show a small picture of a layer's mask: the layers panel's rows and the
// filter list's header. The picture is rendered off the main thread, one request at a time; a
// newer request cancels the queued one, and a render still running when the mask was switched off
// shows the no-mask picture instead of a stale mask. A scheduled refresh waits 0.2 s, so a burst
// of strokes renders once.
class VXMaskPreviewController : public VXViewController {
public:
    static constexpr double kScheduleDelay = 0.2;
    static constexpr const char* kNoMaskImageName = "layer_cell_no_mask";
    static constexpr const char* kMaskOffImageName = "mask_off";

    explicit VXMaskPreviewController(const std::string& nibName = {}, const std::string& bundlePath = {});
    ~VXMaskPreviewController() override;

    // Made by the subclass's layout (makeMaskImageView); none before the view loads.
    QLabel* maskImageView() const { return maskImageView_; }
    std::shared_ptr<VXIPLayer> layer() const { return layer_.lock(); }
    void setLayer(const std::shared_ptr<VXIPLayer>& layer) { layer_ = layer; }

    // Cancels a pending request and refreshes now.
    void updateMaskPreview();
    void scheduleMaskPreviewUpdate();
    std::uint64_t maskPreviewUpdates() const { return updates_; }
    // Renders of a mask started so far.
    std::uint64_t maskRenders() const { return renders_; }
    // The bundle picture the thumbnail shows ("layer_cell_no_mask", "mask_off"), or empty for a
    // rendered mask.
    QString maskImageName() const;

    // A Shift-click on the thumbnail of a layer with a mask switches the mask; false otherwise.
    bool switchMaskOnShiftClick();
    // A right click on the thumbnail: the layer's mask menu.
    bool showMaskMenu();
    // The menu a right click opened, kept while it is up: a menu that goes closes its popover.
    const std::shared_ptr<VXSuperMenu>& shownMenu() const { return shownMenu_; }

    // 19 × 15 points, 15 × 19 for the orientations that swap width and height.
    static ns::Size maskFitSize(uint64_t orientation);
    // The no-mask picture cut to the mask's fitted size; null for a zero size.
    static QImage noMaskImageCroppedForFitSize(ns::Size size, uint64_t orientation);

protected:
    QLabel* makeMaskImageView(QWidget* parent);
    void showMenu(const std::shared_ptr<VXSuperMenu>& menu, QWidget* from);
    // Refreshes when the layer's mask is switched on or off; none for a null layer.
    void addObserverMaskDidChangeEnabledStateForLayer(const std::shared_ptr<VXIPLayer>& layer);

private:
    uint64_t orientation() const;
    void showMaskImage(const QImage& image, const QString& name);

    QPointer<QLabel> maskImageView_;
    std::weak_ptr<VXIPLayer> layer_;
    VXScheduledOperation pending_;
    std::shared_ptr<ns::Operation> updateMaskOp_;
    ns::Observation enabledObservation_;
    std::uint64_t updates_ = 0;
    std::uint64_t renders_ = 0;
    std::shared_ptr<VXSuperMenu> shownMenu_;
};
