/*
 * Checks the order in which a menu resolves a key press: its own items come first, and keys that
 * none of them claims go to the document reached through the application's delegate. Synthetic key
 * events are fed to one menu, and the performer's list together with the document's state shows
 * which route each key took. The delegate and the bundle path are process-wide, so the test resets
 * both at the end.
 */
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Classes/Application/UserStories/VXCorDocumentController.h"
#include "Classes/Service/Services/VXMenu.h"
#include "Classes/Service/Services/VXModes.h"
#include "Platform/AppKit/Event.h"
#include "Platform/AppKit/Qt/Application.h"
#include "Platform/Foundation/Bundle.h"
#include "support/FakeKeyDocument.h"

namespace {
constexpr uint64_t kCommand = 0x100000;

ns::Event key(const std::string& chars, uint64_t flags) {
    ns::Event e;
    e.characters = e.charactersIgnoringModifiers = chars;
    e.modifierFlags = flags;
    return e;
}
}  // namespace

TEST(VXMenu, OwnItemsFirstThenTheDocumentsShortcuts) {
    ns::Bundle::setMainBundlePath(VX_SOURCE_DIR);
    auto controller = std::make_shared<VXCorDocumentController>();
    auto doc = std::make_shared<FakeDocument>();
    doc->state->forceTransit(VXModeHand);
    controller->addDocument(doc);
    ns::Application::sharedApplication().setDelegate(controller);

    VXMenu menu("Edit");
    auto item = std::make_shared<ns::MenuItem>("Toggle Info", "onInfo:", "i");
    // Zero makes a bare "i" match, since the event below carries no modifier flags.
    item->setKeyEquivalentModifierMask(0);
    menu.addItem(item);
    std::vector<std::string> performed;
    menu.setActionPerformer([&](const std::shared_ptr<ns::MenuItem>& i) { performed.push_back(i->action()); });

    EXPECT_EQ(menu.mainModel(), doc);
    EXPECT_TRUE(menu.performKeyEquivalent(key("i", 0)));  // the item claims it
    EXPECT_EQ(performed, std::vector<std::string>{"onInfo:"});
    // The performer only records the action, so a set flag here would mean that the document's
    // shortcut had run as well.
    EXPECT_FALSE(doc->info);
    EXPECT_TRUE(menu.performKeyEquivalent(key("d", kCommand)));  // unclaimed: the shortcuts switch tools
    EXPECT_EQ(doc->state->currentMode(), 6u);
    EXPECT_FALSE(menu.performKeyEquivalent(key("q", 0)));
    EXPECT_EQ(performed.size(), 1u);

    // With no delegate there is no main model, so the press that switched tools above is now
    // refused.
    ns::Application::sharedApplication().setDelegate(nullptr);
    EXPECT_EQ(menu.mainModel(), nullptr);
    EXPECT_FALSE(menu.performKeyEquivalent(key("d", kCommand)));
    ns::Bundle::setMainBundlePath({});
}
