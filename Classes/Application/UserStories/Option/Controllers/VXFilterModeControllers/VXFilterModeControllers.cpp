/*
 * Builds the option bars of three filter modes and the builders that name their controllers. The
 * vignette and sun rays bars reuse the base bar almost unchanged, while the tuning bar makes its
 * own labels, buttons and slider popovers. In the tuning bar a value travels one way: a label's
 * fine-tune handler or a popover's slider calls a setter of the view model, and reloadUI() reads
 * the model back into the buttons and open sliders. Callbacks that may outlast the controller test
 * a shared alive flag before they touch it.
 */
#include "Classes/Application/UserStories/Option/Controllers/VXFilterModeControllers/VXFilterModeControllers.h"

#include <QHBoxLayout>

#include "Classes/Application/Document/VXEditorContext.h"
#include "Classes/Application/UserStories/Option/Controllers/VXOptionBarControls.h"
#include "Classes/Common/KLCommon+Popovers.h"
#include "Classes/Common/VXUIReactionProtocol.h"
#include "Classes/Common/Views/VXSingleSliderPopoverController.h"
#include "Classes/Service/Services/VXAppStateService.h"
#include "Classes/Service/Services/VXTopBottomViewModel.h"

// The builders give their controller as a string from controllerClass(), so a renamed class needs
// the same change here and in that string.
VX_REGISTER_CLASS(VXVignetteModeController)
VX_REGISTER_CLASS(VXSunLightRaysModeController)
VX_REGISTER_CLASS(VXVignetteModeComponentBuilder)
VX_REGISTER_CLASS(VXSunLightRaysModeComponentBuilder)
VX_REGISTER_CLASS(VXTopBottomTuningModeViewController)
VX_REGISTER_CLASS(VXTopBottomTuningModeComponentBuilder)

using VXOptionBarControls::makeButton;
using VXOptionBarControls::makeLabel;

// The constructor passes the base bar's name, so the title is the one thing that sets this bar
// apart; it is written after the base has done its own setup.
void VXSunLightRaysModeController::viewDidLoad() {
    VXBaseModeController::viewDidLoad();
    if (titleTextField_) titleTextField_->setStringValue("SUNRAYS");
}

std::shared_ptr<VXVelAbstractViewModel> VXTopBottomTuningModeComponentBuilder::optionModeViewModelWithMainModel(
    const std::shared_ptr<VXMainModelProtocol>& mainModel) const {
    // The view model is no registered class: made here, as the base would by name.
    auto model = std::make_shared<VXTopBottomViewModel>();
    const auto editor = VXEditorContext::of(mainModel);
    // With no editor the caller still gets a usable object rather than null: a bare model with no
    // reaction and no filter model.
    if (!editor) return model;
    model->reaction = editor.reaction();
    if (auto state = editor.appState()) model->setActiveFilterModel(state->activeFilterModel());
    return model;
}

// ---- top and bottom tuning ----

VXTopBottomTuningModeViewController::VXTopBottomTuningModeViewController()
    : VXVelAbstractViewController("VXTopBottomTuningModeViewController") {}

// The flag falls first, so a close block run by the dismissals below finds it false and leaves the
// half-destroyed controller's members alone.
VXTopBottomTuningModeViewController::~VXTopBottomTuningModeViewController() {
    *alive_ = false;
    // The list copies the three pointers, so a change to a member during the loop does not alter
    // which popovers are visited.
    for (VXSingleSliderPopoverController* p : {rotationPopover_, horizontalShiftPopover_, blendPopover_})
        VXOptionBarControls::dismissSliderPopover(p);
}

// Gives null when there is no view model or it is of another type, so the result has to be tested
// before use.
std::shared_ptr<VXTopBottomViewModel> VXTopBottomTuningModeViewController::topBottomViewModel() const {
    return std::dynamic_pointer_cast<VXTopBottomViewModel>(viewModel());
}

void VXTopBottomTuningModeViewController::loadView() {
    QHBoxLayout* row = nullptr;
    auto* root = VXOptionBarControls::makeBarView("VXTopBottomTuningModeViewController", row, 4);
    titleLabel_ = new VXLocalizedTextField(root);
    titleLabel_->setObjectName("titleLabel");
    titleLabel_->setStyleSheet("color: rgb(170, 176, 182); font-weight: bold;");
    row->addWidget(titleLabel_);
    row->addSpacing(16);
    rotationLabel_ = makeLabel(root, "rotationLabel", "Rotation:");
    // The placeholder is as long as the longest value in the range, "-180°", and stays until
    // reloadUI() has a model to read.
    rotationButton_ = makeButton(root, "rotationButton", "-000°");
    horizontalShiftLabel_ = makeLabel(root, "horizontalShiftLabel", "Shift:");
    horizontalShiftButton_ = makeButton(root, "horizontalShiftButton", "000");
    blendLabel_ = makeLabel(root, "blendLabel", "Blend:");
    blendButton_ = makeButton(root, "blendButton", "000");
    for (QWidget* w : std::initializer_list<QWidget*>{rotationLabel_, rotationButton_, horizontalShiftLabel_,
                                                      horizontalShiftButton_, blendLabel_, blendButton_})
        row->addWidget(w);
    row->addStretch(1);
    setView(root);
    // The root widget is the context object of these connections, so they end when it is
    // destroyed.
    QObject::connect(rotationButton_, &QAbstractButton::clicked, root, [this] { onRotation(rotationButton_); });
    QObject::connect(horizontalShiftButton_, &QAbstractButton::clicked, root,
                     [this] { onHorizontalShift(horizontalShiftButton_); });
    QObject::connect(blendButton_, &QAbstractButton::clicked, root, [this] { onBlend(blendButton_); });
}

