/*
 * Connects three sliders, a grid of preset buttons and two pen switches to one brush's settings.
 * viewDidLoad picks the settings object, fills the sliders from it and only then installs their
 * handlers. Slider moves and presets both go through setBrushRadius, setSoftness and setOpacity,
 * which store the value and write the stored one back to the slider. Changes made elsewhere arrive
 * as notifications and refresh the sliders. Settings hold a radius while the size slider shows a
 * diameter, so the factor of two is applied wherever one meets the other.
 */
#include "Classes/Application/UserStories/Option/Controllers/VXBrushControlController/VXBrushControlController.h"

#include <QPainter>
#include <QVBoxLayout>
#include <cmath>

#include "Classes/Application/UserStories/Option/Controllers/VXOptionBarControls.h"
#include "Classes/Common/VXNotificationNames.h"
#include "Classes/Common/VXUIReactionProtocol.h"
#include "Classes/Common/Views/VXBundleImage.h"
#include "Classes/Service/Services/ToolSettings/VXBaseSettings.h"
#include "Classes/Service/Services/ToolSettings/VXCloneAndStampSettings.h"
#include "Classes/Service/Services/VXAppStateService.h"
#include "Classes/Service/Services/VXModes.h"
#include "Classes/Service/Services/VXUIConst.h"
#include "Platform/Foundation/NotificationCenter.h"

VX_REGISTER_CLASS(VXBrushControlController)

namespace {


// The cell picture with the preset's pictogram in its middle.
QImage cellWithPictogram(const QImage& cell, const QImage& pictogram) {
    // Without a cell picture the pictogram serves alone; without a pictogram the plain cell is
    // returned, and if both are missing the result is a null image.
    if (cell.isNull()) return pictogram;
    // Painting goes onto a separate image, so the cell passed in stays unchanged and can be used
    // again for the next preset. The premultiplied format is one QPainter can draw on with
    // transparency.
    QImage out = cell.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (!pictogram.isNull()) {
        QPainter p(&out);
        // The offset may be fractional: a pictogram 15 wide in a cell 28 wide starts at 6.5.
        p.drawImage(QPointF((out.width() - pictogram.width()) / 2.0, (out.height() - pictogram.height()) / 2.0), pictogram);
    }
    return out;
}

}  // namespace

void VXBrushControlView::leaveEvent(QEvent* event) {
    QWidget::leaveEvent(event);
    ns::NotificationCenter::defaultCenter().post(VXCursorDidChangeNotification, nullptr);
}

VXBrushControlController::VXBrushControlController() : VXViewController("VXBrushControlController") {}

VXEditorContext VXBrushControlController::editor() const { return VXEditorContext::of(mainModel()); }

void VXBrushControlController::loadView() {
    auto* root = new VXBrushControlView;
    root->setObjectName("VXBrushControlController");
    auto* column = new QVBoxLayout(root);
    column->setContentsMargins(10, 10, 10, 10);
    column->setSpacing(6);
    const auto slider = [root, column](const char* name, const char* title) {
        auto* s = new VXVelmoraSliderView(root);
        s->setObjectName(name);
        s->setTitle(vxLocalizedQString(title));
        column->addWidget(s);
        return s;
    };
    brushRadiusSlider_ = slider("brushRadiusSlider", "Size");
    softnessSlider_ = slider("softnessSlider", "Softness");
    opacitySlider_ = slider("opacitySlider", "Opacity");
    buttonsView_ = new QWidget(root);
    buttonsView_->setObjectName("buttonsView");
    column->addWidget(buttonsView_);

    auto* pen = new QWidget(root);
    auto* penRow = new QHBoxLayout(pen);
    penRow->setContentsMargins(0, 0, 0, 0);
    textFieldPenPressure_ = new VXLocalizedTextField(pen);
    textFieldPenPressure_->setStringValue("Pen pressure:");
    penAdjustRadiusButton_ = VXOptionBarControls::makeButton(pen, "penAdjustRadiusButton", vxLocalizedQString("Size"));
    penAdjustOpacityButton_ =
        VXOptionBarControls::makeButton(pen, "penAdjustOpacityButton", vxLocalizedQString("Opacity"));
    penRow->addWidget(textFieldPenPressure_);
    penRow->addWidget(penAdjustRadiusButton_);
    penRow->addWidget(penAdjustOpacityButton_);
    penRow->addStretch(1);
    column->addWidget(pen);
    setView(root);
    QObject::connect(penAdjustRadiusButton_, &QAbstractButton::clicked, root,
                     [this] { penPressureRadiusButtonClick(penAdjustRadiusButton_); });
    QObject::connect(penAdjustOpacityButton_, &QAbstractButton::clicked, root,
                     [this] { penPressureOpacityButtonClick(penAdjustOpacityButton_); });
}

