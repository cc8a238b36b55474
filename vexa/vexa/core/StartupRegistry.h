#pragma once

#include <functional>

namespace vexa {

// Steps of start-up and tear-down that other parts of the library provide: each part
// registers its action (usually from a StartupStepRegistrar in its own source) and start-up
// runs whatever is registered, in its own order. A step nobody registered is skipped.
enum class StartupStep {
    CameraProfiles,     // start-up: the camera-profile registry, from the installed context
    LensStore,          // start-up (both forms): the lens-profile store, whose database loads at its first lookup
    TiledFilters,       // start-up (both forms): the tiled filters, which start at their first use
    TiledFiltersReset,  // tear-down, in this order
    OpenCLDevices,
    OpenCLContexts,
};

// Replaces the step's action; an empty function removes it.
void registerStartupStep(StartupStep step, std::function<void()> action);
// Runs the step's action; false when none is registered. Exceptions of the action pass on.
bool runStartupStep(StartupStep step);

struct StartupStepRegistrar {
    StartupStepRegistrar(StartupStep step, std::function<void()> action) { registerStartupStep(step, std::move(action)); }
};

}  // namespace vexa
