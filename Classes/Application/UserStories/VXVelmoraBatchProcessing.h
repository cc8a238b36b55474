#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

class VXObject;
class VXVelmoraBatchProcessingWindowController;

// The one entry to batch processing: keeps what the caller sets before opening, shows one batch
// window at a time over the main window and calls back once it has closed.
class VXVelmoraBatchProcessing {
public:
    using Completion = std::function<void()>;
    // Shows the window and calls back once it has closed (the batch window by default; tests
    // install their own).
    using Window = std::function<void(const Completion& closed)>;

    static VXVelmoraBatchProcessing& sharedBatchProcessing();

    // The preset the batch window offers first.
    void setAppliedPresetId(const std::optional<std::string>& presetId) { appliedPresetId_ = presetId; }
    const std::optional<std::string>& appliedPresetId() const { return appliedPresetId_; }
    bool needsColorSpace() const { return needsColorSpace_; }
    std::shared_ptr<VXObject> batchSettingsController;
    bool batchProcessingShown() const { return batchProcessingShown_; }
    // The batch window on screen; none while hidden.
    const std::shared_ptr<VXVelmoraBatchProcessingWindowController>& windowController() const { return windowController_; }

    static void showBatchProcessingIfNeededWithCompletionHandler(const Completion& completion);
    static void setNeedsColorSpace(bool needs) { sharedBatchProcessing().needsColorSpace_ = needs; }
    static void setBachCancelProcessBlock(Completion block) { sharedBatchProcessing().batchProcessCancelHandler_ = std::move(block); }
    static void setBachCloseProcessBlock(Completion block) { sharedBatchProcessing().batchProcessCloseHandler_ = std::move(block); }
    // Nothing while a batch window is shown.
    void showBatchWindowControllerWithCompletionHandler(const Completion& completion);

    // Whether a batch window can be shown: the commands that open it are enabled only then.
    static bool isAvailable() { return bool(sharedBatchProcessing().window_); }
    // Installs another window (tests); empty leaves none. Returns the previous one.
    static Window setWindow(Window window);
    // The batch window of the application.
    static Window defaultWindow();

private:
    VXVelmoraBatchProcessing();
    std::optional<std::string> appliedPresetId_;
    bool needsColorSpace_ = true;
    bool batchProcessingShown_ = false;
    Completion batchProcessCancelHandler_;
    Completion batchProcessCloseHandler_;
    std::shared_ptr<VXVelmoraBatchProcessingWindowController> windowController_;
    Window window_;
};
