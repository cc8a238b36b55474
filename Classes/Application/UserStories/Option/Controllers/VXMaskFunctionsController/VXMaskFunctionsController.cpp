/*
 * Builds the panel for the edited layer's mask and passes button presses and slider moves on to
 * the mask or the image processor. Invert and Fill act on the mask found at the moment of the
 * press, Copy and Paste go through the processor, and all four run inside btnPressed. The sliders
 * get their values and change blocks after the view has loaded; each block looks the mask up
 * again, so a change goes to the layer edited at that moment. When the processor reports the end
 * of its processing, the panel's window is repainted.
 */
#include "Classes/Application/UserStories/Option/Controllers/VXMaskFunctionsController/VXMaskFunctionsController.h"

#include <QGridLayout>
#include <QVBoxLayout>

#include "Classes/Application/Document/VXEditorContext.h"
#include "Classes/Application/UserStories/Option/Controllers/VXOptionBarControls.h"
#include "Platform/Foundation/Formatters.h"
#include "VXCore/ImageProcessing/VXIPLayer.h"
#include "VXCore/ImageProcessing/VXImageProcessorProtocol.h"
#include "VXCore/ImageProcessing/VXLayerMaskProtocol.h"

VX_REGISTER_CLASS(VXMaskFunctionsController)

namespace {

// The feather slider shows a tenth of the feather; its text is scaled back, a hair short of ten.
constexpr double kFeatherScale = 10.0;
// Affects the text alone: a mask feather of 35 puts the slider at 3.5, whose text is 3.5 * 9.99 =
// 34.965, rounded to 35.0 at one fraction digit. Values written to the mask use kFeatherScale
// instead.
constexpr double kFeatherTextMultiplier = 9.99;

}  // namespace

VXMaskFunctionsController::VXMaskFunctionsController() : VXViewController("VXMaskFunctionsController") {}

// Looked up through the main model at each call instead of being cached. The result may be null,
// so callers test it first.
std::shared_ptr<VXImageProcessorProtocol> VXMaskFunctionsController::processor() const {
    return VXEditorContext::of(mainModel()).imageProcessor();
}

// Null when there is no processor, no edited layer or no mask on that layer; callers treat the
// three cases alike.
std::shared_ptr<VXLayerMaskProtocol> VXMaskFunctionsController::editedMask() const {
    auto p = processor();
    auto layer = p ? p->editedLayer() : nullptr;
    return layer && layer->hasMask() ? layer->mask() : nullptr;
}

void VXMaskFunctionsController::loadView() {
    using VXOptionBarControls::makeButton;
    auto* root = new QWidget;
    root->setObjectName("VXMaskFunctionsController");
    auto* column = new QVBoxLayout(root);
    column->setContentsMargins(10, 10, 10, 10);
    auto* grid = new QGridLayout;
    btnInvert_ = makeButton(root, "btnInvert", vxLocalizedQString("Invert"));
    btnFill_ = makeButton(root, "btnFill", vxLocalizedQString("Fill"));
    btnCopy_ = makeButton(root, "btnCopy", vxLocalizedQString("Copy"));
    btnPaste_ = makeButton(root, "btnPaste", vxLocalizedQString("Paste"));
    grid->addWidget(btnInvert_, 0, 0);
    grid->addWidget(btnFill_, 0, 1);
    grid->addWidget(btnCopy_, 1, 0);
    grid->addWidget(btnPaste_, 1, 1);
    column->addLayout(grid);
    featherDensidyContainer_ = new QWidget(root);
    featherDensidyContainer_->setObjectName("featherDensidyContainer");
    auto* sliders = new QVBoxLayout(featherDensidyContainer_);
    sliders->setContentsMargins(0, 0, 0, 0);
    sliderViewDensity_ = new VXVelmoraSliderView(featherDensidyContainer_);
    sliderViewDensity_->setObjectName("sliderViewDensity");
    sliderViewDensity_->setTitle(vxLocalizedQString("Density"));
    sliderViewDensity_->setMinValue(0);
    sliderViewDensity_->setMaxValue(100);
    sliderViewDensity_->setDefaultValue(100);
    sliderViewFeather_ = new VXVelmoraSliderView(featherDensidyContainer_);
    sliderViewFeather_->setObjectName("sliderViewFeather");
    sliderViewFeather_->setTitle(vxLocalizedQString("Feather"));
    sliderViewFeather_->setMinValue(0);
    // The slider's 10 stands for a stored feather of 100, because configureSliders multiplies by
    // kFeatherScale on the way to the mask.
    sliderViewFeather_->setMaxValue(10);
    sliderViewFeather_->setDefaultValue(0);
    sliders->addWidget(sliderViewDensity_);
    sliders->addWidget(sliderViewFeather_);
    column->addWidget(featherDensidyContainer_);
    setView(root);

    // The lambdas hold a bare this. With root as the context object, Qt drops these connections
    // when root is destroyed.
    QObject::connect(btnInvert_, &QAbstractButton::clicked, root, [this] { btnInvertPressed(btnInvert_); });
    QObject::connect(btnFill_, &QAbstractButton::clicked, root, [this] { btnFillPressed(btnFill_); });
    QObject::connect(btnCopy_, &QAbstractButton::clicked, root, [this] { btnCopyPressed(btnCopy_); });
    QObject::connect(btnPaste_, &QAbstractButton::clicked, root, [this] { btnPastePressed(btnPaste_); });
}

