/*
 * Runs the option bar of erase mode, from marking and erasing to closing. The tool and size
 * controls write to the erase settings, whose notifications come back to refresh the pushed
 * buttons and the size label. An erase run goes through applyEraseCompletion and answers later in
 * eraseDidSucceed or eraseDidFail, with the mode's history in a temporary, paused state in
 * between. Leaving starts in appTransitChangeCheck, which holds the transition, erases leftover
 * marks if needed and ends in completionWithApply. There the picture file is moved first, then the
 * mode is taken down, and last the document gets its new layer.
 */
#include "Classes/Application/UserStories/Option/Controllers/VXEraseModeOptionSegment/VXEraseModeOptionSegment.h"

#include <QHBoxLayout>
#include <algorithm>
#include <cmath>

#include "Classes/Application/UserStories/Option/Controllers/VXOptionBarControls.h"
#include "Classes/Application/UserStories/VXProgress.h"
#include "Classes/Common/KLCommon+Popovers.h"
#include "Classes/Common/VXNotificationNames.h"
#include "Classes/Common/Views/VXSingleSliderPopoverController.h"
#include "Classes/Service/Services/ToolSettings/VXEraseSettings.h"
#include "Classes/Service/Services/VXAppStateService.h"
#include "Platform/AppKit/Qt/Alert.h"
#include "Platform/Foundation/FileManager.h"
#include "Platform/Foundation/Path.h"
#include "Platform/VXClasses/VXTCropDescription.h"
#include "Platform/VXServices/VXSLocalization.h"
#include "Platform/VXServices/VXSLogger.h"
#include "VXCore/ImageProcessing/VXHistoryManager/VXHistoryManagerProtocol.h"
#include "VXCore/ImageProcessing/VXHistoryManager/VXHistoryPause.h"
#include "VXCore/ImageProcessing/VXIPLayer.h"
#include "VXCore/ImageProcessing/VXImageProcessorProtocol.h"
#include "VXCore/ImageProcessing/VXLayerMaskProtocol.h"

VX_REGISTER_CLASS(VXEraseModeOptionSegment)

namespace {

using VXOptionBarControls::makeButton;

// Names two history steps: each run in the mode's history, and the single step that Done adds to
// the document's history.
constexpr const char* kEraseApplyStep = "Erase: Apply";
constexpr double kPopoverTopOffset = -10;


}  // namespace

VXEraseModeOptionSegment::VXEraseModeOptionSegment() : VXViewController("VXEraseModeOptionSegment") {}

// The flag is lowered before the popover is dismissed. The popover's callbacks hold a raw this and
// test the flag, so a close or value callback arriving during or after the dismissal does nothing.
VXEraseModeOptionSegment::~VXEraseModeOptionSegment() {
    *alive_ = false;
    VXOptionBarControls::dismissSliderPopover(sliderPopoverController_);
}

VXEditorContext VXEraseModeOptionSegment::editor() const { return VXEditorContext::of(mainModel()); }

std::shared_ptr<VXAppStateService> VXEraseModeOptionSegment::appState() const {
    return VXOptionBarControls::appStateOf(mainModel());
}

// The pointer refers to a member of the state service, and the local reference to that service
// ends on return. Fetch it again for each use and don't store it. It is null when there is no app
// state.
VXEraseSettings* VXEraseModeOptionSegment::eraseSettings() const {
    auto state = appState();
    return state ? &state->eraseSettings() : nullptr;
}

// A diameter, and 0 without an app state. The settings hold the radius, so a radius of 12.75 gives
// 25.5.
double VXEraseModeOptionSegment::size() const {
    const VXEraseSettings* s = eraseSettings();
    return s ? 2 * s->brushRadius() : 0;
}

void VXEraseModeOptionSegment::setSize(double size) {
    VXEraseSettings* s = eraseSettings();
    if (!s) return;
    // The limits apply to the diameter, and halving comes after: 300 is held to 200 and stored as
    // radius 100, 5 is raised to 20 and stored as 10. The label is not set here; radiusDidChange
    // does that when VXCursorDidChangeNotification arrives from the settings.
    s->setBrushRadius(std::clamp(size, double(kVXEraseBrushSizeValues.min), double(kVXEraseBrushSizeValues.max)) / 2);
}

