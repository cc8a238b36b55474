#pragma once

#include <QColor>
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QString>
#include <QPointer>
#include <array>
#include <functional>
#include <memory>
#include <string>

#include "Platform/VXServices/VXSPluginsInstaller.h"


// The window that shows and installs the hosts' plug-ins: one row per host with its name and a
// status text centred in the row, a summary line, Install and Close. Built on first use
// (window(), startForWindow, or a reinstall check that finds work), after which awakeFromNib()
// runs once. Status updates from the installer arrive on the main thread and go to the four
// update operations. The caller keeps this object for as long as the window may show.
class VXSPluginsInstallWindow {
public:
    // Without an installer, the framework's own (which finds no host plug-in installed).
    VXSPluginsInstallWindow(std::string applicationName, std::string pluginAppName, std::string applicationUUID,
                            std::shared_ptr<VXSPluginsInstaller> installer = nullptr);
    virtual ~VXSPluginsInstallWindow();
    VXSPluginsInstallWindow(const VXSPluginsInstallWindow&) = delete;
    VXSPluginsInstallWindow& operator=(const VXSPluginsInstallWindow&) = delete;

    VXSPluginsInstaller* pluginsInstaller() const { return installer_.get(); }
    const std::string& applicationName() const { return applicationName_; }

    QDialog* window();
    bool isWindowLoaded() const { return loaded_; }
    QWidget* contentView() const { return contentView_; }

    // Shows the window as a sheet over the given window; the completion runs when it closes.
    void startForWindow(QWidget* window, std::function<void()> completion);
    // Asks the installer whether an installed plug-in is out of date and, only then, shows the
    // window over the given one and brings the plug-ins up to date.
    void chekAndReinstallPluginsIfNeedsForWindow(QWidget* window);

    // Null once the widget is gone.
    QLabel* photoshopPluginInstallStatus() const { return status_[0]; }
    QLabel* lightRoomPluginInstallStatus() const { return status_[1]; }
    QLabel* aperturePluginInstallStatus() const { return status_[2]; }
    QLabel* elementsInstallStatus() const { return status_[3]; }
    QLabel* statusField(VXSPluginHost host) const { return status_[index(host)]; }
    // The row that holds the host's status text (the text is centred in it).
    QWidget* hostRow(VXSPluginHost host) const { return rows_[index(host)]; }
    QLabel* summaryField() const { return summary_; }
    QPushButton* installButton() const { return installButton_; }

    virtual void updateUI();
    virtual void adjustInstallerStatus();
    virtual void updatePhotoshopPluginInstallStatus();
    virtual void updateLightroomPluginInstallStatus();
    virtual void updateAperturePluginInstallStatus();
    virtual void updateElementsPluginInstallStatus();
    void updatePluginInstallStatus(VXSPluginHost host);

    virtual QColor notInstalledTextColor() const;
    virtual QColor installedTextColor() const;
    // The status wording of a host (localised).
    virtual QString statusText(VXSPluginHost host, bool installed) const;

    // Installs every host's plug-in that is not installed (the Install button).
    void installPlugins();

protected:
    // Builds the widgets into the content view; subclasses add theirs after calling this.
    virtual void loadInterface(QWidget* contentView);
    // Once, after the interface is built: shows the state and starts the installer's checks.
    virtual void awakeFromNib();
    // The base's form of a host's status update.
    void showInstallStatus(VXSPluginHost host);

private:
    static std::size_t index(VXSPluginHost host) { return static_cast<std::size_t>(host); }
    void load();
    void present(QWidget* window, std::function<void()> completion);

    std::string applicationName_, pluginAppName_, applicationUUID_;
    std::shared_ptr<VXSPluginsInstaller> installer_;
    QPointer<QDialog> window_;
    QPointer<QWidget> contentView_;
    std::array<QPointer<QWidget>, 4> rows_;
    std::array<QPointer<QLabel>, 4> status_;
    QPointer<QLabel> summary_;
    QPointer<QPushButton> installButton_;
    bool loaded_ = false;
    bool installFailed_ = false;
    int installsPending_ = 0;
};
