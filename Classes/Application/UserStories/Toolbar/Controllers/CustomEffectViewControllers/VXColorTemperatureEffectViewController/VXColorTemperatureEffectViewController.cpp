/*
 * Edits white balance as a temperature and a tint, through two sliders, a preset menu and a colour
 * picked on the canvas. Each route changes the same two effect parameters, records a preset name
 * on the effect and ends in validateCollectionMenuWithIndex, which sets the menu tick and the
 * button title. setViewModel looks the parameters up and watches the effect for picks, and
 * viewDidLoad repeats the slider and menu setup once the widgets exist. A value mapper on the
 * temperature parameter, where there is one, translates between parameter values and slider
 * positions.
 */
#include "Classes/Application/UserStories/Toolbar/Controllers/CustomEffectViewControllers/VXColorTemperatureEffectViewController/VXColorTemperatureEffectViewController.h"

#include <QHBoxLayout>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "Classes/Application/UserStories/Toolbar/Controllers/VXContinuousParamViewController/VXContinuousParamViewController.h"
#include "Classes/Common/VXNotificationNames.h"
#include "Classes/Common/Views/VXButton.h"
#include "Classes/Common/Views/VXVelmoraSliderView.h"
#include "Classes/Service/Services/VXAppStateService.h"
#include "Platform/VXServices/VXSLocalization.h"
#include "VXCore/ImageProcessing/VXHistoryManager/VXHistoryManagerProtocol.h"
#include "VXCore/ImageProcessing/VXIPEffect.h"
#include "VXCore/ImageProcessing/VXIPParameter.h"
#include "VXCore/ImageProcessing/VXImageProcessorProtocol.h"
#include "VXCore/ImageProcessing/VXVexaService.h"
#include "VXSharedClasses/VXASuperMenu.h"
#include "VXSharedClasses/VXAppStyleMenuItem.h"
#include "VXSharedClasses/VXSuperMenuSettings+ApplicationStyle.h"

VXColorTemperatureEffectViewController::~VXColorTemperatureEffectViewController() = default;

std::shared_ptr<VXFilterSettingsProtocol> VXColorTemperatureEffectViewController::makeEffectSettings() const {
    return std::make_shared<VXPipetSettings>();
}

// Returns the first match, or null when there is no view model, no effect or no such parameter, so
// callers have to check.
std::shared_ptr<VXIPParameter> VXColorTemperatureEffectViewController::parameterForIdentifier(const std::string& identifier) const {
    const auto effect = viewModel() ? viewModel()->effect() : nullptr;
    if (effect && effect->parameters())
        for (const auto& p : *effect->parameters())
            if (p->identifier() == identifier) return p;
    return nullptr;
}

// The order matters: the old observation ends before a new one starts, and both parameters are
// looked up before configureView uses them. The menu is dropped because its entries come from the
// former effect's presets; configureCollectionMenu builds a new one if there is an effect. This
// may run before the view loads, in which case configureView returns early.
void VXColorTemperatureEffectViewController::setViewModel(const std::shared_ptr<VXEffectViewModel>& model) {
    VXSegmentModeEffectViewController::setViewModel(model);
    hotSpotObservation_.remove();
    temperatureParameter_ = parameterForIdentifier("Temperature");
    tintParameter_ = parameterForIdentifier("Tint");
    collectionMenu_.reset();
    configureView();
    if (const auto effect = model ? model->effect() : nullptr) {
        std::weak_ptr<VXViewController> weak = weak_from_this();
        // Registered for this effect's identity, so that picks posted for another effect do not
        // change these parameters.
        hotSpotObservation_ = ns::NotificationCenter::defaultCenter().addObserver(
            kVXPipetHotSpotNotification, vxIdentity(effect.get()), [weak](const ns::Notification&) {
                if (auto me = std::static_pointer_cast<VXColorTemperatureEffectViewController>(weak.lock())) me->validateHotSpot();
            });
    }
    configureCollectionMenu();
}