// ---- view ----

void VXEraseModeOptionSegment::loadView() {
    auto* root = new QWidget;
    root->setObjectName("VXEraseModeOptionSegment");
    root->setAttribute(Qt::WA_TranslucentBackground);
    auto* row = new QHBoxLayout(root);
    row->setContentsMargins(10, 0, 10, 0);
    row->setSpacing(6);

    brushButton_ = makeButton(root, "brushButton", vxLocalizedQString("Brush"));
    eraseButton_ = makeButton(root, "eraseButton", vxLocalizedQString("Eraser"));
    poligonButton_ = makeButton(root, "poligonButton", vxLocalizedQString("Lasso"));
    for (VXButton* b : {brushButton_.data(), eraseButton_.data(), poligonButton_.data()}) row->addWidget(b);

    sizeFineTuneTextField_ = VXOptionBarControls::makeLabel(root, "sizeFineTuneTextField", "Size:");
    sizeValueButton_ = makeButton(root, "sizeValueButton", "000");
    row->addSpacing(12);
    row->addWidget(sizeFineTuneTextField_);
    row->addWidget(sizeValueButton_);
    // The stretch takes the spare width, so Clear, Erase and Done sit at the right end.
    row->addStretch(1);

    clearButton_ = makeButton(root, "clearButton", vxLocalizedQString("Clear"));
    runEraseButton_ = makeButton(root, "runEraseButton", vxLocalizedQString("Erase"));
    applyButton_ = makeButton(root, "applyButton", vxLocalizedQString("Done"));
    for (VXButton* b : {clearButton_.data(), runEraseButton_.data(), applyButton_.data()}) row->addWidget(b);
    setView(root);

    // The lambdas capture a raw this. With root as the context object, Qt drops these connections
    // when root is destroyed, so no click is delivered after the view is gone.
    QObject::connect(brushButton_, &QAbstractButton::clicked, root, [this] { brushButtonClick(brushButton_); });
    QObject::connect(eraseButton_, &QAbstractButton::clicked, root, [this] { eraseBrushButtonClick(eraseButton_); });
    QObject::connect(poligonButton_, &QAbstractButton::clicked, root, [this] { poligonButtonClick(poligonButton_); });
    QObject::connect(sizeValueButton_, &QAbstractButton::clicked, root, [this] { btnSizePressed(sizeValueButton_); });
    QObject::connect(clearButton_, &QAbstractButton::clicked, root, [this] { clearButtonClick(clearButton_); });
    QObject::connect(runEraseButton_, &QAbstractButton::clicked, root, [this] { eraseButtonClick(runEraseButton_); });
    QObject::connect(applyButton_, &QAbstractButton::clicked, root, [this] { doneButtonClick(applyButton_); });
}

void VXEraseModeOptionSegment::viewDidLoad() {
    radiusDidChange();
    std::weak_ptr<bool> alive = alive_;
    // The delta is signed and counts in diameter units: at size 50 a delta of -3 gives 47, and
    // setSize stops the result at the limits. An open popover is closed first, so its slider does
    // not stay up beside a size it did not set.
    sizeFineTuneTextField_->setFineTuneHandler([this, alive](int64_t delta) {
        if (auto a = alive.lock(); !a || !*a) return;
        if (sliderPopoverController_) sliderPopoverController_->closePopover();
        setSize(size() + double(delta));
    });
    // Each entry starts in brush mode. The buttons are then set directly, so they are right
    // without relying on a notification.
    if (VXEraseSettings* s = eraseSettings()) s->showBrushMode();
    validateEraseMode();
}

// ---- state ----

void VXEraseModeOptionSegment::radiusDidChange() {
    // Truncated, not rounded: a radius of 12.75 shows 25.
    if (sizeValueButton_) sizeValueButton_->setText(QString::number(static_cast<long long>(size())));
}