// Without an app state the sliders keep their own ranges and currentSettings_ stays null, which
// makes the three setters return at once. The handlers and presets are still set up.
void VXBrushControlController::viewDidLoad() {
    const auto editor = this->editor();
    state_ = editor.appState();
    if (state_) {
        // The choice of brush is made once here. A later change of mode does not move the panel to
        // the other settings.
        cloneAndStampMode_ = state_->currentMode() == VXModeClone;
        // A plain pointer into the app state: it stays valid because state_ holds that object for
        // as long as the panel has it. The casts give both branches the same type.
        currentSettings_ = cloneAndStampMode_ ? static_cast<VXBaseSettings*>(&state_->cloneAndStampSettings())
                                              : static_cast<VXBaseSettings*>(&state_->brushSettings());
        const VXSliderValues size = currentSettings_->sizeValues();
        // The settings give the limits as radii, so they are doubled for the slider: a largest
        // radius of 200 becomes a slider end of 400.
        brushRadiusSlider_->setMinValue(double(2 * size.min));
        brushRadiusSlider_->setMaxValue(double(2 * size.max));
        brushRadiusSlider_->setDefaultValue(double(2 * size.def));
        for (auto [slider, v] : {std::pair{softnessSlider_.data(), currentSettings_->softnessValues()},
                                 std::pair{opacitySlider_.data(), currentSettings_->opacityValues()}}) {
            slider->setMinValue(double(v.min));
            slider->setMaxValue(double(v.max));
            slider->setDefaultValue(double(v.def));
        }
        // Runs after the ranges are set and before configureSlider installs the handlers, so
        // filling in the first values cannot write back into the settings through them.
        validateSlidersValues();
        penAdjustRadiusButton_->setPushed(currentSettings_->penAdjustRadius());
        penAdjustOpacityButton_->setPushed(currentSettings_->penAdjustOpacity());
    }
    // Only the size slider asks for halving, since softness and opacity have the same scale in the
    // slider and in the settings.
    configureSlider(brushRadiusSlider_, &VXBrushControlController::setBrushRadius, true);
    configureSlider(softnessSlider_, &VXBrushControlController::setSoftness, false);
    configureSlider(opacitySlider_, &VXBrushControlController::setOpacity, false);
    makePresetButtons();
}

// Installs one handler shape for all three sliders; the member pointer says which value it stores.
void VXBrushControlController::configureSlider(VXVelmoraSliderView* slider, void (VXBrushControlController::*setter)(double),
                                               bool halve) {
    if (!slider) return;
    QPointer<VXVelmoraSliderView> guarded(slider);
    // A host may keep the view longer than the panel: the slider holds the panel weakly.
    std::weak_ptr<VXViewController> weak = weak_from_this();
    // With halve set, a slider value of 151 gives 75.5, rounded to a radius of 76. If the settings
    // keep that, the setter puts the slider at 152, so the diameter moves in even steps.
    slider->valueDidChangeBlock = [weak, guarded, setter, halve](double value) {
        auto self = std::static_pointer_cast<VXBrushControlController>(weak.lock());
        if (!self) return;
        // Clone mode keeps its own cursor: only the mask brush shows its adjust arrows here.
        if (!self->cloneAndStampMode_ && self->state_ && guarded)
            guarded->setSlidingCursor(self->state_->brushSettings().currentBrushCursorInAdjustMode(true));
        ((*self).*setter)(halve ? std::round(value / 2) : value);
    };
}

