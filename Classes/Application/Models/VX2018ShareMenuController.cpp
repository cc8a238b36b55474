/*
 * Builds the share popover once and routes clicks on its items to the share manager. Each sharing
 * or export object gets a menu item at the same index of a parallel list, and the click handlers
 * find the object by comparing item addresses. Image handlers and completions are pushed into the
 * objects themselves, so they reach only objects already in the lists. The style is set before the
 * items are added, because the "Open In" submenu copies it, and is renewed at each showing.
 */
#include "Classes/Application/Models/VX2018ShareMenuController.h"

#include <QWidget>
#include <algorithm>

#include "Platform/VXServices/Qt/VXSLocalizationQt.h"
#include "VXSharedClasses/VXSuperMenuSettings+ApplicationStyle.h"

std::shared_ptr<VX2018ShareMenuController> VX2018ShareMenuController::create() {
    // The build step runs after make_shared and not in a constructor, because styledItem calls
    // shared_from_this, which needs a shared owner to exist already.
    auto controller = std::make_shared<VX2018ShareMenuController>();
    controller->build();
    return controller;
}

std::shared_ptr<VXSuperMenuItem> VX2018ShareMenuController::styledItem(
    const QString& label, const QString& imageName, void (VX2018ShareMenuController::*action)(VXSuperMenuItem&)) {
    // The menu holds the item and the item holds this lambda, so a strong pointer here would form
    // a cycle that keeps the controller alive forever. A click after the controller has gone does
    // nothing.
    std::weak_ptr<VX2018ShareMenuController> weak =
        std::static_pointer_cast<VX2018ShareMenuController>(VXSuperMenu::shared_from_this());
    return std::make_shared<VXAppStyleMenuItem>(label, imageName, [weak, action](VXSuperMenuItem& item) {
        if (auto self = weak.lock()) ((*self).*action)(item);
    });
}

void VX2018ShareMenuController::build() {
    // Must come first: addExportObjects dereferences settings() to copy it. The submenu does not
    // exist yet, so the branch for it in setupStyleSettings is skipped on this call.
    setupStyleSettings();
    addItem(styledItem(vxLocalizedQString("Export to Image..."), {}, &VX2018ShareMenuController::exportButtonClick));
    addItem(VXSuperMenuItem::separatorItem());
    auto& manager = VXShareManager::sharedManager();
    auto exportObjects = manager.exportSharingObjectsWithSeparator(false, kShareManagerType);
    auto sharing = manager.shareSharingObjects();
    // The mail entry is recognised by its title and dropped before the items are made, which keeps
    // the objects and items in step. The decision is taken once, at build time.
    if (!manager.isDefaultMailApp())
        sharing.erase(std::remove_if(sharing.begin(), sharing.end(),
                                     [&](const auto& o) { return manager.titleForSharingObject(*o) == "Mail"; }),
                      sharing.end());
    addSharingObjects(sharing);
    addItem(VXSuperMenuItem::separatorItem());
    auto openIn = std::make_shared<ArrowItem>(vxLocalizedQString("Open In"), QString(), VXSuperMenuItem::Action());
    openIn->setSettings(VXSuperMenuItemSettingsApplicationStyle::applicationStyle());
    openIn->arrowImageName = openIn->highlightedArrowImageName = "export_menu_arrow";
    // The item joins the menu first and gets its submenu in the next call, once the entries exist.
    addItem(openIn);
    addExportObjects(exportObjects, openIn);
}

std::shared_ptr<VXSuperMenuItem> VX2018ShareMenuController::menuItemForSharingObject(
    const std::shared_ptr<VXSharingObject>& object) {
    auto& manager = VXShareManager::sharedManager();
    return styledItem(QString::fromStdString(manager.titleForSharingObject(*object)),
                      QString::fromStdString(manager.shareViewImageNameForSharingObject(*object)),
                      &VX2018ShareMenuController::sharingItemSelected);
}

void VX2018ShareMenuController::addSharingObjects(const std::vector<std::shared_ptr<VXSharingObject>>& objects) {
    // This list and sharingMenuItems_ are read by the same index: item 2 stands for object 2.
    // Reordering or filtering one of them alone would send a click to the wrong service.
    sharingObjects_ = objects;
    for (const auto& object : objects) {
        auto item = menuItemForSharingObject(object);
        sharingMenuItems_.push_back(item);
        addItem(item);
    }
}

void VX2018ShareMenuController::addExportObjects(const std::vector<std::shared_ptr<VXSharingObject>>& objects,
                                                 const std::shared_ptr<VXSuperMenuItem>& item) {
    exportObjects_ = objects;
    auto menu = std::make_shared<VXASuperMenu>();
    // A copy, because the offset set next belongs to the submenu alone and must not move the main
    // popover.
    auto style = std::make_shared<VXSuperMenuSettings>(*settings());
    // Shifts the submenu left by the corner radius: a radius of 5 gives an offset of (-5, 0).
    style->setPopoverOffset(QPointF(-style->cornerRadius, 0));
    menu->setSettings(style);
    auto& manager = VXShareManager::sharedManager();
    for (const auto& object : objects) {
        auto entry = styledItem(QString::fromStdString(manager.titleForSharingObject(*object)),
                                QString::fromStdString(manager.shareViewImageNameForSharingObject(*object)),
                                &VX2018ShareMenuController::exportItemSelected);
        exportMenuItems_.push_back(entry);
        menu->addItem(entry);
    }
    // The item may be null; the submenu is then built and kept in exportMenu_ without being
    // attached.
    if (item) item->setSubmenu(menu);
    exportMenu_ = menu;
}

