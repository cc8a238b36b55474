/*
 * Edits a two-colour effect whose parameters hold the state that the widgets mirror. Sliders,
 * swatches, check boxes and menu entries write to the parameters, and updateUI reads them back
 * into the widgets, the preview and the menu tick. configureView indexes the effect's parameters
 * by identifier, and the other methods look them up there, skipping those the effect lacks.
 * Picking a built-in pair writes both colours and the preset number, while changing one colour by
 * hand sets the preset back to 0, the custom entry.
 */
#include "Classes/Application/UserStories/Toolbar/Controllers/CustomEffectViewControllers/VXBiColorToningViewController/VXBiColorToningViewController.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QVBoxLayout>
#include <cmath>

#include "Classes/Application/UserStories/Toolbar/Views/GradientView.h"
#include "Classes/Application/UserStories/Toolbar/Views/VXBiColorMenuItem.h"
#include "Classes/Common/Views/VXButton.h"
#include "Classes/Service/Services/ToolSettings/VXFilterSettings.h"
#include "Classes/Common/Views/VXEventForwarder.h"
#include "Classes/Common/Views/VXVelmoraSliderView.h"
#include "Platform/AppKit/Qt/ColorPanel.h"
#include "Platform/VXServices/Qt/VXSView.h"
#include "Platform/VXServices/VXSLocalization.h"
#include "VXCore/ImageProcessing/VXIPEffect.h"
#include "VXCore/ImageProcessing/VXIPParameter.h"
#include "VXSharedClasses/VXASuperMenu.h"
#include "VXSharedClasses/VXSuperMenuSettings+ApplicationStyle.h"

// Tags run from 1 to 15 in groups of three, and the first of each group carries the title.
// setupPresetsMenu places separators by tag and presetChoosen finds a pair by its tag, so a new
// pair needs an unused tag other than 0, which stands for the custom entry.
const std::vector<VXBiColorToningViewController::Pair>& VXBiColorToningViewController::colorPairs() {
    static const std::vector<Pair> pairs{
        {1, "Brown", QColor(59, 0, 0), QColor(241, 215, 70)},         {2, nullptr, QColor(84, 25, 0), QColor(238, 202, 91)},
        {3, nullptr, QColor(191, 69, 0), QColor(255, 242, 13)},       {4, "Cool/Warm", QColor(0, 91, 163), QColor(242, 196, 13)},
        {5, nullptr, QColor(0, 75, 160), QColor(242, 150, 13)},       {6, nullptr, QColor(0, 32, 70), QColor(219, 127, 13)},
        {7, "Green/Brown", QColor(9, 61, 0), QColor(255, 211, 10)},   {8, nullptr, QColor(33, 50, 0), QColor(242, 219, 80)},
        {9, nullptr, QColor(106, 113, 0), QColor(255, 219, 33)},      {10, "Moss", QColor(2, 50, 0), QColor(185, 211, 91)},
        {11, nullptr, QColor(145, 136, 0), QColor(240, 200, 53)},     {12, nullptr, QColor(9, 60, 65), QColor(202, 217, 141)},
        {13, "Violet/Pink", QColor(90, 3, 83), QColor(188, 120, 105)}, {14, nullptr, QColor(104, 2, 42), QColor(187, 120, 105)},
        {15, nullptr, QColor(204, 51, 76), QColor(202, 105, 38)},
    };
    return pairs;
}

std::shared_ptr<VXFilterSettingsProtocol> VXBiColorToningViewController::makeEffectSettings() const {
    return std::make_shared<VXBiColorSettings>();
}

