/*
 * Implements the application's shared helpers: interface constants, alert texts, popover and menu
 * styling, lens-correction switches, file picks, links, logging setup and menu lookup. State that
 * outlives a call sits in function-local statics, created on first use: the constants table, the
 * replaceable callbacks for the panel, the texture check and links, and the list that owns the
 * open slider popovers. The lens switches share one path, from layer to develop layer to effect to
 * parameter, and a gap anywhere on it ends as a null pointer that reads as off.
 */
#include "Classes/Common/KLCommon.h"
#include "Platform/AppKit/Qt/OpenPanel.h"
#include "Platform/AppKit/Qt/SavePanel.h"

#include <QAbstractScrollArea>
#include <QDesktopServices>
#include <QUrl>
#include <list>

#include "Classes/Common/VXCommonHelper.h"
#include "Classes/Common/VXCorValidateURLs.h"
#include "Classes/Common/Views/VXSingleSliderPopoverController.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/Path.h"
#include "Platform/Foundation/PropertyList.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/VXClasses/NSBundle+VXAdditions.h"
#include "Platform/VXServices/Qt/VXAbstractButton.h"
#include "Platform/VXServices/Qt/VXSScroller.h"
#include "Platform/VXServices/Qt/VXSuperMenu.h"
#include "Platform/VXServices/VXCalibratedColor.h"
#include "Platform/VXServices/VXSLocalization.h"
#include "Platform/VXServices/VXSLogger.h"
#include "Platform/VXServices/VXSPluginModeManager.h"
#include "VXCore/ImageProcessing/VXIPEffect.h"
#include "VXCore/ImageProcessing/VXIPLayer.h"
#include "VXCore/ImageProcessing/VXIPParameter.h"
#include "VXCore/Utils/VXImageUtils.h"
#include "VXSharedClasses/VXASuperPopoverController.h"
#include "VXSharedClasses/VXSuperMenuSettings+ApplicationStyle.h"

namespace {

const ns::Dictionary& uiProperties() {
    // Loaded on the first lookup and kept. If the plist can't be read, the empty table stays in
    // place, and the getters answer nothing, 0.0 or false.
    static const ns::Dictionary table =
        VXBundleAdditions::dictionaryFromPlistNamed(VXBundleAdditions::appBundle(), "UIProperties")
            .value_or(ns::Dictionary{});
    return table;
}

std::optional<QColor> colorFromHex(const std::string& text) {
    const auto c = VXColorAdditions::vxColorWithCalibratedHEXString(text);
    // Text that does not parse gives nothing, so the caller can choose its own fallback colour.
    if (!c) return std::nullopt;
    return QColor::fromRgbF(float(c->red), float(c->green), float(c->blue), float(c->alpha));
}

// Returns a reference to the static, which lets setOpenPanelRunner replace the callable by plain
// assignment.
KLCommon::OpenPanelRunner& openPanelRunner() {
    // Through the application's open panel, which cancels at once where no one can answer
    // (headless) instead of waiting on a file dialog nobody sees.
    static KLCommon::OpenPanelRunner runner = [](const std::string& start, const std::vector<std::string>& extensions) {
        ns::OpenPanel panel;
        panel.allowedFileTypes = extensions;
        panel.directory = start;
        // A cancelled panel and a confirmed one without files both count as no choice; only the
        // first of several paths is passed on.
        if (panel.runModal() != ns::ModalResponseOK || panel.paths.empty()) return std::optional<std::string>();
        return std::optional<std::string>(panel.paths.front());
    };
    return runner;
}

// A texture is a bracket set of one: it must open, and the check shows its own alert.
KLCommon::TextureValidator defaultTextureValidator() {
    // The validator takes a list of URLs, so the single path is wrapped in a list of one.
    return [](const std::string& path) { return VXCorValidateURLs::validateURLs({ns::URL::fileURLWithPath(path)}); };
}

KLCommon::TextureValidator& textureValidator() {
    static KLCommon::TextureValidator validator = defaultTextureValidator();
    return validator;
}

KLCommon::LinkOpener& linkOpener() {
    static KLCommon::LinkOpener opener = [](const std::string& url) {
        QDesktopServices::openUrl(QUrl(QString::fromStdString(url)));
    };
    return opener;
}

// A shown single-slider popover and its content, kept until it closes.
struct SliderPopover {
    // Declared before the popover on purpose of destruction order: members go in reverse, so the
    // popover, which holds raw pointers to the slider, is gone before the slider is.
    std::unique_ptr<VXSingleSliderPopoverController> slider;
    std::shared_ptr<VXASuperPopoverController> popover;
};
std::list<SliderPopover>& shownSliderPopovers() {
    static std::list<SliderPopover> shown;
    return shown;
}

// The value for on is the parameter's own multiplier, not 1: with a multiplier of 100, on passes
// 100 and off passes 0. A null parameter, as from a layer without lens correction, is ignored.
void setSwitch(const std::shared_ptr<VXIPParameter>& parameter, bool on) {
    if (parameter) parameter->setValue(parameter->discreteValuesMultiplier() * (on ? 1 : 0));
}
// The counterpart of setSwitch: a value above 0 reads as on, whatever the multiplier, and a null
// parameter reads as off.
bool readSwitch(const std::shared_ptr<VXIPParameter>& parameter) { return parameter && parameter->value() > 0; }

}  // namespace

