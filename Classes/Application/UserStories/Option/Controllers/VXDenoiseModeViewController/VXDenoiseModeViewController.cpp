/*
 * Runs the denoise bar from the first choice of a preset to the layer that holds the result. The
 * menu, the Touch Bar and the automatic pick meet in applyStrengthPreset, which sets the denoise
 * parameter; the slider sets the layer's amount, and adjustUI carries outside changes back to the
 * controls. Apply and Cancel only ask the app state to leave, and the work starts when the
 * transition's check arrives. An apply then runs through applyAndSetAdjustMode, insertRendering
 * and finishApply or failApply, over several callbacks that keep the bar alive. Steps within the
 * mode go to the alternate history, the finished layer to the document's.
 */
#include "Classes/Application/UserStories/Option/Controllers/VXDenoiseModeViewController/VXDenoiseModeViewController.h"
#include "Classes/Common/VXBuildVariant.h"

#include <QHBoxLayout>
#include <cmath>

#include "Classes/Application/UserStories/Main/Controllers/VXMainViewController.h"
#include "Classes/Application/UserStories/Option/Controllers/VXOptionBarControls.h"
#include "Classes/Application/UserStories/VXProgress.h"
#include "Classes/Application/ViewModels/VXImageProcessorViewModel.h"
#include "Classes/Common/VXNotificationNames.h"
#include "Classes/Service/Services/VXAppStateService.h"
#include "Platform/AppKit/Qt/Alert.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/FileManager.h"
#include "Platform/Foundation/Path.h"
#include "Platform/Foundation/PropertyList.h"
#include "Platform/Foundation/RunLoop.h"
#include "Platform/Foundation/URL.h"
#include "Platform/Foundation/MainQueue.h"
#include "Platform/ImageIO/ImageWriter.h"
#include "Platform/VXClasses/NSString+VXAdditions.h"
#include "Platform/VXServices/Qt/VXSSliderView.h"
#include "Platform/VXServices/VXSLocalization.h"
#include "Platform/VXServices/VXSLogger.h"
#include "VXCore/ImageProcessing/VXHistoryManager/VXHistoryManagerProtocol.h"
#include "VXCore/ImageProcessing/VXHistoryManager/VXHistoryPause.h"
#include "VXCore/ImageProcessing/VXIPLayer.h"
#include "VXCore/ImageProcessing/VXIPParameter.h"
#include "VXCore/ImageProcessing/VXImageProcessorProtocol.h"
#include "VXCore/ImageProcessing/VXImageProtocol.h"
#include "VXSharedClasses/VXSuperMenuSettings+ApplicationStyle.h"

VX_REGISTER_CLASS(VXDenoiseModeViewController)

namespace {

using VXOptionBarControls::makeButton;

constexpr int64_t kZoomToFit = 3;
// The rendering goes into the document as a texture; the layer refuses smaller ones.
constexpr uint64_t kMinimumTextureSide = 50;



}  // namespace

VXDenoiseModeViewController::VXDenoiseModeViewController() : VXViewController("VXDenoiseModeViewController") {}

// The slider's block holds a plain pointer to this bar and tests alive_ before using it, so the
// flag is lowered before anything else is torn down.
VXDenoiseModeViewController::~VXDenoiseModeViewController() {
    *alive_ = false;
    stopListening();
}

VXEditorContext VXDenoiseModeViewController::editor() const { return VXEditorContext::of(mainModel()); }

std::shared_ptr<VXAppStateService> VXDenoiseModeViewController::appState() const {
    return VXOptionBarControls::appStateOf(mainModel());
}

// ---- presets ----

VXDenoiseModeViewController::Presets VXDenoiseModeViewController::loadStrengthPresets() {
    // A missing file, one that cannot be parsed and one whose root is not an array all give an
    // empty list. Entries that are not dictionaries are skipped, so a preset's index counts only
    // the usable entries.
    Presets presets;
    const std::string path = ns::Bundle::mainBundle().pathForResource("BundleDenoisePresetInfo", "plist");
    if (path.empty()) return presets;
    const auto list = ns::PropertyListSerialization::propertyListWithContentsOfFile(path);
    const ns::Array* entries = list ? list->asArray() : nullptr;
    if (!entries) return presets;
    for (const ns::Value& entry : *entries)
        if (const ns::Dictionary* info = entry.asDictionary()) presets.push_back(std::make_shared<const VXDenoisePreset>(*info));
    return presets;
}

