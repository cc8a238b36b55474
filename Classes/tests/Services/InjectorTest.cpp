/*
 * Checks how a class name or protocol name is turned into an object. The tests start with the
 * naming rule that puts Cor after VX, go on to creation through VXClassRegistry, and then to
 * VXInjectorService, which has its own table and passes protocols it does not know to
 * VXBaseInjectorService. Fake classes are registered with factories that make Named objects, so
 * nameOf can tell which class was picked. Registrations and bindings are reached through static
 * calls and outlast a test, so the tests that add them also take them away.
 */
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "Classes/Application/UserStories/Presets/VXSaveAsPresetViewController.h"
#include "Classes/Common/NSObject+ProperClass.h"
#include "Classes/Common/VXUIReactionProtocol.h"
#include "Classes/Common/VXViewController.h"
#include "Classes/Service/Services/VXCorAppStateService.h"
#include "Classes/Service/Services/VXInjectorService.h"
#include "VXCore/ImageProcessing/VXHDRProcessing/VXHDRProcessor.h"
#include "VXCore/ImageProcessing/VXHistoryManager/VXHistoryManagerProtocol.h"

namespace {

// Carries the name it was registered under, because the C++ type is the same for all the fake
// classes and could not show which one was chosen.
struct Named : VXObject {
    explicit Named(std::string n) : name(std::move(n)) {}
    std::string name;
};

// Registers classes for one test and takes them away afterwards.
struct ScopedClasses {
    explicit ScopedClasses(std::initializer_list<std::string> names) : names_(names) {
        // The factory copies n, since it runs long after this loop variable is gone.
        for (const auto& n : names_) VXClassRegistry::registerClass(n, [n] { return std::make_shared<Named>(n); });
    }
    ~ScopedClasses() {
        for (const auto& n : names_) VXClassRegistry::unregisterClass(n);
    }
    std::vector<std::string> names_;
};

// Gives an empty string for null and for an object that is not a Named, so a missing or real
// object fails a name comparison instead of crashing the test.
std::string nameOf(const std::shared_ptr<VXObject>& o) {
    auto n = std::dynamic_pointer_cast<Named>(o);
    return n ? n->name : std::string();
}

TEST(Injector, ProductClassNames) {
    EXPECT_EQ(VXProperClass::properClassName("VXDocument"), "VXCorDocument");
    // Only the first VX gets the Cor, and it need not be at the start: MyVXThing becomes
    // MyVXCorThing. A name whose first VX is already followed by Cor, or that has no VX, comes
    // back unchanged.
    EXPECT_EQ(VXProperClass::properClassName("VXFooVXBar"), "VXCorFooVXBar");
    EXPECT_EQ(VXProperClass::properClassName("VXCorX"), "VXCorX");
    EXPECT_EQ(VXProperClass::properClassName("XVXCorY"), "XVXCorY");
    EXPECT_EQ(VXProperClass::properClassName("Foo"), "Foo");
    EXPECT_EQ(VXProperClass::properClassName("MyVXThing"), "MyVXCorThing");
}

TEST(Injector, NewInstanceTakesTheProductClassWhenThereIsOne) {
    ScopedClasses classes{"VXTestThing", "VXCorTestThing", "VXLonely", "NSTestObject"};
    EXPECT_EQ(nameOf(VXProperClass::newInstance("VXTestThing")), "VXCorTestThing");
    EXPECT_EQ(nameOf(VXProperClass::newInstance("VXCorTestThing")), "VXCorTestThing");
    // VXLonely would map to VXCorLonely, which is not registered, so creation falls back to the
    // plain name.
    EXPECT_EQ(nameOf(VXProperClass::newInstance("VXLonely")), "VXLonely");
    EXPECT_EQ(nameOf(VXProperClass::newInstance("NSTestObject")), "NSTestObject");
    EXPECT_EQ(VXProperClass::newInstance("VXNobody"), nullptr);
    // properClass does not fall back as newInstance does: without a registered product class it
    // has no value.
    EXPECT_EQ(VXProperClass::properClass("VXLonely"), std::nullopt);
}

TEST(Injector, TableEngineAndNothing) {
    // The app state of this product.
    auto state = VXInjectorService::make<VXAppStateProtocol>();
    ASSERT_TRUE(state);
    EXPECT_TRUE(std::dynamic_pointer_cast<VXCorAppStateService>(state));
    EXPECT_NE(VXInjectorService::make<VXAppStateProtocol>(), state);  // a new object each time

    // Interfaces the application does not know go to the engine's injector.
    ScopedClasses engine{"VXTestHistoryManager"};
    // This binding goes ahead of the engine's own history manager, and it has to be taken back
    // before the check further down that expects the engine's object.
    VXBaseInjectorService::bindImplementationClass("VXHistoryManagerProtocol", "VXTestHistoryManager");
    EXPECT_EQ(nameOf(VXInjectorService::makeInstanceByProtocol("VXHistoryManagerProtocol")), "VXTestHistoryManager");
    VXBaseInjectorService::bindImplementationClass("VXHistoryManagerProtocol", "");
    // Unbound: the engine's own history manager.
    EXPECT_TRUE(std::dynamic_pointer_cast<VXHistoryManagerProtocol>(VXInjectorService::makeInstanceByProtocol("VXHistoryManagerProtocol")));
    EXPECT_TRUE(VXInjectorService::make<VXHDRImageProcessorProtocol>());
    // The parameter road comes back to this injector's table for the plain answer.
    EXPECT_TRUE(std::dynamic_pointer_cast<VXVexaProcessor>(
        VXInjectorService::makeInstanceByProtocol("VXImageProcessorProtocol", ns::Dictionary{})));
    // A protocol may give no object when it is asked for with a parameter; callers must expect
    // null here as they do for an unknown protocol.
    EXPECT_FALSE(VXInjectorService::makeInstanceByProtocol("VXPresetModelProtocol", ns::Dictionary{}));
    EXPECT_EQ(VXInjectorService::makeInstanceByProtocol("VXNoSuchProtocol"), nullptr);
    EXPECT_TRUE(std::dynamic_pointer_cast<VXSaveAsPresetViewController>(
        VXInjectorService::makeInstanceByProtocol("VXAdjustSavePresetProtocol")));
    EXPECT_TRUE(VXInjectorService::makeInstanceByProtocol("VXHeaderToolsProtocol"));
}

TEST(Injector, SubstitutedAndPlainRows) {
    ScopedClasses classes{"VXTopbarViewController", "VXCorTopbarViewController", "VXToolbarViewController",
                          "VXCorToolbarViewController"};
    // Both the plain and the Cor class are registered, so the result depends on the table row
    // alone: this row swaps in the product class, the toolbar row does not.
    EXPECT_EQ(nameOf(VXInjectorService::makeInstanceByProtocol("VXTopbarProtocol")), "VXCorTopbarViewController");
    // Plain: the named class, even when a product class exists.
    EXPECT_EQ(nameOf(VXInjectorService::makeInstanceByProtocol("VXToolbarProtocol")), "VXToolbarViewController");
}

struct TestDocument : VXMainModelProtocol {};
struct TestController : VXViewController {};
struct TestReaction : VXUIReactionProtocol {
    bool reactionMark(int64_t) override { return true; }
};

TEST(Injector, OnlyContentObjectsAreHandedTheDocument) {
    // Registered by hand because ScopedClasses makes only Named objects, and this test needs a
    // real controller that can report its mainModel.
    VXClassRegistry::registerClass("VXCorMainViewController", [] { return std::make_shared<TestController>(); });
    VXClassRegistry::registerClass("VXUIReaction", [] { return std::make_shared<TestReaction>(); });
    auto document = std::make_shared<TestDocument>();
    auto controller = std::dynamic_pointer_cast<TestController>(
        VXInjectorService::makeInstanceByProtocol("VXMainProtocol", document));
    ASSERT_TRUE(controller);
    EXPECT_EQ(controller->mainModel(), document);
    // The same document is passed as for the controller, but a reaction is no VXContentProtocol,
    // so it must still be created although it cannot take the document.
    auto reaction = VXInjectorService::make<VXUIReactionProtocol>(document);
    EXPECT_TRUE(reaction);
    EXPECT_FALSE(std::dynamic_pointer_cast<VXContentProtocol>(reaction));
    VXClassRegistry::unregisterClass("VXCorMainViewController");
    VXClassRegistry::unregisterClass("VXUIReaction");
}

TEST(Injector, OnboardingIsMadeThroughTheResolvedClass) {
    // Resolving yields only a class name; the test has not yet registered a class under it.
    EXPECT_EQ(VXInjectorService::resolveImplementationClassForProtocol("VXOnboardingViewControllerProtocol"),
              "VXOnboardTourViewController");
    EXPECT_EQ(VXInjectorService::resolveImplementationClassForProtocol("VXNoSuchProtocol"), std::nullopt);
    ScopedClasses classes{"VXOnboardTourViewController", "VXOtherOnboarding"};
    EXPECT_EQ(nameOf(VXInjectorService::makeInstanceByProtocol("VXOnboardingViewControllerProtocol")),
              "VXOnboardTourViewController");
    // A binding made at run time wins over the class that was resolved above, even while both
    // classes are registered.
    VXBaseInjectorService::bindImplementationClass("VXOnboardingViewControllerProtocol", "VXOtherOnboarding");
    EXPECT_EQ(nameOf(VXInjectorService::makeInstanceByProtocol("VXOnboardingViewControllerProtocol")),
              "VXOtherOnboarding");
    VXBaseInjectorService::bindImplementationClass("VXOnboardingViewControllerProtocol", "");
}

}  // namespace
