/*
 * Shows a list of items in a popover and turns pointer events on its rows into hovering, dragging
 * and choosing. popUpFromView wraps a new popover around the one content controller the menu
 * keeps, validates the items and presents it; a choice normally ends in close(). Menus hold items
 * and items hold submenus strongly, while the links back up are weak and are kept current by
 * insertItem, removeItem and setSubmenu. A menu must already be owned by a shared_ptr when items
 * are added, or those links stay empty.
 */
#include "Platform/VXServices/Qt/VXSuperMenu.h"

#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <QHash>
#include <algorithm>
#include <cmath>

#include "Platform/Foundation/Bundle.h"

std::shared_ptr<VXSuperMenuItem> VXSuperMenuItem::separatorItem() {
    auto item = std::make_shared<VXSuperMenuItem>();
    item->separator_ = true;
    // Being disabled as well keeps the separator out of the list view's checks for enabled rows.
    item->enabled_ = false;
    return item;
}

void VXSuperMenuItem::setSubmenu(std::shared_ptr<VXSuperMenu> submenu) {
    // The old submenu may live on elsewhere, so it must stop naming this item's menu as its
    // parent.
    if (submenu_) submenu_->supermenu_.reset();
    submenu_ = std::move(submenu);
    // Before the item is in a menu this link is empty; insertItem fills it in later.
    if (submenu_) submenu_->supermenu_ = menu_;
}

void VXSuperMenuItem::perform() {
    if (!enabled_ || separator_) return;
    if (action_) action_(*this);
}

void VXSuperMenuItem::highlight() {
    if (!enabled_ || separator_) return;
    if (highlightAction_) highlightAction_(*this);
}

VXExtendedSuperMenuItem::VXExtendedSuperMenuItem(QString title, QString imageName, Action action)
    : VXSuperMenuItem(std::move(title), std::move(action)) {
    setImageName(std::move(imageName));
}

namespace {

// A bundle picture ("Images/<name>.png"); none for an empty or unknown name.
QImage namedPicture(const QString& name) {
    if (name.isEmpty()) return {};
    // Failed lookups are cached as null images too, so each name is searched for and loaded only
    // once.
    static QHash<QString, QImage> named;
    auto it = named.find(name);
    if (it == named.end()) {
        const std::string path = ns::Bundle::mainBundle().pathForResource(name.toStdString(), "png", "Images");
        it = named.insert(name, path.empty() ? QImage() : QImage(QString::fromStdString(path)));
    }
    return it.value();
}
// The item's own picture, or the bundle picture it names for the pointer over it, its on state,
// or else; drawn at most 50 points on its longer side.
QImage pictureOf(const VXSuperMenuItem& item, bool hovered = false) {
    if (!item.image().isNull()) return item.image();
    // A name whose picture is missing gives a null image and falls through to the next choice.
    if (QImage p = hovered ? namedPicture(item.highlightImageName()) : QImage(); !p.isNull()) return p;
    // Only state 1 counts as on; off (0) and mixed (-1) use the ordinary picture.
    if (QImage p = item.state() == 1 ? namedPicture(item.onStateImageName()) : QImage(); !p.isNull()) return p;
    return namedPicture(item.imageName());
}
QSizeF pictureSize(const QImage& picture) {
    if (picture.isNull()) return {};
    // Shrinks but never enlarges: 200 by 100 becomes 50 by 25, and 20 by 20 stays as it is.
    const double scale = std::min(1.0, 50.0 / std::max(picture.width(), picture.height()));
    return QSizeF(picture.width() * scale, picture.height() * scale);
}

// Lists the items, one row each; a click on an enabled row runs its action and closes the menu.
class MenuListView : public QWidget {
public:
    explicit MenuListView(VXSuperMenu& menu) : menu_(menu) { setMouseTracking(true); }

