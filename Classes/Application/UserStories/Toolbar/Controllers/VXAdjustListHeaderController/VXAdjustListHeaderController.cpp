/*
 * Shows one row of the filter list from a view model and sends clicks back to it. Changes arrive
 * through observer callbacks, are brought to the main thread and end in handleChangesOnMain, which
 * reads the view model's values again and writes them to the widgets. Click handlers call actions
 * of the view model and at most adjust a button's look until the next such pass. The controller
 * registers itself as observer, so it has to unregister when the view model is replaced or when it
 * is destroyed.
 */
#include "Classes/Application/UserStories/Toolbar/Controllers/VXAdjustListHeaderController/VXAdjustListHeaderController.h"

#include <QLabel>
#include <QMouseEvent>

#include "Classes/Application/UserStories/Layers/VXBrushToolSelectionController/VXBrushToolSelectionController.h"
#include "Classes/Common/KLCommon+UIProperties.h"
#include "Classes/Common/Views/VXBackgroundView.h"
#include "Classes/Common/Views/VXEventForwarder.h"
#include "Classes/Common/Views/VXBundleImage.h"
#include "Platform/Foundation/RunLoop.h"
#include "Platform/Foundation/Thread.h"
#include "Platform/Foundation/MainQueue.h"
#include "Platform/VXServices/Qt/VXAbstractButton.h"
#include "VXCore/ImageProcessing/VXIPLayer.h"

namespace {

// Runs the block now on the main thread, else posts it there while the controller lives.
void onMain(const std::shared_ptr<bool>& alive, std::function<void()> block) {
    // On the main thread the block runs before this returns, so a caller sees the widgets already
    // updated; from other threads the update happens later.
    if (ns::isMainThread()) {
        block();
        return;
    }
    // The blocks passed in capture a bare this. The flag is held weakly, so the queue does not
    // extend its life, and a block is dropped once the controller's flag has been released.
    std::weak_ptr<bool> weak = alive;
    ns::MainQueue::async([weak, block = std::move(block)] {
        if (weak.lock()) block();
    });
}

VXAbstractButton* makeButton(QWidget* parent, const char* name) {
    auto* b = new VXAbstractButton(parent);
    b->setObjectName(name);
    return b;
}

}  // namespace

VXAdjustListHeaderController::VXAdjustListHeaderController(const std::string& nibName) : VXMaskPreviewController(nibName) {}

VXAdjustListHeaderController::~VXAdjustListHeaderController() {
    *alive_ = false;
    // Uses a raw pointer to the observer base, because weak_from_this() can no longer be locked
    // during destruction.
    if (viewModel_) viewModel_->removeObserver(static_cast<VXAdjustListHeaderViewModelObserving*>(this));
}

QColor VXAdjustListHeaderController::nameDefaultFontColor() {
    static const QColor c(255, 255, 255);
    return c;
}

// Chosen by updateNameButtonFontColor when the view model reports changes to the filter.
QColor VXAdjustListHeaderController::nameSelectedFontColor() {
    static const QColor c(QStringLiteral("#FDB841"));
    return c;
}

void VXAdjustListHeaderController::setHeaderViewModel(const std::shared_ptr<VXAdjustListHeaderViewModel>& viewModel) {
    // Setting the same view model again must not register the controller twice.
    if (viewModel == viewModel_) return;
    if (viewModel_) viewModel_->removeObserver(static_cast<VXAdjustListHeaderViewModelObserving*>(this));
    viewModel_ = viewModel;
    observe();
    // If the view is not loaded yet, viewDidLoad does the first fill instead.
    if (viewModel_ && isViewLoaded()) handleChangesOnMain();
}

void VXAdjustListHeaderController::observe() {
    if (!viewModel_) return;
    // Locking fails when no shared_ptr owns the controller, for example during construction; the
    // view model then gets no observer.
    if (auto self = std::dynamic_pointer_cast<VXAdjustListHeaderViewModelObserving>(weak_from_this().lock()))
        viewModel_->addObserver(self);
}

// An empty string stands for no view model, no model or no layer.
std::string VXAdjustListHeaderController::representedObjectIdentifier() const {
    auto l = viewModel_ && viewModel_->model() ? viewModel_->model()->layer() : nullptr;
    return l ? l->identifier() : std::string();
}

