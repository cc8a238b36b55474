/*
 * Builds the crop option bar and turns its controls into edits of the crop description held by the
 * app state's crop settings. An edit changes or replaces that description and then posts a
 * parameter notification for the canvas; a change announced by the settings comes back through
 * update() and refreshes the fields, angle and ratio button. Showing the view saves a copy of the
 * crop, attaches the size formatters, registers the observers and rebuilds the ratio menu; hiding
 * it removes the observers. Apply and Cancel just inform the app state: the crop is settled in
 * closeWithApply, reached through the transit check notification, which either hands a copy to the
 * image processor or puts the saved crop back.
 */
#include "Classes/Application/UserStories/Option/Controllers/VXCropModeViewController/VXCropModeViewController.h"

#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <algorithm>
#include <cmath>
#include <numbers>

#include "Classes/Application/Document/VXEditorContext.h"
#include "Classes/Application/UserStories/Option/Controllers/VXOptionBarControls.h"
#include "Classes/Common/KLCommon+Popovers.h"
#include "Classes/Common/VXNotificationNames.h"
#include "Classes/Common/Views/VXBundleImage.h"
#include "Classes/Common/Views/VXSingleSliderPopoverController.h"
#include "Classes/Service/Services/ToolSettings/VXCropModeSettings.h"
#include "Classes/Service/Services/VXAppStateService.h"
#include "Classes/Service/Services/VXTrackUserAction.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/VXClasses/VXTCropDescription.h"
#include "Platform/VXServices/Qt/VXSLocalizationQt.h"
#include "Platform/VXServices/Qt/VXSSliderView.h"
#include "Platform/VXServices/Qt/VXSuperPopoverController.h"
#include "Platform/VXServices/VXSLocalization.h"
#include "VXCore/ImageProcessing/VXImageProcessorProtocol.h"
#include "VXSharedClasses/VXASuperMenu.h"
#include "VXSharedClasses/VXAppStyleMenuItem.h"
#include "VXSharedClasses/VXSuperMenuSettings+ApplicationStyle.h"

VX_REGISTER_CLASS(VXCropModeViewController)

namespace {

// Lower bound given to both size formatters, in the same unit as the image size that forms their
// upper bound.
constexpr double kMinCropSide = 50;
// In degrees, to either side of zero. The slider, the popover and the clamp in
// updateAngleWithValue share it, so they have to change together.
constexpr double kMaxStraighten = 45;
// Whole-image operations of the processor.
constexpr uint64_t kRotateLeft = 0, kFlipHorizontal = 2, kFlipVertical = 3;
// Stored as the description's guides type. The buttons treat a value other than the first as
// golden ratio.
constexpr uint64_t kGuidesRuleOfThirds = 0, kGuidesGoldenRatio = 1;


// btnAnglePressed strips the degree sign and parses the rest back into a number, so the title has
// to stay a plain number followed by that sign: 12.5 gives 12.50 and the sign.
QString angleTitle(double degrees) { return QString::asprintf("%.02f\u00B0", degrees); }

// Shows and hides of the bar's view stand for the controller's appear and disappear.
class AppearanceFilter : public QObject {
public:
    AppearanceFilter(std::function<void()> appear, std::function<void()> disappear, QObject* parent)
        : QObject(parent), appear_(std::move(appear)), disappear_(std::move(disappear)) {}
    // Returning false lets the event go on to the view; the filter just listens.
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Show) appear_();
        if (event->type() == QEvent::Hide) disappear_();
        return false;
    }

private:
    std::function<void()> appear_, disappear_;
};

}  // namespace

VXCropModeViewController::VXCropModeViewController() : VXViewController("VXCropModeViewController") {}

// The flag is cleared before anything is dismissed, because dismissing a popover can call its
// close block while this object is half destroyed. Callbacks therefore test two things: that the
// flag still exists, and that it is still true.
VXCropModeViewController::~VXCropModeViewController() {
    *alive_ = false;
    VXOptionBarControls::dismissSliderPopover(angleSliderPopoverController_);
    if (cropRatioMenu_) cropRatioMenu_->closeCallback = nullptr;
}

VXEditorContext VXCropModeViewController::editor() const { return VXEditorContext::of(mainModel()); }

std::shared_ptr<VXAppStateService> VXCropModeViewController::appState() const {
    return VXOptionBarControls::appStateOf(mainModel());
}

// The pointer leads into the app state, which the local shared pointer stops holding on return.
// Use it at once and don't store it; it is null without an app state.
VXCropModeSettings* VXCropModeViewController::settings() const {
    auto state = appState();
    return state ? &state->cropModeSettings() : nullptr;
}

