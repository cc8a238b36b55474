/*
 * Moves a document window from one mode to the next in numbered steps and keeps the panel, preview
 * and tool state that goes with it. transitStart takes the first hold, and nextStep announces step
 * after step while transitCount_ is zero, so a participant delays the transition with a retain and
 * lets it go on with a release. Panel visibility is read from VXAppStateHelper at construction and
 * stored again by the setters, which also post notifications with this object as sender. An event
 * filter on the application feeds modifier keys and pen proximity to the brush or erase settings.
 */
#include "Classes/Service/Services/VXAppStateService.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPointingDevice>
#include <QTabletEvent>
#include <algorithm>
#include <cstdio>

#include "Platform/AppKit/Qt/KeyEvent.h"
#include "Platform/Foundation/MainQueue.h"

#include "Classes/Common/VXNotificationNames.h"
#include "Classes/Service/Services/VXModes.h"
#include "Classes/Service/Services/VXUIConst.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Foundation/Path.h"
#include "VXCore/Services/Workspaces/VXWorkspaceService.h"

// A null pointer gives an empty list, whatever the count says.
VXModes modeArray(std::size_t count, const uint32_t* modes) {
    VXModes out;
    for (std::size_t i = 0; i < count && modes; ++i) out.push_back(modes[i]);
    return out;
}

std::string vxTransitLabel(const std::source_location& where) {
    return "[" + ns::path::lastPathComponent(where.file_name()) + " " + where.function_name() +
           "]:" + std::to_string(where.line());
}

bool VXAppStateService::isMode(VXMode mode, const VXModes& modes) {
    return std::find(modes.begin(), modes.end(), mode) != modes.end();
}

// The sender is this app state's identity, so an observer can tell one document's notifications
// from another's.
void VXAppStateService::post(const char* name, const ns::Dictionary& userInfo) {
    ns::NotificationCenter::defaultCenter().post(name, vxIdentity(this), userInfo);
}

void VXAppStateService::setFileMenuValidationFlag(bool flag) {
    if (fileMenuValidationFlag == flag) return;
    fileMenuValidationFlag = flag;
    post(kVXFileMenuValidationFlagKey, {});
}

// During the steps the current entry is VXModeTransit, so observers must look at the from and to
// entries to learn which modes are involved. In the end notification the current entry equals the
// target.
ns::Dictionary VXAppStateService::modesInfo() const {
    return {{kVXFromMode, ns::Value(fromMode_)}, {kVXCurrentMode, ns::Value(currentMode_)}, {kVXToMode, ns::Value(toMode_)}};
}

void VXAppStateService::transitStart(VXMode mode) {
    // A start is refused while another transition runs, and for the mode already current unless
    // that mode may be entered again. The sub-bar's choice is dropped with it; otherwise it would
    // decide the apply flag of a later, unrelated transition.
    if (currentMode_ == VXModeTransit || (mode == currentMode_ && !isMode(currentMode_, VXModeSets::reenterable()))) {
        applyChosen_ = false;
        return;
    }
    toMode_ = mode;
    needCancel_ = false;
    // Only the sub-bar's buttons choose; any other way into a transition applies.
    if (!applyChosen_) needApply_ = true;
    applyChosen_ = false;
    // The panels are remembered before anything is announced, because the steps may change them.
    // Leaving a mode outside this set keeps the earlier memory.
    if (isMode(currentMode_, VXModeSets::panelSaving())) {
        savedAdjustersVisibility_ = adjustersVisible_;
        savedPresetsVisibility_ = presetsVisible_;
    }
    fromMode_ = currentMode_;
    currentMode_ = VXModeTransit;
    transitStep_ = 0;
    // This hold belongs to the caller, who must release it or the transition never gets past its
    // start. With no other holds the count goes from 0 to 1, the nextStep call below does nothing,
    // and the caller's release brings it back to 0 and runs steps 1 to 5 and the end in one go.
    transitCount_ += 1;
    allNotificationSended_ = false;
    post(kVXTransitStartNotification, modesInfo());
    allNotificationSended_ = true;
    nextStep();
}

void VXAppStateService::transitStartWithRelease(VXMode mode) {
    transitStart(mode);
    transitRelease(vxTransitLabel());
}

// Holds are counted, not matched by label, so each retain needs exactly one release. Outside a
// transition both do nothing, which means a hold asked for too early does not delay the transition
// that follows.
void VXAppStateService::transitRetain(const std::string&) {
    if (currentMode_ != VXModeTransit) return;
    transitCount_ += 1;
}