const VXDenoiseModeViewController::Presets& VXDenoiseModeViewController::strengthPresets() {
    // The optional tells "not loaded yet" from "loaded and empty", so a missing list is looked up
    // once and not at each call.
    if (!strengthPresets_) strengthPresets_ = loadStrengthPresets();
    return *strengthPresets_;
}

std::shared_ptr<const VXDenoisePreset> VXDenoiseModeViewController::presetForISO(const Presets& presets, double iso,
                                                                                bool appleCamera) {
    // The order of the list decides where ranges meet: with 100 to 400 before 400 to 1600, ISO 400
    // gets the first preset and ISO 401 the second. ISO 6400 lies in neither and falls back to the
    // front of the list.
    for (const auto& preset : presets)
        if (preset->coversISO(iso, appleCamera)) return preset;
    return presets.empty() ? nullptr : presets.front();
}

std::shared_ptr<const VXDenoisePreset> VXDenoiseModeViewController::strengthPresetForCurrentISO() {
    const auto editor = this->editor();
    const auto info = VXImageProcessorViewModel::exifInfoOfProcessor(editor.imageProcessor().get());
    // A photo without EXIF data counts as ISO 0 from a camera that is not Apple's. Unless some
    // range includes 0, it therefore gets the first preset.
    return presetForISO(strengthPresets(), info ? info->isoSpeed : 0, info && info->isAppleCamera);
}

// The one way a choice reaches the denoise parameter. Choosing the current preset again returns at
// once, so it adds no step to the history and posts nothing.
void VXDenoiseModeViewController::applyStrengthPreset(const std::shared_ptr<const VXDenoisePreset>& preset) {
    if (!preset || preset == selected_) return;
    const auto editor = this->editor();
    auto state = appState();
    if (!editor || !state) return;
    const auto& modeHistory = editor.alternateHistoryManager();
    if (modeHistory)
        modeHistory->registerHistoryWithActionName(
            vxLocalized("Strength") + ": " + vxLocalized(preset->name().c_str()));
    // Set before the parameter is touched and even when there is none, so the button's title and
    // the menu's mark follow the choice in either case.
    selected_ = preset;
    updateBtnStrenthPresetsTitle();
    if (auto parameter = state->denoiseSettings().denoiseEffectParameter()) {
        // The step above stands for both changes.
        const VXHistoryPause pause(modeHistory);
        // adjustUI finds the preset again by comparing this same conversion with the parameter's
        // value, so both places must convert alike.
        parameter->setValue(double(preset->discreteValue()));
        // The parameter gets its own copy of the effect chain, which does not depend on how long
        // the preset lives.
        parameter->setOptionalData(std::make_shared<const ns::Value>(preset->effectsInfo()),
                                   VXParameterOptionalDataNumberDictionaries);
    }
    const Presets& presets = strengthPresets();
    // Found by pointer, not by content: the third preset of the list posts index 2, while an equal
    // preset built elsewhere posts -1. touchBarPresetSelected reads indexes into the same list.
    const auto it = std::find(presets.begin(), presets.end(), preset);
    const int64_t index = it == presets.end() ? -1 : int64_t(it - presets.begin());
    ns::NotificationCenter::defaultCenter().post(kVXDenoisePresetChangedNotification, vxIdentity(state.get()),
                                                 {{"index", ns::Value(index)}});
}

// Makes the automatic choice once in the life of the bar. It is called at load and again whenever
// a panel, the animation or the working processor changes; calls that come too early return
// without a trace, and the first one that finds everything ready goes through.
void VXDenoiseModeViewController::tune() {
    auto state = appState();
    if (!state || tuned_ || state->isPresetsVisible() || state->isAdjustersVisible() || state->isAnimating() ||
        !state->workingProcessor())
        return;
    // Set before the preset is applied, because applying changes a parameter and posts a
    // notification; a call of tune that comes back from there must find the work taken. It stays
    // set even if there was no preset to apply.
    tuned_ = true;
    state->setCompareEnabled(true);
    applyStrengthPreset(strengthPresetForCurrentISO());
}

