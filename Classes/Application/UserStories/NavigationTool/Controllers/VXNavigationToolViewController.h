#pragma once

#include <QPointer>
#include <array>
#include <functional>
#include <memory>

#include "Classes/Application/UserStories/NavigationTool/Controllers/VXNavigationToolProtocol.h"
#include "Classes/Common/VXViewController.h"
#include "Platform/VXServices/Qt/VXAbstractButton.h"

class VXAppStateService;
class VXSuperMenu;

// The panel of tool buttons of the document window: each tool button starts the transition to
// its tool, and after every transition the buttons show the current tool; the last button
// opens the plug-ins menu. Main thread only.
class VXNavigationToolViewController : public VXViewController, public VXNavigationToolProtocol {
public:
    // The property of a tool button that holds the mode of its tool.
    static constexpr const char* kTagProperty = "tag";

    VXNavigationToolViewController();

    std::shared_ptr<VXNavigationToolOutProtocol> delegate() const override { return delegate_.lock(); }
    void setDelegate(const std::shared_ptr<VXNavigationToolOutProtocol>& delegate) override { delegate_ = delegate; }
    std::shared_ptr<VXAppStateService> appState() const;
    std::vector<std::shared_ptr<VXNotificationObserver>> notificationObserversForMainModel() override;

    // A tool button was clicked.
    void changeModeAction(VXAbstractButton* sender);
    // The pushed states follow the current mode (not while a filter mode is the target).
    void validationButton();
    void pluginsButtonDidPress(VXAbstractButton* sender);
    void configurePluginsButtonVisibility();

    // Shows a plug-ins menu from the button and calls back once it has closed; false when there
    // is none to show. Without one set, the document's popover Plugins menu (tests set their own).
    using PluginsMenuPresenter = std::function<bool(QWidget* anchor, std::function<void()> closed)>;
    void setPluginsMenuPresenter(PluginsMenuPresenter presenter) { pluginsMenuPresenter_ = std::move(presenter); }
    // The document's menu last shown from the button.
    const std::shared_ptr<VXSuperMenu>& pluginsMenu() const { return pluginsMenu_; }

    VXAbstractButton* handButton() const { return handButton_; }
    VXAbstractButton* brushButton() const { return brushButton_; }
    VXAbstractButton* gradientButton() const { return gradientButton_; }
    VXAbstractButton* radialButton() const { return radialButton_; }
    VXAbstractButton* cloneButton() const { return cloneButton_; }
    VXAbstractButton* transformButton() const { return transformButton_; }
    VXAbstractButton* eraseButton() const { return eraseButton_; }
    VXAbstractButton* denoiseButton() const { return denoiseButton_; }
    VXAbstractButton* cropButton() const { return cropButton_; }
    VXAbstractButton* pluginsButton() const { return pluginsButton_; }
    // The nine tool buttons, in palette order.
    std::array<VXAbstractButton*, 9> toolButtons() const;

protected:
    void loadView() override;
    void viewDidLoad() override;

private:
    std::weak_ptr<VXNavigationToolOutProtocol> delegate_;
    QPointer<VXAbstractButton> handButton_, brushButton_, gradientButton_, radialButton_, cloneButton_, transformButton_,
        eraseButton_, denoiseButton_, cropButton_, pluginsButton_;
    bool showPluginsMenu(QWidget* anchor, std::function<void()> closed);

    PluginsMenuPresenter pluginsMenuPresenter_;
    std::shared_ptr<VXSuperMenu> pluginsMenu_;
};