void VXTopBottomTuningModeViewController::viewDidLoad() {
    std::weak_ptr<bool> alive = alive_;
    // One routine wires all three labels, with member pointers choosing the value. Locking the
    // weak flag fails once the controller is gone, and the flag's value covers the time when its
    // destructor is running.
    const auto install = [this, alive](VXFineTuneTextField* label, Getter getter, Setter setter) {
        label->setFineTuneHandler([this, alive, getter, setter](int64_t delta) {
            if (auto a = alive.lock(); !a || !*a) return;
            // The delta is added to the model's present value: at a rotation of 10, a delta of -3
            // calls setRotation(7). No range is checked here, since clamping belongs to the model.
            if (auto model = topBottomViewModel()) ((*model).*setter)(((*model).*getter)() + double(delta));
        });
    };
    install(rotationLabel_, &VXTopBottomViewModel::rotation, &VXTopBottomViewModel::setRotation);
    install(horizontalShiftLabel_, &VXTopBottomViewModel::horizontalShift, &VXTopBottomViewModel::setHorizontalShift);
    install(blendLabel_, &VXTopBottomViewModel::blend, &VXTopBottomViewModel::setBlend);
    if (auto model = topBottomViewModel()) titleLabel_->setText(QString::fromStdString(model->title()).toUpper());
    reloadUI();
}

void VXTopBottomTuningModeViewController::reloadUI() {
    auto model = topBottomViewModel();
    // The rotation button stands for all three: they share one root, and its QPointer is null
    // before loadView() and after the widgets are destroyed.
    if (!model || !rotationButton_) return;
    // Rounding is for display alone: 12.6 reads "13°", while the slider below gets 12.6.
    rotationButton_->setText(QString::asprintf("%.0f°", model->rotation()));
    horizontalShiftButton_->setText(QString::asprintf("%.0f", model->horizontalShift()));
    blendButton_->setText(QString::asprintf("%.0f", model->blend()));
    // The sliders follow as the program moves them: no change block runs.
    if (rotationPopover_) rotationPopover_->updateSliderValue(model->rotation());
    if (horizontalShiftPopover_) horizontalShiftPopover_->updateSliderValue(model->horizontalShift());
    if (blendPopover_) blendPopover_->updateSliderValue(model->blend());
}

// The slot is a pointer to the member that holds this popover, which lets one routine serve three
// values and lets the close block clear the right member.
void VXTopBottomTuningModeViewController::openPopover(
    QWidget* anchor, const std::array<int, 3>& values, Getter getter, Setter setter,
    VXSingleSliderPopoverController* VXTopBottomTuningModeViewController::*slot) {
    auto model = topBottomViewModel();
    if (!model) return;
    // The change block holds the model weakly, so an open popover does not prolong its life and a
    // late slider move does nothing.
    std::weak_ptr<VXTopBottomViewModel> weakModel = model;
    std::weak_ptr<bool> alive = alive_;
    this->*slot = KLCommon::createAndPresentSingleSliderPopover(
        anchor, values, ((*model).*getter)(),
        [weakModel, setter](double value) {
            if (auto m = weakModel.lock()) ((*m).*setter)(value);
        },
        [this, alive, slot] {
            // Clearing the slot keeps reloadUI() and the destructor from using a popover that has
            // closed.
            if (auto a = alive.lock(); a && *a) this->*slot = nullptr;
        });
}

void VXTopBottomTuningModeViewController::onRotation(QWidget* sender) {
    openPopover(sender, kVXTopBottomRotationValues, &VXTopBottomViewModel::rotation, &VXTopBottomViewModel::setRotation,
                &VXTopBottomTuningModeViewController::rotationPopover_);
}

void VXTopBottomTuningModeViewController::onHorizontalShift(QWidget* sender) {
    openPopover(sender, kVXTopBottomHorizontalShiftValues, &VXTopBottomViewModel::horizontalShift,
                &VXTopBottomViewModel::setHorizontalShift, &VXTopBottomTuningModeViewController::horizontalShiftPopover_);
}

// Blend runs from 0 to 200 with a default of 25, but the model's current value is passed along
// with that range, as for the other two.
void VXTopBottomTuningModeViewController::onBlend(QWidget* sender) {
    openPopover(sender, kVXTopBottomBlendValues, &VXTopBottomViewModel::blend, &VXTopBottomViewModel::setBlend,
                &VXTopBottomTuningModeViewController::blendPopover_);
}