void VXAdjustListHeaderController::loadView() {
    auto* root = new QWidget;
    root->setObjectName(QString::fromStdString(nibName()));
    root->setFixedHeight(int(preferredContentSize().height()));
    // Qt stacks later siblings above earlier ones, so this order puts both backgrounds and the
    // border below the buttons, the lock and the mask preview.
    shadowBackgroundView_ = new VXBackgroundView(root);
    backgroundView_ = new VXBackgroundView(root);
    backgroundView_->setObjectName("backgroundView");
    selectedBorderView_ = new VXBackgroundView(root);
    selectedBorderView_->setObjectName("selectedBorderView");
    // The border spans the whole row, so without this it would be the target of presses meant for
    // the background.
    selectedBorderView_->setAttribute(Qt::WA_TransparentForMouseEvents);
    selectedBorderView_->setContentMode(VXBackgroundView::Stretch);
    nameButton_ = makeButton(root, "nameButton");
    nameButton_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    btnEnable_ = makeButton(root, "btnEnable");
    // The pushed state is handled by hand in clickOnEnable and handleChangesOnMain; a checkable
    // button would also toggle itself.
    btnEnable_->setCheckable(false);
    expandButton_ = makeButton(root, "expandButton");
    brushButton_ = makeButton(root, "brushButton");
    lockImageView_ = new QLabel(root);
    lockImageView_->setObjectName("lockImageView");
    lockImageView_->hide();
    makeMaskImageView(root);
    auto* events = new VXEventForwarder(root, weak_from_this(), [this](QObject* w, QEvent* e) { return handleEvent(w, e); });
    // The expand button receives its own mouse events, so it has to be watched too for a context
    // click on it to open the menu.
    events->watch(expandButton_);
    setView(root);
}

void VXAdjustListHeaderController::layoutRow() {
    QWidget* root = view();
    const int w = root->width(), h = root->height();
    shadowBackgroundView_->setGeometry(0, 0, w, h);
    backgroundView_->setGeometry(0, 0, w, h);
    selectedBorderView_->setGeometry(0, 0, w, h);
    btnEnable_->setGeometry(8, (h - 20) / 2, 20, 20);
    if (QLabel* mask = maskImageView()) mask->move(32, (h - 20) / 2);
    const int nameX = 32 + int(nameButtonLeading_);
    brushButton_->setGeometry(w - 56, (h - 20) / 2, 20, 20);
    expandButton_->setGeometry(w - 30, (h - 20) / 2, 20, 20);
    // The name ends 60 before the right edge. In a row 300 wide with nameX at 40 it is 200 wide
    // and ends at 240, so the lock, from 220 to 236, lies over its end. In a very narrow row the
    // width stops at zero instead of going negative.
    nameButton_->setGeometry(nameX, 0, std::max(0, w - 60 - nameX), h);
    lockImageView_->setGeometry(w - 80, (h - 16) / 2, 16, 16);
}

void VXAdjustListHeaderController::viewDidLoad() {
    btnEnable_->setText(QStringLiteral("\u25CF"));
    brushButton_->setIcon(QIcon(QPixmap::fromImage(VXBundleImage::imageNamed("btn_brush"))));
    if (auto c = KLCommon::uiPropertiesColorForKey("VXAdjustListHeaderControllerBackgroundColorKey"))
        shadowBackgroundView_->setBackgroundColor(*c);
    if (usesClickRecognizers()) {
        QObject::connect(nameButton_, &QAbstractButton::clicked, [this] { clickOnName(); });
        QObject::connect(brushButton_, &QAbstractButton::clicked, [this] { clickOnBrush(); });
        QObject::connect(btnEnable_, &QAbstractButton::clicked, [this] { clickOnEnable(); });
    }
    // Connected whatever usesClickRecognizers returns, unlike the three buttons above.
    QObject::connect(expandButton_, &QAbstractButton::clicked, [this] { clickOnHeader(); });
    // Comes before the first fill, so that anything the view model prepares here is already shown
    // by it.
    if (viewModel_) viewModel_->viewDidLoad();
    handleChangesOnMain();
}

bool VXAdjustListHeaderController::handleEvent(QObject* watched, QEvent* event) {
    if (watched == view() && (event->type() == QEvent::Resize || event->type() == QEvent::Show)) layoutRow();
    if (watched == view() || watched == expandButton_) {
        if (event->type() == QEvent::MouseButtonPress) {
            auto* e = static_cast<QMouseEvent*>(event);
            // Tested before the left button, since a context click may be a left press with a
            // modifier. Returning true consumes the press, so the row does not expand as well.
            if (contextPress(e->button(), e->modifiers())) return true;
            // Limited to the row itself. The expand button reports through its clicked signal, and
            // handling its press here too would toggle the state twice.
            if (watched == view() && e->button() == Qt::LeftButton && usesClickRecognizers()) {
                clickOnHeader();
                return true;
            }
        }
    }
    return false;
}

// Returns whether this was a context click even without a view model, so the press is consumed
// although no menu opens.
bool VXAdjustListHeaderController::contextPress(Qt::MouseButton button, Qt::KeyboardModifiers modifiers) {
    const bool context = isContextClick(button, modifiers);
    if (context && viewModel_) viewModel_->showMenuAction();
    return context;
}

