#pragma once

#include <cstddef>
#include <functional>
#include <memory>

#include "Classes/Common/VXUnicodeValues.h"
#include "Platform/AppKit/MenuItem.h"

class VXMainModelProtocol;
namespace ns {
struct Event;
}

// A menu of the application: a key press that none of its items claims goes to the keyboard
// shortcuts of the current document, so a menu never eats a shortcut. Items of its submenus are
// matched too; an item that claims the key is validated first and, when it is disabled or
// hidden, the key is swallowed: the command the item stands for is off in this mode.
class VXMenu : public ns::Menu {
public:
    using ActionPerformer = std::function<void(const std::shared_ptr<ns::MenuItem>& item)>;
    // Answers whether the item may run now (and updates it); none lets every item run.
    using ItemValidator = std::function<bool(ns::MenuItem& item)>;

    explicit VXMenu(std::string title = {}) : ns::Menu(std::move(title)) {}

    // The shared document controller's current document.
    std::shared_ptr<VXMainModelProtocol> mainModel() const;
    bool performKeyEquivalent(const ns::Event& event);
    void performActionForItemAtIndex(std::size_t index);
    // Who carries out a chosen item's action (the window system's responder chain).
    void setActionPerformer(ActionPerformer performer) { performer_ = std::move(performer); }
    bool hasActionPerformer() const { return static_cast<bool>(performer_); }
    void setItemValidator(ItemValidator validator) { validator_ = std::move(validator); }
    // Through the validator; true without one.
    bool validateItem(ns::MenuItem& item) const { return validator_ ? validator_(item) : true; }

private:
    // The menu's own matching: the first item, depth first, whose key and modifiers equal the
    // press. Items of a submenu with a performer of its own are run by that submenu.
    bool performOwnKeyEquivalent(VXUnicodeValues values);
    bool performKeyEquivalentInMenu(ns::Menu& menu, VXUnicodeValues values);
    ActionPerformer performer_;
    ItemValidator validator_;
};
