/*
 * Shows either the lens or the transform controls of a single effect in one panel. A new view
 * model makes a controller for each parameter that has one and stacks the rows in two containers,
 * which outlive any switch between them. validateViewToShow then embeds the container that fits
 * the application's toMode, and a mode transition triggers it again. Resetting and finishing go by
 * the current mode instead.
 */
#include "Classes/Application/UserStories/Toolbar/Controllers/CustomEffectViewControllers/VXLensAndTransformAdjustVC/VXLensAndTransformAdjustVC.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include "Classes/Application/UserStories/Toolbar/Controllers/VXAdjustViewController/VXAdjustViewController.h"
#include "Classes/Application/UserStories/Toolbar/Controllers/VXParamViewController/VXParamViewController.h"
#include "Classes/Application/UserStories/Toolbar/Controllers/VXParamViewController/VXParamViewControllersFactory.h"
#include "Classes/Common/Categories/NSFont+VXSystemFaces.h"
#include "Classes/Common/KLCommon+LayerEffects.h"
#include "Classes/Common/KLCommon+UIProperties.h"
#include "Classes/Common/VXNotificationNames.h"
#include "Classes/Common/VXUIReactionProtocol.h"
#include "Classes/Service/Services/VXAppStateService.h"
#include "Classes/Service/Services/VXModes.h"
#include "Classes/Service/Services/VXTrackUserAction.h"
#include "Platform/VXClasses/VXObject.h"
#include "Platform/VXServices/Qt/VXAbstractButton.h"
#include "Platform/VXServices/Qt/VXLocalizedTextField.h"
#include "Platform/VXServices/Qt/VXSView.h"
#include "Platform/VXServices/VXSLocalization.h"
#include "VXCore/ImageProcessing/VXIPEffect.h"
#include "VXCore/ImageProcessing/VXIPLayer.h"
#include "VXCore/ImageProcessing/VXIPParameter.h"

namespace {
// Serves as the Done button's object name and, through onReaction, as the identifier of the
// reaction it triggers; renaming the button would change the reaction.
constexpr const char* kDoneIdentifier = "VXUIIdDoneReaction";

bool isLensOrTransform(VXMode mode) { return mode == VXModeFilterLensCorrection || mode == VXModeFilterTransform; }

// A plain view that stacks its rows from the top without gaps.
QWidget* makeStack() {
    auto* stack = new QWidget;
    auto* column = new QVBoxLayout(stack);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    return stack;
}
}  // namespace

// The containers are made here and not in loadView because setViewModel fills them, and that may
// happen before the view is loaded.
VXLensAndTransformAdjustVC::VXLensAndTransformAdjustVC() : lensContainer_(makeStack()), transformContainer_(makeStack()) {
    lensContainer_->setObjectName("lensContainer");
    transformContainer_->setObjectName("transformContainer");
}

VXLensAndTransformAdjustVC::~VXLensAndTransformAdjustVC() {
    // The container not shown has no parent; the shown one goes with the panel's view.
    delete lensContainer_.data();
    delete transformContainer_.data();
}

