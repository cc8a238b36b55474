#pragma once

#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// The hosts that hand an image to the application through a plug-in of ours.
enum class VXSPluginHost { Photoshop, Lightroom, Aperture, Elements };
inline constexpr std::array<VXSPluginHost, 4> kVXSPluginHosts = {
    VXSPluginHost::Photoshop, VXSPluginHost::Lightroom, VXSPluginHost::Aperture, VXSPluginHost::Elements};

// Where the maker's and the hosts' plug-ins live. Application Support is $XDG_DATA_HOME; the
// system's Application Support is the first folder of $XDG_DATA_DIRS; installed applications
// are the bundles ("<name>.app" with "Contents/Info.plist") in $XDG_DATA_HOME/Applications, at
// its top or one folder down, as hosts install themselves in a folder of their own.
//
// An instance checks and installs the hosts' plug-ins. No host plug-in is shipped for this
// system, so every check finds the host's plug-in not installed and an install installs nothing
// (and says so); subclasses that know a host override the checks. The checks run on a
// background queue; what they found is current in the installed flags before the status update
// for that host is delivered, always on the main thread.
class VXSPluginsInstaller : public std::enable_shared_from_this<VXSPluginsInstaller> {
public:
    VXSPluginsInstaller() = default;
    VXSPluginsInstaller(std::string applicationName, std::string pluginAppName, std::string applicationUUID);
    virtual ~VXSPluginsInstaller() = default;
    VXSPluginsInstaller(const VXSPluginsInstaller&) = delete;
    VXSPluginsInstaller& operator=(const VXSPluginsInstaller&) = delete;

    const std::string& applicationName() const { return applicationName_; }
    const std::string& pluginAppName() const { return pluginAppName_; }
    const std::string& applicationUUID() const { return applicationUUID_; }

    // Main thread: a host's status may have changed.
    std::function<void(VXSPluginHost)> statusDidChange;
    // Main thread: an install has ended; false when nothing was installed.
    std::function<void(VXSPluginHost, bool installed)> installDidFinish;
    // Main thread: the reinstall check has ended; true when an installed plug-in is out of date.
    std::function<void(bool needsReinstall)> reinstallCheckDidFinish;

    bool isPluginInstalled(VXSPluginHost host) const { return installed_[index(host)].load(); }
    bool isPhotoshopPluginInstalled() const { return isPluginInstalled(VXSPluginHost::Photoshop); }
    bool isLightroomPluginInstalled() const { return isPluginInstalled(VXSPluginHost::Lightroom); }
    bool isAperturePluginInstalled() const { return isPluginInstalled(VXSPluginHost::Aperture); }
    bool isElementsPluginInstalled() const { return isPluginInstalled(VXSPluginHost::Elements); }

    // Updates installed plug-ins that are out of date, then reports every host. Only on an
    // installer owned by a shared_ptr (the others do nothing).
    virtual void checkAndUpdatePluginsAsync();
    virtual void validateInstallStatusAsync(VXSPluginHost host);
    void validatePhotoshopInstallStatusAsync() { validateInstallStatusAsync(VXSPluginHost::Photoshop); }
    void validateLightroomInstallStatusAsync() { validateInstallStatusAsync(VXSPluginHost::Lightroom); }
    void validateApertureInstallStatusAsync() { validateInstallStatusAsync(VXSPluginHost::Aperture); }
    void validateElementsInstallStatusAsync() { validateInstallStatusAsync(VXSPluginHost::Elements); }
    virtual void installPluginAsync(VXSPluginHost host);
    virtual void checkNeedsReinstallAsync();

    // The maker's shared folder, "Quarnel Software" under Application Support (absolute).
    static std::string VXApplicationSupportFolderPath();
    // The absolute paths of the installed applications with that bundle identifier, in name
    // order; with versions, only those whose "CFBundleShortVersionString" is one of them.
    static std::vector<std::string> pathsForAppsWithBundleID(const std::string& bundleID,
                                                             const std::optional<std::vector<std::string>>& versions);
    static std::string applicationsFolderPath();
    static std::string systemApplicationSupportFolderPath();

protected:
    // Background queue. The host's installed answer now.
    virtual bool checkInstalled(VXSPluginHost host);
    // Background queue. Installs the host's plug-in; true only when it is in place afterwards.
    virtual bool installPlugin(VXSPluginHost host);
    // Background queue. Whether an installed plug-in is out of date.
    virtual bool needsReinstall();
    // Background queue. Brings out-of-date installed plug-ins up to date.
    virtual void updateInstalledPlugins() {}

private:
    static std::size_t index(VXSPluginHost host) { return static_cast<std::size_t>(host); }
    std::string applicationName_, pluginAppName_, applicationUUID_;
    std::array<std::atomic<bool>, 4> installed_{};
};