bool VXAppStateService::transitRetainIfRunning(const std::string& label) {
    if (currentMode_ != VXModeTransit) return false;
    transitRetain(label);
    return true;
}

void VXAppStateService::transitReleaseIfHeld(const std::weak_ptr<VXAppStateService>& state, bool held,
                                             const std::string& label) {
    if (!held) return;
    // The weak pointer lets a delayed completion outlive its document: once the app state is gone
    // there is nothing to release.
    if (auto s = state.lock()) s->transitRelease(label);
}

void VXAppStateService::transitRelease(const std::string&) {
    if (currentMode_ != VXModeTransit) return;
    transitCount_ -= 1;
    if (transitCount_ < 0) {
        // Someone gave back a hold it never took. The count cannot mean anything below zero, so
        // it restarts there; the transition goes on when the holds that remain are released.
        std::fputs("! ! ! WARNING! transitCount < 0\n", stderr);
        transitCount_ = 0;
        return;
    }
    if (transitCount_ == 0) nextStep();
}

void VXAppStateService::transitRevert() {
    transitStart(modeService_.revertMode());
    transitRelease(vxTransitLabel());
}

// The choice is stored before the transition starts because transitStart reads applyChosen_ to
// decide whether to keep needApply_ or set it to true. The flag serves that one start and is
// cleared there.
void VXAppStateService::onSubbarApplyOrCancel(bool apply) {
    needApply_ = apply;
    applyChosen_ = true;
    transitRevert();
}

// fromMode_ and toMode_ keep their old values, so after this call they do not describe how the
// mode was reached.
void VXAppStateService::forceTransit(VXMode mode) {
    currentMode_ = mode;
    modeService_.addMode(mode);
}

void VXAppStateService::nextStep() {
    // Steps run one after the other from here; a release inside a handler only counts, and the
    // step that is being announced moves on once its delivery is over.
    while (allNotificationSended_ && transitCount_ == 0 && currentMode_ == VXModeTransit) {
        // A cancel only sets a flag and takes effect here, between two steps, once all holds are
        // given back. Going from mode 1 to mode 5, both the current and the target mode become 1
        // again. No end notification is posted and the mode service records nothing.
        if (needCancel_) {
            currentMode_ = fromMode_;
            toMode_ = fromMode_;
            post(kVXForceShowSubbar, modesInfo());
            transitStep_ = 0;
            return;
        }
        transitStep_ += 1;
        // While this is false, a release that brings the count to zero returns from nextStep at
        // once, so step 2 is not announced inside the delivery of step 1. Afterwards the loop
        // tests the count: if a handler took a hold, it is 1, the loop stops, and the later
        // release resumes with step 2.
        allNotificationSended_ = false;
        switch (transitStep_) {
            case 1: {
                // Participants learn here whether the changes of the mode being left are to be
                // applied or dropped. This goes out before the sub-bar is told to hide.
                post(kVXTransitChangeCheckNotification, {{kVXApplyMode, ns::Value(needApply_)}});
                post(kVXTransitHideSubbarNotification, modesInfo());
                break;
            }
            case 2: post(kVXTransitPreEscapeNotification, modesInfo()); break;
            case 3:
                post(kVXTransitPostEscapeNotification, modesInfo());
                allNotificationSended_ = true;
                // The panels change only after the post-escape handlers have run and before the
                // new mode is announced in step 4. The continue tests the loop condition again, so
                // a hold taken by a panel handler still delays step 4.
                restorePanels();
                continue;
            case 4: post(kVXTransitPreEnterNotification, modesInfo()); break;
            case 5: post(kVXTransitPostEnterNotification, modesInfo()); break;
            default: {
                // An end handler may start the next transition at once: what follows belongs to
                // the one that ended.
                const VXMode target = toMode_;
                currentMode_ = target;
                allNotificationSended_ = true;
                post(kVXTransitEndNotification, modesInfo());
                // If an end handler has started another transition, currentMode_ is VXModeTransit
                // again, and the step number and apply flag already belong to that one. Resetting
                // them would make it repeat steps or lose its choice to apply.
                if (currentMode_ != VXModeTransit) transitStep_ = 0;
                setClippedPixelsModeAvailable(isMode(target, VXModeSets::clipping()));
                if (currentMode_ != VXModeTransit) needApply_ = false;
                applyUserLevel();
                modeService_.addMode(target);
                return;
            }
        }
        allNotificationSended_ = true;
    }
}