// Brings the controls in line with values changed elsewhere, such as by a move in the history. It
// sets selected_ directly instead of calling applyStrengthPreset, which would record a new step
// for a change that has already happened.
void VXDenoiseModeViewController::adjustUI() {
    auto state = appState();
    if (!state) return;
    auto& settings = state->denoiseSettings();
    if (auto parameter = settings.denoiseEffectParameter())
        for (const auto& preset : strengthPresets())
            if (double(preset->discreteValue()) == parameter->value()) selected_ = preset;
    updateBtnStrenthPresetsTitle();
    // The layer keeps the amount as a fraction and the slider shows percent: 0.35 becomes 35.
    // amountDidChange divides by 100 on the way back.
    if (sliderView_ && settings.denoiseLayer()) sliderView_->setValue(settings.denoiseLayer()->amount() * 100);
}

void VXDenoiseModeViewController::updateBtnStrenthPresetsTitle() {
    if (!btnStrenthPresets_) return;
    // The preset's name doubles as the key for its translation; with nothing selected the title
    // falls back to the general word.
    btnStrenthPresets_->setText(selected_ ? vxLocalizedQString(selected_->name().c_str())
                                          : vxLocalizedQString("Strength"));
}

// Records the step first and then changes the layer with the mode's history paused, so the change
// cannot add a second step. The step's text drops the fraction while the layer keeps it: 42.7 is
// recorded as "42" and set as 0.427.
void VXDenoiseModeViewController::amountDidChange(double value) {
    const auto editor = this->editor();
    auto state = appState();
    if (!editor || !state) return;
    const auto& layer = state->denoiseSettings().denoiseLayer();
    if (!layer) return;
    const auto& modeHistory = editor.alternateHistoryManager();
    if (modeHistory)
        modeHistory->registerHistoryWithActionName(vxLocalized("Amount"), ns::Value(std::to_string(int(value))));
    const VXHistoryPause pause(modeHistory);
    layer->setAmount(value / 100);
}

// ---- the strength menu ----

void VXDenoiseModeViewController::btnStrengthPressed(VXButton* sender) {
    // Built anew at each press, so the list and the mark on the current preset are up to date. The
    // member keeps the menu alive after this method returns.
    menu_ = std::make_shared<VXASuperMenu>();
    auto settings = VXSuperMenuSettingsApplicationStyle::popoverWithDarkStyleSettings();
    settings->setPopoverOffsetsFromPositionView({4, 4, 6, 4});
    settings->setContentEdgeInsets({1, 0, -2, 0});
    // A copy of the default item settings is changed, since the colours set below are meant for
    // this menu alone.
    auto items = std::make_shared<VXSuperMenuItemSettings>(*VXSuperMenuItemSettings::defaultSettings());
    items->setSelectionColor(Qt::transparent);
    items->setOnStateColor(Qt::white);
    items->setOffStateColor(Qt::white);
    items->setHighlightStateColor(Qt::white);
    settings->setMenuItemSettings(items);
    menu_->setSettings(settings);
    std::weak_ptr<VXViewController> weak = weak_from_this();
    for (const auto& preset : strengthPresets()) {
        // Image names come from the untranslated name in lower case, so they do not change with
        // the language: a preset named "Medium" uses "medium", "medium_hover" and "medium_on".
        const QString image = QString::fromStdString(preset->name()).toLower();
        auto item = std::make_shared<VXDenoiseStrengthMenuItem>(
            vxLocalizedQString(preset->name().c_str()), [weak](VXSuperMenuItem& chosen) {
                if (auto self = std::static_pointer_cast<VXDenoiseModeViewController>(weak.lock()))
                    self->denoiseTypeDidChange(chosen);
            });
        item->setImageName(image);
        item->setHighlightImageName(image + "_hover");
        item->setOnStateImageName(image + "_on");
        // Stored as a shared pointer to a const preset, the exact type denoiseTypeDidChange casts
        // to. With another type that cast gives null and the choice is dropped silently.
        item->setRepresentedObject(preset);
        item->setState(preset == selected_ ? 1 : 0);
        menu_->addItem(item);
    }
    // The button may be destroyed while the menu is open; the guarded pointer then reads null and
    // the close callback does nothing.
    QPointer<VXButton> button(sender);
    menu_->closeCallback = [button] {
        if (button) button->setPushed(false);
    };
    if (sender) {
        // Pushed before the menu appears, so that the close callback, whenever it runs, has the
        // last word on the button's look.
        sender->setPushed(true);
        menu_->popUpFromView(sender);
    }
}