void VXColorTemperatureEffectViewController::loadView() {
    auto* root = new QWidget;
    root->setObjectName("VXColorTemperatureEffectViewController");
    auto* column = new QVBoxLayout(root);
    column->setContentsMargins(1, 2, 1, 2);
    column->setSpacing(1);
    auto* row = new QHBoxLayout;
    row->setContentsMargins(8, 0, 8, 0);
    collectionButton_ = new VXAbstractButton(root);
    collectionButton_->setObjectName("collectionButton");
    collectionButton_->setFixedHeight(20);
    row->addWidget(collectionButton_, 1);
    auto* pipette = makeOperationButton(root);
    pipette->setText(QString::fromStdString(VXSLocalization::localizedStringForKey("Pick")));
    pipette->setFixedSize(44, 20);
    row->addWidget(pipette);
    column->addLayout(row);
    temperatureSlider_ = new VXVelmoraSliderView(root);
    temperatureSlider_->setObjectName("temperatureSlider");
    temperatureSlider_->setFixedHeight(20);
    column->addWidget(temperatureSlider_);
    tintSlider_ = new VXVelmoraSliderView(root);
    tintSlider_->setObjectName("tintSlider");
    tintSlider_->setFixedHeight(20);
    column->addWidget(tintSlider_);
    root->setFixedHeight(int(kHeight));
    setView(root);
    connectButton<VXColorTemperatureEffectViewController>(collectionButton_,
                                                          &VXColorTemperatureEffectViewController::onCollectionButton);
}

// Repeats the two setup steps of setViewModel, which had no sliders to work on if the model was
// set before the view loaded.
void VXColorTemperatureEffectViewController::viewDidLoad() {
    VXSegmentModeEffectViewController::viewDidLoad();
    temperatureSlider_->setTitleString(QString::fromStdString(VXSLocalization::localizedStringForKey("Temperature")));
    tintSlider_->setTitleString(QString::fromStdString(VXSLocalization::localizedStringForKey("Tint")));
    configureView();
    configureCollectionMenu();
    const auto doc = editor();
    if (doc && doc.imageProcessor()) {
        std::weak_ptr<VXViewController> weak = weak_from_this();
        // The ranges and the mapper's neutral value are read once per configuration, so the
        // sliders are set up again after a processor update to pick up new ones.
        processorObservation_ = ns::NotificationCenter::defaultCenter().addObserver(
            kVXImageProcessorDidUpdate, vxIdentity(doc.imageProcessor().get()), [weak](const ns::Notification&) {
                if (auto me = std::static_pointer_cast<VXColorTemperatureEffectViewController>(weak.lock()))
                    me->configureView();
            });
    }
}

// The parameter is dereferenced without a check, so it must not be null; configureView makes sure
// of that.
void VXColorTemperatureEffectViewController::configureSlider(VXVelmoraSliderView& slider, const std::shared_ptr<VXIPParameter>& p) {
    configureSliderFromParameter(slider, *p, displayScale());
    if (!p->fillNonDefaultValue()) {
        slider.setShowKnobOnMouseInside(false);
        slider.setValueFillEnabled(false);
    }
    const auto& colors = p->defaultGradientColors();
    // Without default colours an empty list is passed, which replaces a gradient from an earlier
    // setup.
    slider.setGradientColors(colors ? VXContinuousParamViewController::gradientColorsOf(*colors) : std::vector<QColor>{});
    std::weak_ptr<VXViewController> weak = weak_from_this();
    // Values set by hand belong to no named preset, so the effect is marked custom and -1 is
    // passed on. If the slider ended up on the defaults, the menu still ticks its first entry.
    bindSlider(slider, p, [weak](double) {
        auto me = std::static_pointer_cast<VXColorTemperatureEffectViewController>(weak.lock());
        const auto effect = me && me->viewModel() ? me->viewModel()->effect() : nullptr;
        if (!effect) return;
        effect->setSelectedPresetId(std::string(kCustomPresetName));
        me->validateCollectionMenuWithIndex(-1);
    });
}

