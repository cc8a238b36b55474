#pragma once

#include <QPointer>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Classes/Application/UserStories/Toolbar/Controllers/CustomEffectViewControllers/VXRawDevelopViewController/VXUserDCPMenuItem.h"
#include "Classes/Application/UserStories/Toolbar/Controllers/VXParamViewController/VXParamViewController.h"
#include "Platform/VXServices/Qt/VXAbstractButton.h"

class VXASuperMenu;
class VXSuperMenuItem;

// The camera-profile chooser of the develop panel: a button naming the profile in use and its
// menu (the built-in default, the system profiles of the camera, loading a ".dcp" or the
// profile inside a DNG into the user's folder, the user's profiles, and making the choice the
// camera's default). The choice is the optional data of the develop effect's "Texture"
// parameter, so it is undone and saved like any change. Main thread only.
class VXDCPParameterViewController : public VXParamViewController, public VXUserDCPMenuItemDelegate {
public:
    static constexpr const char* kDefaultProfileName = "Velmora Default";
    static constexpr const char* kExternalProfilesTitle = "EXTERNAL PROFILES";
    static constexpr const char* kRecentProfilesTitle = "RECENT PROFILES";
    static constexpr const char* kLastDirKey = "VXDCPLastDirURLKey";
    static constexpr const char* kDngLastDirKey = "VXDCPDngLastDirURLKey";
    static constexpr const char* kNameClashText = "DCP with the same name already exists";
    static constexpr const char* kExtractFailedText = "Couldn't extract DCP from DNG";

    VXDCPParameterViewController();
    ~VXDCPParameterViewController() override;

    void setMainModel(const std::shared_ptr<VXMainModelProtocol>& model) override;
    void configureFromScratch();
    void addObservers();
    void removeObservers();

    void parameterDidChange() override;
    void parameterOptionalDataDidChange(const ns::Notification& n) override;

    const std::vector<ns::Dictionary>& systemDCPs();
    void reloadDCPMenu();
    void validateSelection();
    const std::shared_ptr<VXASuperMenu>& dcpMenu() const { return dcpMenu_; }
    VXAbstractButton* dcpButton() const { return dcpButton_; }
    std::shared_ptr<VXSuperMenuItem> getSelectedMenuItem() const;

    void dcpButtonAction();
    void selectDCPActionHandler(VXSuperMenuItem& item);
    void setParamOptionalDataWithPath(const std::optional<std::string>& path, const std::optional<std::string>& filename);
    void loadCustomDCPAction();
    void loadDCPFromDNGAction();
    void setAsDefaultForThisCameraAction();
    void showSystemDCPsFolderAction();
    // The chosen file goes through the callback; its folder is remembered when it answers true.
    void showOpenPanelWithAllowedFileTypes(const std::vector<std::string>& types, const std::string& lastDirURLKey,
                                           const std::function<bool(const std::string&)>& completion);
    // The steps after the open panel, also for a path chosen elsewhere.
    bool loadCustomDCPFromPath(const std::string& path);
    bool loadDCPFromDNGAtPath(const std::string& path);
    void userDCPMenuItem(VXUserDCPMenuItem& item, const ns::Dictionary& deleteDCP) override;
    // Queued to the main thread: an alert with the text as its informative text.
    static void asyncShowAlertWithInformativeText(const std::string& text);

    QSizeF preferredContentSize() const override { return {0, 20}; }

protected:
    void loadView() override;
    void viewDidLoad() override;

private:
    void documentDidLoad();
    std::pair<std::string, std::string> cameraOfActiveLayer() const;

    bool configuredFromScratch_ = false;
    QPointer<VXAbstractButton> dcpButton_;
    std::shared_ptr<VXASuperMenu> dcpMenu_;
    std::optional<std::vector<ns::Dictionary>> systemDCPs_;
    std::vector<ns::Observation> observations_;
    ns::Observation loadObservation_;
};
