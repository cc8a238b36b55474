/*
 * Runs one row of the filter list as a view: a header container above a body container whose
 * visible height slides between 0 and the body's full height. Changes arrive as observer calls
 * from the view model and as Qt events on the row and body views. Both end in
 * validateExpansionAnimated, which sets shownToolHeight_, lays the row out and reports a new total
 * height through heightDidChange. Header and body controllers are made on first use and receive
 * the current view model then, or later through setViewModel. The builder at the end wires one
 * filter model into all the parts of a row.
 */
#include "Classes/Application/UserStories/Toolbar/Controllers/VXFilterViewController/VXFilterViewController.h"

#include "Classes/Application/UserStories/Toolbar/Controllers/VXFilterMenuController/VXFilterMenuController.h"

#include <QResizeEvent>
#include <algorithm>
#include <cmath>

#include "Classes/Application/UserStories/Toolbar/Controllers/VXAdjustListHeaderController/VXAdjustListHeaderProtocol.h"
#include "Classes/Application/UserStories/Toolbar/Controllers/VXAdjustViewController/VXAdjustViewController.h"
#include "Classes/Common/NSObject+ProperClass.h"
#include "Classes/Common/VXPlatformAdditions.h"
#include "Classes/Common/Views/VXEventForwarder.h"
#include "Classes/Service/Services/VXInjectorService.h"
#include "Platform/Foundation/Clock.h"

VXFilterViewController::VXFilterViewController() : VXViewController("VXFilterViewController") {}

// Observers are removed by raw pointer because weak_from_this can no longer be locked while the
// object is being destroyed.
VXFilterViewController::~VXFilterViewController() {
    if (animation_) animation_->invalidate();
    if (viewModel_) viewModel_->removeObserver(static_cast<VXFilterViewModelObserving*>(this));
}

const std::shared_ptr<VXFilterModel>& VXFilterViewController::filterModel() const {
    // The method returns a reference, so the empty case needs an object that outlives the call.
    static const std::shared_ptr<VXFilterModel> none;
    return viewModel_ ? viewModel_->model() : none;
}

void VXFilterViewController::setViewModel(const std::shared_ptr<VXFilterViewModel>& viewModel) {
    // Setting the same view model again is ignored, which keeps this controller from being added
    // as its observer twice.
    if (viewModel == viewModel_) return;
    if (viewModel_) viewModel_->removeObserver(static_cast<VXFilterViewModelObserving*>(this));
    viewModel_ = viewModel;
    // The lock succeeds only once a shared_ptr owns the controller. A call from a constructor
    // would store the view model but observe nothing.
    if (viewModel_)
        if (auto self = std::dynamic_pointer_cast<VXFilterViewModelObserving>(weak_from_this().lock())) viewModel_->addObserver(self);
    if (header_ && viewModel_) header_->setHeaderViewModel(viewModel_->headerViewModel());
    if (tool_ && viewModel_) tool_->setViewModel(viewModel_->toolViewModel());
    if (isViewLoaded()) reloadUI();
}

// headerObject_ owns the instance and header_ is only a borrowed view of it through the protocol.
// If the cast fails, header_ stays null and later calls return null without making another object,
// so callers test the result.
VXAdjustListHeaderProtocol* VXFilterViewController::headerController() {
    if (!headerObject_) {
        headerObject_ = VXInjectorService::makeInstanceByProtocol(VXAdjustListHeaderProtocol::protocolName);
        header_ = dynamic_cast<VXAdjustListHeaderProtocol*>(headerObject_.get());
        if (header_ && viewModel_) header_->setHeaderViewModel(viewModel_->headerViewModel());
    }
    return header_;
}

const std::shared_ptr<VXAdjustViewController>& VXFilterViewController::toolController() {
    if (!tool_) {
        tool_ = VXProperClass::newInstanceAs<VXAdjustViewController>("VXAdjustViewController");
        if (tool_ && viewModel_) tool_->setViewModel(viewModel_->toolViewModel());
    }
    return tool_;
}

QSizeF VXFilterViewController::preferredContentSize() const {
    const double header = header_ ? header_->headerViewController().preferredContentSize().height() : 0;
    // Counts the part of the body that shows, not its full height, so the list can follow a slide
    // step by step. The width is left at 0.
    return {0, header + shownToolHeight_};
}

void VXFilterViewController::loadView() {
    auto* root = new QWidget;
    root->setObjectName("VXFilterViewController");
    toolContainer_ = new VXContainer(root);
    toolContainer_->setObjectName("toolContainer");
    headerContainer_ = new VXContainer(root);
    headerContainer_->setObjectName("headerContainer");
    // Resizes of the body that happen while layoutRow is placing the containers are skipped
    // through laying_. Otherwise the row's own layout would call validateExpansionAnimated(false),
    // which ends a slide under way and lays out again.
    auto* events = new VXEventForwarder(root, weak_from_this(), [this](QObject* watched, QEvent* e) {
        if (watched == view()) {
            if (e->type() == QEvent::Enter && viewModel_) viewModel_->validateMouseOver(true);
            if (e->type() == QEvent::Leave && viewModel_) viewModel_->validateMouseOver(false);
            if (e->type() == QEvent::Resize) layoutRow();
        } else if (e->type() == QEvent::Resize && !laying_) {
            // The body grew or shrank (a tab switched): the row follows.
            validateExpansionAnimated(false);
        }
        return false;
    });
    setView(root);
    configureUI();
    // Comes after configureUI, since that call is what creates tool_ on first load.
    if (tool_) events->watch(tool_->view());
}