void VXBiColorToningViewController::loadView() {
    auto* root = new QWidget;
    root->setObjectName("VXBiColorToningViewController");
    auto* column = new QVBoxLayout(root);
    column->setContentsMargins(1, 6, 1, 6);
    column->setSpacing(6);
    amountSlider_ = new VXVelmoraSliderView(root);
    amountSlider_->setObjectName("amountSlider");
    amountSlider_->setFixedHeight(20);
    column->addWidget(amountSlider_);
    blendSlider_ = new VXVelmoraSliderView(root);
    blendSlider_->setObjectName("blendSlider");
    blendSlider_->setFixedHeight(20);
    column->addWidget(blendSlider_);
    auto* colours = new QHBoxLayout;
    colours->setContentsMargins(8, 0, 8, 0);
    // Builds one colour column and adds it to the row at once, so the order of the calls below
    // sets the order on screen: top colour, preview, bottom colour.
    const auto colourBox = [&](bool top) {
        auto* box = new QVBoxLayout;
        auto* swatch = new VXSView(root);
        swatch->setObjectName(top ? "topColorButton" : "bottomColorButton");
        swatch->setFixedSize(40, 24);
        auto* check = new VXButton(root);
        check->setObjectName(top ? "topColorCheckbox" : "bottomColorCheckbox");
        check->setText(QString::fromStdString(VXSLocalization::localizedStringForKey(top ? "Top" : "Bottom")));
        check->setFixedHeight(18);
        box->addWidget(swatch);
        box->addWidget(check);
        colours->addLayout(box);
        (top ? topColorButton_ : bottomColorButton_) = swatch;
        (top ? topColorCheckbox_ : bottomColorCheckbox_) = check;
        std::weak_ptr<VXViewController> weak = weak_from_this();
        connectToggle<VXBiColorToningViewController>(check, [top](VXBiColorToningViewController& me) { me.colorCheckboxPressed(top); });
        // The panel opens on the button's release; other events are answered with false. The
        // handler copies top and holds the controller weakly because it outlives this function.
        new VXEventForwarder(swatch, weak_from_this(), [weak, top](QObject*, QEvent* e) {
            if (e->type() != QEvent::MouseButtonRelease) return false;
            if (auto me = std::static_pointer_cast<VXBiColorToningViewController>(weak.lock())) me->colorButtonPressed(top);
            return true;
        });
    };
    colourBox(true);
    presetView_ = new GradientView(root);
    presetView_->setObjectName("presetView");
    presetView_->setFixedSize(40, 44);
    presetView_->setCornerRadius(3);
    colours->addWidget(presetView_);
    colourBox(false);
    column->addLayout(colours);
    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(8, 0, 8, 0);
    presetButton_ = new VXButton(root);
    presetButton_->setObjectName("presetButton");
    presetButton_->setText(QString::fromStdString(VXSLocalization::localizedStringForKey("Presets")));
    presetButton_->setFixedHeight(20);
    buttons->addWidget(presetButton_, 1);
    auto* place = makeOperationButton(root);
    place->setText(QString::fromStdString(VXSLocalization::localizedStringForKey("Place")));
    place->setFixedHeight(20);
    buttons->addWidget(place, 1);
    column->addLayout(buttons);
    column->addStretch(1);
    root->setFixedHeight(int(kHeight));
    setView(root);
    // The menu is made later, in viewDidLoad, so the handler looks for it at the time of the
    // click.
    connectButton<VXBiColorToningViewController>(presetButton_, [](VXBiColorToningViewController& me) {
        if (me.presetsMenu_) me.presetsMenu_->popUpFromView(me.presetButton_);
    });
}

// The menu must exist before configureView, which ends in updateUI and there ticks the entry of
// the stored preset; without a menu that tick would be lost.
void VXBiColorToningViewController::viewDidLoad() {
    VXSegmentModeEffectViewController::viewDidLoad();
    setupPresetsMenu();
    configureView();
}