void VXDenoiseModeViewController::denoiseTypeDidChange(VXSuperMenuItem& item) {
    if (const auto* preset = std::any_cast<std::shared_ptr<const VXDenoisePreset>>(&item.representedObject()))
        applyStrengthPreset(*preset);
}

// ---- leaving the mode ----

void VXDenoiseModeViewController::btnDonePressed(VXButton* sender) {
    // Disabled at once so that a second click cannot ask for the same exit again. The request
    // itself does no denoising; that waits for appTransitChangeCheck.
    if (sender) sender->setEnabled(false);
    if (auto state = appState()) state->onSubbarApplyOrCancel(true);
}

void VXDenoiseModeViewController::cancelButtonClick(VXButton* sender) {
    if (sender) sender->setEnabled(false);
    if (auto state = appState()) state->onSubbarApplyOrCancel(false);
}

void VXDenoiseModeViewController::appTransitChangeCheck(const ns::Notification& note) {
    auto state = appState();
    if (!state) return;
    // Holds the transition until the mode is really finished. closeWithApply passes release as
    // true, so cancelAndSetAdjustMode or finishApply gives the hold back under the same label; a
    // new way out has to do so too.
    state->transitRetain(vxTransitLabel());
    const auto it = note.userInfo.find(kVXApplyMode);
    // A notification without the apply flag counts as a cancel.
    closeWithApply(it != note.userInfo.end() && it->second.boolValue());
}

void VXDenoiseModeViewController::closeWithApply(bool apply) {
    if (apply)
        applyAndSetAdjustMode(true);
    else
        cancelAndSetAdjustMode(true);
}

void VXDenoiseModeViewController::cancelAndSetAdjustMode(bool release) {
    // Comes first because leaving the mode clears the working processor. A bar that still listened
    // for that change would connect itself again and could tune a mode that is ending.
    stopListening();
    auto state = appState();
    if (!state) return;
#if VX_PHOTO_EXTENSION
    // The host's window shows no progress while the denoise process stops.
    state->setCompareEnabled(false);
    state->zoomWithType(kZoomToFit);
    if (release) state->transitRelease(vxTransitLabel());
#else
    // Read once, so the progress ends on the very window it began on, whatever the steps in
    // between do to the current window.
    QWidget* window = state->currentWindow();
    VXProgress::beginProgressForWindow(window, vxLocalized("Terminating Denoise process..."));
    state->setCompareEnabled(false);
    state->zoomWithType(kZoomToFit);
    if (release) state->transitRelease(vxTransitLabel());
    VXProgress::endProgressForWindow(window);
#endif
    // Dropping the working processor is what discards the denoise work; nothing in this method
    // touches the document's layers.
    state->setWorkingProcessor(nullptr);
}

// Starts an apply and returns before it is done. The rendering runs from the main queue, and its
// callback passes the image to insertRendering. The release flag travels along the whole chain so
// that finishApply knows whether a transition hold is to be given back.
void VXDenoiseModeViewController::applyAndSetAdjustMode(bool release) {
    stopListening();
    const auto editor = this->editor();
    auto state = appState();
    if (!editor || !state) return;
    VXProgress::beginProgressForWindow(state->currentWindow(), vxLocalized("Denoising..."));
    state->setCompareEnabled(false);
    state->zoomWithType(kZoomToFit);
    // The mode's own history ends here. The step for the finished layer is recorded later through
    // the editor's history manager, in insertRendering.
    editor.setAlternateHistoryManager(nullptr);
    // The bar stays until the result is in: the transition is held that long.
    auto self = std::static_pointer_cast<VXDenoiseModeViewController>(shared_from_this());
    // Queued rather than called directly, so this call can return and the progress can show before
    // the heavy work begins. The closure owns the bar until the result is in, and the working
    // processor is read again because it may have gone by then.
    ns::MainQueue::async([self, release] {
        auto working = self->appState() ? self->appState()->workingProcessor() : nullptr;
        if (!working) return self->failApply(release, false, "There is no picture to denoise.");
        ns::Size size = working->canvasSize();
        // One empty side is enough to reject the canvas: 0 by 3000 makes both sides come from the
        // image size, never a mix of the two.
        if (size.width <= 0 || size.height <= 0) size = working->imageSize();
        // Colour space 0 and 16 bits per channel: the layer keeps the render's precision.
        working->processFullSizeImageForExport(0, size, 16, [self, release](std::shared_ptr<VXImageProtocol> image) {
            self->insertRendering(image, release);
        });
    });
}