    // Adds up the same visible rows and spacing that itemAt and paintEvent step through, so a
    // change to the row layout has to be made in all three.
    QSize sizeHint() const override {
        const auto& s = *menu_.settings();
        double w = 60, h = s.topMargin + s.bottomMargin;
        for (const auto& item : menu_.items()) {
            if (item->isHidden()) continue;
            const auto& is = *item->settings();
            h += rowHeight(*item) + s.itemsSpacing;
            if (item->controlRowHeight() > 0) w = std::max(w, 200.0);
            if (!item->isSeparatorItem()) {
                const QSizeF picture = pictureSize(pictureOf(*item));
                // With margins of 20, a title 80 wide and a picture 16 wide, the row needs 20 + 20
                // + 80 + 16 + 6 = 142.
                w = std::max(w, is.leftMargin + is.rightMargin + QFontMetrics(is.font).horizontalAdvance(item->title()) +
                                    (picture.isEmpty() ? 0 : picture.width() + 6));
            }
        }
        return QSize(int(std::ceil(w)), int(std::ceil(h)));
    }

protected:
    static double rowHeight(const VXSuperMenuItem& item) {
        if (item.controlRowHeight() > 0) return item.controlRowHeight();
        if (item.isSeparatorItem()) return item.settings()->separatorHeight;
        // Measured with the picture for a row not under the pointer, so a row keeps its height
        // when hovering swaps the picture.
        return std::max(QFontMetrics(item.settings()->font).height() + 6.0, pictureSize(pictureOf(item)).height() + 4);
    }
    // The row of the item under the pointer, in the view's coordinates.
    std::shared_ptr<VXSuperMenuItem> itemAt(double y, QRectF* row) const {
        double top = menu_.settings()->topMargin;
        for (const auto& item : menu_.items()) {
            if (item->isHidden()) continue;
            const double h = rowHeight(*item);
            // The lower edge belongs to the row and the upper one does not: with a top margin of 4
            // and a height of 20, y from 4 up to but not including 24 hits. Spacing between rows
            // hits nothing. Separators and disabled items are returned too, so callers check for
            // them.
            if (y >= top && y < top + h) {
                if (row) *row = QRectF(0, top, width(), h);
                return item;
            }
            top += h + menu_.settings()->itemsSpacing;
        }
        return nullptr;
    }
    std::shared_ptr<VXSuperMenuItem> itemAt(double y) const { return itemAt(y, nullptr); }
    // Where the row's button sits: a square 4 points from the row's right end.
    static QRectF rowButtonRect(const QRectF& row) {
        // A row 24 high gets a button of 16, and one 16 high gets a button of 12.
        const double side = std::min(16.0, row.height() - 4);
        return QRectF(row.right() - 4 - side, row.top() + (row.height() - side) / 2, side, side);
    }
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        double top = menu_.settings()->topMargin;
        for (const auto& item : menu_.items()) {
            if (item->isHidden()) continue;
            const auto& is = *item->settings();
            const double h = rowHeight(*item);
            if (item->controlRowHeight() > 0) {
                item->paintControlRow(p, QRectF(0, top, width(), h));
            } else if (item->isSeparatorItem()) {
                const double y = top + h / 2;
                p.setPen(QPen(is.separatorColor, is.separatorLineWidth));
                p.drawLine(QPointF(is.leftMargin, y), QPointF(width() - is.rightMargin, y));
            } else {
                // An empty or expired hovered_ locks to null, which equals no item in the list.
                const bool hovered = item == hovered_.lock() && item->isEnabled();
                if (hovered) p.fillRect(QRectF(0, top, width(), h), is.selectionColor);
                QColor c = item->state() == 1 ? is.onStateColor : is.offStateColor;
                // Scales the colour's own alpha instead of replacing it, so a translucent title
                // colour gets fainter still.
                if (!item->isEnabled()) c.setAlphaF(float(c.alphaF() * is.disabledStateAlpha));
                p.setPen(c);
                p.setFont(is.font);
                double left = is.leftMargin;
                const QImage picture = pictureOf(*item, hovered);
                if (const QSizeF size = pictureSize(picture); !size.isEmpty()) {
                    p.drawImage(QRectF(QPointF(left, top + (h - size.height()) / 2), size), picture);
                    left += size.width() + 6;
                }
                double textRight = width() - is.rightMargin;
                if (item->rowButtonAction() && item == hovered_.lock()) {
                    const QRectF button = rowButtonRect(QRectF(0, top, width(), h));
                    const QImage mark = namedPicture(item->rowButtonImageName());
                    if (!mark.isNull()) {
                        const QSizeF size = mark.size().scaled(button.size().toSize(), Qt::KeepAspectRatio);
                        p.drawImage(QRectF(button.center() - QPointF(size.width() / 2, size.height() / 2), size), mark);
                    } else {
                        p.drawText(button, Qt::AlignCenter, QStringLiteral("\u00d7"));
                    }
                    // Keeps the title clear of the button: in a row 200 wide and 24 high with a
                    // right margin of 20, the button starts at 180 and the text ends at 176.
                    textRight = std::min(textRight, button.left() - 4);
                }
                p.drawText(QRectF(left, top, textRight - left, h), Qt::AlignVCenter | Qt::AlignLeft, item->title());
            }
            top += h + menu_.settings()->itemsSpacing;
        }
    }
    void mousePressEvent(QMouseEvent* e) override {
        QRectF row;
        const auto item = itemAt(e->position().y(), &row);
        if (item && item->isEnabled() && item->controlRowHeight() > 0) {
            // Remembers the item and its row so that the drag goes on following this control after
            // the pointer has left the row.
            tracked_ = item;
            trackedRow_ = row;
            item->trackControlRow(this, e->position(), row);
            update();
        }
    }
    void mouseMoveEvent(QMouseEvent* e) override {
        if (auto item = tracked_.lock(); item && (e->buttons() & Qt::LeftButton)) {
            item->trackControlRow(this, e->position(), trackedRow_);
        } else {
            const auto under = itemAt(e->position().y());
            const auto before = hovered_.lock();
            const bool changed = under != before;
            // Updated before the callbacks below, which therefore see the new row as hovered; the
            // two local pointers keep both items alive while they run.
            hovered_ = under;
            if (changed) {
                if (before) before->itemEntered(false);
                if (under) under->itemEntered(true);
            }
            // Runs once on entering a row, not on each move within it.
            if (changed && under && menu_.settings()->applyOnMouseOver) under->highlight();
        }
        update();
    }
    void mouseReleaseEvent(QMouseEvent* e) override {
        // A release that ends a drag on a control row is never taken as a choice, wherever the
        // pointer is by then.
        if (tracked_.lock()) {
            tracked_.reset();
            // trackControlRow is handed this view and can set its cursor, so the end of the drag
            // restores the default.
            unsetCursor();
            return;
        }
        QRectF row;
        const auto item = itemAt(e->position().y(), &row);
        if (!item || !item->isEnabled() || item->controlRowHeight() > 0) return;
        // The callbacks below may drop the last outside reference to the menu, which owns this
        // view's controller; this one holds it until the handler returns.
        auto keep = menu_.shared_from_this();
        // The button takes the row's whole height at its end, so a release just above or below
        // the drawn mark still counts.
        if (item->rowButtonAction() && e->position().x() >= rowButtonRect(row).left() - 2) {
            // Runs a copy, since the action may replace the item's button while it is running.
            auto button = item->rowButtonAction();
            button(*item);
            update();
            return;
        }
        // An item that only holds a submenu opens it beside this one.
        if (item->submenu() && !item->action()) {
            item->submenu()->popUpFromView(this);
            return;
        }
        // These items skip applyCallback as well as the close.
        if (item->isMultiClickable()) {
            item->perform();
            update();
            return;
        }
        if (menu_.applyCallback) {
            // The preview ends before the choice is made (so that the choice is one step of its
            // own) and before the close, which would otherwise cancel it.
            auto apply = menu_.applyCallback;
            apply(*item);
            item->perform();
            closeWithSupermenus();
            return;
        }
        // Without an applyCallback the order is reversed: the menus are told to close first, and
        // then the action runs.
        closeWithSupermenus();
        item->perform();
    }
    // A choice in a submenu ends the menus it was opened from too.
    void closeWithSupermenus() {
        menu_.close();
        // Follows the weak parent links up to the root, whose supermenu() is null.
        for (auto up = menu_.supermenu(); up; up = up->supermenu()) up->close();
    }

private:
    // A plain reference is enough because the menu owns the content controller that creates this
    // view.
    VXSuperMenu& menu_;
    // Weak, so that an item removed while hovered or dragged is not kept alive by the view.
    std::weak_ptr<VXSuperMenuItem> hovered_;
    std::weak_ptr<VXSuperMenuItem> tracked_;
    QRectF trackedRow_;
};