// Does nothing until both parameters and both sliders exist, so either setup path may call it
// first. Without a mapper it stops after the plain slider setup; the rest is for mapped
// temperatures.
void VXColorTemperatureEffectViewController::configureView() {
    if (!temperatureParameter_ || !tintParameter_ || !temperatureSlider_ || !tintSlider_) return;
    configureSlider(*temperatureSlider_, temperatureParameter_);
    configureSlider(*tintSlider_, tintParameter_);
    const auto& mapper = temperatureParameter_->valueMapper();
    if (!mapper) return;
    const double lo = temperatureParameter_->minValue(), hi = temperatureParameter_->maxValue();
    // The temperature at slider position 0, used as the place of the default colour. If the
    // mapper's two directions are inverse, that colour lands at (0 + 100) / 200 = 0.5, the middle
    // of the track.
    const double middle = mapper(false, 0);
    temperatureSlider_->setValueMapper(mapper);
    if (const auto& list = temperatureParameter_->defaultGradientColors(); list && !list->empty()) {
        const auto colors = VXContinuousParamViewController::gradientColorsOf(*list);
        // One position comes back per colour, so the two lists given to the slider have the same
        // length.
        temperatureSlider_->setGradientColorsPositions(
            colorLocations(middle, lo, hi, colors, temperatureParameter_->rawDefColorIdx(), mapper));
        temperatureSlider_->setGradientColors(colors);
    }
    temperatureSlider_->setHideValueWhenDefault(false);
    tintSlider_->setHideValueWhenDefault(false);
}

std::vector<double> VXColorTemperatureEffectViewController::colorLocations(double def, double lo, double hi,
                                                                           const std::vector<QColor>& colors, int64_t defaultColorIndex,
                                                                           const std::function<double(bool, double)>& mapper) {
    const int64_t n = int64_t(colors.size());
    // A single colour gets position 0, and no colours give an empty list. Returning here also
    // keeps n - 2 from falling below 0, the lower bound of the clamp that follows.
    if (n < 2) return std::vector<double>(std::size_t(std::max<int64_t>(n, 0)), 0.0);
    // With the default colour last the upper side would have no colours to spread.
    const int64_t k = std::clamp<int64_t>(defaultColorIndex, 0, n - 2);
    const float d = float(def), l = float(lo), h = float(hi);
    std::vector<double> positions;
    positions.reserve(std::size_t(n));
    // The mapper's positions are taken to run from -100 to 100 and are moved to 0 to 1, so 50
    // becomes 150 / 200 = 0.75. Steps that are even in value need not be even on the track.
    const auto place = [&](float v) { return (float(mapper(true, v)) + 100.0f) / 200.0f; };
    const float p = (d - l) / (h - l);
    // With k at 0 the loop does not run, so nothing is divided by k and the default colour opens
    // the list.
    for (int64_t i = 0; i < k; ++i) positions.push_back(mapper ? place(l + (d - l) * float(i) / float(k)) : p * float(i) / float(k));
    // Starts at k itself, where t is 0 and the colour lands on the default; the last colour has t
    // = 1 and lands on the upper end. The clamp keeps n - 1 - k at 1 or more.
    for (int64_t j = k; j < n; ++j) {
        const float t = float(j - k) / float(n - 1 - k);
        positions.push_back(mapper ? place(d + (h - d) * t) : p + (1 - p) * t);
    }
    return positions;
}

