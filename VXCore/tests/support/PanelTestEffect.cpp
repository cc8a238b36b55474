/*
 * Wraps a library effect that does no processing in a VXIPEffect, so that panels can be tested on
 * parameters alone.
 */
#include "VXCore/tests/support/PanelTestEffect.h"

#include <vexa/effects/Effect.h>

#include "VXCore/ImageProcessing/VXIPEffect.h"

namespace vxtest {

namespace {

class PanelTestEffect : public vexa::Effect {
public:
    PanelTestEffect() {
        // Called here because during the base constructor getDefaultParameters would not yet
        // resolve to this class's override.
        setParametersDefault();
        identifier = "VXPanelTestEffect";
    }
    // Reports success without using the context, so the pixels stay as they are.
    bool processImage(vexa::EffectCallContext&) override { return true; }
    std::vector<vexa::Parameter> getDefaultParameters() const override {
        return {vexa::Parameter("Mode", 0, 100, 0, false),  vexa::Parameter("Amount", -100, 100, 0, false),
                vexa::Parameter("Level", 0, 1, 0.5f, false), vexa::Parameter("Whites", -100, 100, 0, false),
                vexa::Parameter("A", 0, 100, 0, false),      vexa::Parameter("B", 0, 100, 0, false),
                vexa::Parameter("C", 0, 100, 0, false),      vexa::Parameter("SelectedGroup", 0, 10, 0, false)};
    }
};

}  // namespace

std::shared_ptr<VXIPEffect> makePanelTestEffect() { return VXIPEffect::initWithCppEffect(std::make_shared<PanelTestEffect>()); }

}  // namespace vxtest
