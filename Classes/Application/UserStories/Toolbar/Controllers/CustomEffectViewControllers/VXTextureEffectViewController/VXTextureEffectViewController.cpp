/*
 * Lets the user choose an image file as an effect's texture, adjust it with sliders and toggles,
 * and see a small preview. Controls write to the effect's parameters, and the model's change
 * callback then refreshes the controls and, where the picture is affected, asks for a new preview.
 * Previews are decoded on an operation queue and handed back to the main queue, where the image
 * view and the progress count are touched. The thumbnail cache is shared with the worker and
 * guarded by its lock. A newer request cancels the one before it.
 */
#include "Classes/Application/UserStories/Toolbar/Controllers/CustomEffectViewControllers/VXTextureEffectViewController/VXTextureEffectViewController.h"

#include <QHBoxLayout>
#include <QVBoxLayout>
#include <cmath>

#include "Classes/Application/Document/VXDocumentTypes.h"
#include "Classes/Common/VXCanvasImage.h"
#include "Classes/Common/KLCommon+Alerts.h"
#include "Classes/Service/Services/VXContentValidationService.h"
#include "Platform/AppKit/Qt/Alert.h"
#include "Platform/AppKit/Qt/OpenPanel.h"
#include "Platform/AppKit/Qt/SavePanel.h"
#include "Platform/Foundation/FileManager.h"
#include "Platform/Foundation/OperationQueue.h"
#include "Platform/Foundation/Path.h"
#include "Platform/Foundation/RunLoop.h"
#include "Platform/Foundation/URL.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/Foundation/MainQueue.h"
#include "Platform/VXClasses/VXObject.h"
#include "Platform/VXServices/Qt/VXSLocalizationQt.h"
#include "VXCore/ImageProcessing/VXEffectParameterProtocol.h"
#include "VXCore/ImageProcessing/VXHistoryManager/VXHistoryManagerProtocol.h"
#include "VXCore/ImageProcessing/VXIPEffect.h"
#include "VXCore/ImageProcessing/VXIPParameter.h"
#include "VXCore/Utils/VXImageUtils.h"

namespace {
constexpr const char* kTexture = "Texture";
constexpr int64_t kIncorrectImageSizeAlert = 0;


// The chosen file, when the parameter holds one.
std::optional<std::string> texturePathOf(const std::shared_ptr<VXIPParameter>& parameter) {
    // No parameter, no data or data of another type means no texture at all. An empty string still
    // counts as a path here, and updateTextureImage treats the two cases differently.
    if (!parameter || parameter->optionalDataType() != VXParameterOptionalDataFilePath || !parameter->optionalData())
        return std::nullopt;
    return parameter->optionalData()->stringValue();
}

bool isOn(const std::shared_ptr<VXIPParameter>& parameter) {
    // Only the whole part counts: 10 is on, 0.9 is off, and so are NaN, infinity and a missing
    // parameter.
    return parameter && std::isfinite(parameter->value()) && std::trunc(parameter->value()) != 0;
}
}  // namespace

VXTextureEffectViewController::VXTextureEffectViewController() = default;

VXTextureEffectViewController::~VXTextureEffectViewController() {
    // Cancelled before the queue goes, so that a request still waiting need not decode while the
    // destructor waits.
    if (updateTextureOperation_) updateTextureOperation_->cancel();
    // The queue waits for a running decode; its result finds no controller.
    updateTextureQueue_.reset();
}

ns::OperationQueue& VXTextureEffectViewController::updateTextureQueue() {
    // Made on first use, so a panel that never requests a preview creates no queue.
    if (!updateTextureQueue_) updateTextureQueue_ = std::make_unique<ns::OperationQueue>("texture previews");
    return *updateTextureQueue_;
}

int64_t VXTextureEffectViewController::decodedThumbnailsCount() const {
    // The worker raises this count under the same lock.
    std::lock_guard guard(cache_->lock);
    return cache_->decoded;
}

std::shared_ptr<VXHistoryManagerProtocol> VXTextureEffectViewController::historyManager() const {
    return editor().historyManager();
}

