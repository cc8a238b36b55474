/*
 * Keeps a menu's checked item, the selected tag and the button's title in step. A press opens the
 * menu over the button; a chosen item comes back through its triggered signal, which moves the
 * selection and then emits clicked. Items are connected when the menu is adopted, so it should be
 * filled before it is set. Changing titles or the additional size calls for another updateSize.
 */
#include "Classes/Common/Views/VXPopUpButton.h"

#include <QAction>
#include <QMenu>
#include <QMouseEvent>
#include <algorithm>

VXPopUpButton::VXPopUpButton(QWidget* parent) : VXButton(parent) {}

// Data that is missing or not a number gives 0, the same as no item, so items without a tag cannot
// be told apart by it.
int64_t VXPopUpButton::tagOf(const QAction* item) { return item ? item->data().toLongLong() : 0; }

void VXPopUpButton::adoptMenu() {
    if (!popUpMenu_) return;
    // The same menu can be adopted twice, by setPopUpMenu and again by awakeFromNib. Without the
    // disconnects one choice would then emit clicked twice.
    QObject::disconnect(popUpMenu_, &QMenu::aboutToHide, this, nullptr);
    QObject::connect(popUpMenu_, &QMenu::aboutToHide, this, [this] { setPushed(false); });
    for (QAction* item : popUpMenu_->actions()) {
        QObject::disconnect(item, &QAction::triggered, this, nullptr);
        QObject::connect(item, &QAction::triggered, this, [this, item] { onPopUpMenuItem(item); });
    }
}

void VXPopUpButton::awakeFromNib() {
    additionalSize_ = QSize(10, 0);
    adoptMenu();
    if (popUpMenu_ && !popUpMenu_->actions().isEmpty()) setSelectedItem(popUpMenu_->actions().front());
    setAlignment(Qt::AlignLeft);
    updateSize();
}

void VXPopUpButton::setPopUpMenu(QMenu* menu) {
    if (menu == popUpMenu_) return;
    popUpMenu_ = menu;
    adoptMenu();
    updateSize();
}

void VXPopUpButton::showTitleOf(QAction* item) { setText(item ? item->text() : QString()); }

void VXPopUpButton::setSelectedItem(QAction* item) {
    if (item == selectedItem_) return;
    if (selectedItem_) {
        selectedItem_->setCheckable(true);
        selectedItem_->setChecked(false);
    }
    selectedItem_ = item;
    if (item) {
        item->setCheckable(true);
        item->setChecked(true);
    }
    // A null item leaves the tag at 0 and the title empty.
    selectedTag_ = tagOf(item);
    showTitleOf(item);
}

void VXPopUpButton::selectItemWithTag(int64_t tag) {
    if (!popUpMenu_) return;
    for (QAction* item : popUpMenu_->actions())
        if (tagOf(item) == tag) {
            setSelectedItem(item);
            return;
        }
}

void VXPopUpButton::onPopUpMenuItem(QAction* sender) {
    // Items of a menu that has been replaced stay connected to this button; this check ignores
    // them.
    if (!sender || !popUpMenu_ || !popUpMenu_->actions().contains(sender)) return;
    setSelectedItem(sender);
    emit clicked(false);
}

void VXPopUpButton::updateSize() {
    const QString shown = text();
    int w = 0, h = 0;
    if (popUpMenu_)
        for (QAction* item : popUpMenu_->actions()) {
            // As selecting by its tag would show it: the first item of that tag.
            QAction* byTag = item;
            for (QAction* other : popUpMenu_->actions())
                if (tagOf(other) == tagOf(item)) {
                    byTag = other;
                    break;
                }
            setText(byTag->text());
            // The base class measures the text now set on the button, which is why each title is
            // put there in turn and the shown one restored afterwards. This class's own override
            // would only return the old size_. Titles of 60 by 18 and 84 by 18 with an addition of
            // (10, 0) give 94 by 18.
            const QSize s = VXAbstractButton::intrinsicContentSize();
            w = std::max(w, s.width());
            h = std::max(h, s.height());
        }
    setText(shown);
    size_ = QSize(w + additionalSize_.width(), h + additionalSize_.height());
    updateGeometry();
}

QPoint VXPopUpButton::menuOrigin() const {
    // Drawing here is y-down, like a flipped view: the top is the minimum y.
    return QPoint(rect().x(), rect().y());
}

void VXPopUpButton::mousePressEvent(QMouseEvent* event) {
    if (!buttonEnabled() || !rect().contains(event->position().toPoint())) return;
    VXButton::mousePressEvent(event);
    if (!popUpMenu_) return;
    setPushed(true);
    QAction* at = nullptr;
    for (QAction* item : popUpMenu_->actions())
        if (tagOf(item) == selectedTag_) {
            at = item;
            break;
        }
    // Opens the menu with the found item at the given point and returns at once; the pushed look
    // ends when the menu is about to hide.
    popUpMenu_->popup(mapToGlobal(menuOrigin()), at);
}
