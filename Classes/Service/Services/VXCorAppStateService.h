#pragma once

#include "Classes/Service/Services/VXAppStateService.h"

// This product's app state.
class VXCorAppStateService : public VXAppStateService {};