// Built on first use and kept until setViewModel drops it. Each preset, separators included, adds
// exactly one item, so an item's position equals its preset's index, which
// validateCollectionMenuWithIndex relies on. Without an effect the menu is empty.
const std::shared_ptr<VXASuperMenu>& VXColorTemperatureEffectViewController::collectionMenu() {
    if (collectionMenu_) return collectionMenu_;
    collectionMenu_ = std::make_shared<VXASuperMenu>();
    collectionMenu_->setSettings(VXSuperMenuSettingsApplicationStyle::applicationStyle());
    std::weak_ptr<VXViewController> weak = weak_from_this();
    // Releases the button when the menu closes, since onCollectionButton leaves it pushed.
    collectionMenu_->closeCallback = [weak] {
        auto me = std::static_pointer_cast<VXColorTemperatureEffectViewController>(weak.lock());
        if (me && me->collectionButton_) me->collectionButton_->setPushed(false);
    };
    const auto effect = viewModel() ? viewModel()->effect() : nullptr;
    if (effect)
        for (std::size_t i = 0; i < effect->presets().size(); ++i) {
            const auto& preset = effect->presets()[i];
            if (preset->name == "separator") {
                collectionMenu_->addItem(VXSuperMenuItem::separatorItem());
                continue;
            }
            collectionMenu_->addItem(std::make_shared<VXAppStyleMenuItem>(
                QString::fromStdString(VXSLocalization::localizedStringForKey(preset->name)), QString(), [weak, i](VXSuperMenuItem&) {
                    if (auto me = std::static_pointer_cast<VXColorTemperatureEffectViewController>(weak.lock())) me->collectionSelected(i);
                }));
        }
    return collectionMenu_;
}

// Turns the stored preset name into an index: a missing or empty name means the first preset, and
// a name not found in the list gives -1, for custom values.
void VXColorTemperatureEffectViewController::configureCollectionMenu() {
    const auto effect = viewModel() ? viewModel()->effect() : nullptr;
    if (!effect) return;
    int64_t index = 0;
    if (const auto& id = effect->selectedPresetId(); id && !id->empty()) {
        index = -1;
        for (std::size_t i = 0; i < effect->presets().size(); ++i)
            if (effect->presets()[i]->name == *id) {
                index = int64_t(i);
                break;
            }
    }
    validateCollectionMenuWithIndex(index);
}

// Takes a preset's index, or -1 for values that match no preset. Default values win over the
// index: the first entry is ticked even if -1 came in. Otherwise -1 clears every tick, as no
// position equals it, and the custom title set here stays on the button.
void VXColorTemperatureEffectViewController::validateCollectionMenuWithIndex(int64_t index) {
    const bool defaults = isDefaultValue();
    if (!defaults && index == -1 && collectionButton_)
        collectionButton_->setText(QString::fromStdString(VXSLocalization::localizedStringForKey(kCustomPresetName)));
    const int64_t checked = defaults ? 0 : index;
    const auto& items = collectionMenu()->items();
    for (std::size_t i = 0; i < items.size(); ++i) {
        const bool on = int64_t(i) == checked;
        items[i]->setState(on ? 1 : 0);
        if (on && collectionButton_) collectionButton_->setText(items[i]->title());
    }
}

// Compares whole numbers so that rounding noise does not count as a change. The temperature is
// first rounded to three decimals: 5499.9997 prints as 5500.000 and equals a default of 5500,
// where plain truncation would give 5499. The tint is just truncated, so 0.7 equals a default of
// 0. Without both parameters the answer is false.
bool VXColorTemperatureEffectViewController::isDefaultValue() const {
    if (!temperatureParameter_ || !tintParameter_) return false;
    char text[64];
    std::snprintf(text, sizeof text, "%.3f", temperatureParameter_->value());
    const double read = std::strtod(text, nullptr);
    return std::trunc(read) == std::trunc(temperatureParameter_->defaultValue()) &&
           std::trunc(tintParameter_->value()) == std::trunc(tintParameter_->defaultValue());
}

// The button is a toggle: the click that pushes it opens the menu, and a click that releases it
// opens nothing.
void VXColorTemperatureEffectViewController::onCollectionButton() {
    if (!collectionButton_) return;
    collectionButton_->setPushed(!collectionButton_->isPushed());
    if (collectionButton_->isPushed()) collectionMenu()->popUpFromView(collectionButton_);
}