// Going from a re-enterable mode to the navigation mode leaves the panels as they are. Otherwise a
// target in the restoring set gets the remembered visibility back, and any other target hides both
// panels. The setters are called without saving, so hiding the panels for a mode does not
// overwrite the stored preference.
void VXAppStateService::restorePanels() {
    if (isMode(fromMode_, VXModeSets::reenterable()) && toMode_ == modeService_.navigationMode()) return;
    if (isMode(toMode_, VXModeSets::panelRestoring())) {
        setAdjustersVisible(savedAdjustersVisibility_);
        setPresetsVisible(savedPresetsVisibility_);
    } else {
        setAdjustersVisible(false);
        setPresetsVisible(false);
    }
}

// Runs at the end of a transition and acts only when onboarding was left with a level pending.
// Clearing the level makes the popover appear once, so adjustPanelsForUserLevels must have run
// before this point.
void VXAppStateService::applyUserLevel() {
    if (fromMode_ != VXModeOnboarding || userLevel_ == 0) return;
    post(VXPresetsShowGroupsPopoverNotification, {});
    userLevel_ = 0;
}

// The modifier-key and tablet-proximity monitors: an application-wide event filter that passes
// every event on unchanged.
class VXAppStateEventMonitor : public QObject {
public:
    // The filter sits on the application, so it sees events for objects of other windows too, and
    // the monitor of each living app state hears the same key. Qt also delivers pen proximity
    // events to the application object, where a filter on a window would miss them.
    explicit VXAppStateEventMonitor(VXAppStateService* appState) : appState_(appState) {
        if (qApp) qApp->installEventFilter(this);
    }
    ~VXAppStateEventMonitor() override {
        if (qApp) qApp->removeEventFilter(this);
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        switch (event->type()) {
            case QEvent::KeyPress:
            case QEvent::KeyRelease: {
                auto* key = static_cast<QKeyEvent*>(event);
                // A held modifier can send repeated presses, which are no change of state.
                if (key->isAutoRepeat()) break;
                switch (key->key()) {
                    case Qt::Key_Shift:
                    case Qt::Key_Control:
                    case Qt::Key_Alt:
                    case Qt::Key_Meta:
                    case Qt::Key_AltGr: {
                        ns::Event e;
                        e.type = ns::Event::Type::FlagsChanged;
                        e.keyCode = uint16_t(key->nativeScanCode());
                        e.modifierFlags = ns::modifierFlagsFromQt(key->modifiers(), key->key());
                        appState_->flagsChanged(e);
                        break;
                    }
                    default: break;
                }
                break;
            }
            case QEvent::TabletEnterProximity:
            case QEvent::TabletLeaveProximity: {
                auto* tablet = static_cast<QTabletEvent*>(event);
                ns::Event e;
                e.type = ns::Event::Type::TabletProximity;
                e.enteringProximity = event->type() == QEvent::TabletEnterProximity;
                e.pointingDeviceType = tablet->pointerType() == QPointingDevice::PointerType::Eraser ? 3
                                       : tablet->pointerType() == QPointingDevice::PointerType::Pen ? 1
                                                                                                     : 0;
                appState_->proximityChanged(e);
                break;
            }
            default: break;
        }
        return false;
    }

private:
    // Not owned: the app state owns this monitor, so the pointer stays valid for the monitor's
    // whole life. The monitor is declared after the tool settings and is therefore destroyed
    // before them, which ends the event flow while they still exist.
    VXAppStateService* appState_;
};

// The fields are filled directly and not through the setters, so construction posts no panel
// notifications and sends no marks. The remembered visibility starts as the stored one, which
// gives restorePanels a sensible value before any mode has saved its panels.
VXAppStateService::VXAppStateService() : eventMonitor_(std::make_unique<VXAppStateEventMonitor>(this)) {
    histogramVisible_ = panelsStateManager_.histogramVisibilityValue();
    layersVisible_ = panelsStateManager_.layersVisibilityValue();
    singleViewMode_ = panelsStateManager_.singleViewModeValue();
    imageInfoAvailable_ = panelsStateManager_.imageInfoVisibilityValue();
    presetsVisible_ = panelsStateManager_.presetVisibilityValue();
    adjustersVisible_ = panelsStateManager_.adjusterVisibilityValue();
    savedPresetsVisibility_ = presetsVisible_;
    savedAdjustersVisibility_ = adjustersVisible_;
    saveDefaultWorkspaceByIdentifier = [](const std::string& identifier) {
        VXWorkspaceService::saveDefaultWorkspaceByIdentifier(identifier);
    };
}