void VXMaskFunctionsController::viewDidLoad() {
    // Sets Paste's first state from the pasteboard; without a processor the button is disabled.
    validateBtnPaste();
    configureSliders();
}

// An empty operation is allowed: the button is then just disabled, enabled and released. The
// operation is called directly, so a caller can go on with follow-up work once this returns, as
// btnCopyPressed does.
void VXMaskFunctionsController::btnPressed(VXAbstractButton* button, const std::function<void()>& operation) {
    if (button) button->setEnabled(false);
    if (operation) operation();
    if (button) {
        button->setEnabled(true);
        button->setPushed(false);
    }
}

void VXMaskFunctionsController::btnInvertPressed(VXAbstractButton* sender) {
    auto mask = editedMask();
    // The lambda shares ownership of the mask, so the mask stays alive through the operation even
    // if the layer lets go of it meanwhile.
    btnPressed(sender, mask ? std::function<void()>([mask] { mask->invertMask(); }) : nullptr);
}

void VXMaskFunctionsController::btnFillPressed(VXAbstractButton* sender) {
    auto mask = editedMask();
    btnPressed(sender, mask ? std::function<void()>([mask] { mask->fillMask(); }) : nullptr);
}

void VXMaskFunctionsController::btnCopyPressed(VXAbstractButton* sender) {
    auto p = processor();
    btnPressed(sender, p ? std::function<void()>([p] { p->copyMaskFromLayer(nullptr); }) : nullptr);
    // Must come after btnPressed, since the copy it runs is what can change the answer to whether
    // a mask can be pasted.
    validateBtnPaste();
}

void VXMaskFunctionsController::btnPastePressed(VXAbstractButton* sender) {
    auto p = processor();
    btnPressed(sender, p ? std::function<void()>([p] { p->pasteMaskToLayer(nullptr); }) : nullptr);
}

void VXMaskFunctionsController::validateBtnPaste() {
    auto p = processor();
    if (btnPaste_) btnPaste_->setEnabled(p && p->canReadMaskFromPasteboard());
}

void VXMaskFunctionsController::configureSliderView(VXVelmoraSliderView* slider, double value,
                                                    std::function<void(double)> valueDidChangeBlock) {
    if (!slider) return;
    // The value goes in before the new block, so this assignment cannot run that block and write
    // the value straight back to the mask.
    slider->setValue(value);
    slider->valueDidChangeBlock = std::move(valueDidChangeBlock);
}

void VXMaskFunctionsController::configureSliders() {
    auto mask = editedMask();
    // The blocks are stored in the panel's own sliders; a strong pointer in them would let the
    // panel keep itself alive.
    std::weak_ptr<VXViewController> weak = weak_from_this();
    // Each change looks the mask up again: the edited layer may have changed since.
    const auto current = [weak]() -> std::shared_ptr<VXLayerMaskProtocol> {
        auto self = std::static_pointer_cast<VXMaskFunctionsController>(weak.lock());
        return self ? self->editedMask() : nullptr;
    };
    // Without a mask the slider rests at 100, its default, and moving it changes nothing because
    // current() gives null.
    configureSliderView(sliderViewDensity_, mask ? mask->density() : 100, [current](double value) {
        if (auto m = current()) m->setDensity(value);
    });
    auto formatter = std::make_shared<ns::NumberFormatter>();
    formatter->setMultiplier(kFeatherTextMultiplier);
    formatter->setMaximumFractionDigits(1);
    if (sliderViewFeather_) sliderViewFeather_->setNumberFormatter(formatter);
    // A stored feather of 50 puts the slider at 5, and a move to 7.2 stores 72.
    configureSliderView(sliderViewFeather_, mask ? mask->feather() / kFeatherScale : 0, [current](double value) {
        if (auto m = current()) m->setFeather(value * kFeatherScale);
    });
}

void VXMaskFunctionsController::imageProcessorDidEndProcessing() {
    // repaint() draws at once, where update() would wait for the event loop. Without a view there
    // is no window and nothing is drawn.
    if (QWidget* w = view() ? view()->window() : nullptr) w->repaint();
}

std::vector<std::shared_ptr<VXNotificationObserver>> VXMaskFunctionsController::notificationObserversForMainModel() {
    auto p = processor();
    if (!p) return {};
    auto self = std::static_pointer_cast<VXMaskFunctionsController>(shared_from_this());
    std::weak_ptr<VXMaskFunctionsController> weak = self;
    // The observer names this processor as the sender. Its block holds the panel weakly and does
    // nothing once the panel has gone.
    return {VXNotificationObserver::instanceWithTarget(
        self,
        [weak](const ns::Notification&) {
            if (auto s = weak.lock()) s->imageProcessorDidEndProcessing();
        },
        VXImageProcessorDidEndProcessingNotification, p)};
}
