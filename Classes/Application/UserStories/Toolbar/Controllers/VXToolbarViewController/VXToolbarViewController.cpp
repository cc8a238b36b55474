/*
 * Builds the toolbar column when the view loads, then keeps its panels in step with the document
 * and the app state. loadView lays out six empty containers and fills them with panels the
 * injector makes for the current document. setMainModel hands a later document to the panels that
 * exist; panels not yet made take it from mainModel() when the view loads. Notifications from the
 * app state and the document lead to the visibility methods, which read the flags afresh instead
 * of taking them from the notification.
 */
#include "Classes/Application/UserStories/Toolbar/Controllers/VXToolbarViewController/VXToolbarViewController.h"

#include <QVBoxLayout>

#include "Classes/Application/Document/VXEditorContext.h"
#include "Classes/Common/Views/VXCollapsedContainer.h"
#include "Classes/Common/Views/VXContainer.h"

#include "Classes/Common/VXNotificationNames.h"
#include "Classes/Service/Services/VXAppStateService.h"
#include "Classes/Service/Services/VXInjectorService.h"

namespace {

// Gives null both for a missing panel and for one that is no container, since the cast fails in
// either case.
QWidget* contentOf(const std::shared_ptr<VXObject>& panel) {
    auto content = std::dynamic_pointer_cast<VXContainerProtocol>(panel);
    return content ? content->contentView() : nullptr;
}

// The layers panel lists many rows; in the column it takes a share of the height, not all.
constexpr int kLayersPanelHeight = 180;

}  // namespace

std::shared_ptr<VXAppStateService> VXToolbarViewController::appState() const {
    // Looked up through the current document on each call and not stored, so a change of document
    // needs no update here. The result can be null, and callers test for that.
    return VXEditorContext::of(mainModel()).appState();
}

std::shared_ptr<VXObject> VXToolbarViewController::makePanel(const char* protocol) {
    return VXInjectorService::makeInstanceByProtocol(protocol, mainModel());
}

void VXToolbarViewController::loadView() {
    auto* root = new QWidget;
    root->setObjectName("VXToolbarViewController");
    auto* column = new QVBoxLayout(root);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    headerToolsContainer_ = new VXContainer(root);
    histogramContainer_ = new VXCollapsedContainer(root);
    infoContainer_ = new VXCollapsedContainer(root);
    layersContainer_ = new VXCollapsedContainer(root);
    effectsListContainer_ = new VXContainer(root);
    createPresetContainer_ = new VXContainer(root);
    headerToolsContainer_->setObjectName("headerToolsContainer");
    histogramContainer_->setObjectName("histogramContainer");
    infoContainer_->setObjectName("infoContainer");
    layersContainer_->setObjectName("layersContainer");
    effectsListContainer_->setObjectName("effectsListContainer");
    createPresetContainer_->setObjectName("createPresetContainer");
    column->addWidget(headerToolsContainer_);
    column->addWidget(histogramContainer_);
    column->addWidget(infoContainer_);
    column->addWidget(layersContainer_);
    // The only row with a stretch factor, so the filter list takes the height the other rows leave
    // over.
    column->addWidget(effectsListContainer_, 1);
    column->addWidget(createPresetContainer_);
    setView(root);

    auto state = appState();
    histogram_ = makePanel("VXHistogramProtocol");
    // The starting state is set without animation, so the column does not open with its panels
    // sliding. Without an app state the container starts hidden.
    histogramContainer_->setVisible(state && state->isHistogramVisible(), false);
    histogramContainer_->addContentView(contentOf(histogram_), 1);
    layersList_ = makePanel("VXLayerListProtocol");
    layersContainer_->setVisible(state && state->isLayersVisible(), false);
    if (QWidget* v = contentOf(layersList_)) {
        v->setFixedHeight(kLayersPanelHeight);
        layersContainer_->addContentView(v, 1);
    }
    adjustList_ = makePanel("VXAdjustListProtocol");
    if (QWidget* v = contentOf(adjustList_)) effectsListContainer_->addContentWithFitToSize(v);
    savePresetController_ = makePanel("VXAdjustSavePresetProtocol");
    if (QWidget* v = contentOf(savePresetController_)) {
        // A widget without a layout reports a size hint of -1, so the minimum height backs it up:
        // a hint of -1 with a minimum of 40 gives 40, and with the default minimum of 0 gives 0.
        createPresetContainer_->setFixedHeight(std::max(v->sizeHint().height(), v->minimumHeight()));
        createPresetContainer_->addContentWithFitToSize(v);
    } else {
        // With no panel to hold, the row is closed up so that it leaves no gap under the filter
        // list.
        createPresetContainer_->setFixedHeight(0);
    }
    infoController_ = makePanel("VXImageInfoProtocol");
    infoContainer_->setVisible(state && state->isImageInfoAvailable(), false);
    infoContainer_->addContentView(contentOf(infoController_), 1);
    headerToolsController_ = makePanel("VXHeaderToolsProtocol");
    if (QWidget* v = contentOf(headerToolsController_)) {
        headerToolsContainer_->setFixedHeight(std::max(v->sizeHint().height(), v->minimumHeight()));
        headerToolsContainer_->addContentWithFitToSize(v);
    }
    updateToolbarPanelsVisibilityAnimated(false);
}

