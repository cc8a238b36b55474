/*
 * Builds the button-driven variant of the filter header on top of the base row. loadView() adds
 * the reset button and the arrow, viewDidLoad() wires the clicks, and layoutRow() places
 * everything by hand from the row's size. On each change the base updates the row first, then the
 * hover rule here decides which buttons show. Enabling writes straight to the layer, while reset
 * goes through the view model.
 */
#include "Classes/Application/UserStories/Toolbar/Controllers/VXAdjustListHeaderController/VXCorAdjustListHeaderController/VXCorAdjustListHeaderController.h"

#include <QLabel>

#include "Classes/Application/Document/VXEditorContext.h"
#include "Classes/Common/Views/VXBackgroundView.h"
#include "Classes/Common/Views/VXBundleImage.h"
#include "Classes/Service/Services/VXUIConst.h"
#include "Platform/VXServices/Qt/VXAbstractButton.h"
#include "VXCore/ImageProcessing/VXIPLayer.h"
#include "VXCore/ImageProcessing/VXImageProcessorProtocol.h"

namespace {

// The filters of the document's active layer, or an empty list when there is no processor or no
// active layer.
std::vector<std::shared_ptr<VXIPLayer>> activeSubLayers(const std::shared_ptr<VXMainModelProtocol>& model) {
    const auto doc = VXEditorContext::of(model);
    auto proc = doc.imageProcessor();
    auto active = proc ? proc->activeLayer() : nullptr;
    return active ? active->subLayers() : std::vector<std::shared_ptr<VXIPLayer>>{};
}
}  // namespace

VXCorAdjustListHeaderController::VXCorAdjustListHeaderController() : VXAdjustListHeaderController("VXAdjustListHeaderController") {}

void VXCorAdjustListHeaderController::loadView() {
    VXAdjustListHeaderController::loadView();
    resetButton_ = new VXAbstractButton(view());
    resetButton_->setObjectName("resetButton");
    resetButton_->setIcon(QIcon(QPixmap::fromImage(VXBundleImage::imageNamed("btn_reset"))));
    expandImageView_ = new QLabel(view());
    expandImageView_->setObjectName("expandImageView");
    // Clicks fall through the arrow to the expand button that layoutRow() stretches under the
    // whole row; the name button gets the same treatment in viewDidLoad().
    expandImageView_->setAttribute(Qt::WA_TransparentForMouseEvents);
}

void VXCorAdjustListHeaderController::viewDidLoad() {
    VXAdjustListHeaderController::viewDidLoad();
    if (QLabel* mask = maskImageView()) mask->hide();
    nameButton_->setMouseOverFontColor(QColor());
    nameButton_->setAttribute(Qt::WA_TransparentForMouseEvents);
    QObject::connect(btnEnable_, &QAbstractButton::clicked, [this] {
        // The pushed state flips first, because btnEnablePressed() copies it into the layer.
        btnEnable_->setPushed(!btnEnable_->isPushed());
        btnEnablePressed();
    });
    QObject::connect(resetButton_, &QAbstractButton::clicked, [this] { resetAction(); });
    QObject::connect(brushButton_, &QAbstractButton::clicked, [this] { clickOnBrush(); });
    // setExpanded() may have been called before the view existed, when it could only store the
    // state; this puts the matching arrow into the label.
    setExpanded(expanded_);
}

void VXCorAdjustListHeaderController::layoutRow() {
    VXAdjustListHeaderController::layoutRow();
    const int w = view()->width(), h = view()->height();
    // The arrow leads the row; the name follows it, the buttons sit at the right.
    expandImageView_->setGeometry(6, (h - 12) / 2, 12, 12);
    expandButton_->setGeometry(0, 0, w, h);
    // The order of the three lower() calls matters: each goes beneath the one before, leaving the
    // shadow at the bottom, then the background, then the expand button. Reversed, the background
    // would cover the button.
    expandButton_->lower();
    backgroundView_->lower();
    shadowBackgroundView_->lower();
    const int nameX = 22 + int(nameButtonLeading_);
    // In a row 300 wide with a leading of 1, the name starts at 23 and is 187 wide, ending at 210,
    // just before the reset button at 216. The max keeps the width from going negative in a narrow
    // row.
    nameButton_->setGeometry(nameX, 0, std::max(0, w - 90 - nameX), h);
    resetButton_->setGeometry(w - 84, (h - 20) / 2, 20, 20);
    brushButton_->setGeometry(w - 58, (h - 20) / 2, 20, 20);
    btnEnable_->setGeometry(w - 32, (h - 20) / 2, 20, 20);
}

void VXCorAdjustListHeaderController::handleChangesOnMain() {
    VXAdjustListHeaderController::handleChangesOnMain();
    // Runs after the base, so the hover rule has the last word on these buttons.
    validateMouseOverButtonsWithStatus(viewModel() && viewModel()->mouseOver());
    nameButton_->setIcon(QIcon());
}

void VXCorAdjustListHeaderController::validateMouseOverButtonsWithStatus(bool hovered) {
    auto l = layer();
    const bool enabled = l && l->isEnabled();
    if (hovered && enabled) {
        resetButton_->show();
        btnEnable_->show();
    } else {
        resetButton_->hide();
        // With the layer enabled this hides the button until the pointer returns; with it
        // disabled, or with no layer, the button stays visible.
        btnEnable_->setHidden(enabled);
    }
}

void VXCorAdjustListHeaderController::btnEnablePressed() {
    auto l = layer();
    if (!l) return;
    l->setEnabled(btnEnable_->isPushed());
    if (const auto doc = VXEditorContext::of(mainModel())) doc.reactionMark(VXUIIdFilterEnable);
}

void VXCorAdjustListHeaderController::resetAction() {
    // The reset command resets the layer's effects and its blend mode as one step.
    if (viewModel()) viewModel()->resetFilterAction();
}

void VXCorAdjustListHeaderController::setExpanded(bool expanded) {
    expanded_ = expanded;
    expandImageName_ = expanded ? QStringLiteral("arrowDown") : QStringLiteral("arrowRight");
    if (expandImageView_) expandImageView_->setPixmap(QPixmap::fromImage(VXBundleImage::imageNamed(expandImageName_)));
}

bool VXCorAdjustListHeaderController::isLastFilter() const {
    auto layers = activeSubLayers(mainModel());
    // Compares by identity, so a header without a layer is neither last nor first, and a sole
    // filter is both.
    return !layers.empty() && layer() && layers.back() == layer();
}

bool VXCorAdjustListHeaderController::isFirstFilter() const {
    auto layers = activeSubLayers(mainModel());
    return !layers.empty() && layer() && layers.front() == layer();
}

VX_REGISTER_CLASS(VXCorAdjustListHeaderController)
