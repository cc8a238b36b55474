/*
 * Adds a row with the operation button to the generic parameter rows and keeps the heights in
 * step. loadView inserts the row, and configureOutlineView then splits the preferred height
 * between the outline and that row.
 */
#include "Classes/Application/UserStories/Toolbar/Controllers/CustomEffectViewControllers/VXSegmentModeEffectViewController/VXOutlineOperationEffectViewController.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include "Classes/Application/UserStories/Toolbar/Views/VXVelOutlineView.h"
#include "Platform/VXServices/Qt/VXAbstractButton.h"
#include "Platform/VXServices/VXSLocalization.h"

QSizeF VXOutlineOperationEffectViewController::preferredContentSize() const {
    const QSizeF rows = VXSegmentModeEffectViewController::preferredContentSize();
    return {rows.width(), rows.height() + rowTopSpace_ + rowHeight_};
}

void VXOutlineOperationEffectViewController::loadView() {
    VXSegmentModeEffectViewController::loadView();
    QWidget* root = view();
    root->setObjectName(objectName_);
    auto* row = new QWidget(root);
    row->setFixedHeight(int(rowTopSpace_ + rowHeight_));
    auto* line = new QHBoxLayout(row);
    // The margins take 4 above and 5 below, so a row height of 30 leaves 21 for the button,
    // whatever the top space.
    line->setContentsMargins(8, int(rowTopSpace_) + 4, 8, 5);
    auto* button = makeOperationButton(row);
    button->setText(QString::fromStdString(VXSLocalization::localizedStringForKey(buttonTitle_)));
    line->addWidget(button, 1);
    // Under the outline, above the generic view's closing stretch.
    if (auto* layout = qobject_cast<QVBoxLayout*>(root->layout())) layout->insertWidget(1, row);
}

void VXOutlineOperationEffectViewController::configureOutlineView() {
    VXSegmentModeEffectViewController::configureOutlineView();
    // Without an outline or a loaded view there is nothing to size, and view() is not called too
    // early.
    if (!outlineView() || !isViewLoaded()) return;
    const int height = int(preferredContentSize().height());
    outlineView()->setFixedHeight(height - int(rowTopSpace_ + rowHeight_));
    view()->setFixedHeight(height);
}
