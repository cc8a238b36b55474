#pragma once

#include <QPointer>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Classes/Application/UserStories/Toolbar/Views/VXWorkspaceMenuItem.h"
#include "Classes/Common/VXViewController.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Foundation/Value.h"
#include "Platform/VXServices/Qt/VXAbstractButton.h"

class VXASuperMenu;
class VXIPLayer;
class VXSuperMenuItem;
class VXImageProcessorProtocol;

// The workspace button above the generic filter list and its menu: which workspace the active
// layer's visible filters match (looked for 0.1 s after the last change), the shipped and the
// user's workspaces to choose, saving the filters as a new one, deleting one and making the
// current one the default. Main thread only.
class VXWorkspaceSelectionController : public VXViewController, public VXWorkspaceMenuItemDelegate {
public:
    static constexpr double kMatchDelay = 0.1;
    static constexpr const char* kEmptyIdentifier = "empty";

    VXWorkspaceSelectionController();
    ~VXWorkspaceSelectionController() override;

    void setMainModel(const std::shared_ptr<VXMainModelProtocol>& model) override;

    VXAbstractButton* workspaceButton() const { return workspaceButton_; }
    const std::shared_ptr<VXASuperMenu>& workspaceMenu() const { return workspaceMenu_; }
    const std::string& currentIdentifier() const { return currentIdentifier_; }
    void setCurrentIdentifier(const std::string& identifier);

    void workspaceAction();
    void selectedWorkspaceAction(const std::string& identifier);
    void createNewWorkspaceAction();
    void setDefaultWorkspaceAction();
    void workspaceMenuItem(VXWorkspaceMenuItem& item, const std::string& deleteWorkspace) override;
    bool validateMenuItem(VXSuperMenuItem& item) const;
    void reloadWorkspaces();
    void resetWorkspaces();
    void resetWorkspacesAndUpdateMenu() { resetWorkspaces(); }
    void reloadWorkspaceMenu();
    std::string currentWorkspaceTitle() const;
    void applyDefaultWorkspace();
    void historyDidChangeHandler();
    void sublayersDidChange();
    // The name window's answer: false keeps it open (the name is taken).
    bool saveWorkspaceNamed(const std::string& name);

    static std::string customWorkspaceLocalizedName();
    static bool hasWorkspaceName(const std::string& name);
    static bool workspaceInfosContainName(const std::vector<ns::Dictionary>& infos, const std::string& name);
    static std::optional<ns::Dictionary> workspaceInfoFromInfos(const std::vector<ns::Dictionary>& infos,
                                                                const std::vector<std::string>& layers);

protected:
    void loadView() override;
    std::shared_ptr<VXIPLayer> activeLayer() const;
    std::shared_ptr<VXImageProcessorProtocol> processor() const;

private:
    void addWorkspaceInfos(const std::vector<ns::Dictionary>& infos, int storage, VXASuperMenu& menu);
    void observeProcessor();
    void observeActiveLayer();
    void documentDidLoad();

    QPointer<VXAbstractButton> workspaceButton_;
    QPointer<QWidget> framerView_;
    std::shared_ptr<VXASuperMenu> workspaceMenu_;
    std::string currentIdentifier_;
    uint64_t pendingMatch_ = 0;
    ns::Observation loadStarted_, documentLoaded_;
    std::vector<ns::Observation> processorObservations_, layerObservations_;
};