// Takes the picture into the document by way of a temporary file. Failures before the history step
// is recorded pass false to failApply, so nothing is undone; later ones say whether a step exists.
void VXDenoiseModeViewController::insertRendering(const std::shared_ptr<VXImageProtocol>& image, bool release) {
    const auto editor = this->editor();
    auto processor = editor.imageProcessor();
    auto picture = image ? image->CGImage() : nullptr;
    if (!processor || !picture) return failApply(release, false, "The full-size rendering gave no picture.");
    // Either side alone can fail the test: 49 by 4000 is refused, 50 by 50 goes on.
    if (picture->width < kMinimumTextureSide || picture->height < kMinimumTextureSide)
        return failApply(release, false, "The picture is too small for a layer.");

    // A fresh UUID keeps two applies from sharing a file. Each exit below has to remove it: the
    // failed write, the failed layer and the end of the texture load.
    const std::string path =
        ns::path::appendingPathComponent(ns::FileManager::privateTemporaryDirectory(), VXStringAdditions::stringWithUUID() + ".tif");
    imageio::Dictionary tiff, options;
    // Compression 1 means uncompressed in TIFF. Together with the depth of 16 below, the file
    // keeps the precision the rendering was asked for.
    tiff.set(imageio::key::TIFFCompression, 1);
    options.set(imageio::key::TIFFDictionary, tiff);
    options.set(imageio::key::Depth, 16);
    if (!imageio::writeImageFile(path, "public.tiff", *picture, options)) {
        // A write that fails midway can leave part of a file behind.
        ns::FileManager::defaultManager().removeItemAtPath(path);
        return failApply(release, false, "The denoised picture could not be written.");
    }

    const auto layers = processor->layers();
    // The end of the list is the default, used when there is no active layer or it is not in the
    // list. With three layers and the second one active, the index is 1 + 1 = 2 and the new layer
    // goes between the second and the third.
    std::size_t index = layers.size();
    if (auto active = processor->activeLayer()) {
        const auto it = std::find(layers.begin(), layers.end(), active);
        if (it != layers.end()) index = std::size_t(it - layers.begin()) + 1;
    }
    auto history = editor.historyManager();
    if (history) {
        // Recorded before the layer exists and before the pause starts, so this single step covers
        // creating, filling and naming the layer. The pause is a member, not a local, because the
        // texture load ends in a callback long after this method has returned.
        history->registerHistoryWithActionName(vxLocalized("Denoise: Apply"));
        applyPause_ = std::make_unique<VXHistoryPause>(history);
    }
    auto layer = processor->createLayerAtIndex(index);
    if (!layer) {
        ns::FileManager::defaultManager().removeItemAtPath(path);
        return failApply(release, bool(history), "No layer could be added.");
    }
    auto self = std::static_pointer_cast<VXDenoiseModeViewController>(shared_from_this());
    std::weak_ptr<VXImageProcessorProtocol> weakProcessor = processor;
    // The callback owns the bar and the layer but holds the processor weakly, so a pending load
    // does not keep a closed document alive. If the processor has gone, the load counts as failed
    // even when the texture arrived.
    layer->setTextureFromURL(ns::URL::fileURLWithPath(path), true, false,
                             [self, layer, weakProcessor, path, release, disabled = bool(history)](bool loaded, uint64_t) {
                                 ns::FileManager::defaultManager().removeItemAtPath(path);
                                 auto processor = weakProcessor.lock();
                                 if (!loaded || !processor) {
                                     // The layer was created before its texture was known to load,
                                     // so a failed load has to take it out again.
                                     if (processor) processor->removeLayer(layer);
                                     return self->failApply(release, disabled, "The denoised picture did not load.");
                                 }
                                 const auto& crop = processor->cropDescription();
                                 if (crop && !crop->isIdentity()) layer->setTextureScaleMode(1);
                                 layer->setName(vxLocalized("Denoise Layer"));
                                 // With the new layer active, another apply puts its layer above
                                 // this one.
                                 processor->setActiveLayer(layer);
                                 self->finishApply(release, disabled);
                             });
}

