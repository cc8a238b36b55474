/*
 * Forwards the panel's reads and writes to the tuning model and keeps no copy of its values. Each
 * call locks the weak pointer for its own duration, so the model cannot vanish halfway through. A
 * write does not refresh the panel directly: the model calls back its observers, and those
 * overrides in the header notify the panel.
 */
#include "Classes/Application/UserStories/VXDebugWindow/VXVelDebugViewModel.h"

// Registration needs the shared pointer, so it happens here and not in the constructor. A null
// model is accepted and gives a view model that reads as off and 0.
std::shared_ptr<VXVelDebugViewModel> VXVelDebugViewModel::initWithDebugModel(const std::shared_ptr<VXVelDebugModel>& model) {
    auto viewModel = std::make_shared<VXVelDebugViewModel>();
    viewModel->debugModel_ = model;
    if (model) model->addObserver(viewModel);
    return viewModel;
}

// The && stops at an expired model, so the flag getters give false without touching it.
bool VXVelDebugViewModel::isLowResEnabled() const { auto m = debugModel(); return m && m->enableLowRes(); }
bool VXVelDebugViewModel::isShowFPS() const { auto m = debugModel(); return m && m->showFPS(); }
bool VXVelDebugViewModel::fastRAWEnabled() const { auto m = debugModel(); return m && m->fastRAWOpeningEnabled(); }
bool VXVelDebugViewModel::isDevelopFiltersShown() const { auto m = debugModel(); return m && m->showDevelopFilters(); }
double VXVelDebugViewModel::lowResRetinaScale() const { auto m = debugModel(); return m ? m->lowresRetinaScale() : 0.0; }
double VXVelDebugViewModel::lowResNonRetinaScale() const { auto m = debugModel(); return m ? m->lowresNonRetinaScale() : 0.0; }
double VXVelDebugViewModel::minSideLength() const { auto m = debugModel(); return m ? m->minSideLength() : 0.0; }
double VXVelDebugViewModel::maxSideLength() const { auto m = debugModel(); return m ? m->maxSideLength() : 0.0; }

// The number setters pass the value on unchanged, with no range check at this level.
void VXVelDebugViewModel::setLowResRetinaScale(double v) { if (auto m = debugModel()) m->setLowresRetinaScale(v); }
void VXVelDebugViewModel::setLowResNonRetinaScale(double v) { if (auto m = debugModel()) m->setLowresNonRetinaScale(v); }
void VXVelDebugViewModel::setMinSideLength(double v) { if (auto m = debugModel()) m->setMinSideLength(v); }
void VXVelDebugViewModel::setMaxSideLength(double v) { if (auto m = debugModel()) m->setMaxSideLength(v); }
// The change methods read the model's current flag and write its opposite, so two calls in a row
// restore it.
void VXVelDebugViewModel::changeLowResEnabledFlag() { if (auto m = debugModel()) m->setEnableLowRes(!m->enableLowRes()); }
void VXVelDebugViewModel::changeShowFpsFlag() { if (auto m = debugModel()) m->setShowFPS(!m->showFPS()); }
void VXVelDebugViewModel::changeFastRawOpeningFlag() {
    if (auto m = debugModel()) m->setFastRAWOpeningEnabled(!m->fastRAWOpeningEnabled());
}
void VXVelDebugViewModel::changeShowDevelopFilters() {
    if (auto m = debugModel()) m->setShowDevelopFilters(!m->showDevelopFilters());
}
void VXVelDebugViewModel::resetToDefaults() { if (auto m = debugModel()) m->resetToDefault(); }
