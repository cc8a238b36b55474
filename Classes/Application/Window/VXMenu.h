#pragma once

#include <cstddef>
#include <functional>
#include <memory>

#include "Classes/Service/Services/VXUnicodeValues.h"
#include "Platform/AppKit/MenuItem.h"

class VXMainModelProtocol;
namespace ns {
struct Event;
}

// A menu of the application: a key press that none of its items claims goes to the keyboard
// shortcuts of the current document, so a menu never eats a shortcut.
class VXMenu : public ns::Menu {
public:
    using ActionPerformer = std::function<void(const std::shared_ptr<ns::MenuItem>& item)>;

    explicit VXMenu(std::string title = {}) : ns::Menu(std::move(title)) {}

    // The shared document controller's current document.
    std::shared_ptr<VXMainModelProtocol> mainModel() const;
    bool performKeyEquivalent(const ns::Event& event);
    void performActionForItemAtIndex(std::size_t index);
    // Who carries out a chosen item's action (the window system's responder chain).
    void setActionPerformer(ActionPerformer performer) { performer_ = std::move(performer); }

private:
    // The menu's own matching: the first item whose key and modifiers equal the press.
    bool performOwnKeyEquivalent(VXUnicodeValues values);
    ActionPerformer performer_;
};
