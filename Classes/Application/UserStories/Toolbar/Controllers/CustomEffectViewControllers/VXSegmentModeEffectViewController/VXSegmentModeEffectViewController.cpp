/*
 * Connects a panel's operation button with the application's mode. A press stores the effect,
 * directly or inside filter settings, in the shared app state and starts a transit to the panel's
 * mode; the transit notification then comes back to appTransitStart, which sets the button's
 * pushed state. While the panel's mode is on, history changes are watched too, and the operation
 * is closed when the active layer no longer contains the panel's layer. Closing goes through the
 * document's reaction mark, not by changing the mode directly.
 */
#include "Classes/Application/UserStories/Toolbar/Controllers/CustomEffectViewControllers/VXSegmentModeEffectViewController/VXSegmentModeEffectViewController.h"

#include "Classes/Application/Document/VXEditorContext.h"
#include "Classes/Common/VXNotificationNames.h"
#include "Classes/Service/Services/VXAppStateService.h"
#include "Classes/Service/Services/VXModes.h"
#include "Classes/Service/Services/VXUIConst.h"
#include "Platform/VXServices/Qt/VXAbstractButton.h"
#include "VXCore/ImageProcessing/VXHistoryManager/VXHistoryManagerProtocol.h"
#include "VXCore/ImageProcessing/VXIPLayer.h"
#include "VXCore/ImageProcessing/VXImageProcessorProtocol.h"

namespace {
}

VXSegmentModeEffectViewController::~VXSegmentModeEffectViewController() = default;

// Null when there is no document, so callers have to test the result.
std::shared_ptr<VXAppStateService> VXSegmentModeEffectViewController::appState() const {
    const auto doc = editor();
    return doc ? doc.appState() : nullptr;
}

// The order matters: the old document is read and its observers removed while the old view model
// is still set, and the new ones are added after the base has stored the new model, because
// notificationObserversForMainModel reads viewModel().
void VXSegmentModeEffectViewController::setViewModel(const std::shared_ptr<VXEffectViewModel>& model) {
    if (model == viewModel()) return;
    const auto oldDocument = viewModel() ? viewModel()->mainModel() : nullptr;
    remNotificationObserversForMainModel(oldDocument);
    stopObservingHistory();
    VXCustomEffectViewController::setViewModel(model);
    addNotificationObserversForMainModel(model ? model->mainModel() : nullptr);
}

std::vector<std::shared_ptr<VXNotificationObserver>> VXSegmentModeEffectViewController::notificationObserversForMainModel() {
    auto records = VXCustomEffectViewController::notificationObserversForMainModel();
    const auto doc = viewModel() ? VXEditorContext::of(viewModel()->mainModel()) : VXEditorContext();
    const auto self = std::static_pointer_cast<VXSegmentModeEffectViewController>(weak_from_this().lock());
    // Without a document, or while no shared_ptr owns the panel, only the inherited records are
    // returned.
    if (!doc || !self) return records;
    std::weak_ptr<VXSegmentModeEffectViewController> weak = self;
    std::vector<std::shared_ptr<VXNotificationObserver>> own;
    if (auto state = doc.appState())
        own.push_back(VXNotificationObserver::instanceWithTarget(
            self, [weak](const ns::Notification& n) { if (auto me = weak.lock()) me->appTransitStart(n); },
            kVXTransitStartNotification, state));
    if (const auto processor = doc.imageProcessor())
        own.push_back(VXNotificationObserver::instanceWithTarget(
            self, [weak](const ns::Notification& n) { if (auto me = weak.lock()) me->activeLayerDidChange(n); },
            kVXImageProcessorActiveLayerDidChange, processor));
    // The panel's own records go in front of the inherited ones.
    own.insert(own.end(), records.begin(), records.end());
    return own;
}

VXAbstractButton* VXSegmentModeEffectViewController::makeOperationButton(QWidget* parent) {
    auto* button = new VXAbstractButton(parent);
    button->setObjectName("operationButton");
    operationButton_ = button;
    wireOperationButton(button);
    return button;
}

void VXSegmentModeEffectViewController::wireOperationButton(VXAbstractButton* button) {
    connectToggle<VXSegmentModeEffectViewController>(button, [button](VXSegmentModeEffectViewController& me) { me.onOperation(button); });
}

// Runs after the click has already changed the pushed state: pushed means start, not pushed means
// close.
void VXSegmentModeEffectViewController::onOperation(VXAbstractButton* button) {
    auto state = appState();
    if (!button || !state) return;
    if (state->currentMode() == VXModeTransit) {
        // A transit is under way, so the click is undone by flipping the button back and no second
        // transit is started.
        button->setPushed(!button->isPushed());
        return;
    }
    if (!button->isPushed()) {
        closeOperation();
        return;
    }
    const VXMode mode = modeForEffect();
    const auto effect = viewModel() ? viewModel()->effect() : nullptr;
    // The effect has to be stored before the transit starts, because appTransitStart calls
    // modeIsThisPanels, which compares the stored effect with this panel's to decide whether the
    // button shows as pushed.
    if (usesTopBottomEffect(mode)) {
        state->activeFilterModel()->setTopBottomEffect(effect);
    } else if (auto settings = settingsForOperation()) {
        state->setCurrentModeFilterSettings(std::move(settings));
    }
    state->transitStartWithRelease(mode);
}

