#pragma once

#include "Classes/Service/Services/VXAppStateService.h"

// This product's app state: its filter catalogue never opens through the app state.
class VXCorAppStateService : public VXAppStateService {
public:
    void setFilterCatalogVisible(bool) override {}
};