// Returns the settings' own object, not a copy, so a setter called on the result edits the current
// crop in place. Null when there are no settings or no crop.
std::shared_ptr<VXTCropDescription> VXCropModeViewController::description() const {
    const VXCropModeSettings* s = settings();
    return s ? s->cropDescription() : nullptr;
}

// Brings a turn into the range -180 to 180 degrees. Three quarters of a turn, 270, becomes -90,
// while 540 is first cut to 180 and stays there. A value that is not finite gives 0, since the
// loops could not bring an infinity into range.
double VXCropModeViewController::degreesValueFromRadialValue(double radians) {
    double d = radians * 180.0 / std::numbers::pi;
    if (!std::isfinite(d)) return 0;
    d = std::fmod(d, 360.0);  // the same turn; only keeps the loops below short
    while (d > 180) d -= 360;
    while (d < -180) d += 360;
    return d;
}

double VXCropModeViewController::radiansFromDegree(double degrees) { return degrees * std::numbers::pi / 180.0; }

// ---- view ----

void VXCropModeViewController::loadView() {
    auto* root = new QWidget;
    root->setObjectName("VXCropModeViewController");
    root->setAttribute(Qt::WA_TranslucentBackground);
    // A click on the empty bar takes the keyboard focus, which makes a size field being edited
    // lose it and finish its editing.
    root->setFocusPolicy(Qt::ClickFocus);
    auto* row = new QHBoxLayout(root);
    row->setContentsMargins(10, 0, 10, 0);
    row->setSpacing(6);

    widthTextField_ = VXOptionBarControls::makeSizeField(root, "widthTextField");
    heightTextField_ = VXOptionBarControls::makeSizeField(root, "heightTextField");
    row->addWidget(widthTextField_);
    row->addWidget(VXOptionBarControls::makeTimesLabel(root));
    row->addWidget(heightTextField_);
    row->addSpacing(10);

    angleFineTuneTextField_ = new VXFineTuneTextField(root);
    angleFineTuneTextField_->setObjectName("angleFineTuneTextField");
    angleFineTuneTextField_->setStringValue("Angle:");
    angleFineTuneTextField_->setStyleSheet("color: rgb(170, 176, 182);");
    // The angle here is a placeholder until updateWithDescription writes the one of the crop.
    angleValueBtn_ = VXOptionBarControls::makeButton(root, "angleValueBtn", angleTitle(-45));
    angleSlider_ = new VXSSliderView(root);
    angleSlider_->setObjectName("angleSlider");
    angleSlider_->setMinValue(-kMaxStraighten);
    angleSlider_->setMaxValue(kMaxStraighten);
    angleSlider_->setDefaultValue(0);
    angleSlider_->setFixedWidth(140);
    row->addWidget(angleFineTuneTextField_);
    row->addWidget(angleValueBtn_);
    row->addWidget(angleSlider_);
    row->addSpacing(10);

    btnRatio_ = VXOptionBarControls::makeButton(root, "btnRatio", vxLocalizedQString("1:1 (Square)"));
    btnRatio_->setAlignment(Qt::AlignLeft);
    btnRatio_->setFixedSize(120, 22);
    lockButton_ = VXOptionBarControls::makeButton(root, "lockButton", vxLocalizedQString("Lock"));
    row->addWidget(btnRatio_);
    row->addWidget(lockButton_);
    row->addSpacing(10);

    ruleOfThirdsButton_ = VXOptionBarControls::makeButton(root, "ruleOfThirdsButton", vxLocalizedQString("Thirds"));
    goldenRationButton_ = VXOptionBarControls::makeButton(root, "goldenRationButton", vxLocalizedQString("Golden"));
    ruleOfThirdsButton_->setToolTip(vxLocalizedQString("Rule of Thirds"));
    goldenRationButton_->setToolTip(vxLocalizedQString("Golden Ratio"));
    row->addWidget(ruleOfThirdsButton_);
    row->addWidget(goldenRationButton_);
    row->addSpacing(10);

    rotateButton_ = VXOptionBarControls::makeButton(root, "rotateButton", vxLocalizedQString("Rotate"));
    flipHorButton_ = VXOptionBarControls::makeButton(root, "flipHorButton", vxLocalizedQString("Flip H"));
    flipVertButton_ = VXOptionBarControls::makeButton(root, "flipVertButton", vxLocalizedQString("Flip V"));
    rotateButton_->setToolTip(vxLocalizedQString("Rotate Left"));
    flipHorButton_->setToolTip(vxLocalizedQString("Flip Horizontal"));
    flipVertButton_->setToolTip(vxLocalizedQString("Flip Vertical"));
    for (QWidget* w : std::initializer_list<QWidget*>{rotateButton_, flipHorButton_, flipVertButton_}) row->addWidget(w);
    row->addStretch(1);

    resetButton_ = VXOptionBarControls::makeButton(root, "resetButton", vxLocalizedQString("Reset"));
    cancelButton_ = VXOptionBarControls::makeButton(root, "cancelButton", vxLocalizedQString("Cancel"));
    applyButton_ = VXOptionBarControls::makeButton(root, "applyButton", vxLocalizedQString("Apply"));
    row->addWidget(resetButton_);
    row->addWidget(cancelButton_);
    row->addWidget(applyButton_);
    setView(root);

    // The root widget is the context of the connections, so they end when the view is destroyed.
    const auto on = [root](VXButton* b, std::function<void()> f) { QObject::connect(b, &QAbstractButton::clicked, root, f); };
    on(flipHorButton_, [this] { flipHorButtonClicked(flipHorButton_); });
    on(flipVertButton_, [this] { flipVertButtonClicked(flipVertButton_); });
    on(rotateButton_, [this] { rotateButtonClicked(rotateButton_); });
    on(angleValueBtn_, [this] { btnAnglePressed(angleValueBtn_); });
    on(btnRatio_, [this] { btnRatioPressed(btnRatio_); });
    on(ruleOfThirdsButton_, [this] { toggleGuides(ruleOfThirdsButton_); });
    on(goldenRationButton_, [this] { toggleGuides(goldenRationButton_); });
    // The lock is a two-state button: a click turns it over, then the action reads it.
    on(lockButton_, [this] {
        lockButton_->setPushed(!lockButton_->isPushed());
        toggleLockButton(lockButton_);
    });
    on(resetButton_, [this] { btnResetPressed(resetButton_); });
    on(cancelButton_, [this] { cancelButtonClick(cancelButton_); });
    on(applyButton_, [this] { applyButtonClick(applyButton_); });
    // editingFinished comes on Return and again when the focus leaves, so one edit can arrive
    // twice. applyTypedSize returns early when the number already matches the crop, which makes
    // the second call harmless.
    QObject::connect(widthTextField_, &QLineEdit::editingFinished, root, [this] { widthChanged(widthTextField_); });
    QObject::connect(heightTextField_, &QLineEdit::editingFinished, root, [this] { heightChanged(heightTextField_); });
    VXOptionBarControls::installKeyHandling(widthTextField_, root);
    VXOptionBarControls::installKeyHandling(heightTextField_, root);
    // The two fields form a closed loop: width leads to height and height back to width.
    VXOptionBarControls::setNextKeyView(widthTextField_, heightTextField_);
    VXOptionBarControls::setNextKeyView(heightTextField_, widthTextField_);

    std::weak_ptr<bool> alive = alive_;
    // The filter is a child of the view and is deleted with it. A Hide can still arrive while the
    // controller is being torn down, hence the check of the flag in both callbacks.
    root->installEventFilter(new AppearanceFilter(
        [this, alive] {
            if (!alive.expired() && *alive.lock()) viewWillAppear();
        },
        [this, alive] {
            if (!alive.expired() && *alive.lock()) viewDidDisappear();
        },
        root));
}

