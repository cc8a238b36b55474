/*
 * Gives a menu row its shortened title and passes a click on its delete button to the delegate,
 * along with the record stored as the row's represented object. Nothing is deleted here.
 */
#include "Classes/Application/UserStories/Toolbar/Controllers/CustomEffectViewControllers/VXRawDevelopViewController/VXUserDCPMenuItem.h"

VXUserDCPMenuItem::VXUserDCPMenuItem(const std::string& title, Action action) {
    configureWithLabel(title, std::move(action));
    // The button's handler receives the row it was set on, so the downcast holds.
    setRowButton("menu_row_delete", [](VXSuperMenuItem& item) { static_cast<VXUserDCPMenuItem&>(item).deleteAction(); });
}

std::string VXUserDCPMenuItem::shortenedLabel(const std::string& text) {
    // Counted in characters, not bytes, so that a name is never cut inside one.
    const QString s = QString::fromStdString(text);
    if (s.size() <= qsizetype(kMaxLabelLength)) return text;
    return (s.left(qsizetype(kMaxLabelLength)) + "...").toStdString();
}

void VXUserDCPMenuItem::configureWithLabel(const std::string& text, Action action) {
    setTitle(QString::fromStdString(shortenedLabel(text)));
    setAction(std::move(action));
}

void VXUserDCPMenuItem::deleteAction() {
    const auto target = delegate.lock();
    // The pointer form of any_cast gives null instead of throwing when no dictionary is stored.
    const auto* record = std::any_cast<ns::Dictionary>(&representedObject());
    if (target && record) target->userDCPMenuItem(*this, *record);
}
