// The layers panel as the injector makes it, over a document of the engine's own processor: rows
// and the layers they show, their overlap, reordering with the dragged row's picture, selection,
// deleting, the brush button and the header.
#include <QApplication>
#include <QContextMenuEvent>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QWindow>

#include <gtest/gtest.h>

#include "Classes/Application/UserStories/Layers/VXLayerListViewController.h"
#include "Classes/Application/UserStories/Layers/VXLayerMenuController.h"
#include "Classes/Application/UserStories/Layers/VXLayerViewController.h"
#include "Classes/Application/UserStories/Layers/VXLayersListHeaderController.h"
#include "Classes/Common/KLCommon+UIProperties.h"
#include "Classes/Common/Views/VXButton.h"
#include "Classes/Common/Views/VXSingleSliderPopoverController.h"
#include "Classes/Service/Services/VXInjectorService.h"
#include "Classes/Service/Services/VXModes.h"
#include "Classes/Service/Services/VXUIConst.h"
#include "Platform/VXServices/Qt/VXSuperMenu.h"
#include "Classes/tests/Layers/LayersPanelFixture.h"
#include "VXCore/ImageProcessing/VXLayerMaskProtocol.h"

namespace {

using LayersPanel = layerstest::LayersPanel;

TEST_F(LayersPanel, RowsShowTheStackTopFirstAndADropReordersIt) {
    threeLayers();
    const auto layers = processor_->layers();
    for (std::size_t r = 0; r < 17; ++r) EXPECT_FALSE(list_->rowAt(r)->view()->isVisibleTo(list_->view())) << r;
    EXPECT_EQ(list_->rowAt(17)->layer(), layers[2]);
    EXPECT_EQ(list_->rowAt(18)->layer(), layers[1]);
    EXPECT_EQ(list_->rowAt(19)->layer(), layers[0]);
    EXPECT_EQ(list_->rowAt(18)->layerNameField()->text().toStdString(), layers[1]->name());
    EXPECT_FALSE(list_->isRowDraggable(19));
    EXPECT_TRUE(list_->isRowDraggable(18));

    const auto moved = layers[1];
    list_->didDropItemFromIndex(18, 17);
    ns::RunLoop::main().runUntilIdle();
    EXPECT_EQ(processor_->layers()[2], moved);
    EXPECT_EQ(list_->rowAt(17)->layer(), moved);
    // Nothing goes below the bottom layer.
    list_->didDropItemFromIndex(17, 19);
    EXPECT_EQ(processor_->layers()[0], layers[0]);
    // The bottom layer's row has no toggle; an adjustment layer shows its settings mark.
    EXPECT_FALSE(list_->rowAt(19)->disableStateButton()->isVisibleTo(list_->view()));
    EXPECT_TRUE(list_->rowAt(17)->settingsMark()->isVisibleTo(list_->view()));
    EXPECT_FALSE(list_->rowAt(17)->imageLayerPreview()->isVisibleTo(list_->view()));
}

TEST_F(LayersPanel, RowsOverlapByTheSpacingAndADraggedRowsPictureFollowsThePointer) {
    threeLayers();
    QWidget* panel = list_->view();
    panel->show();
    QCoreApplication::processEvents();
    QWindow* window = panel->windowHandle();
    ASSERT_TRUE(window);
    const int spacing = int(KLCommon::uiPropertiesFloatForKey(VXLayerListViewControllerItemsSpacingKey));
    ASSERT_GT(spacing, 0);
    QWidget* top = list_->rowAt(17)->view();
    QWidget* middle = list_->rowAt(18)->view();
    QWidget* bottom = list_->rowAt(19)->view();
    EXPECT_EQ(middle->y(), top->y() + top->height() - spacing);
    EXPECT_EQ(bottom->y(), middle->y() + middle->height() - spacing);

    // Pressed on its name, moved, let go over the row below: the picture follows, then goes.
    const auto moved = processor_->layers()[2];
    const auto at = [panel](QWidget* row) { return row->mapTo(panel, row->rect().center()); };
    QTest::mousePress(window, Qt::LeftButton, {}, at(top));
    QTest::mouseMove(window, at(top) + QPoint(0, 1));
    EXPECT_FALSE(list_->dragImageView()) << "no picture before the pointer has moved a drag's distance";
    QTest::mouseMove(window, at(middle));
    QWidget* picture = list_->dragImageView();
    ASSERT_TRUE(picture);
    EXPECT_TRUE(picture->isVisible());
    EXPECT_EQ(picture->size(), top->size());
    EXPECT_EQ(picture->mapTo(panel, QPoint(0, 0)).y() - top->mapTo(panel, QPoint(0, 0)).y(), at(middle).y() - at(top).y());
    QTest::mouseRelease(window, Qt::LeftButton, {}, at(middle));
    EXPECT_FALSE(list_->dragImageView());
    ns::RunLoop::main().runUntilIdle();
    EXPECT_EQ(processor_->layers()[1], moved);
    for (const auto& layer : processor_->layers()) EXPECT_TRUE(layer->isEnabled()) << "a drag hides nothing";

    // The bottom row is not dragged, so no picture of it follows the pointer.
    QTest::mousePress(window, Qt::LeftButton, {}, at(bottom));
    QTest::mouseMove(window, at(top));
    EXPECT_FALSE(list_->dragImageView());
    QTest::mouseRelease(window, Qt::LeftButton, {}, at(top));
}

// The picture row's preview shows a saturated sRGB red as the canvas does, not the wider working
// space's numbers for it.
class RedLayersPanel : public LayersPanel {
protected:
    ns::URL pictureFile() override { return apptest::savedPicture(dir_, "red.png", 48, 32, QImage::Format_RGB32, nullptr, QColor(230, 20, 20)); }
};

TEST_F(RedLayersPanel, ThePictureRowShowsTheCanvasColours) {
    threeLayers();
    QLabel* preview = list_->rowAt(19)->imageLayerPreview();
    ASSERT_TRUE(preview);
    ASSERT_TRUE(ns::RunLoop::main().runUntil([&] { return !preview->pixmap().isNull(); }, std::chrono::seconds(60)));
    const QImage shown = preview->pixmap().toImage();
    const QRgb centre = shown.pixel(shown.width() / 2, shown.height() / 2);
    EXPECT_NEAR(qRed(centre), 230, 2);
    EXPECT_NEAR(qGreen(centre), 20, 2);
    EXPECT_NEAR(qBlue(centre), 20, 2);
}

TEST_F(LayersPanel, SelectionByClicksAndArrowsAndDeletingKeepsTheLowest) {
    threeLayers();
    const auto layers = processor_->layers();
    list_->didSelectItemAtIndex(19, Qt::NoModifier);  // the bottom layer becomes active
    EXPECT_EQ(processor_->activeLayer(), layers[0]);
    list_->didSelectItemAtIndex(17, Qt::ShiftModifier);  // above the active one: it becomes active, the run is selected
    EXPECT_EQ(processor_->activeLayer(), layers[2]);
    EXPECT_EQ(list_->selectedLayerIdxs(), (std::vector<std::size_t>{0, 1, 2}));
    EXPECT_TRUE(list_->rowAt(18)->selected());
    list_->didSelectItemAtIndex(18, Qt::ControlModifier);  // out of the selection; the active layer stays in it
    EXPECT_EQ(list_->selectedLayerIdxs(), (std::vector<std::size_t>{0, 2}));
    list_->didSelectItemAtIndex(17, Qt::NoModifier);
    EXPECT_TRUE(list_->selectedLayerIdxs().empty());
    list_->moveSelection(true);  // the top layer is active: nothing above it
    EXPECT_TRUE(list_->selectedLayerIdxs().empty());
    list_->moveSelection(false);
    EXPECT_EQ(list_->selectedLayerIdxs(), (std::vector<std::size_t>{1, 2}));

    // The menus merge what the list selected.
    EXPECT_EQ(document_->layerMenus()->layerListInstance(), nullptr);
    list_->rowAt(17)->menuController();
    EXPECT_EQ(document_->layerMenus()->layerListInstance(), list_);

    list_->setSelectedLayerIdxs({0, 1, 2});
    ns::RunLoop::main().runUntilIdle();
    const auto stepsBefore = steps();
    list_->removeSelectedLayers();
    ASSERT_TRUE(ns::RunLoop::main().runUntil([&] { return steps() > stepsBefore; }, std::chrono::seconds(60)));
    ASSERT_EQ(processor_->layers().size(), 1u);
    EXPECT_EQ(processor_->layers()[0], layers[0]);
    EXPECT_EQ(steps(), stepsBefore + 1);
    EXPECT_EQ(lastAction(), "Layers Deleted");
}

// Selecting a lower layer leaves the layers above it off the canvas, not switched off: their
// toggle shows them on, greyed; only a layer the user switched off shows off.
TEST_F(LayersPanel, ALayerAboveTheSelectedOneShowsOnGreyedAndOnlyASwitchedOffOneShowsOff) {
    threeLayers();
    const auto layers = processor_->layers();
    layers[1]->setEnabled(false);
    list_->didSelectItemAtIndex(19, Qt::NoModifier);
    ns::RunLoop::main().runUntilIdle();
    VXButton* top = list_->rowAt(17)->disableStateButton();
    VXButton* middle = list_->rowAt(18)->disableStateButton();
    ASSERT_TRUE(layers[2]->isEnabled() && !layers[2]->isActive());
    EXPECT_EQ(top->property("imageName").toString().toStdString(), "layer_on");
    EXPECT_FALSE(top->isEnabled());
    EXPECT_FALSE(top->toolTip().isEmpty()) << "it says why the canvas leaves it out";
    EXPECT_EQ(middle->property("imageName").toString().toStdString(), "layer_off");

    list_->didSelectItemAtIndex(17, Qt::NoModifier);
    ns::RunLoop::main().runUntilIdle();
    EXPECT_TRUE(top->isEnabled());
    EXPECT_EQ(top->property("imageName").toString().toStdString(), "layer_on");
    EXPECT_TRUE(top->toolTip().isEmpty());
    EXPECT_EQ(middle->property("imageName").toString().toStdString(), "layer_off");
}

TEST_F(LayersPanel, TheBrushButtonActivatesThenEditsThenStops) {
    threeLayers();
    const auto layers = processor_->layers();
    list_->didSelectItemAtIndex(17, Qt::NoModifier);
    document_->appState()->forceTransit(VXModeBrush);
    auto* row = list_->rowAt(18);
    ASSERT_EQ(row->layer(), layers[1]);
    row->onBrush();
    EXPECT_EQ(processor_->activeLayer(), layers[1]);
    EXPECT_NE(processor_->editedLayer(), layers[1]);
    row->onBrush();
    EXPECT_EQ(processor_->editedLayer(), layers[1]);
    EXPECT_EQ(row->backgroundBorderWidth(), 1);
    // The edited row's border leaves its name on the row's colour (a style sheet drew it white).
    QLineEdit* name = row->layerNameField();
    const QImage shot = row->view()->grab().toImage();
    const QPoint inName = name->mapTo(row->view(), QPoint(name->width() - 3, name->height() / 2));
    EXPECT_NE(shot.pixelColor(inName * shot.devicePixelRatio()), QColor(Qt::white));
    EXPECT_EQ(shot.pixelColor(inName * shot.devicePixelRatio()), row->view()->palette().color(QPalette::Window));
    EXPECT_EQ(row->brushButton()->property("imageName").toString(), "bursh_layer_btn_on");
    row->onBrush();
    EXPECT_FALSE(processor_->editedLayer());
    EXPECT_EQ(row->backgroundBorderWidth(), 0);
    // The preview of an image layer fits 19 × 15, turned above orientation 4.
    EXPECT_EQ(VXLayerViewController::previewFitSize(1), (std::pair<int, int>{19, 15}));
    EXPECT_EQ(VXLayerViewController::previewFitSize(6), (std::pair<int, int>{15, 19}));
}

TEST_F(LayersPanel, HeaderFollowsTheActiveLayer) {
    // Only the picture: the bottom layer is active. Whether it is the initial layer itself is
    // the processor's (the HDR and raw processors show it as the bottom layer).
    EXPECT_FALSE(header_->deleteLayerButton()->isEnabled());
    EXPECT_FALSE(header_->blendModeButton()->isEnabled());
    const bool initial = processor_->activeLayer() == processor_->initialLayer();
    EXPECT_EQ(header_->opacityButton()->isEnabled(), !initial);
    EXPECT_EQ(header_->opacityLabel()->palette().color(QPalette::WindowText), QColor(initial ? "#606060" : "#9E9FA0"));
    EXPECT_TRUE(header_->addLayerButton()->isEnabled());

    threeLayers();
    const auto top = processor_->activeLayer();
    EXPECT_TRUE(header_->deleteLayerButton()->isEnabled());
    EXPECT_TRUE(header_->opacityButton()->isEnabled());
    top->setAmount(0.5);
    EXPECT_EQ(header_->opacityButton()->text(), "50%");
    EXPECT_EQ(VXLayersListHeaderController::opacityTitle(0.5), "50%");
    header_->opacityButtonPressed();
    auto* slider = header_->layerOpacityPopoverController();
    ASSERT_TRUE(slider);
    // The slider speaks in percent, the layer in fractions.
    EXPECT_EQ(slider->minValue, 0.0);
    EXPECT_EQ(slider->maxValue, 100.0);
    EXPECT_EQ(slider->defaultValue, 100.0);
    EXPECT_EQ(slider->initialValue, 50.0);
    ASSERT_TRUE(slider->sliderView());
    EXPECT_EQ(slider->sliderView()->valueText(), "50");
    slider->valueDidChangeBlock(25);
    EXPECT_DOUBLE_EQ(top->amount(), 0.25);
    EXPECT_EQ(header_->opacityButton()->text(), "25%");
    slider->closePopover();

    // Alt on the add button adds an adjustment layer above the active one at once.
    header_->onAddLayer(true);
    ns::RunLoop::main().runUntilIdle();
    EXPECT_EQ(processor_->layers().size(), 4u);
    EXPECT_FALSE(header_->shownMenu());
    header_->onDeleteLayer();
    ns::RunLoop::main().runUntilIdle();
    EXPECT_EQ(processor_->layers().size(), 3u);
}

}  // namespace

