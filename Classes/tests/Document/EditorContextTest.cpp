#include <filesystem>
#include <memory>

#include <gtest/gtest.h>

#include "Classes/Application/Document/VXEditorContext.h"
#include "Document/DocumentFakes.h"
#include "Platform/tests/support/ScopedUserFolders.h"
#include "VXCore/ImageProcessing/VXVexaProcessor.h"

namespace fs = std::filesystem;

namespace {

class EditorContext : public ::testing::Test {
protected:
    void SetUp() override {
        fs::copy_file(fs::path(VX_SOURCE_DIR) / "Resources" / "Info.plist", folders.resources() / "Info.plist");
        ns::Application::sharedApplication().resetForTesting();
    }
    void TearDown() override { resetApplication(); }
    vxtest::ScopedUserFolders folders;
    BoundFakes fakes;
};

struct NotADocument : VXMainModelProtocol {};

}  // namespace

// The processor and the history a document answers with change while it is open: the context
// asks for them on every call, and never keeps the document alive.
TEST_F(EditorContext, FollowsTheDocumentsPartsAndLetsItGo) {
    auto doc = std::make_shared<VXDocument>();
    const VXEditorContext context(std::static_pointer_cast<VXMainModelProtocol>(doc));
    ASSERT_TRUE(context);
    EXPECT_EQ(context.document(), doc);
    EXPECT_EQ(context.appState(), doc->appState());

    auto fake = std::make_shared<FakeProcessor>();
    doc->setImageProcessor(fake);
    EXPECT_EQ(context.imageProcessor(), fake);
    EXPECT_FALSE(context.engine()) << "a processor that is not the engine's has no engine commands";
    auto engine = VXVexaProcessor::init();
    ASSERT_TRUE(engine);
    doc->setImageProcessor(engine);
    EXPECT_EQ(context.imageProcessor(), engine);
    EXPECT_EQ(context.engine(), engine);

    auto alternate = std::make_shared<VXHistoryManager>();
    doc->setAlternateHistoryManager(alternate);
    EXPECT_EQ(context.historyManager(), alternate);
    doc->setAlternateHistoryManager(nullptr);
    const auto own = context.historyManager();  // the document makes its own on first use
    ASSERT_TRUE(own);
    EXPECT_NE(own, alternate);
    EXPECT_EQ(own, doc->ownHistoryManager());

    const std::weak_ptr<VXDocument> watched = doc;
    doc.reset();
    EXPECT_TRUE(watched.expired());
    EXPECT_FALSE(context);
    EXPECT_FALSE(context.document());
    EXPECT_FALSE(context.imageProcessor());
    EXPECT_FALSE(context.engine());
    EXPECT_FALSE(context.historyManager());
    EXPECT_FALSE(context.appState());
}

TEST_F(EditorContext, AModelThatIsNoDocumentGivesNoParts) {
    for (const VXEditorContext& context :
         {VXEditorContext(std::make_shared<NotADocument>()), VXEditorContext(std::shared_ptr<VXMainModelProtocol>()),
          VXEditorContext(std::make_shared<ns::Document>()), VXEditorContext()}) {
        EXPECT_FALSE(context);
        EXPECT_FALSE(context.document());
        EXPECT_FALSE(context.imageProcessor());
        EXPECT_FALSE(context.engine());
        EXPECT_FALSE(context.historyManager());
    }
    EXPECT_FALSE(VXEditorContext::engineOf(std::make_shared<FakeProcessor>()));
    EXPECT_FALSE(VXEditorContext::engineOf(nullptr));
}
