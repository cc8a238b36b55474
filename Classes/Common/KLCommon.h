#pragma once

#include <QColor>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Platform/AppKit/MenuItem.h"
#include "Platform/Foundation/Value.h"

class QAbstractScrollArea;
class QWidget;
class VXIPEffect;
class VXIPLayer;
class VXIPParameter;
class VXSingleSliderPopoverController;
class VXSuperMenu;
class VXSuperMenuItem;
class VXSuperMenuItemSettings;
class VXSuperMenuSettings;
class VXSuperPopoverController;

// Class operations the application's controllers share: the interface constants of
// "UIProperties", alert texts, menu and popover styling, range mapping, effect and parameter
// look-ups in a layer, and a few file and application services. Main thread.
class KLCommon {
public:
    // Interface constants, read from the bundle's "UIProperties.plist" on first use and kept.
    static std::optional<ns::Value> uiPropertiesObjectForKey(const std::string& key);
    // A hexadecimal colour text, or {"string": text, "alpha": number}; nothing otherwise.
    static std::optional<QColor> uiPropertiesColorForKey(const std::string& key);
    static double uiPropertiesFloatForKey(const std::string& key);
    static bool uiPropertiesBoolForKey(const std::string& key);

    // The image-size alert (type 0); other types have no text.
    static std::string messageTextForAlertType(int64_t type);
    static std::string informativeTextForAlertType(int64_t type);

    // Styling.
    static void setupPopoverController(VXSuperPopoverController& popover, const VXSuperMenuSettings& settings);
    static void setupPopoverController(VXSuperPopoverController& popover);
    static std::shared_ptr<VXSuperMenuItemSettings> menuItemSettingsWithBrightStyle();
    static void setupMenuItemWithBrightStyle(VXSuperMenuItem& item);
    static void setupMenuWithBrightStyle(VXSuperMenu& menu);
    // Placement 0 (and above 3) and 1 vertical, 2 and 3 horizontal.
    static void applyScroller(uint64_t placement, QAbstractScrollArea* scrollView);

    // A popover with one slider under the anchor; the controller lives while the popover shows.
    // Slider values: minimum, maximum, default.
    static VXSingleSliderPopoverController* createAndPresentSingleSliderPopover(
        QWidget* anchor, const std::array<int, 3>& sliderValues, double initialValue, double additinalTopOffset,
        std::function<void(double)> valueDidChangeBlock, std::function<void()> popoverDidCloseBlock);
    static VXSingleSliderPopoverController* createAndPresentSingleSliderPopover(
        QWidget* anchor, const std::array<int, 3>& sliderValues, double initialValue,
        std::function<void(double)> valueDidChangeBlock, std::function<void()> popoverDidCloseBlock) {
        return createAndPresentSingleSliderPopover(anchor, sliderValues, initialValue, -10,
                                                   std::move(valueDidChangeBlock), std::move(popoverDidCloseBlock));
    }

    // Linear range mapping, unclamped.
    static double slopeWithOldMin(double oldMin, double oldMax, double newMin, double newMax) {
        return (newMax - newMin) / (oldMax - oldMin);
    }
    static double mapValue(double value, double slope, double oldMin, double newMin) {
        return (value - oldMin) * slope + newMin;
    }
    static double mappedValue(double value, double oldMin, double oldMax, double newMin, double newMax) {
        return mapValue(value, slopeWithOldMin(oldMin, oldMax, newMin, newMax), oldMin, newMin);
    }

    // Layers, effects, parameters. A layer's own effects come before its sublayers', depth first.
    static std::shared_ptr<VXIPEffect> effectWithEffectIdentifier(const std::string& effectIdentifier,
                                                                  const std::shared_ptr<VXIPLayer>& layer);
    static std::shared_ptr<VXIPParameter> effectParameterWithIdentifier(const std::string& parameterIdentifier,
                                                                        const std::string& effectIdentifier,
                                                                        const std::shared_ptr<VXIPLayer>& layer);
    static std::shared_ptr<VXIPEffect> lensCorrectionEffectForLayer(const std::shared_ptr<VXIPLayer>& layer);
    // The lens-correction effect a develop layer holds: the last effect of its
    // "LensCorrectionAdjustmentSubLayer", else the develop layer's own first effect.
    static std::shared_ptr<VXIPEffect> lensCorrectionEffectOfDevelopLayer(const std::shared_ptr<VXIPLayer>& develop);
    static std::shared_ptr<VXIPParameter> lensCorrectionParameterWithId(const std::string& parameterIdentifier,
                                                                        const std::shared_ptr<VXIPLayer>& layer);
    static void setFixLensDistortionEnabled(bool enabled, const std::shared_ptr<VXIPLayer>& layer);
    static bool fixLensDistortionEnabledForLayer(const std::shared_ptr<VXIPLayer>& layer);
    static void setRemoveChromaticAberrationEnabled(bool enabled, const std::shared_ptr<VXIPLayer>& layer);
    static bool removeChromaticAberrationEnabledForLayer(const std::shared_ptr<VXIPLayer>& layer);
    static void setDefringeEnabled(bool enabled, const std::shared_ptr<VXIPLayer>& layer);
    static bool defringeEnabledForLayer(const std::shared_ptr<VXIPLayer>& layer);

    // Files and the application.
    static std::string tiffHelperLaunchPath();
    static std::string sampleImageFolderPath();
    // An image file the user picks, when it passes the check of a set of one; else nothing.
    static std::optional<std::string> selectCustomTexture();
    static bool isRawImage(const std::string& path);
    static std::string applicationName() { return "Velmora"; }
    static bool pluginsMenuAvailable();
    static void openLink(const std::string& text);
    static void setupLogger();
    // The main-menu item whose submenu holds the item at some depth; null when there is none.
    static std::shared_ptr<ns::MenuItem> rootMenuItemForMenuItem(const ns::MenuItem& item, const ns::Menu& mainMenu);

    // What the application does for these by default, replaceable (tests):
    // the open panel: start location and allowed extensions → the chosen file;
    using OpenPanelRunner =
        std::function<std::optional<std::string>(const std::string& startPath, const std::vector<std::string>& extensions)>;
    static void setOpenPanelRunner(OpenPanelRunner runner);
    // the check of the chosen texture file (empty restores the bracket-set check);
    using TextureValidator = std::function<bool(const std::string& path)>;
    static void setTextureValidator(TextureValidator validator);
    // opening a web address in the default browser.
    using LinkOpener = std::function<void(const std::string& url)>;
    static void setLinkOpener(LinkOpener opener);

    static constexpr const char* kCustomTextureDirURLKey = "VXCustomTextureDirURL";
};
