#pragma once

#include <cstdint>
#include <memory>
#include <optional>

class VXKeyboardPluginController;
class VXUIReactionProtocol;

// What the console bridge asks of the application delegate. An answer of nothing means the
// delegate does not answer that question; a null reaction means no document is current.
class VXKeyboardPluginControllerDelegate {
public:
    virtual ~VXKeyboardPluginControllerDelegate() = default;
    virtual std::optional<std::shared_ptr<VXUIReactionProtocol>> currentReactionForPluginController(
        VXKeyboardPluginController&) {
        return std::nullopt;
    }
    virtual std::optional<uint64_t> currentModeForPluginController(VXKeyboardPluginController&) {
        return std::nullopt;
    }
};

// How the application delegate holds the console bridge.
class VXKeyboardPluginControllerProtocol {
public:
    virtual ~VXKeyboardPluginControllerProtocol() = default;
    virtual void updateMode(uint64_t mode) = 0;
    virtual std::shared_ptr<VXKeyboardPluginControllerDelegate> delegate() const = 0;
    virtual void setDelegate(std::weak_ptr<VXKeyboardPluginControllerDelegate> delegate) = 0;
};
