#pragma once

#include <QColor>
#include <memory>

#include "Platform/VXServices/Qt/VXSuperMenuSettings.h"

// Keys of the interface constants ("UIProperties") the looks read.
inline constexpr const char* VXSuperMenuApplicationStyleBackgroundColorWithBlurKey = "VXSuperMenuApplicationStyleBackgroundColorWithBlurKey";
inline constexpr const char* VXSuperMenuApplicationStyleBackgroundColorWithoutBlurKey = "VXSuperMenuApplicationStyleBackgroundColorWithoutBlurKey";
inline constexpr const char* VXSuperMenuApplicationStyleCornerRadiusKey = "VXSuperMenuApplicationStyleCornerRadiusKey";
inline constexpr const char* VXSuperMenuItemApplicationStyleOnStateColorKey = "VXSuperMenuItemApplicationStyleOnStateColorKey";
inline constexpr const char* VXPresetPopoverBackgroundColorKey = "VXPresetPopoverBackgroundColorKey";

// The application's named looks of menus and popovers, over the services framework's settings.
// Values named by a key come from the interface constants ("UIProperties").
namespace VXSuperMenuSettingsApplicationStyle {

std::shared_ptr<VXSuperMenuSettings> applicationStyle();
std::shared_ptr<VXSuperMenuSettings> applicationToolBarStyle();
std::shared_ptr<VXSuperMenuSettings> applicationToolBarStyleWithArrowUp();
// The tool-bar style from the sender's side (position 2) with the items' side margins and
// separator height of the panels' chooser menus.
std::shared_ptr<VXSuperMenuSettings> applicationToolBarStyleWithItemMargins(double right, double left, double separatorHeight);
std::shared_ptr<VXSuperMenuSettings> applicationSubbarStyle();
std::shared_ptr<VXSuperMenuSettings> popoverWithApplicationStyleSettings();
std::shared_ptr<VXSuperMenuSettings> popoverWithPresetsStyleSettings();
std::shared_ptr<VXSuperMenuSettings> popoverWithHistoryStyleSettings();
std::shared_ptr<VXSuperMenuSettings> popoverWithDarkStyleSettings();

// The menu background with or without blur, by the reduce-transparency setting.
QColor popoverBackbroundColor();
QColor presetPopoverBackbroundColor();

}  // namespace VXSuperMenuSettingsApplicationStyle

namespace VXSuperMenuItemSettingsApplicationStyle {

std::shared_ptr<VXSuperMenuItemSettings> applicationStyle();
std::shared_ptr<VXSuperMenuItemSettings> applicationToolBarStyle();
std::shared_ptr<VXSuperMenuItemSettings> applicationSubbarStyle();

}  // namespace VXSuperMenuItemSettingsApplicationStyle
