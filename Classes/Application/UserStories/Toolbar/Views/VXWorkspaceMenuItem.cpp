/*
 * Builds a workspace's menu row with a shortened title and passes a press of its delete button to
 * the delegate.
 */
#include "Classes/Application/UserStories/Toolbar/Views/VXWorkspaceMenuItem.h"

VXWorkspaceMenuItem::VXWorkspaceMenuItem(const std::string& title, Action action)
    : VXASuperMenuItem(QString::fromStdString(shortenedLabel(title)), std::move(action)) {
    setRowButton("menu_row_delete", [](VXSuperMenuItem& item) { static_cast<VXWorkspaceMenuItem&>(item).deleteAction(); });
}

std::string VXWorkspaceMenuItem::shortenedLabel(const std::string& title) {
    const QString s = QString::fromStdString(title);
    // Lengths are in UTF-16 units; a title of 22 becomes 21 plus the dots.
    if (s.size() <= qsizetype(kMaxLabelLength)) return title;
    return (s.left(qsizetype(kMaxLabelLength)) + "...").toStdString();
}

void VXWorkspaceMenuItem::deleteAction() {
    const auto target = delegate.lock();
    // The pointer form gives null for another type instead of throwing, so nothing is sent then.
    const auto* identifier = std::any_cast<std::string>(&representedObject());
    if (target && identifier) target->workspaceMenuItem(*this, *identifier);
}