// Clears all three buttons and then pushes at most one, so two tools can never look active
// together. Testing brushButton_ stands for all three, as loadView creates them together; before
// that there is nothing to update.
void VXEraseModeOptionSegment::validateEraseMode() {
    const VXEraseSettings* s = eraseSettings();
    if (!brushButton_) return;
    brushButton_->setPushed(false);
    eraseButton_->setPushed(false);
    poligonButton_->setPushed(false);
    // In hand mode no marking tool is shown as active, whatever draw mode is still set.
    if (!s || s->isHandMode()) return;
    switch (s->drawMode()) {
        case VXEraseSettings::kBrush: brushButton_->setPushed(true); break;
        case VXEraseSettings::kEraser: eraseButton_->setPushed(true); break;
        case VXEraseSettings::kPolygon: poligonButton_->setPushed(true); break;
        // Other modes, such as the kNone set on closing, leave all buttons up.
        default: break;
    }
}

// ---- actions ----

void VXEraseModeOptionSegment::brushButtonClick(QWidget*) {
    // A click on the active brush switches to the mark eraser. From any other mode, lasso
    // included, it selects the brush.
    if (VXEraseSettings* s = eraseSettings())
        s->setDrawMode(s->drawMode() == VXEraseSettings::kBrush ? VXEraseSettings::kEraser : VXEraseSettings::kBrush);
    validateEraseMode();
}

// The mirror of brushButtonClick: a click on the active eraser goes back to the brush, and from
// any other mode it selects the eraser.
void VXEraseModeOptionSegment::eraseBrushButtonClick(QWidget*) {
    if (VXEraseSettings* s = eraseSettings())
        s->setDrawMode(s->drawMode() == VXEraseSettings::kEraser ? VXEraseSettings::kBrush : VXEraseSettings::kEraser);
    validateEraseMode();
}

// Unlike the other two tools this one does not toggle; a second click asks for the lasso again.
void VXEraseModeOptionSegment::poligonButtonClick(QWidget*) {
    if (VXEraseSettings* s = eraseSettings()) s->showPoligonMode();
    validateEraseMode();
}

void VXEraseModeOptionSegment::btnSizePressed(QWidget* sender) {
    if (!eraseSettings()) return;
    std::weak_ptr<bool> alive = alive_;
    const auto v = kVXEraseBrushSizeValues;
    // The slider works in diameters, the same unit as size() and setSize(), so no conversion is
    // needed in the value callback. The pointer is only borrowed: the close callback resets it,
    // and code that uses it must test it for null first.
    sliderPopoverController_ = KLCommon::createAndPresentSingleSliderPopover(
        sender, {int(v.min), int(v.max), int(v.def)}, size(), kPopoverTopOffset,
        [this, alive](double value) {
            if (auto a = alive.lock(); a && *a) setSize(value);
        },
        [this, alive] {
            if (auto a = alive.lock(); a && *a) sliderPopoverController_ = nullptr;
        });
}

void VXEraseModeOptionSegment::clearButtonClick(QWidget*) {
    auto state = appState();
    auto copy = state ? state->workingProcessor() : nullptr;
    auto layer = copy ? copy->editedLayer() : nullptr;
    // A layer can only have come from an existing state, so state needs no further test below.
    if (!layer) return;
    if (auto mask = layer->mask()) mask->clearMaskWithNextDelete(false);
    // Runs even when the layer had no mask to clear. completionWithApply also calls this method
    // while closing, so it must keep working without a sender.
    state->eraseSettings().prepareMaskOfLayer(layer.get());
}

// The null completion selects the path that trims older erased pictures and ends the progress
// sheet in eraseDidSucceed.
void VXEraseModeOptionSegment::eraseButtonClick(QWidget*) { applyEraseCompletion(nullptr); }

void VXEraseModeOptionSegment::doneButtonClick(QWidget* sender) {
    // Disabling the button stops a second click from asking again while the transition is under
    // way. The touch bar passes no sender.
    if (sender) sender->setEnabled(false);
    // This only asks the app state to leave the mode. The closing itself runs in
    // appTransitChangeCheck, once the state's check notification arrives.
    if (auto state = appState()) state->onSubbarApplyOrCancel(true);
}