void VXLensAndTransformAdjustVC::loadView() {
    auto* band = new VXSView;
    band->setObjectName("VXLensAndTransformAdjustVC");
    band->setFixedHeight(int(kHeight));
    // The fixed dark grey applies when the UI properties define no background color.
    band->setBackgroundColor(KLCommon::uiPropertiesColorForKey(VXAdjustViewControllerBackgroundColorKey).value_or(QColor(38, 38, 38)));
    auto* column = new QVBoxLayout(band);
    column->setContentsMargins(1, 6, 1, 6);
    column->setSpacing(4);
    titleLabel_ = new VXLocalizedTextField(band);
    titleLabel_->setObjectName("titleLabel");
    titleLabel_->setFont(VXSystemFaces::fontWithName("SF UI Text Medium", 12));
    titleLabel_->setStyleSheet("color: rgb(220, 220, 220); padding-left: 8px;");
    column->addWidget(titleLabel_);
    adjustersContainer_ = new QWidget(band);
    adjustersContainer_->setObjectName("adjustersContainer");
    // embed finds this layout through adjustersContainer_ and adds the chosen container to it.
    auto* holder = new QVBoxLayout(adjustersContainer_);
    holder->setContentsMargins(0, 0, 0, 0);
    column->addWidget(adjustersContainer_);
    column->addStretch(1);
    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(8, 0, 8, 0);
    resetButton_ = new VXAbstractButton(band);
    resetButton_->setObjectName("resetButton");
    resetButton_->setText(QString::fromStdString(VXSLocalization::localizedStringForKey("Reset")));
    doneButton_ = new VXAbstractButton(band);
    doneButton_->setObjectName(kDoneIdentifier);
    doneButton_->setText(QString::fromStdString(VXSLocalization::localizedStringForKey("Done")));
    for (auto* b : {resetButton_.data(), doneButton_.data()}) {
        b->setFont(VXSystemFaces::fontWithName("SF UI Text Regular", 11));
        b->setFixedHeight(20);
        // The equal stretch gives both buttons the same share of the width.
        buttons->addWidget(b, 1);
    }
    column->addLayout(buttons);
    QObject::connect(resetButton_.data(), &QAbstractButton::clicked, band, [this] { resetButtonClicked(); });
    // The button is passed along because its object name says which reaction to run.
    QObject::connect(doneButton_.data(), &QAbstractButton::clicked, band, [this] { onReaction(doneButton_); });
    setView(band);
}

void VXLensAndTransformAdjustVC::viewDidLoad() {
    VXCustomEffectViewController::viewDidLoad();
    // A mode set before the view existed could not be shown then, so it is applied now.
    validateViewToShow();
}

// Adds an observer for finished mode transitions to those of the base class. Without a document,
// or with an app state that is not a VXObject, the base class's observers are all there is.
std::vector<std::shared_ptr<VXNotificationObserver>> VXLensAndTransformAdjustVC::notificationObserversForMainModel() {
    std::vector<std::shared_ptr<VXNotificationObserver>> records;
    auto self = std::dynamic_pointer_cast<VXLensAndTransformAdjustVC>(weak_from_this().lock());
    const auto doc = editor();
    if (self && doc)
        if (auto state = std::dynamic_pointer_cast<VXObject>(doc.appState())) {
            // The callback holds the panel weakly, so the observer does not prolong its life.
            std::weak_ptr<VXLensAndTransformAdjustVC> weak = self;
            records.push_back(VXNotificationObserver::instanceWithTarget(
                self, [weak](const ns::Notification& n) { if (auto s = weak.lock()) s->appTransitPostEntered(n); },
                kVXTransitPostEnterNotification, state));
        }
    auto base = VXCustomEffectViewController::notificationObserversForMainModel();
    records.insert(records.end(), base.begin(), base.end());
    return records;
}

// The order matters. Observers of the old main model go before the base class swaps the model,
// while viewModel() still returns the old one. The new ones come after it, and the controllers
// must exist before their rows are stacked and shown.
void VXLensAndTransformAdjustVC::setViewModel(const std::shared_ptr<VXEffectViewModel>& model) {
    const auto old = viewModel();
    remNotificationObserversForMainModel(old ? old->mainModel() : nullptr);
    VXCustomEffectViewController::setViewModel(model);
    addNotificationObserversForMainModel(model ? model->mainModel() : nullptr);
    configureControllers();
    configureContainers();
    validateViewToShow();
}

// Looks the effect up from the view model's layer on each call instead of keeping it, so the
// result follows the layer. Null means no such effect, and both parameter lists are then empty.
std::shared_ptr<VXIPEffect> VXLensAndTransformAdjustVC::lensCorrectionEffect() const {
    return KLCommon::lensCorrectionEffectOfDevelopLayer(viewModel() ? viewModel()->layer() : nullptr);
}

// Groups are told apart by position, not by name: the first one holds the lens parameters and the
// last one, read by transformParams, the transform parameters.
std::vector<std::shared_ptr<VXIPParameter>> VXLensAndTransformAdjustVC::lensParams() const {
    const auto effect = lensCorrectionEffect();
    if (!effect || effect->groups().empty() || !effect->groups().front()) return {};
    return effect->groups().front()->parameters();
}

