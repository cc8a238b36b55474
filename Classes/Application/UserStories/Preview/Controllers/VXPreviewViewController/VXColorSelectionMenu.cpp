/*
 * Builds the two background colour menus from VXBackgroundColors and sends a pick through one
 * sequence. The chosen entry is turned into a colour index, selectItemWithIndex moves the mark,
 * the delegate is told, and the index is saved. The plain menu runs inside a QMenu made for each
 * showing, while the pop-over fills its items once and hands display to its base class. Both sit
 * behind the representable interface, so a caller of menuWithType needs only selectItemWithIndex
 * and show.
 */
#include "Classes/Application/UserStories/Preview/Controllers/VXPreviewViewController/VXColorSelectionMenu.h"

#include <QMenu>
#include <algorithm>
#include <QPixmap>
#include <QWidget>

#include "Platform/VXServices/Qt/VXAbstractMenuItem.h"
#include "Platform/VXServices/VXSLocalization.h"
#include "VXSharedClasses/VXAppStyleMenuItem.h"
#include "VXSharedClasses/VXSuperMenuSettings+ApplicationStyle.h"

namespace {

constexpr int kSwatchSide = 20;

// A pop-over item that carries its colour and swatch; the menu treats it as an application item.
class ColorSuperMenuItem final : public VXAppStyleMenuItem {
public:
    ColorSuperMenuItem(QString title, Action action, std::shared_ptr<VXColorSelectionMenuItem> colorItem)
        : VXAppStyleMenuItem(std::move(title), {}, std::move(action)), colorItem_(std::move(colorItem)) {
        // Reads the member because the parameter has already been moved from. The colour item must
        // not be null, since it is dereferenced here.
        swatch_ = VXColorSelectionMenuRepresentable::swatchImage(*colorItem_);
    }
    const std::type_info& itemClass() const override { return typeid(VXAppStyleMenuItem); }
    const std::shared_ptr<VXColorSelectionMenuItem>& colorItem() const { return colorItem_; }
    const QImage& swatch() const { return swatch_; }

private:
    std::shared_ptr<VXColorSelectionMenuItem> colorItem_;
    QImage swatch_;
};

}  // namespace

QImage VXColorSelectionMenuRepresentable::swatchImage(const VXColorSelectionMenuItem& item) {
    QImage image(kSwatchSide, kSwatchSide, QImage::Format_ARGB32_Premultiplied);
    image.fill(item.color() ? *item.color() : QColor(Qt::transparent));
    return image;
}

void VXColorSelectionMenuRepresentable::notifySelectionOfItem(const std::shared_ptr<VXColorSelectionMenuItem>& item,
                                                             int64_t index) {
    // An index without a colour item is not reported, yet both callers still save that index
    // afterwards.
    if (!item) return;
    // The delegate is held weakly, so one that has been destroyed simply gets no call.
    if (auto d = selectionDelegate()) d->colorSelectionMenuDidSelectItem(this, item, index);
}

VXColorSelectionMenuSimple::VXColorSelectionMenuSimple() {
    // Shown inside the menu bar, its items are chosen through the menu.
    setActionPerformer([this](const std::shared_ptr<ns::MenuItem>& item) { selectBackground(item); });
    addItem(std::make_shared<VXAbstractMenuItem>("BACKGROUND", "", ""));
    for (const auto& colorItem : VXBackgroundColors::colorItems()) {
        auto item = std::make_shared<VXAbstractMenuItem>(colorItem->name(), "selectBackground:", "");
        item->setImage(swatchImage(*colorItem));
        item->setRepresentedObject(colorItem);
        addItem(item);
    }
}

// Colour k sits at position k + 1 because the header takes position 0. With index 2 the item at
// position 3 gets state 1 and the other colours get 0. An index beyond the colours clears every
// mark.
void VXColorSelectionMenuSimple::selectItemWithIndex(int64_t index) {
    if (index == kNotFound) index = VXBackgroundColors::savedSelectedColorIndex();
    const auto& all = items();
    if (all.size() < 2) return;
    for (size_t k = 0; k + 1 < all.size(); ++k) {
        if (auto* item = dynamic_cast<VXAbstractMenuItem*>(all[k + 1].get()))
            item->setState(static_cast<int64_t>(k) == index ? 1 : 0);
    }
}