// Gives the ratio button a title and icon before a crop description has been read.
void VXCropModeViewController::viewDidLoad() { configureRatioButtonWithRatio(VXAspectRatioFreeform); }

void VXCropModeViewController::viewWillAppear() {
    // A repeated Show without a Hide in between is ignored. Running the rest again would replace
    // the saved initial crop with one already edited, and Cancel would then return to the wrong
    // state.
    if (appeared_) return;
    appeared_ = true;
    update();
    auto d = description();
    // Without a crop the size is zero, and so are the upper bounds set below.
    const ns::Size image = d ? d->imageSize() : ns::Size{};
    widthFormatter_ = std::make_unique<VXCropTransformNumberFormatter>();
    widthFormatter_->setMaximum(image.width);
    widthFormatter_->setMinimum(kMinCropSide);
    heightFormatter_ = std::make_unique<VXCropTransformNumberFormatter>();
    heightFormatter_->setMaximum(image.height);
    heightFormatter_->setMinimum(kMinCropSide);
    // The fields are given raw pointers while the controller owns the formatters, so they have to
    // be attached again each time the formatters are replaced.
    VXOptionBarControls::attachFormatter(widthTextField_, widthFormatter_.get());
    VXOptionBarControls::attachFormatter(heightTextField_, heightFormatter_.get());
    // Registered just when nothing is registered yet; a second set would run each handler twice
    // for one notification.
    if (registeredObservationCount() == 0) addNotificationObserversForMainModel(mainModel());
    // A copy is needed because the bar edits the current description in place; sharing the object
    // would change the state that Cancel restores.
    if (VXCropModeSettings* s = settings()) s->setInitialCropDescription(d ? d->copy() : nullptr);

    std::weak_ptr<bool> alive = alive_;
    const auto live = [alive] { return !alive.expired() && *alive.lock(); };
    angleSlider_->valueDidChangeBlock = [this, live](double value) {
        if (live()) updateAngleWithValue(value);
    };
    updateCropGuedesButtons();
    // One step is half a degree, counted from the crop's own rotation and not from the rounded
    // title: three steps up from 10 degrees give 11.5. Going past the straighten limit is clamped
    // in updateAngleWithValue.
    angleFineTuneTextField_->setFineTuneHandler([this, live](int64_t step) {
        if (!live()) return;
        auto current = description();
        updateAngleWithValue(degreesValueFromRadialValue(current ? current->rotation() : 0) + 0.5 * double(step));
    });
    // Rebuilt on each appearance, so the menu lists the custom ratios the catalogue holds now.
    updateCropRatioMenu();
}

