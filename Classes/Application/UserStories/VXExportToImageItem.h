#pragma once

#include <QPointer>
#include <QWidget>

#include <memory>

#include "Platform/VXServices/Qt/VXAbstractButton.h"
#include "VXSharedClasses/VXAppStyleMenuItem.h"

// The export entry of the application's menus: an item whose view carries an export button
// that does what choosing the item does, whatever target and action the item is given later.
class VXExportToImageItem : public VXAppStyleMenuItem {
public:
    VXExportToImageItem(QString title, QString imageName, Action action);
    ~VXExportToImageItem();

    // The item's own and the button's.
    void setTarget(std::weak_ptr<void> target);
    void setAction(Action action) override;
    const std::weak_ptr<void>& target() const { return target_; }

    // Made on first use (then the button takes the item's target and action).
    QWidget* view();
    VXAbstractButton* exportButton() const { return exportButton_; }
    const Action& buttonAction() const { return buttonAction_; }
    const std::weak_ptr<void>& buttonTarget() const { return buttonTarget_; }

private:
    void viewDidLoad();

    std::weak_ptr<void> target_;
    std::weak_ptr<void> buttonTarget_;
    Action buttonAction_;
    QPointer<QWidget> view_;
    QPointer<VXAbstractButton> exportButton_;
};
