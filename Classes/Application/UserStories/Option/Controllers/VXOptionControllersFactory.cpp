/*
 * Finds the row for a mode in a fixed table and creates the option bar from the class name held
 * there. A plain bar is created directly and then given the main model; a builder row creates a
 * builder first, which makes the bar with the model. Either way the caller gets a container, or
 * null if a step fails.
 */
#include "Classes/Application/UserStories/Option/Controllers/VXOptionControllersFactory.h"

#include <array>

#include "Classes/Application/UserStories/Option/Controllers/VXBaseModeComponentBuilder.h"
#include "Classes/Common/NSObject+ProperClass.h"
#include "Classes/Service/Services/VXModes.h"

namespace {
// The flag must fit the class: true sends the name down the builder path, false has it created as
// the bar itself. The array size has to follow the number of rows, since a size too large would
// add rows with mode 0 and a null class name.
constexpr std::array<VXOptionControllersFactory::Row, 13> kRows{{
    {VXModeBrush, "VXDrawingModeController", false},
    {VXModeClone, "VXCloneModeViewController", false},
    {VXModeTransform, "VXTransformModeViewController", false},
    {VXModeErase, "VXEraseModeOptionSegment", false},
    {VXModeDenoise, "VXDenoiseModeViewController", false},
    {VXModeCrop, "VXCropModeViewController", false},
    {VXModeGradient, "VXGradientModeController", false},
    {VXModeRadial, "VXRadialGradientModeController", false},
    {VXModeVingette, "VXVignetteModeComponentBuilder", true},
    {VXModeBiColor, "VXTopBottomTuningModeComponentBuilder", true},
    {VXModeDodgeBurn, "VXDodgeBurnOptionSegment", false},
    {VXModeAdjGradient, "VXTopBottomTuningModeComponentBuilder", true},
    {VXModeSunLightRays, "VXSunLightRaysModeComponentBuilder", true},
}};
}  // namespace

// Returns a pointer into the constant table, valid for the whole run and not to be freed. The
// first matching row wins.
const VXOptionControllersFactory::Row* VXOptionControllersFactory::rowForMode(uint64_t mode) {
    for (const Row& row : kRows)
        if (row.mode == mode) return &row;
    return nullptr;
}

std::shared_ptr<VXContainerProtocol> VXOptionControllersFactory::optionControllerForMode(
    uint64_t mode, const std::shared_ptr<VXMainModelProtocol>& mainModel) const {
    const Row* row = rowForMode(mode);
    if (row && row->builder) {
        // Null if no instance can be made under that name or it is not a
        // VXBaseModeComponentBuilder.
        auto builder = VXProperClass::newInstanceAs<VXBaseModeComponentBuilder>(row->className);
        return builder ? std::dynamic_pointer_cast<VXContainerProtocol>(builder->optionModeControllerWithMainModel(mainModel))
                       : nullptr;
    }
    auto controller = controllerWithoutViewModel(mode);
    // The model is set before the bar is handed out; a bar that is no VXContentProtocol goes
    // without one.
    if (auto content = std::dynamic_pointer_cast<VXContentProtocol>(controller)) content->setMainModel(mainModel);
    return std::dynamic_pointer_cast<VXContainerProtocol>(controller);
}

std::shared_ptr<VXObject> VXOptionControllersFactory::controllerWithoutViewModel(uint64_t mode) const {
    const Row* row = rowForMode(mode);
    if (!row || row->builder) return nullptr;
    return VXProperClass::newInstance(row->className);
}
