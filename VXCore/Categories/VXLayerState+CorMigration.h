#pragma once

#include <memory>

class VXIPLayer;
class VXLayerState;

// Documents of an older layout kept lens correction in a layer group of its own beside a group
// of 14 filter layers; the current layout keeps those values in the develop layer. Only states
// applied under an HDR document's processor are recognised and rewritten.
namespace VXLayerStateCorMigration {

// The first sub-state of the first sub-state, when it is the old lens-correction layer.
std::shared_ptr<VXLayerState> lensCorrectionSubState(const VXLayerState& state);
// The second of exactly two sub-states, when it holds exactly 14.
std::shared_ptr<VXLayerState> filtersSubState(const VXLayerState& state);
// A detached adjustment layer carrying the old lens-correction values.
std::shared_ptr<VXIPLayer> oldStyleLensCorrectionLayer(const VXLayerState& state);
std::shared_ptr<VXIPLayer> createNewStyleLensCorrectionLayerForLayer(const std::shared_ptr<VXIPLayer>& layer);
// True when the state was in the older layout and its rewritten form has been applied to the
// layer (a first layer or an image layer); false when nothing was done.
bool migrateForLayer(const std::shared_ptr<VXLayerState>& state, const std::shared_ptr<VXIPLayer>& layer);

}  // namespace VXLayerStateCorMigration