// The index was captured when the menu was built, so it is checked against the present preset list
// first.
void VXColorTemperatureEffectViewController::collectionSelected(std::size_t index) {
    const auto effect = viewModel() ? viewModel()->effect() : nullptr;
    if (!effect || index >= effect->presets().size()) return;
    const auto preset = effect->presets()[index];
    // Registered before the parameters change, so the history call comes ahead of the edit;
    // choosing the preset already selected adds no step.
    if (effect->selectedPresetId() != preset->name)
        if (const auto doc = editor(); doc && doc.historyManager())
            doc.historyManager()->registerHistoryWithActionName("White Balance: " + preset->name);
    // A preset holds the temperature first and the tint second. With a mapper the stored
    // temperature is a slider position and must be turned into a parameter value. The first preset
    // is left out here because it resets both parameters to their defaults instead; one with fewer
    // than two numbers changes just the name and the menu.
    if (index != 0 && preset->parameters.size() >= 2 && temperatureParameter_ && tintParameter_) {
        double t = preset->parameters[0].value;
        if (const auto& mapper = temperatureParameter_->valueMapper()) t = mapper(false, t);
        temperatureParameter_->setValue(t);
        tintParameter_->setValue(VXVexaService::percentsTint(float(preset->parameters[1].value), true));
    }
    if (index == 0) effect->resetParamsWithIdentifiers({"Temperature", "Tint"});
    effect->setSelectedPresetId(preset->name);
    validateCollectionMenuWithIndex(int64_t(index));
}

// Turns the colour picked on the canvas into a temperature and a tint. Each early return leaves
// the parameters and the preset as they were and does not close the operation; closeOperation is
// reached after a successful pick.
void VXColorTemperatureEffectViewController::validateHotSpot() {
    const auto doc = editor();
    const auto& processor = doc ? doc.imageProcessor() : nullptr;
    if (!processor || !temperatureParameter_ || !tintParameter_) return;
    const auto color = pickedColorOnCanvas();
    if (!color) return;
    float temperature = 0, tint = 0;
    processor->getTemperature(&temperature, &tint, color->redF(), color->greenF(), color->blueF());
    // Without an image layer to sample nothing was measured: the pick is refused.
    if (!(temperature > 0)) return;
    double value = temperature;
    // With a mapper the parameter takes the measured temperature itself. Without one the processor
    // has to convert it to a slider position, and the pick is dropped if it returns none.
    if (!temperatureParameter_->valueMapper()) {
        // The raster effect reads its slider about the white the picture was shot under.
        const auto position = processor->whiteBalancePositionForTemperature(temperature);
        if (!position) return;
        value = *position;
    }
    temperatureParameter_->setValue(value);
    tintParameter_->setValue(VXVexaService::percentsTint(tint, true));
    // The effect is marked custom even if the measured values equal the defaults, in which case
    // the menu still ticks its first entry.
    if (const auto effect = viewModel() ? viewModel()->effect() : nullptr) effect->setSelectedPresetId(std::string(kCustomPresetName));
    validateCollectionMenuWithIndex(-1);
    closeOperation();
}

// Moves the sliders alone; ranges, gradients and bindings stay as configureView set them.
void VXColorTemperatureEffectViewController::effectViewModelEffectParameterDidChange(VXEffectViewModel& model, const ns::Dictionary& info) {
    VXSegmentModeEffectViewController::effectViewModelEffectParameterDidChange(model, info);
    if (temperatureSlider_ && temperatureParameter_) temperatureSlider_->setValue(temperatureParameter_->value());
    if (tintSlider_ && tintParameter_) tintSlider_->setValue(tintParameter_->value());
}

// The first preset stands for the defaults, so a reset records its name and passes index 0 to the
// menu before the sliders are set up again from the parameters.
void VXColorTemperatureEffectViewController::effectViewModelEffectDidResetParams(VXEffectViewModel&) {
    const auto effect = viewModel() ? viewModel()->effect() : nullptr;
    if (effect && !effect->presets().empty()) effect->setSelectedPresetId(effect->presets().front()->name);
    validateCollectionMenuWithIndex(0);
    configureView();
}

VX_REGISTER_CLASS(VXColorTemperatureEffectViewController)