void VXBiColorToningViewController::setupPresetsMenu() {
    presetsMenu_ = std::make_shared<VXASuperMenu>();
    presetsMenu_->setSettings(VXSuperMenuSettingsApplicationStyle::applicationStyle());
    std::weak_ptr<VXViewController> weak = weak_from_this();
    const auto chosen = [weak](VXSuperMenuItem& item) {
        if (auto me = std::static_pointer_cast<VXBiColorToningViewController>(weak.lock())) me->presetChoosen(item.tag());
    };
    for (const Pair& pair : colorPairs()) {
        const QString title = pair.title ? QString::fromStdString(VXSLocalization::localizedStringForKey(pair.title)) : QString();
        presetsMenu_->addItem(std::make_shared<VXBiColorMenuItem>(title, pair.tag, pair.top, pair.bottom, chosen));
        // Tag 15 is divisible by three as well, so the last separator sets the custom entry apart
        // from the pairs.
        if (pair.tag % 3 == 0) presetsMenu_->addItem(VXSuperMenuItem::separatorItem());
    }
    presetsMenu_->addItem(std::make_shared<VXBiColorMenuItem>(
        QString::fromStdString(VXSLocalization::localizedStringForKey("Custom")), 0, std::nullopt, std::nullopt, chosen));
    // Custom is ticked until updateUI has read the stored preset, and stays ticked if the effect
    // has no such parameter.
    selectMenuItemWithTag(0);
}

// Works like a radio group: ticking one tag clears the other entries, and a tag that no entry has
// clears them all.
void VXBiColorToningViewController::selectMenuItemWithTag(int64_t tag) {
    if (!presetsMenu_) return;
    for (const auto& item : presetsMenu_->items())
        if (!item->isSeparatorItem()) item->setState(item->tag() == tag ? 1 : 0);
}

// Rebuilds the dictionary from scratch, so no parameter of an earlier effect stays reachable.
// Without an effect or parameters it ends up empty: the sliders are left as they were and both
// colours read as black.
void VXBiColorToningViewController::configureView() {
    parametersDictionary_.clear();
    if (const auto effect = viewModel() ? viewModel()->effect() : nullptr; effect && effect->parameters())
        for (const auto& p : *effect->parameters())
            if (p->identifier()) parametersDictionary_[*p->identifier()] = p;
    const std::pair<VXVelmoraSliderView*, const char*> sliders[] = {{amountSlider_, "Amount"}, {blendSlider_, "Blend"}};
    for (const auto& [slider, id] : sliders)
        if (const auto p = parameter(id); slider && p) {
            configureSliderFromParameter(*slider, *p, displayScale());
            titleSliderWithParameter(*slider, *p);
            bindSlider(*slider, p);
        }
    updateUI();
}

// Turns three stored components back into a colour by dividing each by its maximum: with a maximum
// of 100, a stored 25 becomes 0.25. A missing parameter or a zero maximum gives 0, and the clamp
// keeps the result within the range Qt accepts.
QColor VXBiColorToningViewController::colorOf(bool top) const {
    const char* suffix = top ? "Top" : "Bottom";
    const auto component = [&](const char* name) {
        const auto p = parameter(std::string(name) + suffix);
        return p && p->maxValue() != 0 ? std::clamp(p->value() / p->maxValue(), 0.0, 1.0) : 0.0;
    };
    // Hue is a circle, so a full 1.0 wraps to 0, the same red. Lightness fills the value slot of
    // HSV, as in setComponents; using HSL in just one of the two would shift the colour on a round
    // trip.
    return QColor::fromHsvF(float(std::fmod(component("Hue"), 1.0)), float(component("Saturation")), float(component("Lightness")), 1.0f);
}

// Each part is skipped when its widget or parameter is missing, so this may run before the view
// exists.
void VXBiColorToningViewController::updateUI() {
    const QColor top = colorOf(true), bottom = colorOf(false);
    if (topColorButton_) topColorButton_->setBackgroundColor(top);
    if (bottomColorButton_) bottomColorButton_->setBackgroundColor(bottom);
    if (const auto p = parameter("Amount"); p && amountSlider_) amountSlider_->setValue(p->value());
    if (const auto p = parameter("Blend"); p && blendSlider_) blendSlider_->setValue(p->value());
    if (const auto p = parameter("TopColorEnabled"); p && topColorCheckbox_) topColorCheckbox_->setPushed(p->value() != 0);
    if (const auto p = parameter("BottomColorEnabled"); p && bottomColorCheckbox_) bottomColorCheckbox_->setPushed(p->value() != 0);
    if (presetView_) {
        presetView_->setTopColor(top);
        presetView_->setBottomColor(bottom);
    }
    // A stored 70 ticks the entry with tag 7, and 0 ticks the custom entry.
    if (const auto p = parameter("Preset")) selectMenuItemWithTag(int64_t(p->value()) / 10);
}