std::vector<std::shared_ptr<VXIPParameter>> VXLensAndTransformAdjustVC::transformParams() const {
    const auto effect = lensCorrectionEffect();
    if (!effect || effect->groups().empty() || !effect->groups().back()) return {};
    return effect->groups().back()->parameters();
}

// Gives VXModeUnknown without a document or state, which reset, the buttons' tracking and the
// highlight callback treat as neither lens nor transform.
VXMode VXLensAndTransformAdjustVC::currentMode() const {
    const auto doc = editor();
    auto state = doc ? doc.appState() : nullptr;
    return state ? state->currentMode() : VXModeUnknown;
}

// Makes a callback that announces the start and end of a slider highlight under the document's
// identity. It stays quiet outside the two modes. The mode check also covers a missing document,
// since currentMode is then unknown.
std::function<void(bool)> VXLensAndTransformAdjustVC::highlightedCallback() {
    std::weak_ptr<VXViewController> weak = weak_from_this();
    return [weak](bool highlighted) {
        auto self = std::static_pointer_cast<VXLensAndTransformAdjustVC>(weak.lock());
        if (!self || !isLensOrTransform(self->currentMode())) return;
        ns::NotificationCenter::defaultCenter().post(kVXSliderViewHighlightedNotification, self->editor().identity(),
                                                     ns::Dictionary{{"highlighted", highlighted}});
    };
}

// Keeps the existing controls when their number fits, or else builds them anew. Five controls and
// five parameters are paired by index; five controls and four parameters mean a rebuild. As the
// count alone decides, parameters at the same position are expected to suit the same kind of
// control.
void VXLensAndTransformAdjustVC::configureGroupControllers(Controllers& controllers, QWidget* container,
                                                           const std::vector<std::shared_ptr<VXIPParameter>>& params,
                                                           bool allGetCallback) {
    const auto main = effectiveMainModel();
    if (!controllers.empty() && controllers.size() == params.size()) {
        for (std::size_t i = 0; i < controllers.size(); ++i) {
            controllers[i]->setMainModel(main);
            controllers[i]->setParameter(params[i]);
        }
        return;
    }
    // Another number of parameters than controls: the old controls cannot be matched one to
    // one, so they go and the container is stacked again.
    if (!controllers.empty() && container)
        for (QWidget* child : container->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) delete child;
    controllers.clear();
    for (const auto& p : params) {
        auto controller = VXParamViewControllersFactory::controllerForParameter(p);
        // A parameter the factory makes no control for gets no row. The two counts then differ, so
        // another call with the same parameters rebuilds instead of reusing.
        if (!controller) continue;
        controller->setMainModel(main);
        // In the lens group just the Distortion control reports highlights, while in the transform
        // group all controls do, as the flag passed by configureControllers decides.
        if (allGetCallback || (p && p->identifier() == std::optional<std::string>("Distortion")))
            controller->setHighlightedCallback(highlightedCallback());
        controllers.push_back(std::move(controller));
    }
}

void VXLensAndTransformAdjustVC::configureControllers() {
    configureGroupControllers(lensVCs_, lensContainer_, lensParams(), false);
    configureGroupControllers(transformVCs_, transformContainer_, transformParams(), true);
}

// Rows already present still belong to the current controllers, because a rebuild has emptied the
// container. This holds only when configureControllers has run first.
void VXLensAndTransformAdjustVC::configureContainers() {
    const auto hasRows = [](QWidget* c) { return c && !c->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly).isEmpty(); };
    if (!hasRows(lensContainer_)) configureParamsContainer(lensContainer_, lensVCs_);
    if (!hasRows(transformContainer_)) configureParamsContainer(transformContainer_, transformVCs_);
}

void VXLensAndTransformAdjustVC::configureParamsContainer(QWidget* container, const Controllers& controllers) {
    if (!container || controllers.empty()) return;
    // Leftover children are detached, not deleted.
    for (QWidget* child : container->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) child->setParent(nullptr);
    auto* column = qobject_cast<QVBoxLayout*>(container->layout());
    int i = 0;
    for (const auto& controller : controllers) {
        QWidget* row = controller->view();
        // Rows are named by position: view_0, view_1 and so on.
        row->setObjectName(QString("view_%1").arg(i++));
        row->setParent(container);
        row->setFixedHeight(int(controller->preferredContentSize().height()));
        if (column) column->addWidget(row);
    }
    // Taken after the loop, when the hint covers all the rows; margins and spacing are 0, so
    // nothing else adds to the height.
    container->setFixedHeight(column ? column->sizeHint().height() : 0);
}

