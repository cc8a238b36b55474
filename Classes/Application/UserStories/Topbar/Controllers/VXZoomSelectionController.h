#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "Classes/Common/VXContentProtocol.h"
#include "VXSharedClasses/VXASuperMenu.h"

class QWidget;
class VXSuperMenuItem;

// The zoom menu under the top bar's percentage: fit to screen and seven fixed levels, the level
// in use checked. Items are built once; their checks are worked out each time the menu shows.
// Main thread.
class VXZoomSelectionController : public VXASuperMenu, public VXContentProtocol {
public:
    static std::shared_ptr<VXZoomSelectionController> selectionControllerWithMainModel(
        const std::shared_ptr<VXMainModelProtocol>& mainModel);
    // The same with other marks (a mark that names no zoom level gives no item).
    static std::shared_ptr<VXZoomSelectionController> selectionControllerWithMainModel(
        const std::shared_ptr<VXMainModelProtocol>& mainModel, std::vector<int64_t> scales);

    // The marks of the items in order, −1 for a separator; the default set on first read.
    const std::vector<int64_t>& predefinedScales();
    void setPredefinedScales(std::vector<int64_t> scales) { predefinedScales_ = std::move(scales); }

    static std::string titleForMark(int64_t mark);
    bool validateForMark(int64_t mark) const;
    // Sets the item's check; the items are never disabled.
    bool validateMenuItem(VXSuperMenuItem& item) const;
    void changeZoomAction(VXSuperMenuItem& item);

    // Centres the popover under the anchor (unless an offset was set before), then shows it.
    void show(QWidget* anchor) { showWithEvent(anchor, nullptr); }
    void showWithEvent(QWidget* anchor, const void* event);
    std::function<void()> closeCallback;

    std::shared_ptr<VXMainModelProtocol> mainModel() const override { return mainModel_.lock(); }
    void setMainModel(const std::shared_ptr<VXMainModelProtocol>& model) override { mainModel_ = model; }

private:
    void build();
    std::weak_ptr<VXMainModelProtocol> mainModel_;
    std::vector<int64_t> predefinedScales_;
};

// The open menu under the top bar's open button: "Open Images..." (tag 0) and "Batch
// Processing..." (tag 1). Main thread.
class VXOpenSelectionController : public VXASuperMenu, public VXContentProtocol {
public:
    static std::shared_ptr<VXOpenSelectionController> selectionControllerWithMainModel(
        const std::shared_ptr<VXMainModelProtocol>& mainModel);

    void selectAction(VXSuperMenuItem& item) { handleActionWithOpenSelectionItem(item.tag()); }
    void handleActionWithOpenSelectionItem(int64_t tag);
    void showOpenDialog() { handleActionWithOpenSelectionItem(0); }

    void show(QWidget* anchor) { showWithEvent(anchor, nullptr); }
    void showWithEvent(QWidget* anchor, const void* event);
    std::function<void()> closeCallback;

    std::shared_ptr<VXMainModelProtocol> mainModel() const override { return mainModel_.lock(); }
    void setMainModel(const std::shared_ptr<VXMainModelProtocol>& model) override { mainModel_ = model; }

private:
    void build();
    std::weak_ptr<VXMainModelProtocol> mainModel_;
};

// Both menus: the offset that centres the popover on the anchor when none is set.
void vxCentrePopoverOnAnchor(VXSuperMenu& menu, QWidget* anchor);
