#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "HelperProjects/VXKeyboardPlugin/VXKeyboardPluginControllerProtocol.h"
#include "Platform/Foundation/NotificationCenter.h"

class VXMainModelProtocol;

// The application delegate's side of the console bridge: it answers the current document's
// reaction and mode, and sends the mode whenever a mode transition of a document starts or
// ends. Main thread.
class VXKeyboardPluginLink : public VXKeyboardPluginControllerDelegate,
                             public std::enable_shared_from_this<VXKeyboardPluginLink> {
public:
    using CurrentMainModel = std::function<std::shared_ptr<VXMainModelProtocol>()>;

    // Links the shared bridge once for the process (later calls give the first link); nothing
    // when the bridge is off.
    static std::shared_ptr<VXKeyboardPluginLink> linkSharedBridge(CurrentMainModel currentMainModel);
    static std::shared_ptr<VXKeyboardPluginLink> sharedLink();
    static std::shared_ptr<VXKeyboardPluginLink> link(std::shared_ptr<VXKeyboardPluginControllerProtocol> bridge,
                                                      CurrentMainModel currentMainModel);

    std::optional<std::shared_ptr<VXUIReactionProtocol>> currentReactionForPluginController(
        VXKeyboardPluginController&) override;
    std::optional<uint64_t> currentModeForPluginController(VXKeyboardPluginController&) override;
    // Sends the current document's mode (also when a document window becomes main).
    void modeDidChange();

private:
    uint64_t currentMode() const;
    std::shared_ptr<VXKeyboardPluginControllerProtocol> bridge_;
    CurrentMainModel currentMainModel_;
    std::vector<ns::Observation> observations_;
};
