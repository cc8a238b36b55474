#include "Classes/Application/UserStories/Toolbar/Views/VXNumbersBarView.h"

#include <QResizeEvent>
#include <algorithm>

VXNumbersBarView::VXNumbersBarView(QWidget* parent) : QWidget(parent) { configureBackgroundView(); }

const std::vector<QColor>& VXNumbersBarView::contentColors() {
    static const std::vector<QColor> colors = {
        QColor(255, 255, 255), QColor(176, 90, 33),  QColor(176, 164, 33), QColor(200, 204, 94),
        QColor(97, 176, 33),   QColor(33, 176, 110), QColor(35, 118, 166), QColor(36, 53, 159),
        QColor(116, 39, 244),  QColor(238, 45, 199), QColor(255, 0, 0)};
    return colors;
}

void VXNumbersBarView::configureBackgroundView() {
    auto* background = new QWidget(this);
    background->setObjectName("backgroundView");
    background->setAttribute(Qt::WA_TransparentForMouseEvents);
    background->setGeometry(rect());
    background->lower();
    backgroundView_ = background;
}

void VXNumbersBarView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (backgroundView_) backgroundView_->setGeometry(rect());
}

void VXNumbersBarView::positionCells() {
    for (const auto& cell : cells_) {
        if (!cell) continue;
        cell->hide();
        cell->deleteLater();
    }
    cells_.clear();
}

std::vector<QWidget*> VXNumbersBarView::unselectedCells() const {
    const auto selected = selectedCells();
    std::vector<QWidget*> out;
    for (const auto& cell : cells_)
        if (cell && std::find(selected.begin(), selected.end(), cell.data()) == selected.end()) out.push_back(cell);
    return out;
}

void VXNumbersBarView::sendAction() {
    if (action_) action_(this);
}

void VXNumbersBarView::cellStateDidChange() {
    if (delegate_) delegate_->selectedCellCountDidChange(int64_t(selectedCells().size()));
}
