#pragma once

#include <memory>
#include <string>

#include "VXSharedClasses/VXASuperMenuItem.h"

class VXWorkspaceMenuItem;

class VXWorkspaceMenuItemDelegate {
public:
    virtual ~VXWorkspaceMenuItemDelegate() = default;
    virtual void workspaceMenuItem(VXWorkspaceMenuItem& item, const std::string& deleteWorkspace) = 0;
};

// The menu row of one of the user's workspaces: its name, cut to 21 characters and "..." from
// 22 on, and a delete button shown while the pointer is over the row.
class VXWorkspaceMenuItem : public VXASuperMenuItem {
public:
    static constexpr std::size_t kMaxLabelLength = 21;

    VXWorkspaceMenuItem(const std::string& title, Action action);
    static std::string shortenedLabel(const std::string& title);

    std::weak_ptr<VXWorkspaceMenuItemDelegate> delegate;
    bool deleteButtonHidden() const { return deleteButtonHidden_; }
    void itemEntered(bool entered) override { deleteButtonHidden_ = !entered; }
    void deleteAction();

private:
    bool deleteButtonHidden_ = true;
};