void VX2018ShareMenuController::setupStyleSettings() {
    auto style = VXSuperMenuSettingsApplicationStyle::applicationToolBarStyle();
    style->setCornerRadius(5);
    // The item settings are copied before they are changed, so the margin, font and separator
    // height set here do not write into the object that the style came with.
    auto itemStyle = std::make_shared<VXSuperMenuItemSettings>(*style->menuItemSettings);
    itemStyle->setLeftMargin(0);
    itemStyle->setFont(QFont("DejaVu Sans", 11));
    itemStyle->setSeparatorHeight(6);
    style->setMenuItemSettings(itemStyle);
    setSettings(style);
    if (exportMenu_) {
        auto copy = std::make_shared<VXSuperMenuSettings>(*style);
        // The submenu takes the renewed style but keeps the offset that addExportObjects gave it;
        // without this line it would lose that shift at the first showing.
        copy->setPopoverOffset(exportMenu_->settings()->popoverOffset);
        exportMenu_->setSettings(copy);
    }
}

void VX2018ShareMenuController::showWithEvent(QWidget* sender, const void*) {
    // Style and availability are both renewed at each showing, since the items themselves are made
    // only once and would otherwise keep the state of an earlier moment.
    setupStyleSettings();
    for (std::size_t i = 0; i < sharingMenuItems_.size() && i < sharingObjects_.size(); ++i)
        sharingMenuItems_[i]->setEnabled(sharingObjects_[i]->isAvailable());
    // No offset of its own: the panel hangs from the sender's edge with its arrow at the sender's
    // middle. One worked out from the content view's width took that of a view not yet laid out
    // (a parentless widget's default 640 pixels) and threw the panel off its button.
    popUpFromView(sender, closeCallback);
}

void VX2018ShareMenuController::exportButtonClick(VXSuperMenuItem& sender) {
    if (exportToImageCallback) exportToImageCallback(sender);
    // The state goes back to 0 after the callback, whether or not one is set.
    sender.setState(0);
}

void VX2018ShareMenuController::sharingItemSelected(VXSuperMenuItem& item) {
    // The bound takes the shorter list, so an item without an object is never looked up.
    for (std::size_t i = 0; i < sharingMenuItems_.size() && i < sharingObjects_.size(); ++i)
        if (sharingMenuItems_[i].get() == &item) VXShareManager::sharedManager().performWithSharingObject(sharingObjects_[i]);
}

void VX2018ShareMenuController::exportItemSelected(VXSuperMenuItem& item) {
    for (std::size_t i = 0; i < exportMenuItems_.size() && i < exportObjects_.size(); ++i)
        if (exportMenuItems_[i].get() == &item) VXShareManager::sharedManager().performWithSharingObject(exportObjects_[i]);
}

// Overwrites the handler of every object in both lists, including those set by type. Call it
// before setPrepareImagesHandlerForShareServiceTypes, or the special handlers are lost.
void VX2018ShareMenuController::setPrepareImagesHandler(VXSharePrepareHandler handler) {
    prepareImagesHandler_ = std::move(handler);
    for (const auto& o : sharingObjects_) o->setAsyncPrepareHandler(prepareImagesHandler_);
    for (const auto& o : exportObjects_) o->setAsyncPrepareHandler(prepareImagesHandler_);
}

void VX2018ShareMenuController::setPrepareImagesHandlerForShareServiceTypes(const VXSharePrepareHandler& handler,
                                                                           const std::vector<std::string>& types) {
    // Objects of other types keep the handler they had, and an empty type list changes nothing.
    auto apply = [&](const std::vector<std::shared_ptr<VXSharingObject>>& objects) {
        for (const auto& o : objects)
            if (std::find(types.begin(), types.end(), o->serviceType()) != types.end()) o->setAsyncPrepareHandler(handler);
    };
    apply(sharingObjects_);
    apply(exportObjects_);
}

void VX2018ShareMenuController::setSharingCompletion(VXShareCompletion completion) {
    sharingCompletion_ = std::move(completion);
    for (const auto& o : sharingObjects_) o->setCompletion(sharingCompletion_);
}

// Covers the "Open In" objects only; the sharing services have their own completion.
void VX2018ShareMenuController::setOpenInCompletion(VXShareCompletion completion) {
    openInCompletion_ = std::move(completion);
    for (const auto& o : exportObjects_) o->setCompletion(openInCompletion_);
}