void VXEraseModeOptionSegment::touchBarErase() { eraseButtonClick(nullptr); }
void VXEraseModeOptionSegment::touchBarApply() { doneButtonClick(nullptr); }

// ---- the erase run ----

void VXEraseModeOptionSegment::applyEraseCompletion(std::function<void()> completion) {
    const auto editor = this->editor();
    auto state = appState();
    auto copy = state ? state->workingProcessor() : nullptr;
    auto layer = copy ? copy->editedLayer() : nullptr;
    // With nothing marked the completion is not called either. A caller that depends on it must
    // check the mask first, as closeWithApply does.
    if (!layer || layer->isMaskEmpty()) return;
    // Everything the run changes in the copy belongs to one step of the mode's history.
    auto history = editor.historyManager();
    // The order matters: the step is registered inside the temporary mode, and only then is the
    // history paused. Pausing first would have the step registered on a paused history.
    if (history) {
        history->startTemporaryHistoryMode();
        history->registerHistoryWithActionName(kEraseApplyStep);
        runPause_ = std::make_unique<VXHistoryPause>(history);
    }
    VXProgress::beginProgressForWindow(state->currentWindow(), "Erasing...");
    // Lowered before the run starts, so that eraseDidSucceed can tell whether the background has
    // become valid again since then.
    state->setCroppedBackgroundValid(false);
    // The bar stays until the run has answered, even if the slot lets go of it meanwhile.
    auto self = std::static_pointer_cast<VXEraseModeOptionSegment>(shared_from_this());
    // Both callbacks carry the history manager that was put into temporary mode here, so that same
    // one is closed even if the editor's alternate manager has changed by the time the run
    // answers.
    copy->applyEraseCompletion(
        [self, history, completion](std::shared_ptr<VXIPLayer> erased) { self->eraseDidSucceed(erased, history, completion); },
        [self, history](const std::string& title, const std::string& message) { self->eraseDidFail(title, message, history); });
}

void VXEraseModeOptionSegment::eraseDidSucceed(const std::shared_ptr<VXIPLayer>& erased,
                                               const std::shared_ptr<VXHistoryManagerProtocol>& history,
                                               const std::function<void()>& completion) {
    auto state = appState();
    auto copy = state ? state->workingProcessor() : nullptr;
    bool removed = false;
    if (copy) {
        copy->clearEraseLayer();
        if (!completion) {
            // Only the newest erased picture stays, between the initial layer and the erase layer.
            auto list = copy->layers();
            const bool firstIsInitial = !list.empty() && list.front() == copy->initialLayer();
            // With the initial layer in front three layers may stay, otherwise two. For example,
            // initial, A, B, erase layer has four entries: A at index 1 is removed, three remain
            // and the loop ends. Without the initial layer, A, B, erase layer loses A at index 0.
            const std::size_t keep = firstIsInitial ? 3 : 2;
            while (list.size() > keep) {
                copy->removeLayer(firstIsInitial ? list[1] : list[0]);
                removed = true;
                const std::size_t before = list.size();
                list = copy->layers();
                if (list.size() >= before) break;  // the processor refused: no endless loop
            }
        }
    }
    // The mode's own history closes the run before Done takes the document's history back, so
    // the temporary mode never reaches the document's.
    runPause_.reset();
    if (history) {
        // A run that neither produced a picture nor removed a layer leaves no step in the mode's
        // history.
        if (erased || removed) history->applyTemporaryHistory();
        else history->cancelTemporaryHistory();
    }
    // The progress sheet is left up on this path, because completionWithApply carries on with the
    // work and starts a sheet only if none is active.
    if (completion) {
        completion();
        return;
    }
    // If the background is already valid, its notification may have passed, and waiting for it
    // could leave the sheet up. Only an invalid background is waited for.
    if (state && state->isCroppedBackgroundValid()) VXProgress::endProgressForWindow(state->currentWindow());
    else endSheetWhenBackgroundIsValid();
}

