#pragma once

#include <memory>
#include <string>

#include "Platform/Foundation/Value.h"
#include "VXSharedClasses/VXASuperMenuItem.h"

class VXUserDCPMenuItem;

class VXUserDCPMenuItemDelegate {
public:
    virtual ~VXUserDCPMenuItemDelegate() = default;
    virtual void userDCPMenuItem(VXUserDCPMenuItem& item, const ns::Dictionary& deleteDCP) = 0;
};

// The menu row of one of the user's own camera profiles: its name, cut to 30 characters and
// "...", and a delete button that shows only while the pointer is over the row.
class VXUserDCPMenuItem : public VXASuperMenuItem {
public:
    static constexpr std::size_t kMaxLabelLength = 30;

    VXUserDCPMenuItem(const std::string& title, Action action);

    static std::string shortenedLabel(const std::string& text);
    void configureWithLabel(const std::string& text, Action action);

    std::weak_ptr<VXUserDCPMenuItemDelegate> delegate;
    bool deleteButtonHidden() const { return deleteButtonHidden_; }
    // The menu's hover hook: true while the pointer is over the row.
    void itemEntered(bool entered) override { deleteButtonHidden_ = !entered; }
    void deleteAction();

private:
    bool deleteButtonHidden_ = true;
};