class MenuContentController : public ns::ViewController {
public:
    explicit MenuContentController(VXSuperMenu& menu) : menu_(menu) {}

protected:
    void loadView() override { setView(new MenuListView(menu_)); }

private:
    VXSuperMenu& menu_;
};

}  // namespace

VXSuperMenu::VXSuperMenu(QString title) : title_(std::move(title)) {}

VXSuperMenu::~VXSuperMenu() {
    // Releases the popover while content_, the controller it was built around, still exists.
    shown_.reset();
    for (const auto& item : items_)
        if (item->submenu_) item->submenu_->supermenu_.reset();
}

void VXSuperMenu::addItem(const std::shared_ptr<VXSuperMenuItem>& item) { insertItem(item, items_.size()); }

void VXSuperMenu::insertItem(const std::shared_ptr<VXSuperMenuItem>& item, std::size_t index) {
    if (!item) return;
    // Empty if no shared_ptr owns the menu yet, as in a constructor, so add items only after the
    // menu has been made.
    item->menu_ = weak_from_this();
    if (item->submenu_) item->submenu_->supermenu_ = weak_from_this();
    // An index past the end appends: 10 in a menu of three items inserts at 3.
    items_.insert(items_.begin() + std::ptrdiff_t(std::min(index, items_.size())), item);
}