void VXCropModeViewController::viewDidDisappear() {
    if (!appeared_) return;
    // Clearing the flag lets the next Show do the whole setup again, with a new copy of the crop
    // and newly registered observers.
    appeared_ = false;
    remNotificationObserversForMainModel(mainModel());
}

// ---- refresh ----

void VXCropModeViewController::update() { updateWithDescription(description()); }

void VXCropModeViewController::cropDescriptionDidChange() { update(); }

void VXCropModeViewController::updateWithDescription(const std::shared_ptr<VXTCropDescription>& given) {
    // Makes sure the view is loaded, since the controls used below are created in loadView and are
    // not checked for null.
    view();
    if (!given) return;
    // Takes over the rectangle when the caller passes some other description. When called from
    // update() both are the same object and nothing changes.
    if (auto d = description()) d->setCropRect(given->cropRect());
    const ns::Rect r = given->cropRect();
    // Up to twelve significant digits without trailing zeros: 640 is shown as 640 and 640.5 as
    // 640.5.
    widthTextField_->setText(QString::number(r.size.width, 'g', 12));
    heightTextField_->setText(QString::number(r.size.height, 'g', 12));
    const double a = degreesValueFromRadialValue(given->rotation());
    angleValueBtn_->setText(angleTitle(a));
    angleSlider_->setValue(a);
    configureRatioButtonWithRatio(given->aspectRatio());
}

void VXCropModeViewController::configureRatioButtonWithRatio(ns::Size ratio) {
    view();
    btnRatio_->setText(vxLocalizedQString(catalogue_.ratioButtonTitleForAspectRatio(ratio).c_str()));
    const bool facebook = VXCropRatioCatalogue::isFacebookAspectRatio(ratio);
    // A Facebook proportion shows its own icon in place of the menu arrow and shifts the title by
    // one more point; the vertical offset is kept.
    btnRatio_->setImage(VXBundleImage::imageNamed(facebook ? "crop_fb" : "subbar_arrow_down"));
    btnRatio_->setAlternateImage(VXBundleImage::imageNamed(facebook ? "crop_fb_on" : "subbar_arrow_down_on"));
    btnRatio_->setTextOffset(QPointF(facebook ? 8 : 7, btnRatio_->textOffset().y()));
}

// ---- angle ----

void VXCropModeViewController::updateAngleWithValue(double degrees) {
    // The slider, the popover and the fine-tune label all end here. The crop is replaced by a
    // turned copy instead of being edited in place, and nothing happens without settings and a
    // crop.
    VXCropModeSettings* s = settings();
    auto d = description();
    if (!s || !d) return;
    // Has to come before the clamp: comparisons with NaN are false, so std::clamp would let it
    // through. An infinity becomes 0 too, not the nearest limit.
    if (!std::isfinite(degrees)) degrees = 0;
    // A request of 50 degrees becomes 45, which is stored further down as about 0.785 radians.
    degrees = std::clamp(degrees, -kMaxStraighten, kMaxStraighten);
    if (angleValueBtn_) angleValueBtn_->setText(angleTitle(degrees));
    // The dictionary round trip gives a separate object; if it fails, the settings keep their old
    // crop.
    auto turned = VXTCropDescription::initWithDictionary(d->cropDescriptionDictionary());
    if (!turned) return;
    // The dictionary form carries only the rectangle, the turn and the canvas; the proportion
    // and the guides the user chose stay with the crop.
    turned->setAspectRatio(d->aspectRatio());
    turned->setGuidesType(d->guidesType());
    turned->setRotation(radiansFromDegree(degrees));
    // Handed over after proportion, guides and turn are set, so whoever reads it from the settings
    // finds the crop complete.
    s->setCropDescription(turned);
    postParamChange(nullptr);
}

