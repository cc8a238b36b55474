#pragma once

#include <QRect>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "Platform/VXServices/Qt/VXBatchProcessingWindowController.h"

class QLabel;
class VXBatchPreviewController;
class VXVelmoraBatchOptionsViewController;
class VXVelmoraBatchProcessViewController;
class VXVelmoraBatchProcessingController;

// The batch window: input, options and processing steps one at a time in one window-modal
// dialog over the main window, wired to the engine.
class VXVelmoraBatchProcessingWindowController : public VXBatchProcessingWindowController {
public:
    VXVelmoraBatchProcessingWindowController();
    ~VXVelmoraBatchProcessingWindowController() override;

    bool processingStarted() const { return processingStarted_; }
    void setAppliedPresetId(std::optional<std::string> presetId) { appliedPresetId_ = std::move(presetId); }
    const std::optional<std::string>& appliedPresetId() const { return appliedPresetId_; }
    void setCancelProcessBlock(std::function<void()> block) { cancelProcessBlock = std::move(block); }
    void setSettingsController(std::shared_ptr<VXObject> controller) { settingsController = std::move(controller); }
    void setNeedsColorSpace(bool needs) { needsColorSpace = needs; }
    void setBatchProcessCloseHandler(std::function<void()> handler) { batchProcessCloseHandler = std::move(handler); }

    void windowDidLoad();
    void closeButtonPressed() override;
    void cancelAndCloseWindow();
    // Sheets hang 64 points below where the window would put them.
    static QRect willPositionSheet(const QRect& rect) { return rect.translated(0, 64); }

    // Shows the window over the parent's window, window-modal; `completion` runs once it has
    // closed. `modalResponse` gets ModalResponseAbort when it could not be shown.
    void showInWindow(QWidget* parent, int positionType, std::function<void()> completion, int* modalResponse);

    std::shared_ptr<VXBatchPreviewController> batchPreviewViewController() const { return input_; }
    std::shared_ptr<VXVelmoraBatchOptionsViewController> batchOptionsViewController() const { return options_; }
    std::shared_ptr<VXVelmoraBatchProcessViewController> batchProcessViewController() const { return process_; }
    std::shared_ptr<VXVelmoraBatchProcessingController> batchProcessingController() const { return engine_; }
    QLabel* windowTitleLabel() const { return title_; }

private:
    void inputDone(const std::shared_ptr<class VXBatchPreviewModel>& model);
    void optionsBack();
    void optionsStart(const class VXBatchOptions& options);
    void processingDone();

    bool processingStarted_ = false;
    std::optional<std::string> appliedPresetId_;
    std::shared_ptr<VXBatchPreviewController> input_;
    std::shared_ptr<VXVelmoraBatchOptionsViewController> options_;
    std::shared_ptr<VXVelmoraBatchProcessViewController> process_;
    std::shared_ptr<VXVelmoraBatchProcessingController> engine_;
    QLabel* title_ = nullptr;
    std::function<void()> shownCompletion_;
    bool closing_ = false;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    QObject* closeFilter_ = nullptr;
};