namespace {

// The layer's own switch of the mask, without the notification a user's switch posts: what a
// render still running sees when the mask goes off under it.
struct MaskSwitch : VXIPLayer {
    static constexpr auto set = &MaskSwitch::setMaskEnabledField;
};

TEST_F(LayersPanel, RowsShowTheirMaskThumbnailAndABurstOfStrokesRendersOnce) {
    EXPECT_EQ(VXMaskPreviewController::maskFitSize(1), (ns::Size{19, 15}));
    EXPECT_EQ(VXMaskPreviewController::maskFitSize(4), (ns::Size{19, 15}));
    EXPECT_EQ(VXMaskPreviewController::maskFitSize(6), (ns::Size{15, 19}));
    EXPECT_TRUE(VXMaskPreviewController::noMaskImageCroppedForFitSize({0, 15}, 1).isNull());
    EXPECT_EQ(VXMaskPreviewController::noMaskImageCroppedForFitSize({19, 12}, 1).size(), QSize(19, 12));
    EXPECT_EQ(VXMaskPreviewController::noMaskImageCroppedForFitSize({19, 12}, 6).size(), QSize(12, 19));

    threeLayers();
    auto* row = list_->rowAt(17);
    const auto layer = processor_->layers()[2];
    ASSERT_EQ(row->layer(), layer);
    // No mask: the thumbnail is hidden and holds the no-mask picture.
    ASSERT_TRUE(ns::RunLoop::main().runUntil([&] { return !row->maskImageName().isEmpty(); }, std::chrono::seconds(60)));
    EXPECT_EQ(row->maskImageName(), "layer_cell_no_mask");
    EXPECT_TRUE(row->maskImageView()->isHidden());

    // A painted mask: ten strokes within the delay render one thumbnail, fitted into 19 × 15.
    layer->createMaskAndFillWith(1.0, true);
    const auto renders = row->maskRenders();
    const void* sender = static_cast<const VXLayerMaskProtocol*>(layer->mask().get());
    for (int i = 0; i < 10; ++i) ns::NotificationCenter::defaultCenter().post(kVXLayerMaskDidChangeNotification, sender, {});
    ASSERT_TRUE(ns::RunLoop::main().runUntil([&] { return row->maskRenders() > renders && row->maskImageName().isEmpty(); },
                                             std::chrono::seconds(60)));
    EXPECT_EQ(row->maskRenders(), renders + 1);
    EXPECT_TRUE(row->maskImageView()->isVisibleTo(list_->view()));
    const QPixmap shown = row->maskImageView()->pixmap();
    ASSERT_FALSE(shown.isNull());
    EXPECT_LE(shown.width(), 19);
    EXPECT_LE(shown.height(), 15);
    EXPECT_TRUE(shown.width() == 19 || shown.height() == 15) << shown.width() << "x" << shown.height();
    EXPECT_EQ(QColor(shown.toImage().pixel(shown.width() / 2, shown.height() / 2)), QColor(Qt::white));

    // A render that ends after the mask went off shows the no-mask picture, not the old mask.
    row->updateMaskPreview();
    (layer.get()->*MaskSwitch::set)(false);
    ASSERT_TRUE(ns::RunLoop::main().runUntil([&] { return !row->maskImageName().isEmpty(); }, std::chrono::seconds(60)));
    EXPECT_EQ(row->maskImageName(), "layer_cell_no_mask");
    // Switched off by the user: "mask_off" at once, without a render.
    (layer.get()->*MaskSwitch::set)(true);
    const auto before = row->maskRenders();
    layer->setMaskEnabled(false);
    ASSERT_TRUE(ns::RunLoop::main().runUntil([&] { return row->maskImageName() == "mask_off"; }, std::chrono::seconds(60)));
    EXPECT_EQ(row->maskRenders(), before);
}

}  // namespace

