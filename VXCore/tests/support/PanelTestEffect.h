#pragma once

#include <memory>

class VXIPEffect;

namespace vxtest {

// A framework effect over a library effect of the tests' own, which changes no pixel, with the
// parameters the panels' cases need: "Mode", "Amount" (−100...100), "Level" (0...1, default
// 0.5), "Whites" (−100...100), "A", "B", "C" (0...100) and "SelectedGroup" (0...10). Its
// identifier is "VXPanelTestEffect". For the application's tests, which reach the library only
// through the framework.
std::shared_ptr<VXIPEffect> makePanelTestEffect();

}  // namespace vxtest