void VXTextureEffectViewController::loadView() {
    auto* root = new QWidget;
    root->setObjectName("VXTextureEffectViewController");
    auto* column = new QVBoxLayout(root);
    column->setContentsMargins(1, 6, 1, 6);
    column->setSpacing(4);

    auto* top = new QHBoxLayout;
    top->setContentsMargins(8, 0, 8, 0);
    chooseTextureButton_ = new VXButton(root);
    chooseTextureButton_->setObjectName("chooseTextureButton");
    chooseTextureButton_->setText(vxLocalizedQString("Choose Texture..."));
    chooseTextureButton_->setFixedHeight(22);
    top->addWidget(chooseTextureButton_, 1, Qt::AlignVCenter);
    auto* preview = new QWidget(root);
    preview->setFixedSize(72, 54);
    textureView_ = new VXUIImageView(preview);
    textureView_->setObjectName("textureView");
    textureView_->setGeometry(0, 0, 72, 54);
    textureView_->setScaledContents(true);
    progress_ = new VXSSpinner(preview);
    progress_->setObjectName("progress");
    // Centres the 24 by 24 spinner over the 72 by 54 preview: (72 - 24) / 2 is 24 and (54 - 24) /
    // 2 is 15.
    progress_->setGeometry(24, 15, 24, 24);
    progress_->hide();
    top->addWidget(preview);
    column->addLayout(top);

    const auto slider = [&](const char* name) {
        auto* s = new VXVelmoraSliderView(root);
        s->setObjectName(name);
        s->setFixedHeight(20);
        column->addWidget(s);
        return s;
    };
    amountSlider_ = slider("amountSlider");
    zoomSlider_ = slider("zoomSlider");

    auto* toggles = new QHBoxLayout;
    toggles->setContentsMargins(8, 0, 8, 0);
    const auto toggle = [&](const char* name, const char* title, void (VXTextureEffectViewController::*action)()) {
        auto* b = new VXButton(root);
        b->setObjectName(name);
        b->setText(vxLocalizedQString(title));
        b->setFixedHeight(18);
        toggles->addWidget(b);
        connectToggle<VXTextureEffectViewController>(b, action);
        return b;
    };
    keepAspectRatioButton_ = toggle("keepAspectRatioButton", "Keep Aspect Ratio", &VXTextureEffectViewController::keepAspectRatioPressed);
    flipHButton_ = toggle("flipHButton", "Flip Horizontal", &VXTextureEffectViewController::flipHPressed);
    flipVButton_ = toggle("flipVButton", "Flip Vertical", &VXTextureEffectViewController::flipVPressed);
    column->addLayout(toggles);
    column->addStretch(1);
    root->setFixedHeight(int(kHeight));
    setView(root);

    connectButton<VXTextureEffectViewController>(chooseTextureButton_, &VXTextureEffectViewController::onChooseTexture);
}

void VXTextureEffectViewController::viewDidLoad() {
    VXCustomEffectViewController::viewDidLoad();
    configureView();
    {
        std::lock_guard guard(cache_->lock);
        // With no cached thumbnail the request below has to decode, even if the path equals the
        // last one.
        cache_->cgPreview.reset();
    }
    updateTextureImage();
}

void VXTextureEffectViewController::setViewModel(const std::shared_ptr<VXEffectViewModel>& model) {
    // Read before the base call replaces the model; afterwards the old effect could no longer be
    // compared with the new one.
    const auto oldEffect = viewModel() ? viewModel()->effect() : nullptr;
    VXCustomEffectViewController::setViewModel(model);
    const auto newEffect = model ? model->effect() : nullptr;
    if (newEffect != oldEffect) configureView();
}

void VXTextureEffectViewController::configureView() {
    // Emptied first, so a parameter that only the former effect had cannot be found and written
    // to.
    parametersDictionary_.clear();
    if (const auto effect = viewModel() ? viewModel()->effect() : nullptr; effect && effect->parameters())
        for (const auto& p : *effect->parameters())
            if (p && p->identifier()) parametersDictionary_[*p->identifier()] = p;
    configureSlider(amountSlider_, parameter("Amount"));
    configureSlider(zoomSlider_, parameter("Zoom"));
    updateUI();
}

void VXTextureEffectViewController::configureSlider(VXVelmoraSliderView* slider, const std::shared_ptr<VXIPParameter>& p) {
    if (!slider || !p) return;
    configureSliderFromParameter(*slider, *p, displayScale());
    titleSliderWithParameter(*slider, *p);
    bindSlider(*slider, p);
}