// Defined here because the header only forward-declares the event monitor, and the unique_ptr
// needs the complete type to delete it.
VXAppStateService::~VXAppStateService() = default;

void VXAppStateService::mark(int64_t mark) {
    if (delegate_) delegate_->reactionMark(mark);
}

// Unlike the presets and adjusters, the histogram and layers have no early return and no save
// option: even an unchanged value is handed to the store, announced and marked.
void VXAppStateService::setHistogramVisible(bool visible) {
    histogramVisible_ = visible;
    panelsStateManager_.updatehistogramVisibilityValue(visible);
    post(kVXToolbarUpdateNotification, {});
    mark(VXUIIdHisto);
}

void VXAppStateService::setLayersVisible(bool visible) {
    layersVisible_ = visible;
    panelsStateManager_.updateLayersVisibilityValue(visible);
    post(kVXToolbarUpdateNotification, {});
    mark(VXUIIdLayersVisible);
}

// The mark goes out after the field has changed, the reverse of setAdjustersVisible. Keep each
// order, since the delegate can read this state while it handles the mark.
void VXAppStateService::setPresetsVisible(bool visible, bool saveToDefaults) {
    if (visible == presetsVisible_) return;
    presetsVisible_ = visible;
    mark(VXUIIdPresetsVisible);
    if (saveToDefaults) panelsStateManager_.updatePresetVisibilityValue(visible);
    post(kVXTopbarPresetsVisibleChangeStateNotification, {{"status", ns::Value(visible)}});
}

void VXAppStateService::setAdjustersVisible(bool visible, bool saveToDefaults) {
    if (visible == adjustersVisible_) return;
    // The rules see the old state here: the mark goes out before the change.
    mark(VXUIIdAdjustersVisible);
    adjustersVisible_ = visible;
    if (saveToDefaults) panelsStateManager_.updateAdjusterVisibilityValue(visible);
    post(kVXTopbarAdjustersVisibleChangeStateNotification, {{"status", ns::Value(visible)}});
}

void VXAppStateService::setImageInfoAvailable(bool available, bool saveToDefaults) {
    if (available == imageInfoAvailable_) return;
    imageInfoAvailable_ = available;
    if (saveToDefaults) panelsStateManager_.updateImageInfoVisibilityValue(available);
    post(kVXAppStateShowInfoChangeNotification, {});
}

void VXAppStateService::setSingleViewMode(bool on) {
    if (on == singleViewMode_) return;
    singleViewMode_ = on;
    // The mode is already set when the filters are told to collapse, so a handler that asks sees
    // single view on.
    if (on) collapseAllFilters();
    panelsStateManager_.updateSingleViewModeValue(on);
}

void VXAppStateService::collapseAllFilters() { post(kVXCollapseAllFiltersNotification, {}); }

void VXAppStateService::expandAllFilters() {
    // Single view goes off first, so handlers of the expand notification no longer see it on.
    setSingleViewMode(false);
    post(kVXExpandAllFiltersNotification, {});
}

void VXAppStateService::setFilterCatalogVisible(bool visible) {
    if (visible == filterCatalogVisible_) return;
    filterCatalogVisible_ = visible;
    post(kVXFilterCatalogDidChangeVisibility, {});
    mark(VXUIIdFilterAdd);
}

void VXAppStateService::setCompareEnabled(bool enabled) {
    if (enabled == compareEnabled_) return;
    compareEnabled_ = enabled;
    // The flag is the stored value. compareEnabled() still answers false while quick compare is
    // on, so an observer that asks the getter can get a different answer from the one in the
    // notification.
    post(kVXTopbarCompareNotification, {{"flag", ns::Value(enabled)}});
}

void VXAppStateService::setQuickCompareEnabled(bool enabled) {
    if (enabled == quickCompareEnabled_) return;
    quickCompareEnabled_ = enabled;
    post(kVXTopbarQuickCompareNotification, {{"flag", ns::Value(enabled)}});
}

void VXAppStateService::setImageFullScreen(bool fullScreen) {
    if (fullScreen == imageFullScreen_) return;
    imageFullScreen_ = fullScreen;
    post(kVXImageFullScreenDidChangeNotification, {});
}

void VXAppStateService::setAnimating(bool animating) {
    if (animating == animating_) return;
    animating_ = animating;
    post(kVXAnimatingStatusDidChange, {});
}

void VXAppStateService::zoomWithType(int64_t type) {
    post(kVXPreviewDidSelectedZoomNotification, {{"type", ns::Value(type)}});
}

