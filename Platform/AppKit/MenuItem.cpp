#include "Platform/AppKit/MenuItem.h"

#include <algorithm>

namespace ns {

Menu::~Menu() {
    for (const auto& i : items_) i->menu_ = nullptr;
}

void Menu::addItem(const std::shared_ptr<MenuItem>& item) {
    if (!item) return;
    if (item->menu_) item->menu_->removeItem(item);
    item->menu_ = this;
    items_.push_back(item);
}

bool Menu::removeItem(const std::shared_ptr<MenuItem>& item) {
    const auto it = std::find(items_.begin(), items_.end(), item);
    if (it == items_.end()) return false;
    (*it)->menu_ = nullptr;
    items_.erase(it);
    return true;
}

}  // namespace ns
