#pragma once

#include <QPointer>
#include <QSize>

#include "Classes/Common/Views/VXButton.h"

class QAction;
class QMenu;

// A flat button that opens its menu and shows the chosen item's title, as wide as its longest
// title plus the additional size. An item's tag is its action's data (an integer).
class VXPopUpButton : public VXButton {
public:
    explicit VXPopUpButton(QWidget* parent = nullptr);

    QMenu* popUpMenu() const { return popUpMenu_; }
    // Selects nothing.
    void setPopUpMenu(QMenu* menu);
    QAction* selectedItem() const { return selectedItem_; }
    void setSelectedItem(QAction* item);
    int64_t selectedTag() const { return selectedTag_; }
    void selectItemWithTag(int64_t tag);
    QSize size() const { return size_; }
    QSize additionalSize() const { return additionalSize_; }
    void setAdditionalSize(const QSize& s) { additionalSize_ = s; }

    static int64_t tagOf(const QAction* item);
    // The action of every item: selects it and sends the button's own action (clicked).
    void onPopUpMenuItem(QAction* sender);
    // After loading from an interface file: padding (10, 0), the first item selected.
    void awakeFromNib();
    void updateSize();
    QSize intrinsicContentSize() const override { return size_; }
    // Where the menu pops up: the selected item's row at the button's top-left corner.
    QPoint menuOrigin() const;

protected:
    void mousePressEvent(QMouseEvent* event) override;

private:
    void adoptMenu();
    void showTitleOf(QAction* item);

    QPointer<QMenu> popUpMenu_;
    QPointer<QAction> selectedItem_;
    int64_t selectedTag_ = 0;
    QSize size_;
    QSize additionalSize_;
};
