#pragma once

#include <QPointer>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

#include "Classes/Common/VXMainModelProtocol.h"
#include "Platform/Foundation/Geometry.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Foundation/URL.h"
#include "Platform/Photos/Qt/ExtensionHost.h"

#include "Classes/Common/Views/VXContainer.h"
class VXContainerProtocol;
class VXDocument;
class VXExtensionContainerView;

// The extension's principal class: binds the whole editor to the host's editing contract. One
// controller edits one photo: it checks the photo's size, makes one document for it, builds the
// top bar and the main view inside its own view, loads the photo under a progress display and,
// when the host finishes the edit, renders the document as a 16-bit sRGB TIFF with the photo's
// metadata at the output's place, with the adjustment data that mark the photo as ours. Main
// thread, except the completion of a finish (see there).
class PhotoEditingViewController : public ph::EditingViewController,
                                   public std::enable_shared_from_this<PhotoEditingViewController> {
public:
    static constexpr const char* kAdjustmentFormatVersion = "1.0";
    // The bytes of the adjustment data; the record carries no editing state.
    static constexpr const char* kAdjustmentDataText = "VelmoraExtentionAdjustData";
    static constexpr double kRawTitleDelay = 10.0;

    // Starts the image library, once per process.
    static void initialize();
    static std::shared_ptr<PhotoEditingViewController> make();
    ~PhotoEditingViewController() override;

    // ---- the editing contract ----
    // Adjustment data are never read back: every edit starts from the host's rendered picture.
    bool canHandleAdjustmentData(const ph::AdjustmentData&) override { return false; }
    void startContentEditingWithInput(std::shared_ptr<ph::ContentEditingInput> input,
                                      imageio::ImageRef placeholderImage) override;
    // Renders and writes the output, then calls the completion once, on the thread of the
    // export's callback. A render that gives no picture or a file that cannot be written is a
    // failed edit: the completion then receives no output.
    void finishContentEditingWithCompletionHandler(Completion completion) override;
    void cancelContentEditing() override { clearContent(); }
    bool shouldShowCancelConfirmation() const override { return false; }
    void viewWillAppear() override;

    // ---- own operations ----
    void presentContent();
    void configContainerWithModel(const std::shared_ptr<VXMainModelProtocol>& model);
    void appTransitPostEscape();
    void loadContent();
    void showDenoiseProgress();
    void clearContent();
    // Width and height of at least 50 pixels, or a size that cannot be read (the load says why).
    static bool validateSizeForURL(const ns::URL& url);
    // The pixel size of the file's first image; zero when the file cannot tell.
    static ns::Size sizeForImageURL(const ns::URL& url);
    // The record of every finished edit: the extension's bundle identifier, "1.0" and the text.
    static ph::AdjustmentData adjustmentData();

    std::shared_ptr<ph::ContentEditingInput> input() const;
    const std::shared_ptr<VXMainModelProtocol>& mainModel() const { return mainModel_; }
    std::shared_ptr<VXDocument> document() const;
    const std::shared_ptr<VXContainerProtocol>& mainController() const { return mainController_; }
    const std::shared_ptr<VXContainerProtocol>& topbarController() const { return topbarController_; }
    VXContainer* topContainer() const { return topContainer_; }
    VXContainer* centerContainer() const { return centerContainer_; }
    VXExtensionContainerView* containerView();
    bool viewWillAppearDidHappen() const { return viewWillAppearDidHappen_; }

protected:
    PhotoEditingViewController() = default;
    void loadView() override;
    void viewDidLoad() override;

private:
    QWidget* viewWindow();
    QWidget* currentWindowOfMainController() const;
    void presentNow();
    void loadNow();

    mutable std::mutex inputLock_;
    std::shared_ptr<ph::ContentEditingInput> input_;
    QPointer<VXContainer> topContainer_;
    QPointer<VXContainer> centerContainer_;
    std::shared_ptr<VXContainerProtocol> topbarController_;
    std::shared_ptr<VXContainerProtocol> mainController_;
    std::shared_ptr<VXMainModelProtocol> mainModel_;
    ns::Observation postEscapeObservation_;
    uint64_t denoisePerform_ = 0;
    bool viewWillAppearDidHappen_ = false;
};
