// The filter catalogue in the real application: after a filter is added from it by a double
// click, Esc still closes it, and the filter's tooltip goes when the pointer leaves the row or the
// catalogue closes.
#include <QScrollArea>
#include <QTest>

#include "Classes/tests/App/AppFixture.h"
#include "Classes/Application/UserStories/Toolbar/Controllers/VXEffectSelectionPopover/VXEffectSelectionCellController.h"
#include "Classes/Application/UserStories/Toolbar/Controllers/VXEffectSelectionPopover/VXEffectSelectionController.h"
#include "Classes/Application/UserStories/Toolbar/Controllers/VXToolbarViewController/VXToolbarViewController.h"

namespace apptest {
namespace {

// Lets the posted pointer and key events of the offscreen platform be handled.
void settle() {
    for (int i = 0; i < 10; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

// A key as the window system delivers it: to the view holding the keyboard, else the window.
void typeKey(QWidget* window, Qt::Key key, Qt::KeyboardModifiers modifiers = {}) {
    QWidget* focus = QApplication::focusWidget();
    QTest::keyClick(focus ? focus : window, key, modifiers);
    settle();
}

// The editor's filter list, its "+" and the catalogue that "+" opens.
class CatalogueApp : public RealApplication {
protected:
    void SetUp() override {
        RealApplication::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        openEditor(samples());
        ASSERT_TRUE(document());
        auto main = optiontest::mainViewController();
        ASSERT_TRUE(main);
        auto toolbar = std::dynamic_pointer_cast<VXToolbarViewController>(main->toolHandler());
        ASSERT_TRUE(toolbar && toolbar->adjustList());
        list = std::dynamic_pointer_cast<VXContainerProtocol>(toolbar->adjustList())->contentView();
        plus = list ? list->findChild<VXAbstractButton*>("addFiltersButton") : nullptr;
        ASSERT_TRUE(plus && plus->isEnabled());
        window()->activateWindow();
        ASSERT_TRUE(pump([&] { return QApplication::activeWindow() == window(); }));
        catalogue = std::dynamic_pointer_cast<VXEffectSelectionController>(main->effectSelectionController());
        ASSERT_TRUE(catalogue);
    }
    void TearDown() override {
        catalogue.reset();
        RealApplication::TearDown();
    }
    // The "+" pressed, and the catalogue showing its rows.
    bool open() {
        QTest::mouseClick(plus, Qt::LeftButton);
        return pump([&] { return !catalogue->hidden() && catalogue->cellControllers().count("ExposureAdjustmentLayer"); });
    }
    QWidget* list = nullptr;
    VXAbstractButton* plus = nullptr;
    std::shared_ptr<VXEffectSelectionController> catalogue;
};

TEST_F(CatalogueApp, EscClosesTheCatalogueAfterADoubleClickAddedAFilterAndTheTooltipGoesWithIt) {
    auto doc = document();
    ASSERT_TRUE(open());
    const auto inCatalogue = [&] {
        QWidget* focus = QApplication::focusWidget();
        return focus && catalogue->view()->isAncestorOf(focus);
    };
    QWidget* tooltip = catalogue->tooltipContainer();

    // The pointer on Exposure shows its tooltip; a double click adds the filter once.
    auto parent = doc->imageProcessor()->activeLayer();
    const std::size_t before = parent->subLayers().size();
    const auto row = [&] { return catalogue->cellControllers().at("ExposureAdjustmentLayer")->view(); };
    const QPoint centre = row()->rect().center();
    QTest::mouseMove(row(), centre);
    settle();
    EXPECT_TRUE(tooltip->isVisible());
    QTest::mouseClick(row(), Qt::LeftButton, {}, centre);
    QCoreApplication::processEvents();
    QTest::mouseDClick(row(), Qt::LeftButton, {}, centre);
    QTest::mouseRelease(row(), Qt::LeftButton, {}, centre);
    ASSERT_TRUE(pump([&] { return parent->subLayers().size() > before; }));
    settle();
    ASSERT_EQ(parent->subLayers().size(), before + 1);
    ASSERT_FALSE(catalogue->hidden());
    EXPECT_TRUE(inCatalogue()) << "the click left the keyboard with the catalogue";

    // Out of the row onto the filter list the tooltip goes; back on the row it comes again.
    QTest::mouseMove(list, list->rect().center());
    settle();
    EXPECT_FALSE(tooltip->isVisible()) << "the pointer left the row";
    QTest::mouseMove(row(), centre);
    settle();
    EXPECT_TRUE(tooltip->isVisible());

    // The first Esc closes the catalogue, and its tooltip with it.
    typeKey(window(), Qt::Key_Escape);
    EXPECT_TRUE(catalogue->hidden()) << "the first Esc closes the catalogue";
    EXPECT_FALSE(tooltip->isVisible()) << "the tooltip goes with the catalogue";

    // A key another view of the catalogue holds is the search field's command too: Ctrl+L from
    // its list closes it.
    ASSERT_TRUE(open());
    auto* rows = catalogue->view()->findChild<QScrollArea*>("tableView");
    ASSERT_TRUE(rows);
    rows->setFocus();
    typeKey(window(), Qt::Key_L, Qt::ControlModifier);
    EXPECT_TRUE(catalogue->hidden()) << "Ctrl+L from the list closes the catalogue";
}

// The filter list never shows the image layer's develop layer, so the catalogue offers "Develop"
// only with the develop filters switched on.
TEST_F(CatalogueApp, TheDevelopEntryIsOfferedOnlyWithTheDevelopFilters) {
    const auto offersDevelop = [&] {
        if (catalogue->cellControllers().count("DevelopAdjustmentLayer")) return true;
        for (const ns::Array& section : catalogue->filteredFiltersForAll())
            for (const ns::Value& e : section)
                if (e.asDictionary() && e.asDictionary()->at("Identifier").stringValue() == "DevelopAdjustmentLayer")
                    return true;
        return false;
    };
    ASSERT_TRUE(open());
    EXPECT_FALSE(offersDevelop()) << "a filter the list would never show";
    auto debug = document()->appState()->debugModel();
    debug->setShowDevelopFilters(true);
    EXPECT_TRUE(pump([&] { return catalogue->cellControllers().count("DevelopAdjustmentLayer") > 0; }))
        << "the develop filters switched on bring the entry back";
    debug->setShowDevelopFilters(false);
    EXPECT_TRUE(pump([&] { return !offersDevelop(); }));
}

}  // namespace
}  // namespace apptest
