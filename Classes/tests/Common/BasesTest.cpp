#include <QPushButton>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Classes/Common/NSMenuItem+VXAdditions.h"
#include "Classes/Common/VXBundleViewController.h"
#include "Classes/Common/VXVelAbstractViewController.h"
#include "Classes/Common/VXViewController.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/VXClasses/NSBundle+VXAdditions.h"

namespace {

struct Document : VXMainModelProtocol {};

// Hears "Ping" from its current document only.
struct PingController : VXViewController {
    // Raw identities, kept for comparison and not for access, so a recorded entry does not keep
    // its document alive.
    std::vector<const void*> heard;
    int built = 0;
    // The filter is fixed to whatever mainModel() returns at this moment, so the new model has to
    // be in place before this is called. shared_from_this() needs a shared owner, which is why the
    // tests create the controller with make_shared. The handler captures plain this, as capturing
    // self would make it own its controller.
    std::vector<std::shared_ptr<VXNotificationObserver>> notificationObserversForMainModel() override {
        ++built;
        auto self = shared_from_this();
        return {VXNotificationObserver::instanceWithTarget(
            self, [this](const ns::Notification& n) { heard.push_back(n.object); }, "Ping", mainModel())};
    }
};

// Posts under the same vxIdentity form the observer filters on; another pointer form of the same
// document might not match.
void ping(const std::shared_ptr<Document>& d) { ns::NotificationCenter::defaultCenter().post("Ping", vxIdentity(d.get())); }

TEST(ViewControllerBase, ObserversFollowTheDocument) {
    auto a = std::make_shared<Document>();
    auto b = std::make_shared<Document>();
    auto c = std::make_shared<PingController>();
    c->setMainModel(a);
    c->setMainModel(a);  // the same document again: nothing happens
    EXPECT_EQ(c->registeredObservationCount(), 1u);
    ping(a);
    EXPECT_EQ(c->heard.size(), 1u);

    c->setMainModel(b);
    ping(a);
    ping(b);
    // One entry from before the switch plus one for b. A third would mean the observer for a was
    // still registered.
    ASSERT_EQ(c->heard.size(), 2u);
    EXPECT_EQ(c->heard.back(), vxIdentity(b.get()));
    EXPECT_EQ(c->registeredObservationCount(), 1u);

    c->setMainModel(nullptr);  // only removes
    EXPECT_EQ(c->registeredObservationCount(), 0u);
    ping(b);
    EXPECT_EQ(c->heard.size(), 2u);
}

TEST(ViewControllerBase, ObservationsEndWithTheController) {
    auto a = std::make_shared<Document>();
    auto c = std::make_shared<PingController>();
    c->initWithMainModel(a);
    EXPECT_EQ(c->mainModel(), a);
    EXPECT_EQ(c->registeredObservationCount(), 1u);
    std::weak_ptr<PingController> weak = c;
    c.reset();
    // Shows that the registration does not own the controller: dropping the one strong reference
    // destroys it.
    EXPECT_TRUE(weak.expired());
    ping(a);  // nobody left to call
}

TEST(ViewControllerBase, TheMainModelIsHeldWeakly) {
    auto c = std::make_shared<PingController>();
    {
        // The block holds the sole strong reference, so the document dies at the closing brace.
        auto a = std::make_shared<Document>();
        c->setMainModel(a);
    }
    EXPECT_EQ(c->mainModel(), nullptr);
}

TEST(ViewControllerBase, InterfaceFilesComeFromTheApplicationBundle) {
    VXBundleViewController bundled("VXPanel", "/somewhere/else");
    EXPECT_EQ(bundled.nibName(), "VXPanel");
    // The path given to the constructor loses to the application bundle, for both controller
    // classes.
    EXPECT_EQ(bundled.nibBundlePath(), VXBundleAdditions::appBundle().bundlePath());
    VXVelAbstractViewController vel("VXTouchBar", "/somewhere/else");
    EXPECT_EQ(vel.nibBundlePath(), VXBundleAdditions::appBundle().bundlePath());
    EXPECT_NE(bundled.view(), nullptr);
    EXPECT_TRUE(bundled.isViewLoaded());
}

struct Reaction : VXUIReactionProtocol {
    std::vector<int64_t> marks;
    bool reactionMark(int64_t m) override {
        marks.push_back(m);
        return true;
    }
};
struct Marks : VXUIMarkResolver {
    // One known identifier; -1 stands for no mark.
    int64_t markForIdentifier(const std::string& id) override { return id == "VXUIIdCreateHDR" ? 108 : -1; }
};

TEST(ViewControllerBase, ControlsReactThroughTheirMarks) {
    VXVelAbstractViewController c;
    auto model = std::make_shared<VXVelAbstractViewModel>();
    auto reaction = std::make_shared<Reaction>();
    model->reaction = reaction;
    c.setViewModel(model);
    c.setMarkResolver(std::make_shared<Marks>());
    QPushButton named, byProperty, none;
    named.setObjectName("VXUIIdCreateHDR");
    byProperty.setObjectName("plain");
    byProperty.setProperty("vxIdentifier", "VXUIIdCreateHDR");
    c.onReaction(&named);
    c.onReaction(&byProperty);
    c.onReaction(&none);
    c.onReaction(nullptr);
    // The second button gives 108 although its object name is "plain", so the vxIdentifier
    // property wins over the name. A nameless button and a null sender still reach the reaction,
    // with -1.
    EXPECT_EQ(reaction->marks, (std::vector<int64_t>{108, 108, -1, -1}));
}

TEST(MenuItemAdditions, GermanKeyEquivalents) {
    ns::MenuItem rotateRight("Rotate Right", "onRotateRight:", "]");
    ns::MenuItem rotateLeft("Rotate Left", "onRotateLeft:", "[");
    ns::MenuItem compare("Compare", "onCompare:", "]");
    using VXMenuItemAdditions::localizedKeyEquivalent;
    struct Case {
        const ns::MenuItem* item;
        const char* key;
        const char* language;
        const char* expected;
    };
    // On a German keyboard the keys in the places of [, ] and ; carry ü, + and ö. The rotate items
    // get the neighbouring comma and full stop instead, so the result depends on the item as well
    // as the key. Other letters, other languages and an empty key pass through unchanged.
    const Case cases[] = {
        {&rotateRight, "]", "de", "."}, {&compare, "]", "de", "+"},  {&rotateLeft, "[", "de", ","},
        {&compare, "[", "de", "ü"},     {&compare, ";", "de", "ö"},  {&compare, "a", "de", "a"},
        {&rotateRight, "]", "en", "]"}, {&compare, ";", "fr", ";"},  {&compare, "", "de", ""},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(std::string(k.item->title()) + " " + k.key + " " + k.language);
        EXPECT_EQ(localizedKeyEquivalent(*k.item, k.key, k.language), k.expected);
    }
}

TEST(MenuItemAdditions, TitlesAndKeysFromTheValidator) {
    ns::MenuItem item("Old", "onX:", "k");
    // An empty optional means no change, as opposed to clearing the text.
    VXMenuItemAdditions::updateTitle(item, std::nullopt);
    VXMenuItemAdditions::updateKeyEquivalent(item, std::nullopt);
    EXPECT_EQ(item.title(), "Old");
    EXPECT_EQ(item.keyEquivalent(), "k");
    VXMenuItemAdditions::updateTitle(item, "New");
    VXMenuItemAdditions::updateKeyEquivalent(item, "n");
    EXPECT_EQ(item.title(), "New");
    EXPECT_EQ(item.keyEquivalent(), "n");
}

}  // namespace