void VXAdjustListHeaderController::clickOnHeader() {
    if (viewModel_) viewModel_->swithExpandStateAction();
}
void VXAdjustListHeaderController::clickOnName() {
    if (viewModel_) viewModel_->showMenuAction();
}
void VXAdjustListHeaderController::clickOnBrush() {
    // Clears the look the press left behind; handleChangesOnMain sets it again from inBrushMode.
    brushButton_->setPushed(false);
    if (viewModel_) viewModel_->clickOnBrushMenuAction();
}
void VXAdjustListHeaderController::clickOnEnable() {
    // Flips the look at once, ahead of the view model. The next handleChangesOnMain overwrites it
    // with layerEnabled, so a refused switch corrects itself there.
    btnEnable_->setPushed(!btnEnable_->isPushed());
    if (viewModel_) viewModel_->switchEnableStateAction();
}

void VXAdjustListHeaderController::viewModelDidChange(VXAbstractViewModel&) {
    onMain(alive_, [this] {
        if (isViewLoaded()) handleChangesOnMain();
    });
}

// Narrower than viewModelDidChange: only the name's colour depends on whether there are changes.
void VXAdjustListHeaderController::filterHeaderViewModelHasChanges(VXAdjustListHeaderViewModel&) {
    onMain(alive_, [this] {
        if (isViewLoaded()) updateNameButtonFontColor();
    });
}

void VXAdjustListHeaderController::filterHeaderViewModelShowBrushMenu(VXAdjustListHeaderViewModel&) {
    // Made on first use and kept. If none could be made, the next request tries again.
    if (!brushToolsPopover_) brushToolsPopover_ = VXBrushToolSelectionController::selectionControllerWithMainModel(mainModel(), layer());
    if (brushToolsPopover_) brushToolsPopover_->show(brushButton_);
}

void VXAdjustListHeaderController::updateBorderHidden(bool hidden, const std::string& borderBackgroundImage) {
    // Called for its effect, not its result: the border view exists only once the view has been
    // loaded.
    view();
    selectedBorderView_->setHidden(hidden);
    selectedBorderView_->setBackgroundImage(VXBundleImage::imageNamed(QString::fromStdString(borderBackgroundImage)));
    selectedBorderView_->setBackgroundImageName(QString::fromStdString(borderBackgroundImage));
}

void VXAdjustListHeaderController::setupMaskPreview() {
    const bool showing = viewModel_ && viewModel_->showingMask();
    if (QLabel* mask = maskImageView()) mask->setHidden(!showing);
    nameButtonLeading_ = showing ? kNameLeadingWithMask : kNameLeading;
    // The name's left edge depends on the leading just set, so the row has to be laid out again
    // even though its size is the same.
    layoutRow();
}

void VXAdjustListHeaderController::updateNameButtonFontColor() {
    nameButton_->setFontColor(viewModel_ && viewModel_->hasChanges() ? nameSelectedFontColor() : nameDefaultFontColor());
}

void VXAdjustListHeaderController::setupNameButton() {
    const bool over = viewModel_ && viewModel_->mouseOver();
    nameButton_->setTextOffset(QPointF(over ? kNameSpaceHovered : kNameSpace, 0));
    updateNameButtonFontColor();
    nameButton_->setText(viewModel_ ? QString::fromStdString(viewModel_->filterName()) : QString());
    nameButton_->setPushed(viewModel_ && viewModel_->nameButtonPushed());
}

// Brings the whole row in line with the view model. It uses the widgets directly, so the view has
// to be loaded; the callers check this or run after loading.
void VXAdjustListHeaderController::handleChangesOnMain() {
    auto model = viewModel_ ? viewModel_->model() : nullptr;
    if (model) setMainModel(model->mainModel());
    // The layer is cleared when there is no model, whereas the main model keeps its last value.
    setLayer(model ? model->layer() : nullptr);
    const bool hasModel = viewModel_ != nullptr;
    brushButton_->setHidden(!hasModel || viewModel_->canEnterBrushMode());
    btnEnable_->setHidden(!hasModel || viewModel_->enableButtonHidden());
    btnEnable_->setPushed(hasModel && viewModel_->layerEnabled());
    // Read before setupMaskPreview changes the visibility. The preview is redrawn here only when
    // it goes from hidden to shown, not on every change.
    const bool wasShowing = maskImageView() && !maskImageView()->isHidden();
    setupMaskPreview();
    if (!wasShowing && maskImageView() && !maskImageView()->isHidden()) updateMaskPreview();
    setupNameButton();
    // Without a view model, brush and enable buttons are hidden and the name is empty by now; the
    // states below need a view model and stay as they were.
    if (!hasModel) return;
    backgroundView_->setAttribute(Qt::WA_TransparentForMouseEvents, viewModel_->passesTouchesThrough());
    expandButton_->setPushed(viewModel_->expanded());
    lockImageView_->setHidden(viewModel_->lockHidden());
    brushButton_->setPushed(viewModel_->inBrushMode());
}

VX_REGISTER_CLASS(VXAdjustListHeaderController)
