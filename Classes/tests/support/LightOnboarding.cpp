#include "support/LightOnboarding.h"

#include "Classes/Application/UserStories/OnboardTourView/VXOnboardingViewController.h"
#include "Platform/VXClasses/VXObject.h"

namespace {

// The tour as the injector gives it in the application's tests: the same first-run answer
// (the shared settings file), a plain view instead of the web page. A document shown in a
// window on a fresh profile enters the tour; starting the web engine there for every such test
// would be slow and, as root, fatal. The tour's own tests make the real controller directly.
class VXLightOnboardTour final : public VXOnboardingViewController {
public:
    void newUserTransitFromOnboarding() override {}
};

}  // namespace

namespace apptest {

void installLightOnboarding() {
    VXClassRegistry::registerClass("VXOnboardTourViewController", [] { return std::make_shared<VXLightOnboardTour>(); });
}

}  // namespace apptest