// Copies parameter values into the controls. A missing parameter leaves its slider as it is but
// releases its toggle.
void VXTextureEffectViewController::updateUI() {
    if (const auto p = parameter("Amount"); p && amountSlider_) amountSlider_->setValue(p->value());
    if (const auto p = parameter("Zoom"); p && zoomSlider_) zoomSlider_->setValue(p->value());
    const std::pair<VXButton*, const char*> toggles[] = {
        {keepAspectRatioButton_, "KeepAspectRatio"}, {flipHButton_, "FlipH"}, {flipVButton_, "FlipV"}};
    for (const auto& [button, identifier] : toggles)
        if (button) button->setPushed(isOn(parameter(identifier)));
}

void VXTextureEffectViewController::writeToggle(VXButton* button, const char* identifier) {
    // On is stored as 10 and off as 0; isOn reads any whole part other than zero as on.
    if (const auto p = parameter(identifier); p && button) p->setValue(button->isPushed() ? 10 : 0);
}

void VXTextureEffectViewController::effectViewModelEffectParameterDidChange(VXEffectViewModel&, const ns::Dictionary& info) {
    // Must come before updateTextureImage, which reads the flips from the buttons: after an undo
    // of "FlipH" the button has to be up before the preview is requested.
    updateUI();
    const ns::Value* changed = ns::find(info, kVXChangedParameterUserInfoKey);
    const auto p = changed ? changed->objectAs<VXIPParameter>() : nullptr;
    const std::string id = p ? p->identifier().value_or("") : std::string();
    // Amount and Zoom are left out because the preview does not show them, so dragging those
    // sliders starts no work.
    if (id == kTexture || id == "KeepAspectRatio" || id == "FlipH" || id == "FlipV") updateTextureImage();
}

void VXTextureEffectViewController::effectViewModelEffectDidResetParams(VXEffectViewModel&) {
    if (amountSlider_) amountSlider_->setHideValueWhenDefault(true);
    if (zoomSlider_) zoomSlider_->setHideValueWhenDefault(true);
}

void VXTextureEffectViewController::onChooseTexture() {
    // Stays pushed while the panel is open, so each way out of this method has to go through
    // unpush.
    if (chooseTextureButton_) chooseTextureButton_->setPushed(true);
    ns::OpenPanel panel;
    panel.allowedFileTypes = VXDocumentTypes::allowedExtensions(std::string("ImageType"));
    panel.canChooseDirectories = false;
    panel.allowsMultipleSelection = false;
    auto& defaults = ns::UserDefaults::standardUserDefaults();
    if (const auto stored = defaults.objectForKey(kTextureDirDefaultsKey); stored && !stored->stringValue().empty()) {
        // The default holds the URL of the last accepted file, not a directory. It is turned into
        // a path and cut to its parent: /pics/a.png opens the panel in /pics.
        const std::string file = ns::URL::URLWithString(stored->stringValue()).path();
        if (!file.empty()) panel.directory = ns::path::deletingLastPathComponent(file);
    }
    const auto unpush = [this] {
        if (chooseTextureButton_) chooseTextureButton_->setPushed(false);
    };
    if (panel.runModal() != ns::ModalResponseOK || panel.paths.empty()) return unpush();
    const std::string chosen = panel.paths.front();
    const auto history = historyManager();
    std::optional<std::string> cached = history ? history->cachedPathForTextureWithPath(chosen) : std::nullopt;
    // A remembered cache path counts only while its file exists; otherwise the copy is made again.
    // Without a history manager `cached` stays empty and the choice is dropped below.
    if (history && (!cached || !ns::FileManager::defaultManager().fileExistsAtPath(*cached)))
        cached = history->updateCacheTextureWithPath(chosen);
    if (!cached) return unpush();
    if (VXContentValidationService::isValidImageSize(VXImageUtils::sizeForImageWithPath(chosen))) {
        // The parameter receives the chosen path, not the cached copy; updateTextureImage looks up
        // the copy for itself.
        if (const auto texture = parameter(kTexture))
            texture->setOptionalData(std::make_shared<const ns::Value>(chosen), VXParameterOptionalDataFilePath);
        // Stored only for an accepted image, so a rejected file does not move the panel's starting
        // directory.
        defaults.setString(kTextureDirDefaultsKey, ns::URL::fileURLWithPath(chosen).absoluteString());
    } else {
        // The alert is handed to the run loop, not run here, so the button is released without
        // waiting for the user to dismiss it.
        ns::RunLoop::main().perform(
            [] {
                ns::Alert alert;
                alert.messageText = KLCommon::messageTextForAlertType(kIncorrectImageSizeAlert);
                alert.informativeText = KLCommon::informativeTextForAlertType(kIncorrectImageSizeAlert);
                alert.buttons = {vxLocalized("OK")};
                alert.runModal();
            },
            0.0);
    }
    unpush();
}