// Null from makeEffectSettings is passed on, and onOperation then leaves the stored settings as
// they are.
std::shared_ptr<VXFilterSettingsProtocol> VXSegmentModeEffectViewController::settingsForOperation() {
    auto settings = makeEffectSettings();
    if (!settings) return nullptr;
    settings->setEffect(viewModel() ? viewModel()->effect() : nullptr);
    settings->setLayer(viewModel() ? viewModel()->layer() : nullptr);
    return settings;
}

void VXSegmentModeEffectViewController::closeOperation() {
    if (const auto doc = editor()) doc.reactionMark(VXUIIdEscReaction);
}

bool VXSegmentModeEffectViewController::shouldEnableOperationButton() const {
    auto state = appState();
    return state && state->isToMode({VXModeHand, VXModeBrush, VXModeGradient, VXModeRadial, VXModeVingette, VXModeBiColor, VXModeDodgeBurn, VXModeAdjGradient, VXModePipette, VXModeSunLightRays});
}

// The mode alone is not enough, since another effect's panel may use the same one. The stored
// effect must be the very same object as this panel's.
bool VXSegmentModeEffectViewController::modeIsThisPanels() const {
    auto state = appState();
    const auto effect = viewModel() ? viewModel()->effect() : nullptr;
    if (!state || !effect) return false;
    if (usesTopBottomEffect(modeForEffect())) return state->activeFilterModel()->topBottomEffect() == effect;
    const auto& settings = state->currentModeFilterSettings();
    return settings && settings->effect() == effect;
}

void VXSegmentModeEffectViewController::appTransitStart(const ns::Notification&) {
    auto state = appState();
    if (!state) return;
    if (state->toMode() == modeForEffect()) {
        if (operationButton_) operationButton_->setPushed(modeIsThisPanels());
        const auto doc = editor();
        const auto history = doc && doc.imageProcessor() ? doc.imageProcessor()->historyManager() : nullptr;
        // Transits into the same mode can repeat, and the test for an active observation keeps the
        // handler from being registered twice.
        if (history && !historyObservation_.isActive()) {
            std::weak_ptr<VXViewController> weak = weak_from_this();
            historyObservation_ = ns::NotificationCenter::defaultCenter().addObserver(
                VXHistoryCurrentLevelDidChangeNotification, vxIdentity(history.get()), [weak](const ns::Notification& n) {
                    if (auto me = std::static_pointer_cast<VXSegmentModeEffectViewController>(weak.lock()))
                        me->historyCurrentLevelDidChange(n);
                });
        }
        return;
    }
    // Settings outlive the transit only if it leads to a mode in VXModeSets::reenterable().
    if (!state->isToMode(VXModeSets::reenterable())) state->setCurrentModeFilterSettings(nullptr);
    if (operationButton_) {
        operationButton_->setPushed(false);
        operationButton_->setEnabled(shouldEnableOperationButton());
    }
    stopObservingHistory();
}

void VXSegmentModeEffectViewController::activeLayerDidChange(const ns::Notification&) {
    auto state = appState();
    // In these three modes a change of active layer leaves the operation open.
    if (state && !state->isCurrentMode({VXModeBrush, VXModeGradient, VXModeRadial})) closeOperation();
}

void VXSegmentModeEffectViewController::historyCurrentLevelDidChange(const ns::Notification&) {
    const auto layer = viewModel() ? viewModel()->layer() : nullptr;
    const auto doc = editor();
    const auto active = doc && doc.imageProcessor() ? doc.imageProcessor()->activeLayer() : nullptr;
    // A panel without a layer has nothing to compare and does nothing, whereas a missing active
    // layer counts as outside and closes the operation.
    if (!layer) return;
    // The filter sits inside the active layer (the active layer is it or one of its ancestors).
    if (!active || !active->isEqualToLayerOrItsAncestors(*layer)) closeOperation();
}

std::optional<QColor> VXSegmentModeEffectViewController::pickedColorOnCanvas() const {
    const auto doc = editor();
    auto state = appState();
    const auto& processor = doc ? doc.imageProcessor() : nullptr;
    const auto* pipette = state ? state->pipetSettings() : nullptr;
    if (!processor || !pipette) return std::nullopt;
    const ns::Point spot = pipette->hotSpot();
    const ns::Size canvas = processor->canvasSize();
    // The far edges are excluded: on a canvas 100 wide, 0 and 99.5 pass and 100 does not. Written
    // as a negated range, the test also turns away NaN coordinates.
    if (!(spot.x >= 0 && spot.x < canvas.width && spot.y >= 0 && spot.y < canvas.height)) return std::nullopt;
    return pipette->hotSpotColor();
}