void VXCropModeViewController::btnAnglePressed(QWidget* sender) {
    if (!angleValueBtn_) return;
    std::weak_ptr<bool> alive = alive_;
    const auto live = [alive] { return !alive.expired() && *alive.lock(); };
    // The starting value is the title without its degree sign, so it is rounded to two decimals.
    // Text that does not parse starts the popover at 0.
    const double initial = angleValueBtn_->text().remove(QChar(0x00B0)).toDouble();
    angleSliderPopoverController_ = KLCommon::createAndPresentSingleSliderPopover(
        sender, {int(-kMaxStraighten), int(kMaxStraighten), 0}, initial,
        [this, live](double value) {
            if (live()) updateAngleWithValue(value);
        },
        [this, live] {
            // Forgotten once the popover closes, so that the destructor does not try to dismiss
            // one that has gone.
            if (live()) angleSliderPopoverController_ = nullptr;
        });
}

void VXCropModeViewController::setFineTuneCursorEnabled(bool enabled) {
    if (angleFineTuneTextField_) angleFineTuneTextField_->setCustomCursorEnabled(enabled);
}

void VXCropModeViewController::popoverDidOpen() { setFineTuneCursorEnabled(false); }
void VXCropModeViewController::popoverDidClose() { setFineTuneCursorEnabled(true); }

// ---- typed size ----

bool VXCropModeViewController::validateValueForTextField(VXEditableTextField* field) {
    // A field other than the width field is treated as the height field. The formatters are made
    // in viewWillAppear, and before that the answer is false.
    const VXCropTransformNumberFormatter* f = field == widthTextField_ ? widthFormatter_.get() : heightFormatter_.get();
    if (!field || !f) return false;
    auto d = description();
    const double current = d ? (field == widthTextField_ ? d->cropRect().size.width : d->cropRect().size.height) : 0;
    // The current side goes along as a whole number, so 640.7 is passed as 640. The lower bound of
    // 0 matters because converting a negative double to an unsigned type is undefined.
    return VXOptionBarControls::validateValueForTextField(field, *f, uint64_t(std::max(current, 0.0)));
}

void VXCropModeViewController::applyTypedSize(VXEditableTextField* field, bool width) {
    auto d = description();
    if (!field || !d) return;
    // The answer is not needed, because the text is read again below after validation has had its
    // chance to rewrite it.
    validateValueForTextField(field);
    ns::Rect r = d->cropRect();
    const double current = width ? r.size.width : r.size.height;
    // The text carries twelve digits and the crop a full double, so they are compared at float
    // precision. A field left untouched then counts as unchanged, and merely leaving it neither
    // moves the crop nor posts anything.
    if (field->text().toFloat() == float(current)) return;
    const auto editor = this->editor();
    // The context stays in a local variable for as long as the reference taken from it is used.
    const auto& processor = editor.imageProcessor();
    const ns::Size canvas = processor ? processor->canvasSize() : d->imageSize();
    // The canvas limits the side, or the crop's image size when there is no processor. The cast
    // drops a fraction, so the limit is a whole number.
    const double limit = double(int32_t(width ? canvas.width : canvas.height));
    const double side = std::max(0.0, std::min(double(field->text().toLongLong()), limit));
    // A longer side from the same origin would run past the canvas: the crop moves back in.
    if (width) {
        r.size.width = side;
        // On a canvas 1000 wide, a crop at x 700 that is widened to 500 moves to x 500 and ends
        // exactly at the edge. A narrower crop that still fits keeps its origin.
        r.origin.x = std::max(0.0, std::min(r.origin.x, limit - side));
    } else {
        r.size.height = side;
        r.origin.y = std::max(0.0, std::min(r.origin.y, limit - side));
    }
    d->setCropRect(r);
    // The name tells the listeners which of the two sides was typed.
    postParamChange(width ? "width" : "height");
}

void VXCropModeViewController::widthChanged(QWidget*) { applyTypedSize(widthTextField_, true); }
void VXCropModeViewController::heightChanged(QWidget*) { applyTypedSize(heightTextField_, false); }

bool VXCropModeViewController::doCommandBySelector(QWidget* editor, const char* selector) {
    return VXOptionBarControls::doCommandBySelector(editor, selector, view());
}

// Posted with the settings as sender; a null param leaves the user info empty. The bar does not
// observe this notification itself, so a caller that needs the bar refreshed has to do that
// separately.
void VXCropModeViewController::postParamChange(const char* param) {
    VXCropModeSettings* s = settings();
    if (!s) return;
    ns::Dictionary info;
    if (param) info = {{"param", ns::Value(std::string(param))}};
    ns::NotificationCenter::defaultCenter().post(kVXCropDescParamDidChangeNotification, vxIdentity(s), info);
}

// ---- proportion ----