// Constants.
std::optional<ns::Value> KLCommon::uiPropertiesObjectForKey(const std::string& key) {
    // The found value is copied into the result, so the caller holds no pointer into the table.
    const ns::Value* v = ns::find(uiProperties(), key);
    return v ? std::optional<ns::Value>(*v) : std::nullopt;
}

std::optional<QColor> KLCommon::uiPropertiesColorForKey(const std::string& key) {
    const auto v = uiPropertiesObjectForKey(key);
    if (!v) return std::nullopt;
    if (const std::string* text = v->asString()) return colorFromHex(*text);
    if (const ns::Dictionary* d = v->asDictionary()) {
        const ns::Value* text = ns::find(*d, "string");
        const ns::Value* alpha = ns::find(*d, "alpha");
        // Both entries must be present and of the right type; a dictionary with a text but no
        // numeric alpha gives nothing, not an opaque colour.
        if (!text || !text->asString() || !alpha || !(alpha->asInteger() || alpha->asReal())) return std::nullopt;
        auto c = colorFromHex(*text->asString());
        // Replaces whatever alpha the text gave. With a text and an alpha of 0.5 the colour comes
        // out half transparent; QColor expects a value from 0 to 1.
        if (c) c->setAlphaF(alpha->floatValue());
        return c;
    }
    return std::nullopt;
}

double KLCommon::uiPropertiesFloatForKey(const std::string& key) {
    const auto v = uiPropertiesObjectForKey(key);
    // Returns 0.0 for a missing key as well as for a stored 0. A caller that must tell them apart
    // needs uiPropertiesObjectForKey.
    return v && v->isNumber() ? double(v->floatValue()) : 0.0;
}

bool KLCommon::uiPropertiesBoolForKey(const std::string& key) {
    const auto v = uiPropertiesObjectForKey(key);
    return v && v->isNumber() && v->boolValue();
}

// Alerts.
std::string KLCommon::messageTextForAlertType(int64_t type) {
    // Type 0 is the one type with a text; other values give an empty string, here and in
    // informativeTextForAlertType, so a new type has to be added to both.
    return type == 0 ? VXSLocalization::localizedStringForKey("Incorrect image size") : std::string();
}
std::string KLCommon::informativeTextForAlertType(int64_t type) {
    return type == 0 ? VXSLocalization::localizedStringForKey("The minimum image size is 50x50 pixels.") : std::string();
}

