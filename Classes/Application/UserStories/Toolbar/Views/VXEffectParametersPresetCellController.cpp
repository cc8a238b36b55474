/*
 * Stacks two views, the mark below and the swatch above, so that only the mark's rim shows. A left
 * click goes through selectedAction, which shows the mark and then reports the index; clearing it
 * on other cells is up to the owner, through selectedView().
 */
#include "Classes/Application/UserStories/Toolbar/Views/VXEffectParametersPresetCellController.h"

#include <QMouseEvent>

#include "Platform/VXServices/Qt/VXSView.h"

namespace {
// The mark is a ring of this width around the swatch.
constexpr int kRingWidth = 2;
}  // namespace

VXEffectParametersPresetCellController::VXEffectParametersPresetCellController(QWidget* parent)
    : QWidget(parent), selectedView_(new VXSView(this)), bgView_(new VXSView(this)) {
    selectedView_->setBackgroundColor(QColor(253, 184, 65));
    selectedView_->hide();
    // Both views let the mouse through, so clicks reach the cell's own mousePressEvent.
    selectedView_->setAttribute(Qt::WA_TransparentForMouseEvents);
    bgView_->setAttribute(Qt::WA_TransparentForMouseEvents);
}

void VXEffectParametersPresetCellController::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // A square swatch in the middle of the cell, the mark around it.
    const int side = std::max(0, std::min(width(), height()) - 2);
    // A 30 × 24 cell gives side 22 at (4, 1); the swatch, inset by 3, is 16 × 16 at (7, 4).
    const QRect square((width() - side) / 2, (height() - side) / 2, side, side);
    selectedView_->setGeometry(square);
    bgView_->setGeometry(square.adjusted(kRingWidth + 1, kRingWidth + 1, -kRingWidth - 1, -kRingWidth - 1));
}

void VXEffectParametersPresetCellController::selectedAction() {
    selectedView_->show();
    if (selectedCallback) selectedCallback(index);
}

void VXEffectParametersPresetCellController::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    event->accept();
    selectedAction();
}
