#pragma once

#include "Classes/Service/Services/VXAppStateService.h"

// This product's app state. Its filter catalogue opens through the app state as the generic one's
// does: the filter list's "+" is the road to the catalogue, and a catalogue that never opened
// would leave that button enabled and dead.
class VXCorAppStateService : public VXAppStateService {};
