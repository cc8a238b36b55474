/*
 * Builds the named looks of menus and popovers as settings objects. Apart from the dark popover,
 * which starts from the framework's default settings, each look is a new object, so changing one
 * leaves the others alone. The tool-bar looks start from applicationStyle() and override single
 * values, so an edit there reaches them too. The reduce-transparency setting is read when a look
 * is made; one made earlier keeps its colours.
 */
#include "VXSharedClasses/VXSuperMenuSettings+ApplicationStyle.h"

#include "Classes/Common/KLCommon+UIProperties.h"
#include "Classes/Common/VXPlatformAdditions.h"

namespace {

// An invalid QColor stands for a key without a colour, so callers can test isValid().
QColor constantColor(const char* key) { return KLCommon::uiPropertiesColorForKey(key).value_or(QColor()); }

// The window system's own setting; reduceTransparency() answers its opposite.
bool accessibilityReducesTransparency() { return !VXWorkspaceAdditions::reduceTransparency(); }

}  // namespace

namespace VXSuperMenuSettingsApplicationStyle {

QColor popoverBackbroundColor() {
    return constantColor(accessibilityReducesTransparency() ? VXSuperMenuApplicationStyleBackgroundColorWithoutBlurKey
                                                            : VXSuperMenuApplicationStyleBackgroundColorWithBlurKey);
}

QColor presetPopoverBackbroundColor() {
    QColor c = constantColor(VXPresetPopoverBackgroundColorKey);
    // While transparency is allowed, 0.8 replaces whatever alpha the constant had; otherwise the
    // colour stays as stored.
    if (!accessibilityReducesTransparency() && c.isValid()) c.setAlphaF(0.8f);
    return c;
}

// The right margin comes before the left: (10, 32, 6) gives right 10, left 32 and separator height
// 6, in place of the tool-bar style's 32, 32 and 12.
std::shared_ptr<VXSuperMenuSettings> applicationToolBarStyleWithItemMargins(double right, double left, double separatorHeight) {
    auto settings = std::make_shared<VXSuperMenuSettings>(*applicationToolBarStyle());
    settings->senderPosition = 2;
    // The items are reached through a pointer, so they get a copy of their own before the margins
    // change. The dereference relies on applicationToolBarStyle() having set them.
    auto items = std::make_shared<VXSuperMenuItemSettings>(*settings->menuItemSettings);
    items->setRightMargin(right);
    items->setLeftMargin(left);
    items->setSeparatorHeight(separatorHeight);
    settings->setMenuItemSettings(items);
    return settings;
}

std::shared_ptr<VXSuperMenuSettings> applicationStyle() {
    auto s = std::make_shared<VXSuperMenuSettings>();
    s->setBlurBackground(true);
    s->setCornerRadius(KLCommon::uiPropertiesFloatForKey(VXSuperMenuApplicationStyleCornerRadiusKey));
    s->setArrowDirection(64);
    s->setColor(popoverBackbroundColor());
    s->setBorderColor(vxCalibratedWhite(0, 0.1));
    s->setBorderWidth(1);
    s->setShadowSettings({0, -2, 4, 0.5});
    s->setTopMargin(5);
    s->setBottomMargin(5);
    s->setMenuItemSettings(VXSuperMenuItemSettingsApplicationStyle::applicationStyle());
    s->setContentEdgeInsets({0, 3, 0, 0});
    // This replaces the width of 1 set above, so the look ends without a border; one built on it
    // has to set a width again to show the border colour.
    s->setBorderWidth(0);
    s->setPopoverOffsetsFromPositionView({2, 0, 2, 0});
    s->setItemsSpacing(0);
    return s;
}

// Corner radius, colours, shadow and vertical margins stay those of applicationStyle(); arrow
// direction, offsets and items are replaced.
std::shared_ptr<VXSuperMenuSettings> applicationToolBarStyle() {
    auto s = applicationStyle();
    s->setArrowDirection(8);
    s->setPopoverOffsetsFromPositionView({0, 0, 2, 0});
    s->setMenuItemSettings(VXSuperMenuItemSettingsApplicationStyle::applicationToolBarStyle());
    return s;
}

std::shared_ptr<VXSuperMenuSettings> applicationToolBarStyleWithArrowUp() {
    auto s = applicationToolBarStyle();
    s->setArrowDirection(8);
    // The arrow size is what this look adds; the direction and the item settings around it equal
    // those the tool-bar style already has.
    s->setArrowSize(QSizeF(20, 10));
    s->setMenuItemSettings(VXSuperMenuItemSettingsApplicationStyle::applicationToolBarStyle());
    return s;
}

// Built from nothing rather than from applicationStyle(), so edits there do not reach it. Its
// colour is fixed and does not depend on the reduce-transparency setting.
std::shared_ptr<VXSuperMenuSettings> applicationSubbarStyle() {
    auto s = std::make_shared<VXSuperMenuSettings>();
    s->setBlurBackground(true);
    s->setCornerRadius(4);
    s->setColor(vxCalibratedRGB(25, 25, 25, 0.9));
    s->setShadowSettings({0, -2, 4, 0.5});
    s->setTopMargin(4);
    s->setBottomMargin(4);
    s->setArrowDirection(8);
    s->setArrowSize(QSizeF(20, 10));
    s->setMenuItemSettings(VXSuperMenuItemSettingsApplicationStyle::applicationSubbarStyle());
    return s;
}

// Direction 64, the menu background and the zero border width carry over from applicationStyle().
std::shared_ptr<VXSuperMenuSettings> popoverWithApplicationStyleSettings() {
    auto s = applicationStyle();
    s->setArrowSize(QSizeF(20, 7));
    s->setPopoverOffsetsFromPositionView({4, 4, 4, 4});
    s->setPopoverOffset(QPointF(0, 0));
    return s;
}

std::shared_ptr<VXSuperMenuSettings> popoverWithPresetsStyleSettings() {
    auto s = std::make_shared<VXSuperMenuSettings>();
    s->setBlurBackground(true);
    s->setCornerRadius(5);
    s->setArrowDirection(16);
    s->setArrowSize(QSizeF(20, 7));
    // This colour has its own key and alpha rule, apart from the menu background that the other
    // looks share.
    s->setColor(presetPopoverBackbroundColor());
    s->setBorderColor(vxCalibratedWhite(0, 0.2));
    s->setBorderWidth(1);
    s->setShadowSettings({0, 2, 4, 0.3});
    s->setMenuItemSettings(VXSuperMenuItemSettingsApplicationStyle::applicationStyle());
    s->setContentEdgeInsets({0, 0, 0, 0});
    return s;
}

// Takes the background colour and items of applicationStyle() but sets the rest itself: the corner
// radius is a fixed 5 instead of a constant, and the border keeps its width of 1.
std::shared_ptr<VXSuperMenuSettings> popoverWithHistoryStyleSettings() {
    auto s = std::make_shared<VXSuperMenuSettings>();
    s->setArrowSize(QSizeF(28, 11));
    s->setPopoverOffsetsFromPositionView({4, 4, 4, 4});
    s->setPopoverOffset(QPointF(0, 0));
    s->setBorderWidth(1);
    s->setBlurBackground(true);
    s->setCornerRadius(5);
    s->setArrowDirection(8);
    s->setColor(popoverBackbroundColor());
    s->setBorderColor(vxCalibratedWhite(0, 0.2));
    s->setShadowSettings({0, -2, 4, 0.3});
    s->setTopMargin(4);
    s->setBottomMargin(4);
    s->setMenuItemSettings(VXSuperMenuItemSettingsApplicationStyle::applicationStyle());
    s->setContentEdgeInsets({0, 0, 0, 0});
    return s;
}

std::shared_ptr<VXSuperMenuSettings> popoverWithDarkStyleSettings() {
    auto s = VXSuperMenuSettings::defaultSettings();
    s->setCornerRadius(4);
    s->setArrowSize(QSizeF(20, 7));
    s->setBorderColor(vxCalibratedRGB(60, 60, 60));
    s->setBorderWidth(1);
    // A true answer here means transparency is allowed, as in accessibilityReducesTransparency()
    // above, so true picks the colour with alpha 0.7 and false the lighter grey given without an
    // alpha.
    s->setColor(VXWorkspaceAdditions::reduceTransparency() ? vxCalibratedRGB(23, 23, 23, 0.7)
                                                           : vxCalibratedRGB(57, 57, 57));
    s->setShadowSettings({0, -3, 6, 0});
    s->setBlurBackground(true);
    s->setContentEdgeInsets({0, 0, 0, 0});
    return s;
}

}  // namespace VXSuperMenuSettingsApplicationStyle

