/*
 * Keeps menus and their items linked in both directions. A menu shares ownership of its items and
 * an item of its submenu, while the links back up (menu_, parentItem_) are raw pointers. The code
 * that attaches, detaches or destroys either side therefore has to update these links. Adding an
 * item that already sits in a menu moves it.
 */
#include "Platform/AppKit/MenuItem.h"

#include <algorithm>

namespace ns {

Menu::~Menu() {
    for (const auto& i : items_) i->menu_ = nullptr;
    if (parentItem_ && parentItem_->submenu_.get() == this) parentItem_ = nullptr;
}

MenuItem::~MenuItem() {
    // The submenu can outlive this item through another owner. Its link is cleared only if it
    // still names this item, since setSubmenu on another item may have redirected it.
    if (submenu_ && submenu_->parentItem_ == this) submenu_->parentItem_ = nullptr;
}

void MenuItem::setSubmenu(std::shared_ptr<Menu> submenu) {
    if (submenu_ && submenu_->parentItem_ == this) submenu_->parentItem_ = nullptr;
    submenu_ = std::move(submenu);
    if (submenu_) submenu_->parentItem_ = this;
}

void Menu::addItem(const std::shared_ptr<MenuItem>& item) {
    if (!item) return;
    if (item->menu_) item->menu_->removeItem(item);
    item->menu_ = this;
    items_.push_back(item);
}

void Menu::insertItem(const std::shared_ptr<MenuItem>& item, std::size_t index) {
    if (!item) return;
    if (item->menu_) item->menu_->removeItem(item);
    item->menu_ = this;
    // The index counts positions after the removal above: with A, B, C, inserting A at 2 gives B,
    // C, A.
    items_.insert(items_.begin() + static_cast<std::ptrdiff_t>(std::min(index, items_.size())), item);
}

std::shared_ptr<MenuItem> Menu::itemWithTag(int64_t tag) const {
    for (const auto& i : items_)
        if (i->tag() == tag) return i;
    return nullptr;
}

int64_t Menu::indexOfItemWithTag(int64_t tag) const {
    for (std::size_t i = 0; i < items_.size(); ++i)
        if (items_[i]->tag() == tag) return static_cast<int64_t>(i);
    return -1;
}

bool Menu::removeItem(const std::shared_ptr<MenuItem>& item) {
    const auto it = std::find(items_.begin(), items_.end(), item);
    if (it == items_.end()) return false;
    (*it)->menu_ = nullptr;
    items_.erase(it);
    return true;
}

std::shared_ptr<MenuItem> MenuItem::separatorItem() {
    auto item = std::make_shared<MenuItem>();
    item->separator_ = true;
    return item;
}

void Menu::removeAllItems() {
    for (const auto& i : items_) i->menu_ = nullptr;
    items_.clear();
}

int64_t Menu::indexOfItem(const MenuItem* item) const {
    for (std::size_t i = 0; i < items_.size(); ++i)
        if (items_[i].get() == item) return static_cast<int64_t>(i);
    return -1;
}

}  // namespace ns