// The inverse of colorOf: each component from 0 to 1 is scaled by its parameter's maximum, so a
// saturation of 0.5 is stored as 50 when the maximum is 100.
void VXBiColorToningViewController::setComponents(bool top, const QColor& color) {
    const char* suffix = top ? "Top" : "Bottom";
    float h = 0, s = 0, v = 0;
    color.toHsv().getHsvF(&h, &s, &v);
    if (h < 0) h = 0;  // an achromatic colour has no hue
    const std::pair<const char*, float> parts[] = {{"Hue", h}, {"Saturation", s}, {"Lightness", v}};
    for (const auto& [name, value] : parts)
        if (const auto p = parameter(std::string(name) + suffix)) p->setValue(p->maxValue() * double(value));
}

// The custom entry keeps the present colours and just records preset 0. A built-in pair, such as
// tag 4, stores 40, writes both colours and enables both, even if one was switched off before.
void VXBiColorToningViewController::presetChoosen(int64_t tag) {
    if (const auto p = parameter("Preset")) p->setValue(10.0 * double(tag));
    selectMenuItemWithTag(tag);
    if (tag == 0) return;
    for (const Pair& pair : colorPairs())
        if (pair.tag == tag) {
            setComponents(true, pair.top);
            setComponents(false, pair.bottom);
        }
    for (const char* id : {"TopColorEnabled", "BottomColorEnabled"})
        if (const auto p = parameter(id)) p->setValue(1);
    updateUI();
}

// The colour panel is shared, so an action left by the other swatch or by another controller is
// removed before the colour is set; otherwise that change could be taken for an edit of the
// earlier target.
void VXBiColorToningViewController::colorButtonPressed(bool top) {
    auto& panel = ns::ColorPanel::sharedColorPanel();
    panel.setAction(nullptr);
    VXSView* swatch = top ? topColorButton_ : bottomColorButton_;
    if (swatch) panel.setColor(swatch->backgroundColor());
    std::weak_ptr<VXViewController> weak = weak_from_this();
    // The panel can outlive this controller; the weak pointer then makes its action do nothing.
    panel.setAction([weak, top](ns::ColorPanel& p) {
        if (auto me = std::static_pointer_cast<VXBiColorToningViewController>(weak.lock())) me->colorChanged(top, p.color());
    });
    panel.orderFront();
}

// A hand-picked colour makes the pair custom, even if it happens to equal the built-in one.
// updateUI then brings the swatch and the preview in line.
void VXBiColorToningViewController::colorChanged(bool top, const QColor& color) {
    setComponents(top, color.toRgb());
    if (const auto p = parameter("Preset")) p->setValue(0);
    selectMenuItemWithTag(0);
    updateUI();
}

// Reads the state from the box, so the box must already have toggled when this runs. The preset is
// left alone, as the pair's colours stay the same.
void VXBiColorToningViewController::colorCheckboxPressed(bool top) {
    VXButton* box = top ? topColorCheckbox_ : bottomColorCheckbox_;
    if (const auto p = parameter(top ? "TopColorEnabled" : "BottomColorEnabled"); p && box) p->setValue(box->isPushed() ? 10 : 0);
}

// After a reset both sliders are set to hide a value that equals the default; their values are not
// touched here.
void VXBiColorToningViewController::effectViewModelEffectDidResetParams(VXEffectViewModel&) {
    if (amountSlider_) amountSlider_->setHideValueWhenDefault(true);
    if (blendSlider_) blendSlider_->setHideValueWhenDefault(true);
}

VX_REGISTER_CLASS(VXBiColorToningViewController)