namespace VXSuperMenuItemSettingsApplicationStyle {

std::shared_ptr<VXSuperMenuItemSettings> applicationStyle() {
    auto s = std::make_shared<VXSuperMenuItemSettings>();
    s->setOnStateColor(constantColor(VXSuperMenuItemApplicationStyleOnStateColorKey));
    s->setOffStateColor(vxCalibratedWhite(1));
    s->setHighlightStateColor(vxCalibratedWhite(1));
    s->setSelectionColor(constantColor("VXSuperMenuItemApplicationStyleSelectionColorKey"));
    s->setDisabledStateAlpha(0.5);
    // Brings a byte level to the 0 to 1 scale, about 0.41; with a plain 255 the integer division
    // would give 0.
    s->setSeparatorColor(vxCalibratedWhite(105 / 255.0, 0.4));
    s->setSeparatorLineWidth(KLCommon::uiPropertiesFloatForKey("VXSuperMenuItemApplicationStyleSeparatorLineWidth"));
    s->setLeftMargin(20);
    s->setRightMargin(20);
    s->setSeparatorHeight(KLCommon::uiPropertiesFloatForKey("VXSuperMenuItemApplicationStyleSeparatorHeight"));
    s->setOnStateImageName("menu_tick_mark");
    s->setHighlightedOnStateImageName("menu_tick_mark");
    return s;
}

std::shared_ptr<VXSuperMenuItemSettings> applicationToolBarStyle() {
    auto s = applicationStyle();
    s->setDisabledStateAlpha(0.5);
    s->setSeparatorColor(QColor::fromRgbF(0.24f, 0.24f, 0.24f, 1));
    s->setLeftMargin(32);
    s->setRightMargin(32);
    // From here the separator's height and line width are fixed numbers and no longer follow the
    // interface constants.
    s->setSeparatorHeight(12);
    s->setSeparatorLineWidth(2);
    return s;
}

// Independent of the other item looks. On, off and highlighted items are all white, and no tick
// image is named here, so the state colours do not tell an item that is on from one that is off.
std::shared_ptr<VXSuperMenuItemSettings> applicationSubbarStyle() {
    auto s = std::make_shared<VXSuperMenuItemSettings>();
    s->setOnStateColor(vxCalibratedWhite(1));
    s->setOffStateColor(vxCalibratedWhite(1));
    s->setHighlightStateColor(vxCalibratedWhite(1));
    s->setSelectionColor(vxCalibratedWhite(1, 0.2));
    s->setDisabledStateAlpha(0.5);
    s->setSeparatorColor(vxCalibratedWhite(105 / 255.0, 0.4));
    s->setSeparatorLineWidth(1);
    s->setLeftMargin(22);
    s->setRightMargin(22);
    s->setSeparatorHeight(1);
    s->setFont(QFont("DejaVu Sans", 13));  // "SF UI Text" maps to DejaVu Sans
    return s;
}

}  // namespace VXSuperMenuItemSettingsApplicationStyle