namespace {

TEST_F(LayersPanel, AShiftClickOnTheThumbnailSwitchesTheMaskOnce) {
    threeLayers();
    auto* row = list_->rowAt(17);
    const auto layer = processor_->layers()[2];
    // Without a mask a Shift-click does nothing.
    QTest::mouseClick(row->maskImageView(), Qt::LeftButton, Qt::ShiftModifier);
    EXPECT_FALSE(layer->hasMask());
    layer->createMaskAndFillWith(1.0, true);
    row->updateMaskPreview();
    QTest::mouseClick(row->maskImageView(), Qt::LeftButton, Qt::ShiftModifier);
    EXPECT_FALSE(layer->maskEnabled());
    EXPECT_EQ(row->maskImageName(), "mask_off");
    ns::RunLoop::main().runUntilIdle();
    EXPECT_FALSE(layer->maskEnabled()) << "one Shift-click switches once";
}

// A right click on a row's name opens the layer menu and on its mask thumbnail the mask menu;
// each stays up until the user closes it (the row once let go of the menu it had just shown,
// which took the popover down with it before it was seen).
TEST_F(LayersPanel, ARightClickOnARowOrItsMaskKeepsItsMenuUp) {
    threeLayers();
    auto* row = list_->rowAt(17);
    row->layer()->createMaskAndFillWith(1.0, true);
    row->updateMaskPreview();
    const auto visibleWindows = [] {
        const auto all = QApplication::topLevelWidgets();
        return std::count_if(all.begin(), all.end(), [](QWidget* w) { return w->isVisible(); });
    };
    const auto rightClick = [](QWidget* on) {
        QContextMenuEvent event(QContextMenuEvent::Mouse, on->rect().center(), on->mapToGlobal(on->rect().center()));
        QApplication::sendEvent(on, &event);
        ns::RunLoop::main().runUntilIdle();
    };
    const auto before = visibleWindows();
    rightClick(row->layerNameField());
    EXPECT_EQ(visibleWindows(), before + 1) << "the layer menu is up";
    ASSERT_TRUE(row->shownMenu());
    EXPECT_TRUE(row->shownMenu()->itemWithTag(VXUIIdBlendSubMenu)) << "and it is the layer's menu, with its blend submenu";
    const VXSuperMenu* layerMenu = row->shownMenu().get();
    rightClick(row->maskImageView());
    EXPECT_EQ(visibleWindows(), before + 1) << "the mask menu is up in the layer menu's place";
    ASSERT_TRUE(row->shownMenu());
    EXPECT_NE(row->shownMenu().get(), layerMenu);
    EXPECT_TRUE(row->shownMenu()->shownPopoverController());
}

}  // namespace