// Shared end of successful and failed applies. The working processor and the transition are
// optional here, but the pause is lifted even without an app state, or the document's history
// would stay silent.
void VXDenoiseModeViewController::finishApply(bool release, bool registrationDisabled) {
    auto state = appState();
    // Cleared while the history is still paused, so nothing this change sets off is recorded as a
    // step.
    if (state) state->setWorkingProcessor(nullptr);
    if (registrationDisabled) applyPause_.reset();
    if (release && state) state->transitRelease(vxTransitLabel());
    if (state) VXProgress::endProgressForWindow(state->currentWindow());
}

void VXDenoiseModeViewController::failApply(bool release, bool stepRegistered, const std::string& why) {
    VXSLOG("denoise: %s No layer added.", why.c_str());
    // Has to come before the undo and the alert: it lifts the history's pause, and it ends the
    // progress and the transition's hold, which would otherwise last until the user closes the
    // modal alert.
    finishApply(release, stepRegistered);
    // The step was recorded before the layer was made, so it stands for nothing now: undone and
    // dropped, it leaves no Undo that changes nothing and no Redo. Later on the main queue: a
    // failed texture load reports while its processor still counts the load as running.
    if (const auto editor = this->editor(); stepRegistered && editor)
        ns::MainQueue::async([history = editor.historyManager()] {
            // Checked by name because this runs later: if another step has been recorded on top in
            // the meantime, undoing would take back the wrong one, so the history is left alone.
            if (!history || history->undoActionName() != vxLocalized("Denoise: Apply")) return;
            history->undo();
            history->removeRedoSteps();
        });
    ns::Alert alert;
    alert.messageText = vxLocalized("The noise could not be removed.");
    // The reason is logged as it stands and also serves as a translation key, so changing the
    // wording at a call also changes the key.
    alert.informativeText = vxLocalized(why.c_str()) + " " + vxLocalized("The document is unchanged.");
    alert.buttons = {vxLocalized("OK")};
    alert.runModal();
}

// ---- view ----

void VXDenoiseModeViewController::loadView() {
    QHBoxLayout* row = nullptr;
    auto* root = VXOptionBarControls::makeBarView("VXDenoiseModeViewController", row);
    btnStrenthPresets_ = makeButton(root, "btnStrenthPresets", vxLocalizedQString("Strength"));
    btnStrenthPresets_->setMinimumWidth(110);
    row->addWidget(btnStrenthPresets_);
    sliderView_ = new VXSSliderView(root);
    sliderView_->setObjectName("sliderView");
    sliderView_->setTitle(vxLocalizedQString("Amount"));
    sliderView_->setMinValue(0);
    sliderView_->setMaxValue(100);
    sliderView_->setDefaultValue(100);
    sliderView_->setFillValueFrom(0);
    // Set before viewDidLoad installs the slider's block, so the starting value does not reach
    // amountDidChange and leaves no step.
    sliderView_->setValue(100);
    sliderView_->setFixedWidth(220);
    row->addWidget(sliderView_);
    row->addStretch(1);
    btnCancel_ = makeButton(root, "btnCancel", vxLocalizedQString("Cancel"));
    btnDone_ = makeButton(root, "btnDone", vxLocalizedQString("Apply"));
    row->addWidget(btnCancel_);
    row->addWidget(btnDone_);
    setView(root);
    // The root view is the context of these connections, so they end with it although the lambdas
    // hold a plain pointer to the bar.
    QObject::connect(btnStrenthPresets_, &QAbstractButton::clicked, root, [this] { btnStrengthPressed(btnStrenthPresets_); });
    QObject::connect(btnDone_, &QAbstractButton::clicked, root, [this] { btnDonePressed(btnDone_); });
    QObject::connect(btnCancel_, &QAbstractButton::clicked, root, [this] { cancelButtonClick(btnCancel_); });
}

void VXDenoiseModeViewController::viewDidLoad() {
    std::weak_ptr<bool> alive = alive_;
    sliderView_->valueDidChangeBlock = [this, alive](double value) {
        if (auto a = alive.lock(); a && *a) amountDidChange(value);
    };
    // Listening starts before the first tune. If the mode is not ready yet, one of the observers
    // calls tune again later.
    startListening();
    updateBtnStrenthPresetsTitle();
    const auto editor = this->editor();
    // The automatic choice is not an edit by the user, so the document's history is paused until
    // this method ends.
    const VXHistoryPause pause(editor.historyManager());
    tune();
}