// Fills buttons_ and pictures_ in step, one entry in each per preset, row by row from the top.
// showPushed and buttonPushed depend on this shared index, so an entry must never be added to one
// list alone.
void VXBrushControlController::makePresetButtons() {
    const QImage on = VXBundleImage::imageNamed("brush_opt_cell_on");
    const QImage off = VXBundleImage::imageNamed("brush_opt_cell");
    // When the pushed cell picture is missing, a 28 by 28 cell is used so the grid still has a
    // size.
    const int w = on.isNull() ? 28 : on.width(), h = on.isNull() ? 28 : on.height();
    for (int i = 0; i < nRows; ++i)
        for (int j = 0; j < nCols; ++j) {
            auto* b = new VXButton(buttonsView_);
            b->setObjectName(QString("preset_%1_%2").arg(i).arg(j));
            // Neighbours share one point of border.
            b->setGeometry(j * w - j, i * h - i, w, h);
            // The picture numbers run from the bottom row up: the top row has 13 to 18, the middle
            // one 7 to 12 and the bottom one 1 to 6.
            const QImage pictogram = VXBundleImage::imageNamed(QString("br_%1").arg(13 - 6 * i + j));
            pictures_.emplace_back(cellWithPictogram(off, pictogram), cellWithPictogram(on, pictogram));
            b->setImage(pictures_.back().first);
            b->setAlternateImage(pictures_.back().second);
            QPointer<VXButton> guarded(b);
            QObject::connect(b, &QAbstractButton::clicked, buttonsView_, [this, guarded] {
                if (!guarded) return;
                // The state is flipped before buttonPushed looks at it: a released preset arrives
                // there as pushed and is applied, while a preset already pushed arrives as
                // released and is merely pushed again.
                showPushed(guarded, !guarded->isPushed());
                buttonPushed(guarded);
            });
            buttons_.emplace_back(b);
        }
    // The overlapped borders are taken off the total: with cells of 28 the grid is 6 * 28 - 5 =
    // 163 wide and 3 * 28 - 2 = 82 high.
    buttonsView_->setFixedSize(nCols * w - (nCols - 1), nRows * h - (nRows - 1));
}

// Changes the pushed state and the picture together, so the two cannot disagree. A null button or
// one that is not a preset is ignored.
void VXBrushControlController::showPushed(VXButton* button, bool pushed) {
    const auto it = std::find(buttons_.begin(), buttons_.end(), button);
    if (!button || it == buttons_.end()) return;
    const auto& [off, on] = pictures_[std::size_t(it - buttons_.begin())];
    button->setPushed(pushed);
    button->setImage(pushed ? on : off);
}

// ---- values ----

void VXBrushControlController::setBrushRadius(double radius) {
    if (!currentSettings_) return;
    currentSettings_->setBrushRadius(radius);
    // The slider is set from the settings rather than from the argument, so it shows what was
    // really stored if the setter adjusts the value.
    if (brushRadiusSlider_) brushRadiusSlider_->setValue(2 * currentSettings_->brushRadius());
}

void VXBrushControlController::setSoftness(double softness) {
    if (!currentSettings_) return;
    currentSettings_->setSoftness(softness);
    if (softnessSlider_) softnessSlider_->setValue(currentSettings_->softness());
}

void VXBrushControlController::setOpacity(double opacity) {
    if (!currentSettings_) return;
    currentSettings_->setOpacity(opacity);
    if (opacitySlider_) opacitySlider_->setValue(currentSettings_->opacity());
}

// Refreshes all three sliders from the settings. It does nothing before the view has its sliders
// or when there are no settings.
void VXBrushControlController::validateSlidersValues() {
    if (!currentSettings_ || !brushRadiusSlider_) return;
    brushRadiusSlider_->setValue(2 * currentSettings_->brushRadius());
    softnessSlider_->setValue(currentSettings_->softness());
    opacitySlider_->setValue(currentSettings_->opacity());
}

// One handler serves the notifications of either brush, so it rereads every value instead of
// working out which one changed.
void VXBrushControlController::brushSettingsDidChange() { validateSlidersValues(); }

