#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "Classes/Application/UserStories/Topbar/Controllers/VXTopbarSelectionMenu.h"

class QWidget;
class VXSuperMenuItem;

// The zoom menu under the top bar's percentage: fit to screen and seven fixed levels, the level
// in use checked. Items are built once; their checks are worked out each time the menu shows.
// Main thread.
class VXZoomSelectionController : public VXTopbarSelectionMenu {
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

    // Checks the level in use first.
    void showWithEvent(QWidget* anchor, const void* event) override;

private:
    void build() override;
    std::vector<int64_t> predefinedScales_;
};

// The open menu under the top bar's open button: "Open Images..." and "Batch Processing...".
// Main thread.
class VXOpenSelectionController : public VXTopbarSelectionMenu {
public:
    static std::shared_ptr<VXOpenSelectionController> selectionControllerWithMainModel(
        const std::shared_ptr<VXMainModelProtocol>& mainModel);

    // The tags of its two items.
    static constexpr int64_t kOpenImagesTag = 0;
    static constexpr int64_t kBatchProcessingTag = 1;

    void selectAction(VXSuperMenuItem& item) { handleActionWithOpenSelectionItem(item.tag()); }
    void handleActionWithOpenSelectionItem(int64_t tag);
    void showOpenDialog() { handleActionWithOpenSelectionItem(kOpenImagesTag); }
    // Before each showing: "Batch Processing..." only while a batch window is installed.
    void validateItems();

private:
    void build() override;
};