void VXEraseModeOptionSegment::endSheetWhenBackgroundIsValid() {
    auto state = appState();
    if (!state) return;
    // The handler is stored in this bar and holds the state weakly, so a pending wait does not
    // keep the service alive.
    std::weak_ptr<VXAppStateService> weakState = state;
    backgroundObservation_ = ns::NotificationCenter::defaultCenter().addObserver(
        VXCroppedBackgroundDidBecomeValidNotification, vxIdentity(state.get()), [this, weakState](const ns::Notification&) {
            // One notification is enough: the observation ends itself before the sheet is closed.
            // completionWithApply also removes it, in case the mode closes while the wait is still
            // on.
            backgroundObservation_.remove();
            if (auto s = weakState.lock()) VXProgress::endProgressForWindow(s->currentWindow());
        });
}

void VXEraseModeOptionSegment::eraseDidFail(const std::string& title, const std::string& message,
                                            const std::shared_ptr<VXHistoryManagerProtocol>& history) {
    auto state = appState();
    // The pause is lifted before the temporary history is cancelled, the same order as in
    // eraseDidSucceed. The run's completion is not called on failure, so a closing that waits for
    // it does not go on.
    runPause_.reset();
    if (history) history->cancelTemporaryHistory();
    // The sheet ends before the alert, which is modal and would otherwise run with the progress
    // still showing.
    if (state) VXProgress::endProgressForWindow(state->currentWindow());
    showAlert(vxLocalized(title), vxLocalized(message));
    if (state) {
        // A Done waiting for this run stays in erase mode, with the marks as they are.
        state->transitCancel();
        // Uses the label that appTransitChangeCheck retained with; retain and release must agree
        // on it.
        state->transitRelease(vxTransitLabel());
    }
}

// Expects text that is already localized; only the button title is translated here.
void VXEraseModeOptionSegment::showAlert(const std::string& title, const std::string& message) const {
    ns::Alert alert;
    alert.messageText = title;
    alert.informativeText = message;
    alert.buttons = {vxLocalized("OK")};
    alert.runModal();
}

// ---- leaving the mode ----

void VXEraseModeOptionSegment::appTransitChangeCheck(const ns::Notification& notification) {
    auto state = appState();
    if (!state) return;
    // Held before any work starts, because an erase run answers later through callbacks.
    // completionWithApply or eraseDidFail lets go again.
    state->transitRetain(vxTransitLabel());
    const ns::Value* apply = ns::find(notification.userInfo, kVXApplyMode);
    // A notification without the apply entry counts as a cancel.
    closeWithApply(apply && apply->boolValue());
}

// Cancel closes at once. Apply closes at once when nothing is marked, and otherwise erases first
// and closes from the run's completion.
void VXEraseModeOptionSegment::closeWithApply(bool apply) {
    if (!apply) return completionWithApply(false);
    auto state = appState();
    auto copy = state ? state->workingProcessor() : nullptr;
    auto layer = copy ? copy->editedLayer() : nullptr;
    if (layer && !layer->isMaskEmpty()) {
        // The marks not yet erased are erased first.
        std::weak_ptr<VXEraseModeOptionSegment> weak = std::static_pointer_cast<VXEraseModeOptionSegment>(shared_from_this());
        // A weak reference is enough, since the run's own callback keeps the bar alive while
        // eraseDidSucceed calls this completion.
        applyEraseCompletion([weak] {
            if (auto self = weak.lock()) self->completionWithApply(true);
        });
        return;
    }
    completionWithApply(true);
}

std::shared_ptr<VXIPLayer> VXEraseModeOptionSegment::erasedResultOf(VXImageProcessorProtocol& copy) {
    const auto list = copy.layers();
    const auto initial = copy.initialLayer();
    // Walks from the top down, so with initial, A, B and an adjustment layer on top the result is
    // B. If only the initial and adjustment layers exist the result is null, and Done then closes
    // the mode without adding a layer.
    for (auto it = list.rbegin(); it != list.rend(); ++it)
        if (*it && !(*it)->isAdjustmentLayer() && *it != initial) return *it;
    return nullptr;
}