void VXBrushControlController::deselectButtonExcept(VXButton* button) {
    for (const auto& b : buttons_)
        if (b && b != button) showPushed(b, false);
}

// Applies a preset and keeps at most one button pushed. The button must already carry its new
// state when it gets here.
void VXBrushControlController::buttonPushed(VXButton* sender) {
    const auto it = std::find(buttons_.begin(), buttons_.end(), sender);
    if (!sender || it == buttons_.end()) return;
    // Neighbouring cells overlap by a point, so the chosen button is brought to the front to show
    // its whole border.
    sender->raise();
    if (!sender->isPushed()) {
        // A preset is switched to, never off.
        showPushed(sender, true);
        return;
    }
    deselectButtonExcept(sender);
    const int k = int(it - buttons_.begin());
    // Index 8 gives row 1 and column 2, which means diameter 150, so radius 75, with softness 75
    // and opacity 100.
    const int row = k / nCols, column = k % nCols;
    // Rows count from the top but kRowSize starts at the bottom, hence 2 - row. The odd diameter
    // 75 halves to 37.5 and is rounded to a radius of 38.
    setBrushRadius(std::round(kRowSize[std::size_t(2 - row)] / 2.0));
    setSoftness(kColSoftness[std::size_t(column)]);
    // The last three columns repeat the softness of the first three at half the opacity.
    setOpacity(column < 3 ? 100 : 50);
    // Posted after all three values are stored, so an observer that reads the settings finds the
    // complete preset.
    if (state_)
        ns::NotificationCenter::defaultCenter().post(kVXBrushControlPresetButtonPressedNotification,
                                                     vxIdentity(&state_->cloneAndStampSettings()));
}

// The switch itself is made by whoever handles the command. The button is then set from the
// settings, so it shows the resulting state and not merely that it was clicked; with no reaction
// it falls back to the stored state.
void VXBrushControlController::penPressureRadiusButtonClick(QWidget*) {
    const auto editor = this->editor();
    if (auto reaction = editor.reaction()) reaction->reactionMark(VXUIIdPenAdjustRadius);
    if (currentSettings_ && penAdjustRadiusButton_) penAdjustRadiusButton_->setPushed(currentSettings_->penAdjustRadius());
}

void VXBrushControlController::penPressureOpacityButtonClick(QWidget*) {
    const auto editor = this->editor();
    if (auto reaction = editor.reaction()) reaction->reactionMark(VXUIIdPenAdjustOpacity);
    if (currentSettings_ && penAdjustOpacityButton_) penAdjustOpacityButton_->setPushed(currentSettings_->penAdjustOpacity());
}

// ---- observers ----

std::vector<std::shared_ptr<VXNotificationObserver>> VXBrushControlController::notificationObserversForMainModel() {
    const auto editor = this->editor();
    auto state = editor.appState();
    if (!state) return {};
    auto self = std::static_pointer_cast<VXBrushControlController>(shared_from_this());
    // The handler holds the panel weakly, so an observer does not keep it alive through its own
    // callback.
    std::weak_ptr<VXBrushControlController> weak = self;
    const auto handler = [weak](const ns::Notification&) {
        if (auto s = weak.lock()) s->brushSettingsDidChange();
    };
    // The mode is read here as it is when the view loads: the observers follow the panel's choice.
    if (state->currentMode() == VXModeClone) {
        // An aliasing pointer: it points at the settings inside the app state but shares ownership
        // of the whole state, so the settings are never deleted on their own.
        const std::shared_ptr<VXCloneAndStampSettings> clone(state, &state->cloneAndStampSettings());
        return {
            VXNotificationObserver::instanceWithTarget(self, handler, kVXCloneAndStampBrushRadiusDidChange, clone),
            VXNotificationObserver::instanceWithTarget(self, handler, kVXCloneAndStampOpacityDidChange, clone),
            VXNotificationObserver::instanceWithTarget(self, handler, kVXCloneAndStampSoftnessDidChange, clone),
        };
    }
    const std::shared_ptr<VXBrushSettings> brush(state, &state->brushSettings());
    return {VXNotificationObserver::instanceWithTarget(self, handler, kVXBrushSettingsDidChangeNotification, brush)};
}