// Chooses by toMode, not by the current mode. Any mode other than the two leaves the embedded
// container in place, and a view not yet loaded is left to viewDidLoad.
void VXLensAndTransformAdjustVC::validateViewToShow() {
    if (!isViewLoaded()) return;
    validateTitleLabel();
    const auto doc = editor();
    auto state = doc ? doc.appState() : nullptr;
    const VXMode to = state ? state->toMode() : VXModeUnknown;
    if (to == VXModeFilterLensCorrection)
        showLensController();
    else if (to == VXModeFilterTransform)
        showTransformController();
}

void VXLensAndTransformAdjustVC::validateTitleLabel() {
    if (!titleLabel_) return;
    const auto doc = editor();
    auto state = doc ? doc.appState() : nullptr;
    // A missing state counts as not lens, so the title is then "Transform".
    const bool lens = state && state->toMode() == VXModeFilterLensCorrection;
    titleLabel_->setStringValue(lens ? "Lens Correction" : "Transform");
}

// Swaps the visible container. The other one is hidden and detached but not deleted, so its rows
// and controllers are ready for the next switch. Embedding the container already in place just
// shows it.
void VXLensAndTransformAdjustVC::embed(QWidget* content) {
    if (!adjustersContainer_ || !content) return;
    QLayout* holder = adjustersContainer_->layout();
    for (QWidget* child : adjustersContainer_->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        if (child == content) continue;
        child->hide();
        child->setParent(nullptr);
    }
    if (content->parentWidget() != adjustersContainer_) {
        content->setParent(adjustersContainer_);
        if (holder) holder->addWidget(content);
    }
    // Needed after a move, because Qt hides a widget when its parent changes.
    content->show();
}

void VXLensAndTransformAdjustVC::showLensController() { embed(lensContainer_); }
void VXLensAndTransformAdjustVC::showTransformController() { embed(transformContainer_); }

void VXLensAndTransformAdjustVC::appTransitPostEntered(const ns::Notification&) {
    const auto doc = editor();
    auto state = doc ? doc.appState() : nullptr;
    // Transitions to other modes are ignored, so the title and the controls stay as they are.
    if (state && isLensOrTransform(state->toMode())) validateViewToShow();
}

// Resets the parameters of the current mode's group alone: a reset in lens correction leaves the
// transform values of the same effect untouched.
void VXLensAndTransformAdjustVC::reset() {
    const VXMode mode = currentMode();
    if (!isLensOrTransform(mode)) return;
    for (const auto& p : mode == VXModeFilterLensCorrection ? lensParams() : transformParams())
        if (p) p->reset();
}

// Outside the two modes neither the tracking nor the reset does anything.
void VXLensAndTransformAdjustVC::resetButtonClicked() {
    const VXMode mode = currentMode();
    if (mode == VXModeFilterLensCorrection) VXEditImageScreenAction::lensCorrectionCancelled()->fire();
    if (mode == VXModeFilterTransform) VXEditImageScreenAction::transformCancelled()->fire();
    reset();
}

void VXLensAndTransformAdjustVC::onReaction(QWidget* sender) {
    const VXMode mode = currentMode();
    if (mode == VXModeFilterLensCorrection) VXEditImageScreenAction::lensCorrectionApplied()->fire();
    if (mode == VXModeFilterTransform) VXEditImageScreenAction::transformApplied()->fire();
    const auto doc = editor();
    auto reaction = doc ? doc.reaction() : nullptr;
    // The reaction is sent whatever the mode is; the mode only selects the action to track.
    // Without a document, a reaction handler or a sender, nothing is sent.
    if (reaction && sender) reaction->reactionIdentifier(sender->objectName().toStdString(), ns::Value());
}

VX_REGISTER_CLASS(VXLensAndTransformAdjustVC)