std::optional<std::string> VXEraseModeOptionSegment::keepErasedPicture(VXIPLayer& result, VXImageProcessorProtocol& copy,
                                                                       VXHistoryManagerProtocol& target) {
    auto source = copy.historyManager();
    if (!source) return std::nullopt;
    // A picture not yet written to the mode's resources is written now.
    if (result.historyTextureName().empty()) result.saveImageOrTexture();
    const std::string name = result.historyTextureName();
    // Only a bare file name is accepted, because it is appended to two resource folders. A name
    // such as a/b.png differs from its last component b.png and is turned down, as is an empty
    // one.
    if (name.empty() || ns::path::lastPathComponent(name) != name) return std::nullopt;
    auto& files = ns::FileManager::defaultManager();
    const std::string from = ns::path::appendingPathComponent(source->resourcesPath(), name);
    const std::string to = ns::path::appendingPathComponent(target.resourcesPath(), name);
    // This test has to come before the removal below: with equal paths, removing the target would
    // delete the picture itself.
    if (from == to) return files.fileExistsAtPath(to) ? std::optional(name) : std::nullopt;
    // A leftover file of the same name would stand in the way of the move.
    if (files.fileExistsAtPath(to)) files.removeItemAtPath(to);
    // Copying is tried only after moving has failed. The bare name is returned, not the path,
    // since the new layer refers to its texture by name.
    if (files.moveItemAtPath(from, to) || files.copyItemAtPath(from, to)) return name;
    VXSLOG("the erased picture %s could not be moved into the document's history", name.c_str());
    return std::nullopt;
}

void VXEraseModeOptionSegment::completionWithApply(bool apply) {
    const auto editor = this->editor();
    auto state = appState();
    if (!editor || !state) return;
    auto copy = state->workingProcessor();
    auto processor = editor.imageProcessor();
    // Null on cancel and also when nothing was erased. In both cases the mode is closed below and
    // the document gets no layer.
    std::shared_ptr<VXIPLayer> result = apply && copy ? erasedResultOf(*copy) : nullptr;
    std::optional<std::string> texture;
    if (result) {
        // Without its picture the new layer would be empty and the erasing lost: the user stays
        // in erase mode with the result still there instead.
        auto target = processor ? processor->historyManager() : nullptr;
        // Done before anything is taken down, since on failure the mode must still have its
        // observers, history and working copy.
        texture = target ? keepErasedPicture(*result, *copy, *target) : std::nullopt;
        if (!texture) {
            showAlert(vxLocalized("Erase can't be done"), vxLocalized("The erased picture could not be added to the document."));
            state->transitCancel();
            state->transitRelease(vxTransitLabel());
            return;
        }
    }

    // The observers go first, so the changes made during the closing no longer reach this bar.
    remNotificationObserversForMainModel(editor.model());
    backgroundObservation_.remove();
    // Kept in a local because the editor gives up its reference on the next line, while the
    // history still has to be cleared at the end.
    auto modeHistory = editor.alternateHistoryManager();
    editor.setAlternateHistoryManager(nullptr);
    // Must precede the reset of the working processor, through which clearButtonClick finds the
    // edited layer.
    clearButtonClick(nullptr);
    state->setWorkingProcessor(nullptr);

    if (result && processor) {
        QWidget* window = state->currentWindow();
        // A sheet left up by the run that Done started is reused.
        if (!VXProgress::isProgressActive(window)) VXProgress::beginProgressForWindow(window, "Processing...");
        ns::NotificationCenter::defaultCenter().post(kVXErasingDidEndNotification, vxIdentity(state.get()));
        // Registered before the layer is created, so that the creation falls under this step.
        if (auto history = processor->historyManager()) history->registerHistoryWithActionName(kEraseApplyStep);
        const auto list = processor->layers();
        const auto active = processor->activeLayer();
        const auto at = std::find(list.begin(), list.end(), active);
        // The new layer goes directly above the active one: active at index 2 gives 3. If the
        // active layer is not in the list, the size of the list puts the new layer on top.
        const std::size_t index = at == list.end() ? list.size() : std::size_t(at - list.begin()) + 1;
        auto layer = processor->createLayerAtIndex(index);
        if (layer) {
            layer->setHistoryTextureName(texture);
            // Without a crop, or with an identity one, the layer keeps the scale mode it was
            // created with.
            if (auto crop = state->cropModeSettings().cropDescription(); crop && !crop->isIdentity())
                layer->setTextureScaleMode(1);
        }
        // Set even if no layer could be created, so the app state works on the document's
        // processor again.
        state->setWorkingProcessor(processor);
        if (layer) {
            layer->setName(result->name());
            processor->setActiveLayer(layer);
        }
    }
    state->setCroppedLowResShouldBeUpdated(true);
    state->eraseSettings().setDrawMode(VXEraseSettings::kNone);
    // Cleared only now, after the erased picture has been taken out of this history's resources.
    if (modeHistory) modeHistory->clearHistory();
    // Comes last, so the transition is held until the document and the settings are in their final
    // state.
    state->transitRelease(vxTransitLabel());
}