const std::shared_ptr<VXASuperMenu>& VXCropModeViewController::cropRatioMenu() {
    // Built on first use and then kept. The result is a reference to the member, so it follows a
    // later rebuild in updateCropRatioMenu.
    if (cropRatioMenu_) return cropRatioMenu_;
    cropRatioMenu_ = std::make_shared<VXASuperMenu>();
    auto style = VXSuperMenuSettingsApplicationStyle::applicationToolBarStyle();
    if (style) style->senderPosition = 2;
    cropRatioMenu_->setSettings(style);
    std::weak_ptr<bool> alive = alive_;
    const auto live = [alive] { return !alive.expired() && *alive.lock(); };
    // Lets the ratio button up again after btnRatioPressed has pushed it down for the time the
    // menu is open.
    cropRatioMenu_->closeCallback = [this, live] {
        if (live() && btnRatio_) btnRatio_->setPushed(false);
    };
    const auto select = [this, live](VXSuperMenuItem& item) {
        if (live()) cropRatioMenuItemSelected(item);
    };
    const auto entry = [&](uint64_t type, VXSuperMenuItem::Action action) {
        auto item = std::make_shared<VXAppStyleMenuItem>(vxLocalizedQString(VXCropRatioCatalogue::menuTitleForButtonType(type).c_str()),
                                                        QString(), std::move(action));
        // The tag is the link back to the catalogue: selecting and ticking an item both look the
        // ratio up by it.
        item->setTag(int64_t(type));
        cropRatioMenu_->addItem(item);
    };
    const auto separator = [&] { cropRatioMenu_->addItem(VXSuperMenuItem::separatorItem()); };
    entry(16, select);
    separator();
    for (uint64_t t : {17, 18}) entry(t, select);
    separator();
    for (uint64_t t : {15, 13, 11, 9, 7, 5, 3}) entry(t, select);
    separator();
    entry(1, select);
    separator();
    for (uint64_t t : {2, 4, 6, 8, 10, 12, 14}) entry(t, select);
    separator();
    for (uint64_t t : {19, 20}) entry(t, select);
    separator();
    // Has its own action instead of the common one, because its tag stands for a command and not
    // for a ratio.
    entry(VXCropRatioCatalogue::kEnterCustomType, [this, live](VXSuperMenuItem&) {
        if (live()) enterCustomAspectRatioPressed();
    });
    const auto& custom = catalogue_.customRatios();
    if (!custom.empty()) separator();
    for (std::size_t i = 0; i < custom.size(); ++i) {
        auto item = std::make_shared<VXAppStyleMenuItem>(
            QString::fromStdString(VXCropRatioCatalogue::titleForCustomRatio(ns::sizeFromString(custom[i]))), QString(),
            select);
        // The tag is the first custom type plus the position in the list, so the third custom
        // ratio gets that type plus 2. The tags hold just as long as the list keeps its order, and
        // the menu is rebuilt when a ratio is added.
        item->setTag(int64_t(VXCropRatioCatalogue::kFirstCustomType + i));
        cropRatioMenu_->addItem(item);
    }
    return cropRatioMenu_;
}

void VXCropModeViewController::updateCropRatioMenu() {
    if (cropRatioMenu_) {
        // Cleared before closing, so that the old menu going away does not touch the ratio button.
        cropRatioMenu_->closeCallback = nullptr;
        cropRatioMenu_->close();
    }
    cropRatioMenu_ = nullptr;
    cropRatioMenu();
}

void VXCropModeViewController::validateMenuSelection() {
    auto d = description();
    // Without a crop the freeform entry is the one ticked.
    const ns::Size current = d ? d->aspectRatio() : VXAspectRatioFreeform;
    for (const auto& item : cropRatioMenu()->items()) {
        if (!item || item->isSeparatorItem()) continue;
        const uint64_t tag = uint64_t(item->tag());
        // The custom command is ruled out first, so the catalogue is not asked for its ratio.
        // Entries whose ratios count as equal are ticked together.
        const bool on = tag != VXCropRatioCatalogue::kEnterCustomType &&
                        VXTCropDescription::cropRatioIsEqualToRatio(catalogue_.aspectRatioForButtonType(tag), current, true);
        item->setState(on ? 1 : 0);
    }
}

void VXCropModeViewController::btnRatioPressed(QWidget* sender) {
    // The ticks are set just before the menu opens, since the proportion may have changed through
    // the lock, a reset or another crop since it was last shown.
    validateMenuSelection();
    if (btnRatio_) btnRatio_->setPushed(true);
    cropRatioMenu()->popUpFromView(sender ? sender : btnRatio_.data());
}