void VXFilterViewController::viewDidLoad() { reloadUI(); }

void VXFilterViewController::configureUI() {
    // Emptying each container first lets configureUI run again without stacking up content.
    headerContainer_->removeContent();
    if (auto* header = headerController()) headerContainer_->addContentWithFitToSize(header->headerViewController().view());
    toolContainer_->removeContent();
    if (const auto& tool = toolController()) toolContainer_->addContentWithFitToSize(tool->view());
}

void VXFilterViewController::reloadUI() {
    if (!isViewLoaded()) return;
    view()->setHidden(!(viewModel_ && viewModel_->isValid()));
    if (!viewModel_) return;
    // A changed state is announced from inside this call and starts an animated slide. The
    // unanimated call that follows replaces it, so a reload jumps straight to the final height.
    viewModel_->validateExpansion();
    validateExpansionAnimated(false);
}

// Places both containers from shownToolHeight_. With a header of 30, a body of 200 and 50 of it
// showing, the body's top is 30 - (200 - 50) = -120 and its bottom is 80, just 50 below the
// header. The body keeps its full height throughout and is moved, not squeezed.
void VXFilterViewController::layoutRow() {
    if (!isViewLoaded()) return;
    laying_ = true;
    const int w = view()->width();
    const int header = header_ ? int(std::lround(header_->headerViewController().preferredContentSize().height())) : 0;
    const int tool = tool_ ? int(std::lround(tool_->preferredContentSize().height())) : 0;
    headerContainer_->setGeometry(0, 0, w, header);
    // The body slides up under the header as it collapses.
    toolContainer_->setGeometry(0, header - int(std::lround(tool - shownToolHeight_)), w, tool);
    toolContainer_->setVisible(shownToolHeight_ > 0);
    // The header must stay on top, because a partly collapsed body lies behind it.
    headerContainer_->raise();
    laying_ = false;
}

// The one place that moves the row to its expanded or collapsed height. Without a body or a view
// model the target is 0.
void VXFilterViewController::validateExpansionAnimated(bool animated) {
    const double tool = tool_ ? tool_->preferredContentSize().height() : 0;
    const double target = viewModel_ && viewModel_->expanded() ? tool : 0;
    if (header_) header_->setExpanded(viewModel_ && viewModel_->expanded());
    // Raised on every call, even an unanimated one, so that callbacks left over from an earlier
    // slide no longer match and do nothing.
    const uint64_t token = ++animationToken_;
    if (animation_) {
        animation_->invalidate();
        animation_.reset();
    }
    const auto apply = [this](double shown) {
        shownToolHeight_ = shown;
        layoutRow();
        const double h = preferredContentSize().height();
        if (h != shownHeight_) {
            // Stored before the callback, so a layout that comes back here with the same height
            // does not report it again.
            shownHeight_ = h;
            if (heightDidChange) heightDidChange();
        }
    };
    // A slide that has nowhere to go is skipped and the height is applied at once.
    if (!animated || target == shownToolHeight_) {
        apply(target);
        return;
    }
    // A slide of the body's height over its time, a step each frame, on the run loop's clock.
    const double from = shownToolHeight_;
    // The weak pointer is tested before any member is read, because the callbacks also hold a
    // plain this that may outlive the controller. Starting at the height now showing lets a
    // reversed slide continue without a jump: from 50 to 200, t = 0.5 gives 125.
    std::weak_ptr<VXViewController> weak = weak_from_this();
    animation_ = VXAnimationAdditions::animate(
        kExpansionDuration,
        [weak, this, token, from, target, apply](double t) {
            if (weak.lock() && token == animationToken_) apply(from + (target - from) * t);
        },
        [weak, this, token] {
            // Dropping the finished timer is what turns isAnimatingExpansion false again.
            if (weak.lock() && token == animationToken_) animation_.reset();
        });
}

void VXFilterViewController::filterViewModelUpdateBorder(VXFilterViewModel& model) {
    if (header_) header_->updateBorderHidden(model.borderHidden(), model.borderImage());
    // The body is told only while expanded; the header is told either way.
    if (tool_ && model.expanded()) tool_->updateBorderHidden(model.borderHidden());
}

void VXFilterViewController::filterViewModelShowMenuOnHeader(VXFilterViewModel& model) {
    QWidget* from = header_ ? header_->headerViewController().view() : nullptr;
    if (menuController_ && from) {
        menuController_->showMenuOn(from);
        return;
    }
    // Also reached when a menu controller is set but there is no header view to show the menu
    // from.
    if (const auto& header = model.headerViewModel()) header->filterMenuDidClose();
}

// Header, body, row and menu all share the one VXFilterModel made here, so each sees the same
// filter.
std::shared_ptr<VXFilterViewController> VXFilterModuleBuilder::filterViewController() {
    auto model = std::make_shared<VXFilterModel>();
    auto tool = std::make_shared<VXAdjustViewModel>();
    tool->setModel(model);
    auto header = std::make_shared<VXAdjustListHeaderViewModel>();
    header->setModel(model);
    auto viewModel = VXFilterViewModel::make(header, tool);
    viewModel->setModel(model);
    auto controller = std::make_shared<VXFilterViewController>();
    // Needs the controller to be owned by a shared_ptr already, or it would not be registered as
    // an observer.
    controller->setViewModel(viewModel);
    // Every row gets its menu: the header sends its right-click and Control-click there.
    auto menu = VXFilterMenuController::initWithModel(model);
    // stateHandler is weak; the header view model stays alive because the row's view model owns
    // it.
    menu->stateHandler = header;
    controller->setMenuController(std::move(menu));
    return controller;
}