void VXToolbarViewController::setMainModel(const std::shared_ptr<VXMainModelProtocol>& model) {
    // The old document has to be read before the base class replaces it, or the comparison below
    // would find the two equal every time.
    const auto old = mainModel();
    VXViewController::setMainModel(model);
    if (old == model) return;
    // Before the view loads these pointers are null, the cast gives null and the loop does
    // nothing.
    for (const auto& panel : {histogram_, layersList_, adjustList_, savePresetController_, infoController_,
                              headerToolsController_})
        if (auto content = std::dynamic_pointer_cast<VXContentProtocol>(panel)) content->setMainModel(model);
    updateToolbarPanelsVisibilityAnimated(false);
}

std::vector<std::shared_ptr<VXNotificationObserver>> VXToolbarViewController::notificationObserversForMainModel() {
    std::vector<std::shared_ptr<VXNotificationObserver>> records;
    auto self = std::dynamic_pointer_cast<VXToolbarViewController>(weak_from_this().lock());
    auto doc = std::dynamic_pointer_cast<VXObject>(mainModel());
    if (!self || !doc) return records;
    // The handlers hold the controller weakly, so a stored handler does not keep it alive, and one
    // called after its end does nothing.
    std::weak_ptr<VXToolbarViewController> weak = self;
    auto add = [&](const std::string& name, void (VXToolbarViewController::*handler)(), const std::shared_ptr<VXObject>& sender) {
        records.push_back(VXNotificationObserver::instanceWithTarget(
            self, [weak, handler](const ns::Notification&) { if (auto s = weak.lock()) ((*s).*handler)(); }, name, sender));
    };
    using C = VXToolbarViewController;
    // The app state is the sender to listen to for two of the notifications; without one, only the
    // document's and the base class's observers are returned.
    auto state = std::dynamic_pointer_cast<VXObject>(appState());
    if (state) add(kVXToolbarUpdateNotification, &C::updateToolbarPanelsVisibility, state);
    add(VXDocumentNotification::didChangeImageProcessor(), &C::updateToolbarPanelsVisibility, doc);
    if (state) add(kVXAppStateShowInfoChangeNotification, &C::appStateShowInfoDidChange, state);
    auto base = VXViewController::notificationObserversForMainModel();
    records.insert(records.end(), base.begin(), base.end());
    return records;
}

// Does nothing until the view is loaded, because the containers are null before that. Without an
// app state the panels stay as they are.
void VXToolbarViewController::updateToolbarPanelsVisibilityAnimated(bool animated) {
    auto state = appState();
    if (!isViewLoaded() || !state) return;
    infoContainer_->setVisible(state->isImageInfoAvailable(), animated);
    histogramContainer_->setVisible(state->isHistogramVisible(), animated);
    layersContainer_->setVisible(state->isLayersVisible(), animated);
}

// Touches the information panel alone, so the other two containers are not set again when only
// this flag changes.
void VXToolbarViewController::appStateShowInfoDidChange() {
    auto state = appState();
    if (isViewLoaded() && state) infoContainer_->setVisible(state->isImageInfoAvailable(), true);
}

VX_REGISTER_CLASS(VXToolbarViewController)