// Connects everything from scratch, which makes it fit to be called again: the layer and the
// history observed below are those present now, and later ones need new observers. Without an
// editor or app state the bar ends up with no observers at all.
void VXDenoiseModeViewController::startListening() {
    stopListening();
    const auto editor = this->editor();
    auto state = appState();
    if (!editor || !state) return;
    auto& center = ns::NotificationCenter::defaultCenter();
    std::weak_ptr<VXDenoiseModeViewController> weak =
        std::static_pointer_cast<VXDenoiseModeViewController>(shared_from_this());
    const auto call = [weak](void (VXDenoiseModeViewController::*handler)()) {
        return [weak, handler](const ns::Notification&) {
            if (auto s = weak.lock()) ((*s).*handler)();
        };
    };
    // Observers are bound to this document's state or identity, so bars of other documents do not
    // answer each other's notifications.
    const void* stateId = vxIdentity(state.get());
    observations_.push_back(center.addObserver(kVXTransitChangeCheckNotification, stateId, [weak](const ns::Notification& n) {
        if (auto s = weak.lock()) s->appTransitChangeCheck(n);
    }));
    const void* docId = editor.identity();
    // These two and the animation observer below match the conditions that make tune give up, so
    // it tries again as soon as one of them changes.
    observations_.push_back(center.addObserver(VXAdjustPanelDidChangeVisibilityNotification, docId, call(&VXDenoiseModeViewController::tune)));
    observations_.push_back(center.addObserver(VXPresetsPanelDidChangeVisibilityNotification, docId, call(&VXDenoiseModeViewController::tune)));
    observations_.push_back(center.addObserver(kVXAnimatingStatusDidChange, stateId, call(&VXDenoiseModeViewController::tune)));
    observations_.push_back(center.addObserver(kVXTouchBarDenoisePresetSelectedNotification, stateId,
                                               [weak](const ns::Notification& n) {
                                                   if (auto s = weak.lock()) s->touchBarPresetSelected(n);
                                               }));
    observations_.push_back(center.addObserver(kVXTouchBarDenoiseApplyNotification, stateId, [weak](const ns::Notification&) {
        if (auto s = weak.lock()) s->btnDonePressed(s->btnDone_);
    }));
    if (const auto& layer = state->denoiseSettings().denoiseLayer())
        observations_.push_back(center.addObserver(kVXImageLayerAmountDidChange, vxIdentity(layer.get()),
                                                   call(&VXDenoiseModeViewController::adjustUI)));
    if (auto history = editor.historyManager())
        observations_.push_back(center.addObserver(VXHistoryCurrentLevelDidChangeNotification,
                                                   vxIdentity(history.get()),
                                                   call(&VXDenoiseModeViewController::adjustUI)));
    // The working processor, its layers and the mode's history arrive after the bar has loaded:
    // the bar then hears them and makes its automatic choice.
    observations_.push_back(center.addObserver(kVXWorkingProcessorDidChange, stateId, [weak](const ns::Notification&) {
        // Put off to the main queue because startListening clears observations_, and with it the
        // very observation this callback belongs to.
        ns::MainQueue::async([weak] {
            auto s = weak.lock();
            // The mode may have been left between the notification and this point. Without the
            // test, a bar that had stopped listening would connect itself again.
            if (!s || !s->isListening()) return;
            s->startListening();
            const auto editor = s->editor();
            const VXHistoryPause pause(editor.historyManager());
            s->tune();
        });
    }));
}

void VXDenoiseModeViewController::touchBarPresetSelected(const ns::Notification& note) {
    const auto it = note.userInfo.find("index");
    if (it == note.userInfo.end()) return;
    const int64_t index = it->second.integerValue();
    const Presets& presets = strengthPresets();
    // With four presets, 0 to 3 pass. The -1 that applyStrengthPreset posts for a preset outside
    // the list is refused here.
    if (index < 0 || index >= int64_t(presets.size())) return;
    applyStrengthPreset(presets[std::size_t(index)]);
}
