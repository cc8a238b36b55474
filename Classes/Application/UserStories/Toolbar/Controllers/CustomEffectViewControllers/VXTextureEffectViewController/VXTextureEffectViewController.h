#pragma once

#include <QImage>
#include <QPointer>
#include <memory>
#include <mutex>
#include <string>

#include "Classes/Application/UserStories/Toolbar/Controllers/CustomEffectViewControllers/VXCustomEffectViewController/VXCustomEffectViewController.h"
#include "Classes/Common/Views/VXButton.h"
#include "Classes/Common/Views/VXUIImageView.h"
#include "Classes/Common/Views/VXVelmoraSliderView.h"
#include "Platform/ImageIO/Image.h"
#include "Platform/VXServices/Qt/VXSSpinner.h"

class VXHistoryManagerProtocol;

namespace ns {
class Operation;
class OperationQueue;
}  // namespace ns

// The body of a texture-overlay filter: the choice of the texture image (copied into the
// document's history resources; at least 50 × 50 pixels), a preview of it mirrored as the flips
// say, the "Amount" and "Zoom" sliders and the keep-aspect and flip toggles (10 on, 0 off). The
// preview is decoded on a queue of its own, one request at a time, at the preview's size; the
// decoded thumbnail is kept while the file stays, so a flip only redraws it. Main thread only,
// except the preview work.
class VXTextureEffectViewController : public VXCustomEffectViewController {
public:
    static constexpr double kHeight = 164;
    static constexpr const char* kTextureDirDefaultsKey = "VXTextureParamDirURL";

    VXTextureEffectViewController();
    ~VXTextureEffectViewController() override;

    QSizeF preferredContentSize() const override { return {0, kHeight}; }
    void setViewModel(const std::shared_ptr<VXEffectViewModel>& viewModel) override;

    void configureView();
    void updateUI();
    void updateTextureImage();
    void showProgress();
    void hideProgress();
    int64_t progressRequestsCount() const { return progressRequestsCount_; }

    void onChooseTexture();
    void keepAspectRatioPressed() { writeToggle(keepAspectRatioButton_, "KeepAspectRatio"); }
    void flipHPressed() { writeToggle(flipHButton_, "FlipH"); }
    void flipVPressed() { writeToggle(flipVButton_, "FlipV"); }

    void effectViewModelEffectParameterDidChange(VXEffectViewModel&, const ns::Dictionary& info) override;
    void effectViewModelEffectDidResetParams(VXEffectViewModel&) override;

    VXVelmoraSliderView* amountSlider() const { return amountSlider_; }
    VXVelmoraSliderView* zoomSlider() const { return zoomSlider_; }
    VXButton* keepAspectRatioButton() const { return keepAspectRatioButton_; }
    VXButton* flipHButton() const { return flipHButton_; }
    VXButton* flipVButton() const { return flipVButton_; }
    VXButton* chooseTextureButton() const { return chooseTextureButton_; }
    VXUIImageView* textureView() const { return textureView_; }
    VXSSpinner* progress() const { return progress_; }
    // How many thumbnails were decoded so far (a flip reuses the last one).
    int64_t decodedThumbnailsCount() const;

protected:
    void loadView() override;
    void viewDidLoad() override;

private:
    // The decoded thumbnail and its file, touched only by the preview work.
    struct ThumbnailCache {
        std::mutex lock;
        imageio::ImageRef cgPreview;
        std::string lastPath;
        int64_t decoded = 0;
    };
    ns::OperationQueue& updateTextureQueue();
    std::shared_ptr<VXIPParameter> parameter(const std::string& identifier) const { return paramOf(parametersDictionary_, identifier); }
    void writeToggle(VXButton* button, const char* identifier);
    void configureSlider(VXVelmoraSliderView* slider, const std::shared_ptr<VXIPParameter>& parameter);
    std::shared_ptr<VXHistoryManagerProtocol> historyManager() const;

    std::unique_ptr<ns::OperationQueue> updateTextureQueue_;
    QPointer<VXVelmoraSliderView> amountSlider_, zoomSlider_;
    QPointer<VXButton> keepAspectRatioButton_, flipHButton_, flipVButton_, chooseTextureButton_;
    QPointer<VXUIImageView> textureView_;
    QPointer<VXSSpinner> progress_;
    ParamDict parametersDictionary_;
    int64_t progressRequestsCount_ = 0;
    std::shared_ptr<ns::Operation> updateTextureOperation_;
    std::shared_ptr<ThumbnailCache> cache_ = std::make_shared<ThumbnailCache>();
};
