/*
 * Keeps a menu item and the button in its view on the same target and action, whichever is set
 * first.
 */
#include "Classes/Application/UserStories/VXExportToImageItem.h"

#include <QHBoxLayout>

VXExportToImageItem::VXExportToImageItem(QString title, QString imageName, Action action)
    : VXAppStyleMenuItem(std::move(title), std::move(imageName), std::move(action)) {}

// The QPointer is null if Qt already deleted the view, and deleting null does nothing.
VXExportToImageItem::~VXExportToImageItem() { delete view_; }

void VXExportToImageItem::setTarget(std::weak_ptr<void> target) {
    target_ = target;
    buttonTarget_ = std::move(target);
}

void VXExportToImageItem::setAction(Action action) {
    VXAppStyleMenuItem::setAction(action);
    buttonAction_ = std::move(action);
}

QWidget* VXExportToImageItem::view() {
    if (!view_) {
        view_ = new QWidget;
        exportButton_ = new VXAbstractButton(view_);
        (new QHBoxLayout(view_))->addWidget(exportButton_);
        // The item may be gone before Qt drops the view's button.
        QObject::connect(exportButton_, &QAbstractButton::clicked, view_, [this] {
            // Read at click time, so a later setAction takes effect without reconnecting.
            if (buttonAction_) buttonAction_(*this);
        });
        viewDidLoad();
    }
    return view_;
}

void VXExportToImageItem::viewDidLoad() {
    buttonTarget_ = target_;
    // The constructor passes its action only to the base, so the button's copy may still be empty.
    buttonAction_ = action();
}