void VXAppStateService::zoomWithType(int64_t type, bool animated) {
    post(kVXPreviewDidSelectedZoomNotification, {{"type", ns::Value(type)}, {"animated", ns::Value(animated)}});
}

void VXAppStateService::zoomWithPercent(double percent) {
    // A free percentage uses the same notification as the other zoom types, with type 5 and an
    // extra entry that carries the value unscaled.
    post(kVXPreviewDidSelectedZoomNotification, {{"type", ns::Value(int64_t(5))}, {"percent", ns::Value(percent)}});
}

void VXAppStateService::createNewPreset() { post(kVXToolbarCreateNewPresetNotification, {}); }

void VXAppStateService::focusAreaWithConfiguration(const ns::Dictionary& configuration) {
    post(kVXToolbarFocusAreaAppearanceNotification, configuration);
}

void VXAppStateService::focusAreaDidChange(const ns::Dictionary& region) {
    post(kVXToolbarFocusAreaRegionDidChangeNotification, region);
}

void VXAppStateService::gradientToolAddModeButtonClicked() {
    post(kVXMaskChangeModeNotification, {{"Mode", ns::Value(int64_t(0))}});
}

void VXAppStateService::gradientToolSubtractModeButtonClicked() {
    post(kVXMaskChangeModeNotification, {{"Mode", ns::Value(int64_t(1))}});
}

void VXAppStateService::radialGradientToolInvertButtonClicked() {
    post(kVXRadialGradientToolDidInvertNotification, {{"Mode", ns::Value(int64_t(1))}});
}

void VXAppStateService::configureWithOriginalImage(const ns::Value& image) {
    ns::MainQueue::postNotification(kVXPreviewConfigureOriginalImageNotification, vxIdentity(this),
                                                {{"image", image}});
}

void VXAppStateService::setCroppedLowResShouldBeUpdated(bool) {
    // The argument is not read: every call asks for a new rendering, even one with false.
    ns::MainQueue::postNotification(VXCroppedLowResShouldBeUpdatedNotification, vxIdentity(this));
}

void VXAppStateService::setCroppedBackgroundValid(bool valid) {
    if (valid == croppedBackgroundValid_) return;
    croppedBackgroundValid_ = valid;
    // Only the change from invalid to valid is announced. To announce a newly made background, the
    // flag must first have been set to false.
    if (valid)
        ns::MainQueue::postNotification(VXCroppedBackgroundDidBecomeValidNotification, vxIdentity(this));
}

void VXAppStateService::setWorkingProcessor(std::shared_ptr<VXImageProcessorProtocol> processor) {
    // The comparison is by pointer, so changing the settings of the same processor announces
    // nothing.
    if (processor == workingProcessor_) return;
    workingProcessor_ = std::move(processor);
    ns::MainQueue::postNotification(kVXWorkingProcessorDidChange, vxIdentity(this));
}

void VXAppStateService::setClippedPixelsShown(bool shown) {
    // This compares with either kind being shown. With only the cold pixels on, a call with true
    // returns here and the hot ones stay off. When both are off and the mode has no clipping
    // display, a call with true still posts, with both flags false.
    if (shown == isClippedPixelsShown()) return;
    coldPixelsShown_ = hotPixelsShown_ = shown && clippedPixelsModeAvailable_;
    post(kVXClippedPixelsModeDidChangeNotification,
         {{"coldPixelsShown", ns::Value(coldPixelsShown_)}, {"hotPixelsShown", ns::Value(hotPixelsShown_)}});
}

void VXAppStateService::setColdPixelsShown(bool shown) {
    if (shown == coldPixelsShown_) return;
    coldPixelsShown_ = shown && clippedPixelsModeAvailable_;
    post(kVXClippedPixelsModeDidChangeNotification, {{"coldPixelsShown", ns::Value(coldPixelsShown_)}});
}

void VXAppStateService::setHotPixelsShown(bool shown) {
    if (shown == hotPixelsShown_) return;
    hotPixelsShown_ = shown && clippedPixelsModeAvailable_;
    post(kVXClippedPixelsModeDidChangeNotification, {{"hotPixelsShown", ns::Value(hotPixelsShown_)}});
}

