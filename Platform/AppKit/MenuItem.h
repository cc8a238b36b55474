#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace ns {

class Menu;

// Told before a menu shows, so that it can bring its items up to date.
class MenuDelegate {
public:
    virtual ~MenuDelegate() = default;
    virtual void menuNeedsUpdate(Menu&) {}
};

// A menu item as the application's code sees it: title, key equivalent, the name of its action
// ("onRotateRight:"), tag and identifier. The window system shows it through its menu.
class MenuItem {
public:
    MenuItem() = default;
    MenuItem(std::string title, std::string action, std::string keyEquivalent)
        : title_(std::move(title)), action_(std::move(action)), keyEquivalent_(std::move(keyEquivalent)) {}
    virtual ~MenuItem();
    MenuItem(const MenuItem&) = delete;
    MenuItem& operator=(const MenuItem&) = delete;

    const std::string& title() const { return title_; }
    void setTitle(const std::string& t) { title_ = t; }
    const std::string& action() const { return action_; }
    void setAction(const std::string& a) { action_ = a; }
    // Whoever the action goes to; empty sends it along the responder chain.
    const std::string& target() const { return target_; }
    void setTarget(const std::string& t) { target_ = t; }
    const std::string& keyEquivalent() const { return keyEquivalent_; }
    void setKeyEquivalent(const std::string& k) { keyEquivalent_ = k; }
    // The modifiers the key equivalent needs, in the platform's flag bits; Command by default.
    uint64_t keyEquivalentModifierMask() const { return keyEquivalentModifierMask_; }
    void setKeyEquivalentModifierMask(uint64_t m) { keyEquivalentModifierMask_ = m; }
    int64_t tag() const { return tag_; }
    void setTag(int64_t t) { tag_ = t; }
    const std::string& identifier() const { return identifier_; }
    void setIdentifier(const std::string& i) { identifier_ = i; }
    Menu* menu() const { return menu_; }
    const std::shared_ptr<Menu>& submenu() const { return submenu_; }
    void setSubmenu(std::shared_ptr<Menu> submenu);
    bool isEnabled() const { return enabled_; }
    void setEnabled(bool e) { enabled_ = e; }
    bool isHidden() const { return hidden_; }
    void setHidden(bool h) { hidden_ = h; }
    // Whatever the item stands for (a sharing service, an application); none by default.
    const std::shared_ptr<void>& representedObject() const { return representedObject_; }
    void setRepresentedObject(std::shared_ptr<void> o) { representedObject_ = std::move(o); }
    // A line between groups of items; it has no action and is never chosen.
    static std::shared_ptr<MenuItem> separatorItem();
    bool isSeparatorItem() const { return separator_; }

protected:
    // For subclasses' own separator makers.
    void markAsSeparator() { separator_ = true; }

private:
    friend class Menu;
    std::shared_ptr<Menu> submenu_;
    std::shared_ptr<void> representedObject_;
    bool enabled_ = true, hidden_ = false, separator_ = false;
    std::string title_, action_, target_, keyEquivalent_, identifier_;
    int64_t tag_ = 0;
    uint64_t keyEquivalentModifierMask_ = 0x100000;
    Menu* menu_ = nullptr;
};

class Menu {
public:
    explicit Menu(std::string title = {}) : title_(std::move(title)) {}
    virtual ~Menu();
    Menu(const Menu&) = delete;
    Menu& operator=(const Menu&) = delete;

    const std::string& title() const { return title_; }
    void addItem(const std::shared_ptr<MenuItem>& item);
    // At the index, or at the end when the index is past it.
    void insertItem(const std::shared_ptr<MenuItem>& item, std::size_t index);
    // False when the item is not in this menu.
    bool removeItem(const std::shared_ptr<MenuItem>& item);
    std::shared_ptr<MenuItem> itemWithTag(int64_t tag) const;
    // −1 when no item has the tag.
    int64_t indexOfItemWithTag(int64_t tag) const;
    // −1 when the item is not in this menu.
    int64_t indexOfItem(const MenuItem* item) const;
    void removeAllItems();
    MenuDelegate* delegate() const { return delegate_.lock().get(); }
    void setDelegate(const std::shared_ptr<MenuDelegate>& delegate) { delegate_ = delegate; }
    // What the window system does before it shows the menu.
    void update() {
        if (auto d = delegate_.lock()) d->menuNeedsUpdate(*this);
    }
    const std::vector<std::shared_ptr<MenuItem>>& items() const { return items_; }
    // The menu of the item whose submenu this is; null for a menu that is nobody's submenu.
    Menu* supermenu() const { return parentItem_ ? parentItem_->menu() : nullptr; }
    MenuItem* parentItem() const { return parentItem_; }

private:
    friend class MenuItem;
    MenuItem* parentItem_ = nullptr;
    std::weak_ptr<MenuDelegate> delegate_;
    std::string title_;
    std::vector<std::shared_ptr<MenuItem>> items_;
};

}  // namespace ns