void VXCropModeViewController::cropRatioMenuItemSelected(VXSuperMenuItem& item) {
    // The tag is copied first and the item is not used again once its menu is closed.
    const uint64_t tag = uint64_t(item.tag());
    // Choosing a proportion shows the lock as closed, choosing the free type shows it as open.
    if (lockButton_) lockButton_->setPushed(tag != VXCropRatioCatalogue::kFreeType);
    // The item may sit in a submenu; climbing to the topmost menu closes the whole chain and not
    // just the innermost one.
    std::shared_ptr<VXSuperMenu> root = item.menu();
    while (root && root->supermenu()) root = root->supermenu();
    if (root) root->close();
    applyAspectRatio(catalogue_.aspectRatioForButtonType(tag));
}

void VXCropModeViewController::applyAspectRatio(ns::Size ratio) {
    auto d = description();
    if (!d) return;
    // Changes the current crop in place. The bar is then refreshed by a direct call, because the
    // notification posted at the end does not reach it.
    d->setAspectRatio(ratio);
    if (btnRatio_) btnRatio_->setPushed(false);
    cropDescriptionDidChange();
    // The canvas keeps its own copy of the crop; it takes the new proportion from here.
    postParamChange(nullptr);
}

// Locking freezes the present shape: a crop of 640 by 480 takes 640 to 480 as its proportion, and
// unlocking goes back to freeform. The pushed state is read as the new one, so a caller other than
// the click handler has to set it beforehand.
void VXCropModeViewController::toggleLockButton(QWidget*) {
    auto d = description();
    if (!d || !lockButton_) return;
    if (lockButton_->isPushed())
        d->setAspectRatio(d->cropRect().size);
    else
        d->setAspectRatio(VXAspectRatioFreeform);
    configureRatioButtonWithRatio(d->aspectRatio());
    postParamChange(nullptr);
}

void VXCropModeViewController::enterCustomAspectRatioPressed() {
    std::weak_ptr<bool> alive = alive_;
    QWidget* owner = view() ? view()->window() : nullptr;
    // The dialog is kept in a member, so it outlives this call until the next entry replaces it or
    // the controller goes.
    cropRatioWindow_ = std::make_unique<VXCropCustomRatioWindow>(owner, [this, alive](ns::Size ratio) {
        // With the controller gone the dialog may simply close. The other path answers true as
        // well, so an accepted ratio closes the dialog in either case.
        if (alive.expired() || !*alive.lock()) return true;
        // The menu is rebuilt only when the catalogue reports the ratio as added, as its custom
        // items are tagged by their position in the list.
        if (catalogue_.addCustomRatio(ratio)) updateCropRatioMenu();
        if (lockButton_) lockButton_->setPushed(false);
        applyAspectRatio(ratio);
        return true;
    });
    // When set, this hook receives the prepared dialog and takes the place of the blocking exec()
    // loop.
    if (runModalRatioWindow)
        runModalRatioWindow(*cropRatioWindow_);
    else
        cropRatioWindow_->runModal();
}

// ---- guides ----

void VXCropModeViewController::toggleGuides(QWidget* sender) {
    auto d = description();
    if (!d) return;
    // A sender other than the thirds button selects the golden ratio. Pressing the guide already
    // chosen keeps it chosen; there is no way here to turn both off.
    d->setGuidesType(sender == ruleOfThirdsButton_.data() ? kGuidesRuleOfThirds : kGuidesGoldenRatio);
    updateCropGuedesButtons();
    postParamChange(nullptr);
}

void VXCropModeViewController::updateCropGuedesButtons() {
    auto d = description();
    if (!d || !ruleOfThirdsButton_) return;
    const bool thirds = d->guidesType() == kGuidesRuleOfThirds;
    // The two buttons behave as a radio pair: exactly one is down after this, whatever the click
    // did to them before.
    ruleOfThirdsButton_->setPushed(thirds);
    goldenRationButton_->setPushed(!thirds);
}

// ---- whole image ----

void VXCropModeViewController::rotateButtonClicked(QWidget*) {
    // This and the two flips go straight to the image processor and leave the crop description
    // alone here. Without a processor they do nothing.
    if (const auto processor = editor().imageProcessor()) processor->rotateFlip(kRotateLeft);
}
void VXCropModeViewController::flipHorButtonClicked(QWidget*) {
    if (const auto processor = editor().imageProcessor()) processor->rotateFlip(kFlipHorizontal);
}
void VXCropModeViewController::flipVertButtonClicked(QWidget*) {
    if (const auto processor = editor().imageProcessor()) processor->rotateFlip(kFlipVertical);
}

void VXCropModeViewController::btnResetPressed(QWidget*) {
    VXCropModeSettings* s = settings();
    const auto editor = this->editor();
    const auto& processor = editor.imageProcessor();
    if (!s || !processor) return;
    // Uses the canvas size as it is now, not the image size read when the bar appeared.
    s->resetCropDescriptionToOriginalImageSize(processor->canvasSize());
    if (lockButton_) lockButton_->setPushed(false);
    postParamChange(nullptr);
}

