/*
 * Keeps a strip that has no height while empty and takes the height of the bar put into it. The
 * height is fixed each time, which also sets the maximum height that height() reads.
 */
#include "Classes/Application/UserStories/Preview/Controllers/AdditionalToolbar/VXPreviewAdditionalToolbar.h"

#include <QHBoxLayout>

void VXPreviewAdditionalToolbar::loadView() {
    auto* strip = new QWidget;
    auto* layout = new QHBoxLayout(strip);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    strip->setFixedHeight(0);
    setView(strip);
    strip->hide();
}

void VXPreviewAdditionalToolbar::showView(QWidget* bar) {
    QWidget* strip = view();
    if (!bar) return;
    // Pinned at its present width, so the layout cannot stretch it.
    bar->setFixedWidth(bar->width());
    strip->layout()->addWidget(bar);
    bar->show();
    strip->setFixedHeight(bar->height());
}

void VXPreviewAdditionalToolbar::hide() {
    QWidget* strip = view();
    const auto bars = strip->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    if (!bars.isEmpty()) {
        strip->layout()->removeWidget(bars.first());
        // The bar is detached, not deleted.
        bars.first()->setParent(nullptr);
    }
    strip->setFixedHeight(0);
}
