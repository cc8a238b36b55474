/*
 * Checks the context through which controllers reach a document's processor, history, state and
 * commands without holding the document or knowing its class. The context passes each question on
 * to the document of the moment, so a swapped processor or history shows up at once. When the
 * document is gone, or the model was never one, it gives empty answers and its setters do nothing.
 * The last test goes one level lower and asks the real engine and a fake the same questions
 * through the shared processor interface.
 */
#include <filesystem>
#include <memory>

#include <gtest/gtest.h>

#include "Classes/Application/Document/VXDocumentMenu.h"
#include "Classes/Application/Document/VXEditorContext.h"
#include "Classes/Common/VXShareMainModelProtocol.h"
#include "Classes/Common/VXUIReactionMainModelProtocol.h"
#include "Classes/Service/Services/VXAppStateService.h"
#include "Classes/Service/Services/VXModes.h"
#include "Classes/Service/Services/VXUIConst.h"
#include "Platform/AppKit/FileWrapper.h"
#include "Document/DocumentFakes.h"
#include "Platform/tests/support/ScopedUserFolders.h"
#include "VXCore/ImageProcessing/VXVexaProcessor.h"

namespace fs = std::filesystem;

namespace {

class EditorContext : public ::testing::Test {
protected:
    void SetUp() override {
        fs::copy_file(fs::path(VX_SOURCE_DIR) / "Resources" / "Info.plist", folders.resources() / "Info.plist");
        // The application object is shared by the whole process, so state left by an earlier test
        // is cleared before this one starts; teardown clears it again.
        ns::Application::sharedApplication().resetForTesting();
    }
    void TearDown() override { resetApplication(); }
    // Declared before the fakes, so the folders are created first and removed last, after the
    // fakes are gone.
    vxtest::ScopedUserFolders folders;
    BoundFakes fakes;
};

// A model that satisfies the interface but is not a document, for the case where a context is
// given the wrong kind of object.
struct NotADocument : VXMainModelProtocol {};

}  // namespace

// The processor and the history a document answers with change while it is open: the context
// asks for them on every call, and never keeps the document alive.
TEST_F(EditorContext, FollowsTheDocumentsPartsAndLetsItGo) {
    auto doc = std::make_shared<VXDocument>();
    // A const context still offers the setters used below, because what they change lives in the
    // document.
    const VXEditorContext context(std::static_pointer_cast<VXMainModelProtocol>(doc));
    ASSERT_TRUE(context);
    EXPECT_EQ(context.document(), doc);
    EXPECT_EQ(context.appState(), doc->appState());

    auto fake = std::make_shared<FakeProcessor>();
    // Swapped after the context was made: a context that had stored the processor at construction
    // would miss both this one and the engine set next.
    doc->setImageProcessor(fake);
    EXPECT_EQ(context.imageProcessor(), fake);
    auto engine = VXVexaProcessor::init();
    ASSERT_TRUE(engine);
    doc->setImageProcessor(engine);
    EXPECT_EQ(context.imageProcessor(), engine);

    // The main view hears every history and counts the current one as it stands: asking for it
    // must not make the document's own.
    EXPECT_FALSE(context.historyManagerIfMade());
    // Merely asking has not created a history, and the same must hold after the alternate one is
    // set below.
    EXPECT_FALSE(doc->ownHistoryManager());
    auto alternate = std::make_shared<VXHistoryManager>();
    context.setAlternateHistoryManager(alternate);
    EXPECT_EQ(doc->alternateHistoryManager(), alternate);
    // While an alternate history is set it answers for the document, ahead of the document's own.
    EXPECT_EQ(context.historyManager(), alternate);
    EXPECT_EQ(context.historyManagerIfMade(), alternate);
    EXPECT_FALSE(doc->ownHistoryManager());
    // Null takes the alternate away, and the next request falls back to the document's own
    // history.
    context.setAlternateHistoryManager(nullptr);
    EXPECT_FALSE(context.alternateHistoryManager());
    const auto own = context.historyManager();  // the document makes its own on first use
    ASSERT_TRUE(own);
    EXPECT_NE(own, alternate);
    EXPECT_EQ(own, doc->ownHistoryManager());
    EXPECT_EQ(context.historyManagerIfMade(), own);
    EXPECT_EQ(context.model(), std::static_pointer_cast<VXMainModelProtocol>(doc));
    // The command and export interfaces must lead to the same identity, since objects are compared
    // by it whichever interface they were reached through.
    EXPECT_EQ(context.identity(), vxIdentity(context.commands().get()));
    EXPECT_EQ(context.identity(), vxIdentity(context.exporter().get()));

    const std::weak_ptr<VXDocument> watched = doc;
    doc.reset();
    // The context is still in scope here, so an expired pointer proves that it holds no strong
    // reference.
    EXPECT_TRUE(watched.expired());
    EXPECT_FALSE(context);
    EXPECT_FALSE(context.document());
    // The engine is still alive in a local variable, so an empty answer shows that the context
    // asks through the document and has kept no pointer of its own. The same goes for the history
    // below.
    EXPECT_FALSE(context.imageProcessor());
    EXPECT_FALSE(context.historyManager());
    EXPECT_FALSE(context.appState());
}