void VXCropModeViewController::touchBarResetPressed() { btnResetPressed(nullptr); }

// ---- leaving ----

void VXCropModeViewController::applyButtonClick(QWidget* sender) {
    // Disabled before the app state is told, so a second click cannot send the same request again
    // while the bar is leaving.
    if (sender) sender->setEnabled(false);
    if (auto state = appState()) state->onSubbarApplyOrCancel(true);
}

void VXCropModeViewController::cancelButtonClick(QWidget* sender) {
    if (sender) sender->setEnabled(false);
    if (auto state = appState()) state->onSubbarApplyOrCancel(false);
}

void VXCropModeViewController::touchBarApplyPressed() { applyButtonClick(applyButton_); }

void VXCropModeViewController::appTransitChangeCheck(const ns::Notification& notification) {
    auto state = appState();
    if (!state) return;
    // The hold is taken before the crop is settled. Cancelling gives it back in closeWithApply,
    // while applying leaves it for the canvas to release.
    state->transitRetain(vxTransitLabel());
    const ns::Value* apply = ns::find(notification.userInfo, kVXApplyMode);
    // A notification without the apply entry counts as a cancel.
    closeWithApply(apply && apply->boolValue());
}

void VXCropModeViewController::closeWithApply(bool apply) {
    auto state = appState();
    VXCropModeSettings* s = settings();
    if (!state || !s) return;
    // The local shared pointer keeps the processor alive until this method returns; the raw one is
    // just for use within it.
    const auto shown = editor().imageProcessor();
    auto* processor = shown.get();
    // Apply needs a processor and a crop that really changed. Applying an unchanged crop therefore
    // takes the cancel path below, including its tracking event.
    if (apply && processor && s->cropDescriptionHasChanges() && s->cropDescription()) {
        // The processor gets its own copy: the bar goes on editing the settings' crop in place.
        processor->setCropDescription(s->cropDescription()->copy());
        VXTrackUserAction::fire(VXEditImageScreenAction::cropToolApply());
        // The hold stays: the canvas gives it back once the cropped picture is shown.
        return;
    }
    VXTrackUserAction::fire(VXEditImageScreenAction::cropToolCanceled());
    // Puts back the copy saved in viewWillAppear, undoing the edits made in place since then.
    s->setCropDescription(s->initialCropDescription());
    // Pairs with the retain in appTransitChangeCheck. Returning without it on this path would
    // leave the transit held, as no picture is coming that would end it.
    state->transitRelease(vxTransitLabel());
}

// ---- observers ----

std::vector<std::shared_ptr<VXNotificationObserver>> VXCropModeViewController::notificationObserversForMainModel() {
    auto state = appState();
    if (!state) return {};
    // Works only while a shared pointer owns the controller, so it cannot be called from the
    // constructor. The handlers lock a weak pointer, and one that runs after the controller has
    // gone does nothing.
    auto self = std::static_pointer_cast<VXCropModeViewController>(shared_from_this());
    std::weak_ptr<VXCropModeViewController> weak = self;
    // Adapts methods without arguments. The transit check needs the notification's user info and
    // so has its own lambda below.
    const auto call = [weak](void (VXCropModeViewController::*handler)()) {
        return [weak, handler](const ns::Notification&) {
            if (auto s = weak.lock()) ((*s).*handler)();
        };
    };
    // The settings live as long as the app state: they are named by the app state's lifetime.
    const std::shared_ptr<VXCropModeSettings> crop(state, &state->cropModeSettings());
    // The two popover observers name no sender, so they are not tied to the angle popover. The
    // others are bound to this app state or to its crop settings.
    return {
        VXNotificationObserver::instanceWithTarget(self, call(&VXCropModeViewController::popoverDidOpen),
                                                   kVXSuperPopoverDidShow),
        VXNotificationObserver::instanceWithTarget(self, call(&VXCropModeViewController::popoverDidClose),
                                                   kVXSuperPopoverDidClose),
        VXNotificationObserver::instanceWithTarget(
            self,
            [weak](const ns::Notification& n) {
                if (auto s = weak.lock()) s->appTransitChangeCheck(n);
            },
            kVXTransitChangeCheckNotification, state),
        VXNotificationObserver::instanceWithTarget(self, call(&VXCropModeViewController::touchBarApplyPressed),
                                                   kVXTouchBarCropApplyNotification, state),
        VXNotificationObserver::instanceWithTarget(self, call(&VXCropModeViewController::touchBarResetPressed),
                                                   kVXCropResetNotification, state),
        VXNotificationObserver::instanceWithTarget(self, call(&VXCropModeViewController::cropDescriptionDidChange),
                                                   kVXCropModeSettingsCropDescriptionDidChange, crop),
    };
}