void VXAppStateService::setClippedPixelsModeAvailable(bool available) {
    if (available == clippedPixelsModeAvailable_) return;
    // The choice is saved only when the display is about to go away, while the fields still hold
    // what the user had on.
    if (clippedPixelsModeAvailable_) {
        savedColdPixelsShown_ = coldPixelsShown_;
        savedHotPixelsShown_ = hotPixelsShown_;
    }
    // Must be set before the setters run, because they mask their argument with it. With cold on
    // and hot off, leaving saves true and false and turns cold off; coming back turns cold on
    // again. Set any later, the restored values would all be masked to false.
    clippedPixelsModeAvailable_ = available;
    if (available) {
        setColdPixelsShown(savedColdPixelsShown_);
        setHotPixelsShown(savedHotPixelsShown_);
    } else {
        setColdPixelsShown(false);
        setHotPixelsShown(false);
    }
}

VXBrushSettings& VXAppStateService::brushSettings() {
    if (!brushSettings_) brushSettings_ = std::make_unique<VXBrushSettings>();
    return *brushSettings_;
}

VXCropModeSettings& VXAppStateService::cropModeSettings() {
    if (!cropModeSettings_) cropModeSettings_ = std::make_shared<VXCropModeSettings>();
    return *cropModeSettings_;
}

VXEraseSettings& VXAppStateService::eraseSettings() {
    // The erase settings get a pointer to this app state, which owns them and so outlives them.
    if (!eraseSettings_) eraseSettings_ = std::make_unique<VXEraseSettings>(this);
    return *eraseSettings_;
}

VXDenoiseSettings& VXAppStateService::denoiseSettings() {
    if (!denoiseSettings_) denoiseSettings_ = std::make_unique<VXDenoiseSettings>();
    return *denoiseSettings_;
}

VXTransformSettings& VXAppStateService::transformSettings() {
    if (!transformSettings_) transformSettings_ = std::make_unique<VXTransformSettings>();
    return *transformSettings_;
}

VXCloneAndStampSettings& VXAppStateService::cloneAndStampSettings() {
    if (!cloneAndStampSettings_) cloneAndStampSettings_ = std::make_unique<VXCloneAndStampSettings>();
    return *cloneAndStampSettings_;
}

// The test is on currentMode_, so the tool being entered hears modifiers only once the transition
// has ended, and the tool being left stops hearing them when it starts. The first event in a mode
// creates the settings if nothing else has.
void VXAppStateService::flagsChanged(const ns::Event& event) {
    if (currentMode_ == 5)
        eraseSettings().flagsChanged(event);
    else if (currentMode_ == 1)
        brushSettings().flagsChanged(event);
}

void VXAppStateService::proximityChanged(const ns::Event& event) {
    if (currentMode_ == 5)
        eraseSettings().proximityChanged(event);
    else if (currentMode_ == 1)
        brushSettings().proximityChanged(event);
}

// Level 1 opens with the presets alone and leaves the default workspace untouched. Level 2 adds
// the adjusters and the essentials workspace. Any other level except 0 also shows the histogram
// and layers and takes the default workspace.
void VXAppStateService::adjustPanelsForUserLevels() {
    if (userLevel_ == 0) return;
    const bool adjusters = userLevel_ != 1;
    const bool panels = userLevel_ != 1 && userLevel_ != 2;
    panelsStateManager_.updatePresetVisibilityValue(true);
    panelsStateManager_.updateAdjusterVisibilityValue(adjusters);
    setHistogramVisible(panels);
    setLayersVisible(panels);
    if (userLevel_ == 2)
        saveDefaultWorkspaceByIdentifier("essentials");
    else if (userLevel_ != 1)
        saveDefaultWorkspaceByIdentifier("default");
    setCompareEnabled(true);
    // The presets and adjusters do not change on screen here: they are only stored and remembered,
    // and restorePanels shows them when a transition reaches a mode that restores its panels.
    savedPresetsVisibility_ = panelsStateManager_.presetVisibilityValue();
    savedAdjustersVisibility_ = panelsStateManager_.adjusterVisibilityValue();
}

void VXAppStateService::syncWith(const VXAppStateService& other) {
    toMode_ = other.currentMode();
    // Only the target is taken over; no transition starts here. With the current mode at 0, a
    // later transitStart to the target is not refused as the mode already shown, unless the target
    // is 0 itself.
    currentMode_ = 0;
    setHistogramVisible(other.isHistogramVisible());
    setLayersVisible(other.isLayersVisible());
    setImageInfoAvailable(other.isImageInfoAvailable());
    setPresetsVisible(other.isPresetsVisible());
    setAdjustersVisible(other.isAdjustersVisible());
    setSingleViewMode(other.isSingleViewMode());
}
