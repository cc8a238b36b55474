#pragma once

#include <functional>
#include <optional>
#include <string>

// The entry to batch processing. The batch window is not part of this build yet: its window
// function stays empty until it comes, and showing then says so in the log and calls the
// completion at once, as though the window had been closed unused.
class VXVelmoraBatchProcessing {
public:
    using Completion = std::function<void()>;
    // Shows the window (when it is not shown already) and calls back once it has closed.
    using Window = std::function<void(const Completion& closed)>;

    static VXVelmoraBatchProcessing& sharedBatchProcessing();

    // The preset the batch window offers first.
    void setAppliedPresetId(const std::optional<std::string>& presetId) { appliedPresetId_ = presetId; }
    const std::optional<std::string>& appliedPresetId() const { return appliedPresetId_; }

    static void showBatchProcessingIfNeededWithCompletionHandler(const Completion& completion);
    // Whether a batch window is installed: the commands that open it are disabled until then.
    static bool isAvailable() { return bool(sharedBatchProcessing().window_); }
    // Installs the batch window (the batch issue, tests); returns the previous one.
    static Window setWindow(Window window);

private:
    std::optional<std::string> appliedPresetId_;
    Window window_;
};