void VXColorSelectionMenuSimple::selectBackground(const std::shared_ptr<ns::MenuItem>& item) {
    if (!item) return;
    const auto& all = items();
    const auto it = std::find(all.begin(), all.end(), item);
    if (it == all.end() || it == all.begin()) return;  // not ours, or the header
    // Takes the header off again: an item found at position 3 is colour 2.
    const int64_t index = (it - all.begin()) - 1;
    selectItemWithIndex(index);
    notifySelectionOfItem(VXBackgroundColors::itemAtIndex(index), index);
    // Saved after the delegate call, so the stored index is still the previous one while the
    // delegate runs.
    VXBackgroundColors::saveSelectedColorIndex(index);
}

void VXColorSelectionMenuSimple::show(QWidget* sender, QPointF globalPosition) {
    if (!sender) return;
    // Lives on the stack, and exec below blocks until it closes. The actions and their connections
    // therefore last for this one showing.
    QMenu menu(sender->window());
    for (const auto& item : items()) {
        auto* plain = dynamic_cast<VXAbstractMenuItem*>(item.get());
        QAction* action = menu.addAction(QString::fromStdString(item->title()));
        // The header was created with an empty action, so it appears as a disabled title and is
        // never connected.
        if (item->action().empty()) {
            action->setEnabled(false);
            continue;
        }
        if (plain) {
            action->setIcon(QPixmap::fromImage(plain->image()));
            action->setCheckable(true);
            action->setChecked(plain->state() == 1);
        }
        // The lambda keeps its own shared pointer to the item, and the menu as context ends the
        // connection with it.
        QObject::connect(action, &QAction::triggered, &menu, [this, item] { selectBackground(item); });
    }
    menu.exec(globalPosition.toPoint());
}

VXColorSelectionMenuCustom::VXColorSelectionMenuCustom() { setSettings(VXSuperMenuSettingsApplicationStyle::applicationStyle()); }

void VXColorSelectionMenuCustom::buildItems() {
    // A second call changes nothing, so colours are not added twice.
    if (!items().empty()) return;
    for (const auto& colorItem : VXBackgroundColors::colorItems()) {
        const QString title = QString::fromStdString(VXSLocalization::localizedStringForKey(colorItem->name()));
        addItem(std::make_shared<ColorSuperMenuItem>(
            title, [this](VXSuperMenuItem& chosen) { selectBackground(&chosen); }, colorItem));
    }
}

// There is no header here, so an item's position is the colour index itself, without the shift by
// one that the plain menu needs.
void VXColorSelectionMenuCustom::selectItemWithIndex(int64_t index) {
    if (index == kNotFound) index = VXBackgroundColors::savedSelectedColorIndex();
    const auto& all = items();
    for (size_t k = 0; k < all.size(); ++k) all[k]->setState(static_cast<int64_t>(k) == index ? 1 : 0);
}

void VXColorSelectionMenuCustom::selectBackground(VXSuperMenuItem* item) {
    if (!item) return;
    const auto& all = items();
    // The item's action passes a plain reference, so the owner entry is found by comparing
    // addresses.
    const auto it = std::find_if(all.begin(), all.end(), [item](const auto& i) { return i.get() == item; });
    if (it == all.end()) return;
    const int64_t index = it - all.begin();
    selectItemWithIndex(index);
    notifySelectionOfItem(VXBackgroundColors::itemAtIndex(index), index);
    VXBackgroundColors::saveSelectedColorIndex(index);
}

void VXColorSelectionMenuCustom::show(QWidget* sender, QPointF) {
    if (sender) popUpFromView(sender);
}

std::shared_ptr<VXColorSelectionMenuRepresentable> VXBackgroundColorSelectionMenu::menuWithType(
    unsigned type, const std::shared_ptr<VXColorSelectionMenuDelegate>& delegate) {
    std::shared_ptr<VXColorSelectionMenuRepresentable> menu;
    if (type == 0) {
        menu = std::make_shared<VXColorSelectionMenuSimple>();
    } else if (type == 1) {
        auto custom = std::make_shared<VXColorSelectionMenuCustom>();
        // The pop-over menu gets its items here, after make_shared, whereas the plain menu has
        // filled itself in its constructor.
        custom->buildItems();
        menu = custom;
    }
    // For an unknown type the pointer is still null and is returned as it is.
    if (menu) menu->setSelectionDelegate(delegate);
    return menu;
}