// Styling.
void KLCommon::setupPopoverController(VXSuperPopoverController& popover, const VXSuperMenuSettings& settings) {
    // Every property below is overwritten, so special values for one popover belong after this
    // call, as createAndPresentSingleSliderPopover does with offsets, insets and border.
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

void KLCommon::setupPopoverController(VXSuperPopoverController& popover) {
    setupPopoverController(popover, *VXSuperMenuSettingsApplicationStyle::popoverWithDarkStyleSettings());
}

std::shared_ptr<VXSuperMenuItemSettings> KLCommon::menuItemSettingsWithBrightStyle() {
    auto s = VXSuperMenuItemSettings::defaultSettings();
    s->setOnStateColor(vxCalibratedRGB(226, 111, 0));
    // Grey levels are given as fractions of 1, colours as 0 to 255. The .0 matters: 225 / 255 in
    // integers would be 0, which is black, instead of about 0.88.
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

void KLCommon::setupMenuItemWithBrightStyle(VXSuperMenuItem& item) { item.setSettings(menuItemSettingsWithBrightStyle()); }

void KLCommon::setupMenuWithBrightStyle(VXSuperMenu& menu) {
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
    // The same item settings that setupMenuItemWithBrightStyle gives a single item, so both routes
    // lead to one look.
    s->setMenuItemSettings(menuItemSettingsWithBrightStyle());
    menu.setSettings(s);
}

void KLCommon::applyScroller(uint64_t placement, QAbstractScrollArea* scrollView) {
    if (!scrollView) return;
    // Must come before the table lookup, which has four entries. The type is unsigned, so a
    // negative number passed in arrives as a huge one and also ends up as 0.
    if (placement > 3) placement = 0;
    const bool vertical = placement < 2;
    // Created without a parent; the scroll area becomes its owner in the set call below and
    // deletes the bar it replaces.
    auto* scroller = new VXSScroller(vertical ? Qt::Vertical : Qt::Horizontal);
    scroller->setCornerRadius(5);
    scroller->setKnobColor(vxCalibratedWhite(1, 0.2));
    scroller->setScrollerWidth(3);
    scroller->setKnobSlotWidth(3);
    // Indexed by placement: 0 and 1 are vertical and differ in the fourth inset, 2 and 3 are
    // horizontal and differ in the third. Placement 1 picks a fourth inset of -2.
    static const VXEdgeInsets insets[] = {{0, 0, 0, 7}, {0, 0, 0, -2}, {0, 0, 7, 0}, {0, 0, -2, 0}};
    if (vertical)
        scrollView->setVerticalScrollBar(scroller);
    else
        scrollView->setHorizontalScrollBar(scroller);
    VXSScroller::setScrollerInsets(scrollView, insets[placement]);
}

VXSingleSliderPopoverController* KLCommon::createAndPresentSingleSliderPopover(
    QWidget* anchor, const std::array<int, 3>& sliderValues, double initialValue, double additinalTopOffset,
    std::function<void(double)> valueDidChangeBlock, std::function<void()> popoverDidCloseBlock) {
    // Without an anchor there is no window to attach to; nothing is created, neither callback is
    // kept, and the caller must expect null.
    if (!anchor) return nullptr;
    auto slider = std::make_unique<VXSingleSliderPopoverController>();
    // Values {0, 100, 50} give a range of 0 to 100 with default 50, filled from 0. The starting
    // position is separate and comes from initialValue.
    slider->minValue = sliderValues[0];
    slider->maxValue = sliderValues[1];
    slider->defaultValue = sliderValues[2];
    slider->fillFromValue = sliderValues[0];
    slider->initialValue = initialValue;
    slider->valueDidChangeBlock = std::move(valueDidChangeBlock);
    slider->width = 127;

    auto popover = std::make_shared<VXASuperPopoverController>(slider.get(), anchor->window());
    // The toolbar style goes first, since it sets all properties, among them the offsets, insets
    // and border changed below.
    setupPopoverController(*popover, *VXSuperMenuSettingsApplicationStyle::applicationToolBarStyle());
    // The added 10 cancels the -10 that the header's shorter overload passes, so its third offset
    // is 0; an explicit 5 gives 15.
    popover->setOffsetsFromPositionView({7, 4, additinalTopOffset + 10, 4});
    popover->blocksMouseMoveEventsOfOtherWindows = false;
    popover->showsArrowCursor = false;
    popover->setContentEdgeInsets({7, 11, 8, 11});
    popover->setBorderWidth(0);
    popover->setBorderColor(QColor(Qt::transparent));
    popover->dataSource = slider.get();

    auto& shown = shownSliderPopovers();
    // From here the list keeps both objects alive after this function returns. The move hands over
    // ownership without moving the slider itself, so the pointers the popover already has remain
    // correct.
    shown.push_back({std::move(slider), popover});
    // The entry just added. A std::list iterator stays valid while other entries come and go,
    // which lets the callback keep it; a vector's iterator would not.
    const auto entry = std::prev(shown.end());
    VXSingleSliderPopoverController* result = entry->slider.get();
    // Guards against an anchor destroyed while the popover is open: the QPointer becomes null and
    // the cast below then yields null.
    QPointer<QWidget> anchorRef(anchor);
    popover->closeCallback = [anchorRef, entry, popoverDidCloseBlock] {
        // Releases the pushed look of the button that opened the popover; an anchor of another
        // widget type is left alone.
        if (auto* button = dynamic_cast<VXAbstractButton*>(anchorRef.data())) button->setPushed(false);
        if (popoverDidCloseBlock) popoverDidCloseBlock();
        // Ends the life of the slider, so it stands after popoverDidCloseBlock, which may still
        // read the controller returned to the caller.
        shownSliderPopovers().erase(entry);
    };
    popover->presentPopoverFromRect(QRectF(anchor->rect()), anchor, nullptr, VXSuperPopoverController::kArrowAny, true);
    return result;
}

// Layers, effects and parameters.
std::shared_ptr<VXIPEffect> KLCommon::effectWithEffectIdentifier(const std::string& effectIdentifier,
                                                                 const std::shared_ptr<VXIPLayer>& layer) {
    // Also ends the recursion for null sublayers, which the loop below passes on unchecked.
    if (!layer) return nullptr;
    if (const auto& effects = layer->effects())
        for (const auto& effect : *effects)
            if (effect && effect->identifier() == effectIdentifier) return effect;
    // Sublayers are searched after the layer's own effects, each one to its full depth before the
    // next, so with duplicate identifiers the outer effect wins.
    for (const auto& sub : layer->subLayers())
        if (auto found = effectWithEffectIdentifier(effectIdentifier, sub)) return found;
    return nullptr;
}

std::shared_ptr<VXIPParameter> KLCommon::effectParameterWithIdentifier(const std::string& parameterIdentifier,
                                                                       const std::string& effectIdentifier,
                                                                       const std::shared_ptr<VXIPLayer>& layer) {
    // The first effect with the identifier decides. If it lacks the parameter the result is null,
    // even if a later effect of the same identifier has it.
    const auto effect = effectWithEffectIdentifier(effectIdentifier, layer);
    if (!effect) return nullptr;
    for (const auto& group : effect->groups())
        for (const auto& p : group->parameters())
            if (p && p->identifier() == parameterIdentifier) return p;
    for (const auto& p : effect->ungrouppedParameters())
        if (p && p->identifier() == parameterIdentifier) return p;
    return nullptr;
}

std::shared_ptr<VXIPEffect> KLCommon::lensCorrectionEffectForLayer(const std::shared_ptr<VXIPLayer>& layer) {
    // An adjustment layer or one without a develop layer has no lens correction here, so all
    // switches of such a layer read as off and setting them does nothing.
    if (!layer || layer->isAdjustmentLayer() || !layer->containsDevelop()) return nullptr;
    return lensCorrectionEffectOfDevelopLayer(layer->developLayer());
}

std::shared_ptr<VXIPEffect> KLCommon::lensCorrectionEffectOfDevelopLayer(const std::shared_ptr<VXIPLayer>& develop) {
    if (!develop) return nullptr;
    for (const auto& sub : develop->subLayers()) {
        if (!sub || sub->identifier() != "LensCorrectionAdjustmentSubLayer") continue;
        const auto& effects = sub->effects();
        // The first sublayer with this identifier settles the answer. If it has no effects the
        // result is null; the develop layer's own effects are used just when no such sublayer
        // exists.
        return effects && !effects->empty() ? effects->back() : nullptr;
    }
    const auto& own = develop->effects();
    return own && !own->empty() ? own->front() : nullptr;
}

std::shared_ptr<VXIPParameter> KLCommon::lensCorrectionParameterWithId(const std::string& parameterIdentifier,
                                                                       const std::shared_ptr<VXIPLayer>& layer) {
    const auto effect = lensCorrectionEffectForLayer(layer);
    if (!effect) return nullptr;
    for (const auto& group : effect->groups())
        for (const auto& p : group->parameters())
            if (p && p->identifier() == parameterIdentifier) return p;
    // The library keeps the three switches out of every group (they are hidden), so the
    // effect's own list is where the menu finds them.
    if (const auto& all = effect->parameters())
        for (const auto& p : *all)
            if (p && p->identifier() == parameterIdentifier) return p;
    return nullptr;
}

// The setter and getter of each switch must use the same identifier, or a value set through one
// would not be read back by the other.
void KLCommon::setFixLensDistortionEnabled(bool enabled, const std::shared_ptr<VXIPLayer>& layer) {
    setSwitch(lensCorrectionParameterWithId("AutoLensCorrectionOn", layer), enabled);
}
bool KLCommon::fixLensDistortionEnabledForLayer(const std::shared_ptr<VXIPLayer>& layer) {
    return readSwitch(lensCorrectionParameterWithId("AutoLensCorrectionOn", layer));
}
void KLCommon::setRemoveChromaticAberrationEnabled(bool enabled, const std::shared_ptr<VXIPLayer>& layer) {
    setSwitch(lensCorrectionParameterWithId("ChromaticAberrationOn", layer), enabled);
}
bool KLCommon::removeChromaticAberrationEnabledForLayer(const std::shared_ptr<VXIPLayer>& layer) {
    return readSwitch(lensCorrectionParameterWithId("ChromaticAberrationOn", layer));
}
void KLCommon::setDefringeEnabled(bool enabled, const std::shared_ptr<VXIPLayer>& layer) {
    setSwitch(lensCorrectionParameterWithId("DefringeOn", layer), enabled);
}
bool KLCommon::defringeEnabledForLayer(const std::shared_ptr<VXIPLayer>& layer) {
    return readSwitch(lensCorrectionParameterWithId("DefringeOn", layer));
}

// Files and the application.
std::string KLCommon::tiffHelperLaunchPath() {
    return ns::path::appendingPathComponent(ns::Bundle::executableDirectory(), "TiffZipHelper");
}

std::string KLCommon::sampleImageFolderPath() {
    return ns::path::appendingPathComponent(VXBundleAdditions::appBundle().resourcePath(), "Sample Image");
}

std::optional<std::string> KLCommon::selectCustomTexture() {
    auto& defaults = ns::UserDefaults::standardUserDefaults();
    std::string start;
    // The setting holds a URL as text, so it is turned back into a path for the panel. With no
    // entry, or one that is not a string, the start stays empty.
    if (const auto stored = defaults.objectForKey(kCustomTextureDirURLKey); stored && stored->asString())
        start = ns::URL::URLWithString(*stored->asString()).path();
    const auto chosen = openPanelRunner()(start, VXCommonHelper::imageExtensions());
    if (!chosen || chosen->empty()) return std::nullopt;
    // Stored before the check runs, so even a file that is then refused decides where the next
    // panel starts.
    defaults.setString(kCustomTextureDirURLKey, ns::URL::fileURLWithPath(*chosen).absoluteString());
    defaults.synchronize();
    // A refusal returns the same nothing as a cancel; the caller can't tell them apart.
    if (!textureValidator()(*chosen)) return std::nullopt;
    return chosen;
}

bool KLCommon::isRawImage(const std::string& path) {
    // Looks for lower-case "raw" anywhere in the type text, not for a file extension.
    return VXImageUtils::imageTypeAtPath(path).find("raw") != std::string::npos;
}

bool KLCommon::pluginsMenuAvailable() { return !VXSPluginModeManager::sharedManager().isPluginMode(); }

void KLCommon::openLink(const std::string& text) {
    const QUrl url(QString::fromStdString(text), QUrl::StrictMode);
    // A scheme is required, so a bare word such as "help" is dropped without a message, as are
    // empty text and text that strict parsing rejects.
    if (text.empty() || !url.isValid() || url.scheme().isEmpty()) return;
    linkOpener()(url.toString().toStdString());
}

void KLCommon::setupLogger() {
    const std::string path = VXBundleAdditions::appBundle().pathForResource("VXLoggerConfig", "plist");
    // Set even when the resource was not found, in which case the logger receives an empty path
    // and the rest is skipped.
    VXLogger::instance().setConfigPath(path);
    if (path.empty()) return;
    const auto config = ns::PropertyListSerialization::propertyListWithContentsOfFile(path);
    // Each step of this chain passes null on, so an unreadable file, a missing "LogRules" or a
    // wrong type simply leaves the output path untouched.
    const ns::Dictionary* d = config ? config->asDictionary() : nullptr;
    const ns::Value* rules = d ? ns::find(*d, "LogRules") : nullptr;
    const ns::Value* file = rules && rules->asDictionary() ? ns::find(*rules->asDictionary(), "file") : nullptr;
    // A true "file" rule sends the log beside the bundle: a bundle at /Apps/Name.app gives
    // "/Apps/Name LOG.txt".
    if (file && file->isNumber() && file->boolValue())
        VXLogger::instance().setOutputPath(
            ns::path::deletingPathExtension(VXBundleAdditions::appBundle().bundlePath()) + " LOG.txt");
}

std::shared_ptr<ns::MenuItem> KLCommon::rootMenuItemForMenuItem(const ns::MenuItem& item, const ns::Menu& mainMenu) {
    // Climbs until the parent is the main menu. For an item in Export inside File, it goes from
    // Export to File and stops there, as File's parent is mainMenu.
    const ns::Menu* menu = item.menu();
    while (menu && menu->supermenu() && menu->supermenu() != &mainMenu) menu = menu->supermenu();
    if (!menu) return nullptr;
    // Finds the top item that opens the menu reached. A menu that hangs under a different root
    // matches none of them and gives null.
    for (const auto& top : mainMenu.items())
        if (top->submenu().get() == menu) return top;
    return nullptr;
}

// Must be given a callable: there is no default to fall back on, and calling an empty
// std::function throws std::bad_function_call.
void KLCommon::setOpenPanelRunner(OpenPanelRunner runner) { openPanelRunner() = std::move(runner); }
void KLCommon::setTextureValidator(TextureValidator validator) {
    // Builds the default anew when the argument is empty, which lets a test undo its replacement.
    textureValidator() = validator ? std::move(validator) : defaultTextureValidator();
}
// As with the panel runner, an empty opener is not replaced by the default, so openLink would
// throw when it calls it.
void KLCommon::setLinkOpener(LinkOpener opener) { linkOpener() = std::move(opener); }