// A control's command with its object, and a forced one, go through the document's own
// reaction, so no controller needs the reaction's class.
TEST_F(EditorContext, RunsTheControlsCommandsThroughTheDocumentsReaction) {
    auto doc = std::make_shared<VXDocument>();
    const VXEditorContext context(std::static_pointer_cast<VXMainModelProtocol>(doc));
    const auto state = doc->appState();
    ASSERT_TRUE(state);
    // Starts from a known state, Hand with the adjusters visible and the catalog hidden, so that
    // the first command has something to change.
    state->forceTransit(VXModeHand);
    state->setAdjustersVisible(true, false);
    ASSERT_FALSE(state->isFilterCatalogVisible());
    // The ordinary command returns whether it was carried out, while the forced one returns
    // nothing and is judged by the state alone.
    EXPECT_TRUE(context.reactionMark(VXUIIdChangeFilterCatalogVisibility, ns::Value(true)));
    EXPECT_TRUE(state->isFilterCatalogVisible());
    context.forceReactionMark(VXUIIdHideFilterCatalog);
    EXPECT_FALSE(state->isFilterCatalogVisible());
}

TEST_F(EditorContext, AModelThatIsNoDocumentGivesNoParts) {
    // Four ways to have no document: a model of another kind, a null model, a plain platform
    // document and a context made without arguments. All of them must behave alike.
    for (const VXEditorContext& context :
         {VXEditorContext(std::make_shared<NotADocument>()), VXEditorContext(std::shared_ptr<VXMainModelProtocol>()),
          VXEditorContext(std::make_shared<ns::Document>()), VXEditorContext()}) {
        EXPECT_FALSE(context);
        EXPECT_FALSE(context.document());
        EXPECT_FALSE(context.imageProcessor());
        EXPECT_FALSE(context.historyManager());
        EXPECT_FALSE(context.historyManagerIfMade());
        EXPECT_FALSE(context.model());
        EXPECT_FALSE(context.platformDocument());
        EXPECT_FALSE(context.commands());
        EXPECT_FALSE(context.exporter());
        EXPECT_FALSE(context.layerMenus());
        EXPECT_FALSE(context.mainViewController());
        EXPECT_FALSE(context.packageWrapper(false, false, true));
        EXPECT_FALSE(context.editMaskMenuForLayer(nullptr, 1));
        EXPECT_FALSE(context.pluginsMenuWithType(1));
        EXPECT_FALSE(context.showsOnboarding());
        EXPECT_FALSE(context.performMenuAction(ns::MenuItem()));
        EXPECT_EQ(context.originalImagePath(), "");
        // The one answer that is not empty: without a document to look up a cached address, the
        // path comes back unchanged as a file address.
        EXPECT_EQ(context.cachedUrlForPath("/photos/a.jpg").path(), "/photos/a.jpg");
        EXPECT_FALSE(context.reactionMark(VXUIIdChangeFilterCatalogVisibility, ns::Value(true)));
        // Nothing to change, and nothing breaks.
        context.forceReactionMark(VXUIIdHideFilterCatalog);
        context.setAlternateHistoryManager(std::make_shared<VXHistoryManager>());
        context.setDeleteOrigResources(true);
        context.setNeedSaveFullHistory(true);
        context.setQuickLookThumbnail(nullptr);
        context.setProcessedThumbnail(nullptr);
    }
}

// The layer and filter controls reach the engine only through the processor's interface: the
// engine must answer there what it answers itself, and a processor without a layer stack no.
TEST_F(EditorContext, TheLayerControlsQuestionsReachTheEngineThroughTheInterface) {
    auto engine = VXVexaProcessor::init();
    ASSERT_TRUE(engine);
    // The same engine seen through the interface. If the engine did not override one of these
    // methods, the call would end in the interface's own answer and differ from the direct one.
    const std::shared_ptr<VXImageProcessorProtocol> any = engine;
    EXPECT_EQ(any->canAddNewLayers(), engine->canAddNewLayers());
    EXPECT_EQ(any->canAddNewFilters(), engine->canAddNewFilters());
    // Compares addresses, so the interface must give out the engine's own provider and not another
    // one like it.
    EXPECT_EQ(any->layerEffectsProvider(), &engine->effectsProvider());
    const auto layer = any->createImageLayerAtIndex(0);
    ASSERT_TRUE(layer) << "the engine makes image layers through the interface";
    EXPECT_EQ(any->canRemoveLayer(layer), engine->canRemoveLayer(layer));
    EXPECT_EQ(any->canDuplicateLayer(layer), engine->canDuplicateLayer(layer));
    // Set through the interface and read back from the engine, which shows that the call reached
    // it.
    any->setEditedLayer(layer, true);
    EXPECT_EQ(engine->editedLayer(), layer) << "a chosen layer is edited through the interface";

    // A control may ask any processor these questions: one without layers answers false or null
    // and needs no check of its kind beforehand.
    const std::shared_ptr<VXImageProcessorProtocol> fake = std::make_shared<FakeProcessor>();
    EXPECT_FALSE(fake->canAddNewLayers());
    EXPECT_FALSE(fake->canAddNewFilters());
    EXPECT_FALSE(fake->layerEffectsProvider());
    EXPECT_FALSE(fake->createImageLayerAtIndex(0));
}
