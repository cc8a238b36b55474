// Small faults of the real application, each where a user meets it: menu titles that show
// every character, the zoom key as the menu prints it.
#include <QAction>
#include <QMenu>

#include "App/AppFixture.h"
#include "support/TestData.h"
#include "Platform/Foundation/RunLoop.h"
#include "VXCore/ImageProcessing/VXHistoryManager/VXHistoryManagerProtocol.h"
#include "VXCore/ImageProcessing/VXIPLayer.h"

using namespace apptest;

namespace {

// What a menu shows for an action's text: "&&" is one "&", a lone "&" only marks a letter.
QString shownText(const QString& text) {
    QString out;
    for (int i = 0; i < text.size(); ++i) {
        if (text[i] == QLatin1Char('&')) {
            if (i + 1 < text.size() && text[i + 1] == QLatin1Char('&')) out += QLatin1Char('&'), ++i;
            continue;
        }
        out += text[i];
    }
    return out.section(QLatin1Char('\t'), 0, 0);
}

constexpr int64_t kEditMenuTag = 300;

}  // namespace

TEST_F(RealApplication, AMenuTitleWithAnAmpersandShowsIt) {
    openEditor(samples());
    auto doc = document();
    const auto layer = doc->imageProcessor()->activeLayer();
    ns::RunLoop::main().runUntilIdle();
    layer->setName("Light & Shade");
    ns::RunLoop::main().runUntilIdle();
    QMenu* edit = openedMenu(kEditMenuTag);
    ASSERT_TRUE(edit);
    QAction* undo = actionOf(edit, "vxIdentifier", "VXUIIdUndo");
    ASSERT_TRUE(undo);
    EXPECT_TRUE(shownText(undo->text()).contains("Light & Shade")) << undo->text().toStdString();
    doc->resetChanges();
}

TEST_F(RealApplication, ZoomInAnswersTheKeyTheMenuPrintsAndTheUnshiftedOne) {
    openEditor(samples());
    auto state = document()->appState();
    ASSERT_TRUE(pump([&] { return state->imageScale > 0; }));
    QAction* zoomIn = actionOf(openedMenu(VXMainMenuController::kViewMenuTag), "vxIdentifier", "VXUIIdZoomIn");
    ASSERT_TRUE(zoomIn);
    ASSERT_EQ(zoomIn->text().section('\t', 1), "Ctrl++");
    // "+" as typed on most layouts: Shift and "=".
    double before = state->imageScale;
    ASSERT_TRUE(pressKey("+", kCommand | kShift));
    ASSERT_TRUE(pump([&] { return state->imageScale > before; }));
    before = state->imageScale;
    ASSERT_TRUE(pressKey("=", kCommand));
    ASSERT_TRUE(pump([&] { return state->imageScale > before; }));
}

TEST_F(RealApplication, AfterSaveAsTheQuitQuestionNamesTheSavedDocument) {
    VX_REQUIRE_TESTDATA(folder, "brackets-ghost-people");
    openEditor(copied(folder, {"IMG_0960.JPG"}));
    auto doc = document();
    ASSERT_EQ(doc->displayName(), "IMG_0960.JPG");
    ASSERT_TRUE(pressKey("]", kCommand));
    const fs::path package = folders.root() / "edit1.vxcor2";
    savePanels->path = package.string();
    doc->saveDocumentAs(nullptr);
    ASSERT_TRUE(pump([&] { return fs::exists(package) && !doc->isDocumentEdited(); }));
    EXPECT_EQ(doc->displayName(), "edit1.vxcor2");

    ASSERT_TRUE(pressKey("[", kCommand));
    ASSERT_TRUE(pump([&] { return doc->isDocumentEdited(); }));
    answer = [](const ns::Alert&) { return ns::AlertFirstButtonReturn + 1; };  // Cancel
    const std::size_t shown = alerts->shown.size();
    controller()->reviewUnsavedChanges(doc, [](bool) {});
    ASSERT_EQ(alerts->shown.size(), shown + 1);
    const std::string asked = alerts->shown.back().messageText;
    EXPECT_NE(asked.find("\"edit1.vxcor2\""), std::string::npos) << asked;
    EXPECT_EQ(asked.find("IMG_0960"), std::string::npos) << asked;
    answer = nullptr;
    doc->resetChanges();
}
