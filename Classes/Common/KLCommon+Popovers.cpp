/*
 * Applies the application's look to popovers, menus and scroll bars, and shows a popover holding
 * one slider. The styling functions copy fixed values or a settings object onto the control they
 * are given. The slider popover is styled, stored in a static list that owns it, and then
 * presented; its close callback takes it off that list, which ends its life.
 */
#include "Classes/Common/KLCommon+Popovers.h"

#include <QAbstractScrollArea>
#include <QPointer>
#include <list>

#include "Classes/Common/Views/VXSingleSliderPopoverController.h"
#include "Platform/VXServices/Qt/VXAbstractButton.h"
#include "Platform/VXServices/Qt/VXSScroller.h"
#include "Platform/VXServices/Qt/VXSuperMenu.h"
#include "Platform/VXServices/VXCalibratedColor.h"
#include "VXSharedClasses/VXASuperPopoverController.h"
#include "VXSharedClasses/VXSuperMenuSettings+ApplicationStyle.h"

namespace KLCommon {

namespace {

// A shown single-slider popover and its content, kept until it closes.
struct SliderPopover {
    // The popover holds a raw pointer to the slider, as content and as data source. Members are
    // destroyed in reverse order, so with the slider declared first the popover goes before the
    // object it points to.
    std::unique_ptr<VXSingleSliderPopoverController> slider;
    std::shared_ptr<VXASuperPopoverController> popover;
};
std::list<SliderPopover>& shownSliderPopovers() {
    static std::list<SliderPopover> shown;
    return shown;
}

}  // namespace

// Overwrites all ten properties below, so a caller that wants its own offsets, insets or border
// must set them after this call.
void setupPopoverController(VXSuperPopoverController& popover, const VXSuperMenuSettings& settings) {
    popover.setArrowSize(settings.arrowSize);
    popover.setCornerRadius(settings.cornerRadius);
    popover.setBorderColor(settings.borderColor);
    popover.setBorderWidth(settings.borderWidth);
    popover.setBackgroundColor(settings.color);
    popover.setShadowSettings(settings.shadowSettings);
    popover.setBackgroundBlur(settings.blurBackground);
    popover.setContentEdgeInsets(settings.contentEdgeInsets);
    popover.setOffsetsFromPositionView(settings.popoverOffsetsFromPositionView);
    popover.setPopoverOffset(settings.popoverOffset);
}

void setupPopoverController(VXSuperPopoverController& popover) {
    setupPopoverController(popover, *VXSuperMenuSettingsApplicationStyle::popoverWithDarkStyleSettings());
}

std::shared_ptr<VXSuperMenuItemSettings> menuItemSettingsWithBrightStyle() {
    auto s = VXSuperMenuItemSettings::defaultSettings();
    s->setOnStateColor(vxCalibratedRGB(226, 111, 0));
    // White takes a fraction of 1 while the RGB helper takes 0 to 255. The divisor must stay a
    // floating-point number: 28 / 255.0 is about 0.11, but 28 / 255 would be 0.
    s->setOffStateColor(vxCalibratedWhite(28 / 255.0));
    s->setHighlightStateColor(vxCalibratedWhite(225 / 255.0));
    s->setSelectionColor(vxCalibratedRGB(89, 129, 182));
    s->setDisabledStateAlpha(0.6);
    s->setSeparatorColor(vxCalibratedWhite(195 / 255.0));
    s->setSeparatorLineWidth(2);
    s->setLeftMargin(21);
    s->setRightMargin(33);
    s->setSeparatorHeight(4);
    return s;
}

void setupMenuItemWithBrightStyle(VXSuperMenuItem& item) { item.setSettings(menuItemSettingsWithBrightStyle()); }

void setupMenuWithBrightStyle(VXSuperMenu& menu) {
    auto s = VXSuperMenuSettings::defaultSettings();
    s->setCornerRadius(4);
    s->setArrowSize(QSizeF(20, 7));
    s->setColor(vxCalibratedWhite(221 / 255.0));
    s->setBorderColor(QColor(Qt::transparent));
    s->setBorderWidth(0);
    s->setShadowSettings({0, -3, 6, 0});
    s->setBlurBackground(false);
    s->setContentEdgeInsets({0, 0, 0, 0});
    s->setTopMargin(4);
    s->setBottomMargin(4);
    s->setMenuItemSettings(menuItemSettingsWithBrightStyle());
    menu.setSettings(s);
}

void applyScroller(uint64_t placement, QAbstractScrollArea* scrollView) {
    if (!scrollView) return;
    // Keeps the index inside the four-entry inset table below; placement 5, for example, becomes
    // 0, a vertical bar with the first insets.
    if (placement > 3) placement = 0;
    const bool vertical = placement < 2;
    // No delete is needed here: the scroll area takes ownership of the bar when it is set, and
    // drops the one it had.
    auto* scroller = new VXSScroller(vertical ? Qt::Vertical : Qt::Horizontal);
    scroller->setCornerRadius(5);
    scroller->setKnobColor(vxCalibratedWhite(1, 0.2));
    scroller->setScrollerWidth(3);
    scroller->setKnobSlotWidth(3);
    static const VXEdgeInsets insets[] = {{0, 0, 0, 7}, {0, 0, 0, -2}, {0, 0, 7, 0}, {0, 0, -2, 0}};
    if (vertical)
        scrollView->setVerticalScrollBar(scroller);
    else
        scrollView->setHorizontalScrollBar(scroller);
    VXSScroller::setScrollerInsets(scrollView, insets[placement]);
}

VXSingleSliderPopoverController* createAndPresentSingleSliderPopover(
    QWidget* anchor, const std::array<int, 3>& sliderValues, double initialValue, double additinalTopOffset,
    std::function<void(double)> valueDidChangeBlock, std::function<void()> popoverDidCloseBlock) {
    if (!anchor) return nullptr;
    auto slider = std::make_unique<VXSingleSliderPopoverController>();
    slider->minValue = sliderValues[0];
    slider->maxValue = sliderValues[1];
    slider->defaultValue = sliderValues[2];
    slider->fillFromValue = sliderValues[0];
    slider->initialValue = initialValue;
    slider->valueDidChangeBlock = std::move(valueDidChangeBlock);
    slider->width = 127;

    auto popover = std::make_shared<VXASuperPopoverController>(slider.get(), anchor->window());
    setupPopoverController(*popover, *VXSuperMenuSettingsApplicationStyle::applicationToolBarStyle());
    // These setters follow the toolbar style because that style would overwrite them. The header's
    // shorter overload passes -10, which makes the third offset 0.
    popover->setOffsetsFromPositionView({7, 4, additinalTopOffset + 10, 4});
    popover->blocksMouseMoveEventsOfOtherWindows = false;
    popover->showsArrowCursor = false;
    popover->setContentEdgeInsets({7, 11, 8, 11});
    popover->setBorderWidth(0);
    popover->setBorderColor(QColor(Qt::transparent));
    popover->dataSource = slider.get();

    auto& shown = shownSliderPopovers();
    // Moving the unique_ptr leaves the slider at the same address, so the raw pointers already
    // given to the popover stay good.
    shown.push_back({std::move(slider), popover});
    const auto entry = std::prev(shown.end());
    VXSingleSliderPopoverController* result = entry->slider.get();
    // The anchor may be destroyed while the popover shows; the QPointer then turns null, the cast
    // gives null, and the button step is skipped.
    QPointer<QWidget> anchorRef(anchor);
    // Set before presenting, so that a close finds it in place. List iterators survive changes to
    // other entries, so entry still names this popover when several are open.
    popover->closeCallback = [anchorRef, entry, popoverDidCloseBlock] {
        if (auto* button = dynamic_cast<VXAbstractButton*>(anchorRef.data())) button->setPushed(false);
        if (popoverDidCloseBlock) popoverDidCloseBlock();
        // Comes last because it destroys the slider; the pointer returned to the caller is good
        // until here, also inside popoverDidCloseBlock.
        shownSliderPopovers().erase(entry);
    };
    popover->presentPopoverFromRect(QRectF(anchor->rect()), anchor, nullptr, VXSuperPopoverController::kArrowAny, true);
    return result;
}

}  // namespace KLCommon