// ---- observers ----

std::vector<std::shared_ptr<VXNotificationObserver>> VXEraseModeOptionSegment::notificationObserversForMainModel() {
    const auto editor = this->editor();
    auto state = editor.appState();
    if (!state) return {};
    auto self = std::static_pointer_cast<VXEraseModeOptionSegment>(shared_from_this());
    std::weak_ptr<VXEraseModeOptionSegment> weak = self;
    // Wraps a member function without arguments as a handler. The weak reference keeps a stored
    // handler from extending the bar's life, and a late notification finds nothing to call.
    const auto call = [weak](void (VXEraseModeOptionSegment::*handler)()) {
        return [weak, handler](const ns::Notification&) {
            if (auto s = weak.lock()) ((*s).*handler)();
        };
    };
    // The size label's custom cursor is switched off while the top bar's history is open and back
    // on when it closes.
    const auto cursorsOn = [weak](bool on) {
        return [weak, on](const ns::Notification&) {
            if (auto s = weak.lock(); s && s->sizeFineTuneTextField_) s->sizeFineTuneTextField_->setCustomCursorEnabled(on);
        };
    };
    // Points at the settings but shares ownership of the state that contains them. The first three
    // observers can thus name the settings as their sender without the settings having an owner of
    // their own.
    const std::shared_ptr<VXEraseSettings> settings(state, &state->eraseSettings());
    return {
        VXNotificationObserver::instanceWithTarget(self, call(&VXEraseModeOptionSegment::radiusDidChange),
                                                   VXCursorDidChangeNotification, settings),
        VXNotificationObserver::instanceWithTarget(self, call(&VXEraseModeOptionSegment::validateEraseMode),
                                                   kVXEraseSettingsModeDidChangeNotification, settings),
        VXNotificationObserver::instanceWithTarget(self, call(&VXEraseModeOptionSegment::validateEraseMode),
                                                   kVXEraseSettingsHandModeDidChangeNotification, settings),
        VXNotificationObserver::instanceWithTarget(
            self,
            [weak](const ns::Notification& n) {
                if (auto s = weak.lock()) s->appTransitChangeCheck(n);
            },
            kVXTransitChangeCheckNotification, state),
        VXNotificationObserver::instanceWithTarget(self, call(&VXEraseModeOptionSegment::touchBarApply),
                                                   kVXTouchBarEraseApplyNotification, state),
        VXNotificationObserver::instanceWithTarget(self, call(&VXEraseModeOptionSegment::touchBarErase),
                                                   kVXTouchBarEraseEraseNotification, state),
        VXNotificationObserver::instanceWithTarget(self, cursorsOn(false), kVXTopbarHistoryOpenNotification,
                                                   editor.model()),
        VXNotificationObserver::instanceWithTarget(self, cursorsOn(true), kVXTopbarHistoryCloseNotification,
                                                   editor.model()),
    };
}
