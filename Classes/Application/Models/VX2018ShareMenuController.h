#pragma once

#include <QString>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Classes/Common/VXContentProtocol.h"
#include "Platform/VXServices/VXShareManager.h"
#include "VXSharedClasses/VXASuperMenu.h"
#include "VXSharedClasses/VXAppStyleMenuItem.h"

class QWidget;

// The share popover of the top bar: "Export to Image...", the sharing services (e-mail and the
// registered targets) and "Open In" with the applications that open the image. The services,
// the applications and their running come from the share manager. Main thread.
class VX2018ShareMenuController : public VXASuperMenu, public VXContentProtocol {
public:
    // An item whose submenu is marked by an arrow image, plain and highlighted.
    class ArrowItem : public VXAppStyleMenuItem {
    public:
        using VXAppStyleMenuItem::VXAppStyleMenuItem;
        QString arrowImageName, highlightedArrowImageName;
    };

    // Made and built at once (the menu reads the services and applications once).
    static std::shared_ptr<VX2018ShareMenuController> create();

    std::function<void(VXSuperMenuItem& sender)> exportToImageCallback;
    // Run when the popover closes.
    std::function<void()> closeCallback;

    const VXSharePrepareHandler& prepareImagesHandler() const { return prepareImagesHandler_; }
    void setPrepareImagesHandler(VXSharePrepareHandler handler);
    // The handler for the objects whose service is of those types only; the popover's own
    // handler stays.
    void setPrepareImagesHandlerForShareServiceTypes(const VXSharePrepareHandler& handler,
                                                     const std::vector<std::string>& serviceTypes);
    const VXShareCompletion& sharingCompletion() const { return sharingCompletion_; }
    void setSharingCompletion(VXShareCompletion completion);
    const VXShareCompletion& openInCompletion() const { return openInCompletion_; }
    void setOpenInCompletion(VXShareCompletion completion);

    const std::vector<std::shared_ptr<VXSharingObject>>& sharingObjects() const { return sharingObjects_; }
    const std::vector<std::shared_ptr<VXSharingObject>>& exportObjects() const { return exportObjects_; }
    const std::vector<std::shared_ptr<VXSuperMenuItem>>& sharingMenuItems() const { return sharingMenuItems_; }
    const std::vector<std::shared_ptr<VXSuperMenuItem>>& exportMenuItems() const { return exportMenuItems_; }
    const std::shared_ptr<VXASuperMenu>& exportMenu() const { return exportMenu_; }

    std::shared_ptr<VXSuperMenuItem> menuItemForSharingObject(const std::shared_ptr<VXSharingObject>& object);
    void addSharingObjects(const std::vector<std::shared_ptr<VXSharingObject>>& objects);
    void addExportObjects(const std::vector<std::shared_ptr<VXSharingObject>>& objects,
                          const std::shared_ptr<VXSuperMenuItem>& item);
    void setupStyleSettings();

    // Shows the popover below the sender, lined up with it.
    void show(QWidget* sender) { showWithEvent(sender, nullptr); }
    void showWithEvent(QWidget* sender, const void* event);

    void exportButtonClick(VXSuperMenuItem& sender);
    void sharingItemSelected(VXSuperMenuItem& item);
    void exportItemSelected(VXSuperMenuItem& item);

    std::shared_ptr<VXMainModelProtocol> mainModel() const override { return mainModel_.lock(); }
    void setMainModel(const std::shared_ptr<VXMainModelProtocol>& model) override { mainModel_ = model; }

    // The share manager's type of the export objects.
    static constexpr int64_t kShareManagerType = 7;

    VX2018ShareMenuController() = default;

private:
    void build();
    std::shared_ptr<VXSuperMenuItem> styledItem(const QString& label, const QString& imageName,
                                                void (VX2018ShareMenuController::*action)(VXSuperMenuItem&));

    VXSharePrepareHandler prepareImagesHandler_;
    VXShareCompletion sharingCompletion_, openInCompletion_;
    std::vector<std::shared_ptr<VXSharingObject>> sharingObjects_, exportObjects_;
    std::vector<std::shared_ptr<VXSuperMenuItem>> sharingMenuItems_, exportMenuItems_;
    std::shared_ptr<VXASuperMenu> exportMenu_;
    std::weak_ptr<VXMainModelProtocol> mainModel_;
};