void VXTextureEffectViewController::showProgress() {
    // Counts overlapping requests: with two running the spinner starts at the first, stays when
    // one ends (2 to 1) and hides when the other does (1 to 0).
    if (progressRequestsCount_ == 0 && progress_) {
        progress_->show();
        progress_->startAnimation();
    }
    ++progressRequestsCount_;
}

void VXTextureEffectViewController::hideProgress() {
    // Keeps the count from going below zero, which would stop the next showProgress from starting
    // the spinner.
    if (progressRequestsCount_ < 1) return;
    if (--progressRequestsCount_ == 0 && progress_) {
        progress_->stopAnimation();
        progress_->hide();
    }
}

void VXTextureEffectViewController::updateTextureImage() {
    const auto path = texturePathOf(parameter(kTexture));
    if (!path) {
        // No texture clears the picture at once. A request still running is not cancelled on this
        // path.
        if (textureView_) textureView_->setImage(QImage());
        return;
    }
    if (!textureView_ || textureView_->width() == 0 || textureView_->height() == 0) return;
    // Paired with the hideProgress of the completion block. A return added between here and
    // addOperation would leave the spinner turning.
    showProgress();
    std::string source = *path;
    const auto history = historyManager();
    if (history && !source.empty())
        if (auto copy = history->updateCacheTextureWithPath(source)) source = *copy;
    if (updateTextureOperation_) updateTextureOperation_->cancel();
    // The flips are read here, on the main thread, where the buttons live.
    const bool flipH = flipHButton_ && flipHButton_->isPushed();
    const bool flipV = flipVButton_ && flipVButton_->isPushed();
    // The longer side bounds the thumbnail: 72 for a 72 by 54 view.
    const double size = std::max(textureView_->width(), textureView_->height());
    auto result = std::make_shared<QImage>();
    // Captures values and the shared cache but not the controller, so the worker touches no
    // widget. `result` carries the image to the completion block.
    auto operation = ns::BlockOperation::create([cache = cache_, source, size, flipH, flipV, result] {
        if (source.empty()) return;
        imageio::ImageRef thumbnail;
        {
            std::lock_guard guard(cache->lock);
            // The cached thumbnail is unflipped, so pressing a flip button reuses it and only the
            // mirroring is repeated.
            if (source == cache->lastPath && cache->cgPreview) thumbnail = cache->cgPreview;
        }
        if (!thumbnail) {
            // Decoded outside the lock, so the main thread does not wait for a slow file when it
            // reads the count or clears the preview. The preview and its path are then stored
            // under one lock, so they always match. A failed decode stores null, and the next
            // request tries again.
            thumbnail = VXImageUtils::thumbnailJPEGFromImageAtPath(source, size);
            std::lock_guard guard(cache->lock);
            ++cache->decoded;
            cache->cgPreview = thumbnail;
            cache->lastPath = source;
        }
        if (thumbnail) *result = VXCanvasImage::rasterFromBitmap(*thumbnail).mirrored(flipH, flipV);
    });
    std::weak_ptr<VXViewController> weak = weak_from_this();
    // Also for a request cancelled before it ran: each one lowers the count once.
    operation->setCompletionBlock([weak, source, result] {
        // The view and the progress count belong to the main thread, so the controller is looked
        // up and used only there.
        ns::MainQueue::async([weak, source, result] {
            auto me = std::static_pointer_cast<VXTextureEffectViewController>(weak.lock());
            if (!me) return;
            const auto history = me->historyManager();
            // An empty, failed or cancelled request has a null image and leaves the earlier
            // picture in place. A finished one is shown only if the history manager still maps the
            // source to itself.
            if (!source.empty() && !result->isNull() && history && history->cachedPathForTextureWithPath(source) == source &&
                me->textureView_)
                me->textureView_->setImage(*result);
            // Outside the condition, so a request without a usable picture lowers the count as
            // well.
            me->hideProgress();
        });
    });
    // Kept so that the next request or the destructor can cancel it.
    updateTextureOperation_ = operation;
    updateTextureQueue().addOperation(operation);
}

VX_REGISTER_CLASS(VXTextureEffectViewController)
