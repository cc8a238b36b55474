#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "HelperProjects/VXKeyboardPlugin/VXKeyboardPluginControllerProtocol.h"
#include "Platform/VXServices/VXTCPServer.h"

// The application's end of the editing console's link: serves the console over TCP, performs
// each message it sends on the current document, tells it the mode, and installs the console
// software's plug-in for this application. Main thread.
class VXKeyboardPluginController : public VXTCPServerDelegate,
                                   public VXKeyboardPluginControllerProtocol,
                                   public std::enable_shared_from_this<VXKeyboardPluginController> {
public:
    // The process-wide bridge, made on the first call; nothing for the whole run when the
    // configuration switches the bridge off.
    static std::shared_ptr<VXKeyboardPluginController> sharedKeyboardPluginController();
    // A bridge on a server of the configured service; nothing when the configuration says off.
    static std::shared_ptr<VXKeyboardPluginController> create();
    // A bridge on the given server, which it starts and serves as delegate.
    static std::shared_ptr<VXKeyboardPluginController> createWithServer(std::shared_ptr<VXTCPServer> server);

    void updateMode(uint64_t mode) override;
    std::shared_ptr<VXKeyboardPluginControllerDelegate> delegate() const override { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<VXKeyboardPluginControllerDelegate> delegate) override {
        delegate_ = std::move(delegate);
    }
    const std::shared_ptr<VXTCPServer>& tcpServer() const { return tcpServer_; }

    // Copies the plug-in files ("dll" resources) into the console software's plug-in folder
    // and restarts it; nothing when the console software or the files are missing.
    void installLoupedeckPlugin();
    static std::string loupedeckPluginsDirectoryPath();
    void restartLoupedeckWithResetLayouts();
    void clearPluginLayouts();

    void serverDidConnect(VXTCPServer& server, const std::shared_ptr<VXTCPConnection>& connection) override;
    void serverDidReceiveString(VXTCPServer& server, const std::string& string,
                                const std::shared_ptr<VXTCPConnection>& connection) override;
    void serverDidFailWithError(VXTCPServer& server, const ns::Error& error) override;

    // The received text cut into messages: both ends trimmed of terminator characters, then
    // split at each whole terminator.
    static std::vector<std::string> messagesInText(const std::string& text);

    static constexpr const char* kLoupedeckBundleIdentifier = "Loupedeck.Loupedeck2Mac";
    static constexpr const char* kLoupedeckApplicationName = "Loupedeck";
    static constexpr double kModeMessageDelay = 0.1;
    static constexpr double kRelaunchDelay = 1.0;

private:
    std::weak_ptr<VXKeyboardPluginControllerDelegate> delegate_;
    std::shared_ptr<VXTCPServer> tcpServer_;
};
