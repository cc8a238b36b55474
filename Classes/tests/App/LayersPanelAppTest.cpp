// The layers panel as the real application places it in the panel column, on the sample bracket:
// what a user sees of the rows, not only what the list binds.
#include <QApplication>
#include <QLineEdit>
#include <QScrollArea>
#include <QTest>
#include <QWindow>

#include "App/AppFixture.h"
#include "Classes/Application/UserStories/VXStartView.h"
#include "Classes/Application/UserStories/Layers/VXLayerListViewController.h"
#include "Classes/Application/UserStories/Layers/VXLayerMenuController.h"
#include "Classes/Application/UserStories/Layers/VXLayersListHeaderController.h"
#include "Classes/Application/UserStories/Main/Controllers/VXMainViewController.h"
#include "Classes/Application/UserStories/Toolbar/Controllers/VXToolbarViewController/VXToolbarViewController.h"
#include "Classes/Application/Window/VXWindowController.h"
#include "VXCore/ImageProcessing/VXBlendMode.h"
#include "VXCore/ImageProcessing/VXHistoryManager/VXHistoryManagerProtocol.h"
#include "Classes/Common/KLCommon+UIProperties.h"
#include "VXCore/ImageProcessing/VXVexaProcessor.h"

using namespace apptest;

namespace {

// The names of the rows a user sees in the list's scroll area, top to bottom.
std::vector<std::string> shownRowNames(QWidget* list) {
    auto* scroll = list->findChild<QScrollArea*>("outlineView");
    // Without the scroll area the result is empty, which a caller comparing with a non-empty list
    // of names sees as a mismatch.
    if (!scroll) return {};
    std::vector<std::pair<int, std::string>> rows;
    // The viewport's rectangle starts at 0,0, so rows are mapped into the same coordinates below.
    // With a viewport 200 high, a row whose top is at 240 does not intersect it and is left out.
    const QRect seen = scroll->viewport()->rect();
    for (auto* row : list->findChildren<QWidget*>("VXLayerViewController")) {
        // This looks at the hidden flags up to the list and knows nothing of scrolling, hence the
        // separate intersection test.
        if (!row->isVisibleTo(list)) continue;
        const QRect at(row->mapTo(scroll->viewport(), QPoint(0, 0)), row->size());
        if (!seen.intersects(at)) continue;
        auto* name = row->findChild<QLineEdit*>("layerNameField");
        // A row without a name field still adds an entry, so it shows up as a difference instead
        // of vanishing from the result.
        rows.emplace_back(at.top(), name ? name->text().toStdString() : "");
    }
    // findChildren follows the object tree, not the screen. Sorting the pairs by their top edge
    // gives the visual order: (40, "B") and (0, "A") come out as A, B.
    std::sort(rows.begin(), rows.end());
    std::vector<std::string> names;
    for (auto& r : rows) names.push_back(r.second);
    return names;
}

TEST_F(RealApplication, TheLayersPanelShowsARowForEveryLayerTopLayerFirst) {
    openEditor(samples());
    auto doc = document();
    ASSERT_TRUE(doc);
    auto* engine = dynamic_cast<VXVexaProcessor*>(doc->imageProcessor().get());
    ASSERT_TRUE(engine);
    QWidget* win = window();
    ASSERT_TRUE(win);
    auto* list = win->findChild<QWidget*>("VXLayerListViewController");
    ASSERT_TRUE(list && list->isVisibleTo(win)) << "the panel column places the layers panel";
    auto* scroll = list->findChild<QScrollArea*>("outlineView");
    ASSERT_TRUE(scroll);

    // The panel lists the top layer first, the reverse of the document's order. The names are read
    // again on each call, so the same lambda serves after an add, a rename or a drag.
    const auto reversedNames = [&] {
        auto names = layerNames(*doc);
        std::reverse(names.begin(), names.end());
        return names;
    };
    // Two empty lists would compare equal and prove nothing, so there must be a layer first.
    ASSERT_FALSE(engine->layers().empty());
    // Pending layout work has to run before positions are read.
    QCoreApplication::processEvents();
    EXPECT_EQ(shownRowNames(list), reversedNames());
    // The rows start at the top of the list; the room below them has the panel's colour.
    auto* top = list->findChildren<QWidget*>("VXLayerViewController").back();
    // Child order says nothing about position, so the search may begin with any row and moves to
    // whichever visible one lies higher.
    for (auto* row : list->findChildren<QWidget*>("VXLayerViewController"))
        if (row->isVisibleTo(list) && row->mapTo(scroll->viewport(), QPoint()).y() < top->mapTo(scroll->viewport(), QPoint()).y())
            top = row;
    // Zero means no gap above the first row and a list that is not scrolled.
    EXPECT_EQ(top->mapTo(scroll->viewport(), QPoint()).y(), 0);
    const QImage shot = scroll->viewport()->grab().toImage();
    const QColor panel = KLCommon::uiPropertiesColorForKey(VXLayerListViewControllerBackgroundColorKey).value_or(QColor());
    // A missing colour key turns into an invalid QColor and stops here, before it can be compared
    // with the picture.
    ASSERT_TRUE(panel.isValid());
    // The pixel is near the bottom left corner, at y 297 in a grab 300 high, so the rows must
    // leave that part of the viewport free.
    EXPECT_EQ(QColor(shot.pixel(4, shot.height() - 3)).name().toStdString(), panel.name().toStdString());

    // A new adjustment layer gets a row above the others, active; a click on the lower row
    // makes that layer active again.
    const auto first = engine->activeLayer();
    doc->layerMenus()->addAdjustmentLayerActionShowEffectListController(false);
    // The document therefore had one layer until now, the one kept in first.
    ASSERT_EQ(engine->layers().size(), 2u);
    QCoreApplication::processEvents();
    EXPECT_EQ(shownRowNames(list), reversedNames());
    // The window hands the pointer to whatever lies under it, as a user's click goes.
    QWindow* handle = win->windowHandle();
    // A widget has a window handle once its native window exists; the mouse events below are sent
    // to that handle.
    ASSERT_TRUE(handle);
    // The match is by the text shown, so visible rows need different names for this to find the
    // right one. After a rename it finds the row by its new name.
    const auto nameOfLayer = [&](const std::shared_ptr<VXIPLayer>& layer) -> QLineEdit* {
        for (auto* field : list->findChildren<QLineEdit*>("layerNameField"))
            if (field->isVisibleTo(list) && field->text().toStdString() == layer->name()) return field;
        return nullptr;
    };
    // Events sent to the window take window coordinates. The point is worked out at each use
    // because rows move as layers are added.
    const auto middle = [&](QWidget* w) { return w->mapTo(win, w->rect().center()); };
    ASSERT_TRUE(nameOfLayer(first));
    QTest::mouseClick(handle, Qt::LeftButton, {}, middle(nameOfLayer(first)));
    EXPECT_EQ(engine->activeLayer(), first) << "a click on a row's name selects its layer";

    // A double click on the new layer's name edits it in place; Return renames the layer.
    const auto added = engine->layers().back();
    // The engine keeps layers bottom to top, so its last one is the top row.
    QLineEdit* name = nameOfLayer(added);
    ASSERT_TRUE(name);
    QTest::mouseDClick(handle, Qt::LeftButton, {}, middle(name));
    ASSERT_FALSE(name->isReadOnly()) << "a double click turns in-place editing on";
    // Selecting the old name first lets the typed text replace it. The keys go straight to the
    // field, not through the window.
    QTest::keyClick(name, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(name, "Frame look");
    QTest::keyClick(name, Qt::Key_Return);
    EXPECT_EQ(added->name(), "Frame look");
    EXPECT_TRUE(name->isReadOnly());

    // A third layer dragged by its name onto the row below moves down one place.
    doc->layerMenus()->addAdjustmentLayerActionShowEffectListController(false);
    ASSERT_EQ(engine->layers().size(), 3u);
    QCoreApplication::processEvents();
    const auto third = engine->layers()[2];
    QLineEdit* from = nameOfLayer(third);
    QLineEdit* onto = nameOfLayer(added);
    // Both fields are looked up before the press, while the rows still stand in their old order.
    ASSERT_TRUE(from && onto);
    QTest::mousePress(handle, Qt::LeftButton, {}, middle(from));
    QTest::mouseMove(handle, middle(onto));
    QTest::mouseRelease(handle, Qt::LeftButton, {}, middle(onto));
    // Before the drag the order is first, added, third; afterwards it is first, third, added. The
    // layer pointers are compared, so names play no part.
    EXPECT_EQ(engine->layers()[1], third);
    EXPECT_EQ(engine->layers()[2], added);
    EXPECT_TRUE(third->isEnabled() && added->isEnabled()) << "a drag shows or hides nothing";
    QCoreApplication::processEvents();
    EXPECT_EQ(shownRowNames(list), reversedNames());
    doc->resetChanges();
}

TEST_F(RealApplication, TheSaveAsPresetPanelSitsAtTheFootOfTheColumnAndFollowsTheFilters) {
    openEditor(samples());
    auto doc = document();
    ASSERT_TRUE(doc);
    QWidget* win = window();
    auto* panel = win->findChild<QWidget*>("VXSaveAsPresetViewController");
    ASSERT_TRUE(panel) << "the column places the save-as-preset panel";
    QCoreApplication::processEvents();
    EXPECT_TRUE(panel->isVisibleTo(win));
    // A panel squeezed to nothing would still count as visible, so its height is checked too.
    EXPECT_GT(panel->height(), 20);
    auto* save = panel->findChild<QAbstractButton*>("saveButton");
    ASSERT_TRUE(save);
    // The merged document's active layer starts without filters.
    const auto model = doc->imageProcessorWrapper();
    ASSERT_TRUE(model);
    // The button is tied to the count whatever the starting value is.
    EXPECT_EQ(save->isEnabled(), model->filtersCount() != 0);
    // One more than the current count is at least 1. No events are processed before the checks, so
    // the button must follow the model at once.
    model->setFiltersCount(model->filtersCount() + 1);
    EXPECT_TRUE(save->isEnabled());
    model->setFiltersCount(0);
    EXPECT_FALSE(save->isEnabled());
}

}  // namespace

namespace {

TEST_F(RealApplication, TheBlendButtonPreviewsModesOnHoverAndAChoiceIsOneStep) {
    openEditor(samples());
    auto doc = document();
    ASSERT_TRUE(doc);
    auto* engine = dynamic_cast<VXVexaProcessor*>(doc->imageProcessor().get());
    doc->layerMenus()->addAdjustmentLayerActionShowEffectListController(false);
    ASSERT_EQ(engine->layers().size(), 2u);
    QCoreApplication::processEvents();
    auto main = optiontest::mainViewController();
    auto toolbar = main ? std::dynamic_pointer_cast<VXToolbarViewController>(main->toolHandler()) : nullptr;
    auto list = toolbar ? std::dynamic_pointer_cast<VXLayerListViewController>(toolbar->layersList()) : nullptr;
    auto header = list ? std::dynamic_pointer_cast<VXLayersListHeaderController>(list->header()) : nullptr;
    // Each cast above passes a null on, so this one check covers the whole chain from the main
    // controller to the header.
    ASSERT_TRUE(header);
    QWidget* win = window();
    auto* blend = header->blendModeButton();
    ASSERT_TRUE(blend->isEnabled());
    const auto history = doc->historyManager();
    const auto levels = history->levelsOfHistory();
    // Redo must be impossible beforehand, or the later checks could not tell what the preview left
    // behind.
    ASSERT_FALSE(history->canRedo());
    const auto layer = engine->activeLayer();
    // A layer may have no blend mode; the same fallback is used when the mode is read again after
    // closing.
    const std::string before = layer->blendMode() ? layer->blendMode()->identifier() : "";

    // A user's click on the button opens the menu of modes.
    QTest::mouseClick(win->windowHandle(), Qt::LeftButton, {}, blend->mapTo(win, blend->rect().center()));
    auto menu = header->shownMenu();
    ASSERT_TRUE(menu && menu->shownPopoverController()) << "the blend button opens its menu";
    // menu is captured by reference, so after the second click this searches the newly opened
    // menu.
    const auto item = [&](const char* title) -> std::shared_ptr<VXSuperMenuItem> {
        for (const auto& i : menu->items())
            if (i->title() == title) return i;
        return nullptr;
    };
    ASSERT_TRUE(item("Multiply") && item("Screen"));
    item("Multiply")->highlight();
    EXPECT_EQ(layer->blendMode()->name(), "Multiply");
    EXPECT_EQ(blend->text().toStdString(), "Multiply");
    // Moving on to a second mode makes the close below go back to the mode from before the menu
    // opened, not to Multiply.
    item("Screen")->highlight();
    EXPECT_EQ(layer->blendMode()->name(), "Screen");
    menu->close();
    QCoreApplication::processEvents();
    EXPECT_EQ(layer->blendMode() ? layer->blendMode()->identifier() : "", before) << "closing puts the mode back";
    // Both are checked because a preview taken back through undo could keep the level count and
    // still leave a redo.
    EXPECT_EQ(history->levelsOfHistory(), levels);
    EXPECT_FALSE(history->canRedo()) << "a cancelled preview leaves nothing to redo";
    ASSERT_TRUE(topbarButton("Redo"));
    EXPECT_FALSE(topbarButton("Redo")->isEnabled()) << "nor does the top bar's Redo look possible";

    // Choosing a mode, as a release on its row does, keeps it as one step.
    QTest::mouseClick(win->windowHandle(), Qt::LeftButton, {}, blend->mapTo(win, blend->rect().center()));
    menu = header->shownMenu();
    ASSERT_TRUE(menu && menu->shownPopoverController());
    // Two modes are previewed before the choice, so a step recorded per highlight would show in
    // the count below.
    item("Multiply")->highlight();
    item("Screen")->highlight();
    // The callback may be unset. It runs before the item's own action, and the menu closes last,
    // which must not take the chosen mode back.
    if (menu->applyCallback) menu->applyCallback(*item("Screen"));
    item("Screen")->perform();
    menu->close();
    QCoreApplication::processEvents();
    EXPECT_EQ(layer->blendMode()->name(), "Screen");
    // With 4 levels before, there must be 5 now, however many modes were hovered.
    EXPECT_EQ(history->levelsOfHistory(), levels + 1);
    doc->resetChanges();
}

}  // namespace
