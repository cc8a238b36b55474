#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>

class QAbstractScrollArea;
class QWidget;
class VXSingleSliderPopoverController;
class VXSuperMenu;
class VXSuperMenuItem;
class VXSuperMenuItemSettings;
class VXSuperMenuSettings;
class VXSuperPopoverController;

// The styling of popovers, menus and scrollers, and the one-slider popover. Main thread.
namespace KLCommon {

void setupPopoverController(VXSuperPopoverController& popover, const VXSuperMenuSettings& settings);
void setupPopoverController(VXSuperPopoverController& popover);
std::shared_ptr<VXSuperMenuItemSettings> menuItemSettingsWithBrightStyle();
void setupMenuItemWithBrightStyle(VXSuperMenuItem& item);
void setupMenuWithBrightStyle(VXSuperMenu& menu);
// Placement 0 (and above 3) and 1 vertical, 2 and 3 horizontal.
void applyScroller(uint64_t placement, QAbstractScrollArea* scrollView);

// A popover with one slider under the anchor; the controller lives while the popover shows.
// Slider values: minimum, maximum, default.
VXSingleSliderPopoverController* createAndPresentSingleSliderPopover(
    QWidget* anchor, const std::array<int, 3>& sliderValues, double initialValue, double additinalTopOffset,
    std::function<void(double)> valueDidChangeBlock, std::function<void()> popoverDidCloseBlock);
inline VXSingleSliderPopoverController* createAndPresentSingleSliderPopover(
    QWidget* anchor, const std::array<int, 3>& sliderValues, double initialValue,
    std::function<void(double)> valueDidChangeBlock, std::function<void()> popoverDidCloseBlock) {
    return createAndPresentSingleSliderPopover(anchor, sliderValues, initialValue, -10, std::move(valueDidChangeBlock),
                                               std::move(popoverDidCloseBlock));
}

}  // namespace KLCommon