// Matches by identity and removes the first occurrence; an item not in this menu is ignored.
void VXSuperMenu::removeItem(const std::shared_ptr<VXSuperMenuItem>& item) {
    const auto it = std::find(items_.begin(), items_.end(), item);
    if (it == items_.end()) return;
    (*it)->menu_.reset();
    if ((*it)->submenu_) (*it)->submenu_->supermenu_.reset();
    items_.erase(it);
}

// Goes through removeItem so that each item and its submenu lose their links to this menu.
void VXSuperMenu::removeAllItems() {
    while (!items_.empty()) removeItem(items_.back());
}

// The first match wins. Tags start at 0, so asking for 0 can return an item that was never given
// one.
std::shared_ptr<VXSuperMenuItem> VXSuperMenu::itemWithTag(int64_t tag) const {
    for (const auto& item : items_)
        if (item->tag() == tag) return item;
    return nullptr;
}

// Made on first use and kept, so every showing of the menu uses the same controller.
ns::ViewController* VXSuperMenu::contentController() {
    if (!content_) content_ = std::make_unique<MenuContentController>(*this);
    return content_.get();
}

std::shared_ptr<VXSuperPopoverController> VXSuperMenu::popoverControllerForSender(QWidget* sender) {
    return std::make_shared<VXSuperPopoverController>(contentController(), sender ? sender->window() : nullptr);
}

// Null until the list view has been loaded.
QObject* VXSuperMenu::mouseMoveMonitor() const {
    return content_ && content_->isViewLoaded() ? const_cast<ns::ViewController*>(content_.get())->view() : nullptr;
}

void VXSuperMenu::popUpFromView(QWidget* sender, std::function<void()> onClose) {
    if (!sender) return;
    // At most one popover per menu: an earlier one is closed first, even if no new controller is
    // then made.
    close();
    auto controller = popoverControllerForSender(sender);
    if (!controller) return;
    const auto& s = *settings_;
    controller->setArrowSize(s.arrowSize);
    controller->setCornerRadius(s.cornerRadius);
    controller->setBorderColor(s.borderColor);
    controller->setBorderWidth(s.borderWidth);
    controller->setBackgroundColor(s.color);
    controller->setShadowSettings(s.shadowSettings);
    controller->setBackgroundBlur(s.blurBackground);
    controller->setContentEdgeInsets(s.contentEdgeInsets);
    controller->setOffsetsFromPositionView(s.popoverOffsetsFromPositionView);
    controller->setPopoverOffset(s.popoverOffset);
    // Validation and then showCallback come before presenting, so that titles, states and items
    // they change are in place when the list appears.
    validateItems();
    if (showCallback) {
        auto show = showCallback;
        show();
    }
    // The menu holds the controller and the controller holds this callback, so a strong pointer
    // here would form a cycle that keeps both alive.
    std::weak_ptr<VXSuperMenu> weak = weak_from_this();
    controller->closeCallback = [weak, onClose] {
        auto self = weak.lock();
        // Cleared before the handlers run, so they already find the menu without a shown popover
        // and may open it again.
        if (self) self->shown_.reset();
        if (onClose) onClose();
        if (self && self->closeCallback) {
            auto callback = self->closeCallback;
            callback();
        }
    };
    // Stored before presenting, so close() can already reach this popover while it is being shown.
    shown_ = controller;
    controller->presentPopoverFromRect(QRectF(sender->rect()), sender, nullptr, s.arrowDirection, true);
}

void VXSuperMenu::validateItems() {
    for (const auto& item : items_) {
        item->validate();
        if (itemValidator) itemValidator(*item);
    }
}

void VXSuperMenu::close() {
    // The popover's close callback resets shown_, so the local copy keeps the controller alive
    // until closePopover returns.
    if (auto shown = shown_) shown->closePopover(this);
}
