// The editing tools in the real application, on a photograph loaded through the merge dialog:
// clone and stamp paints from the source it was given and applies as one step, and its layer stays
// on and in the export while a layer below it is selected; dodge and burn is
// the identity until painted and lightens or darkens under the brush alone; a blend mode chosen
// from a menu is one step after the steps before it; a filter's header opens that filter's menu; the
// look-up-table panel says why it refuses a file and reads a table's domain from its range line.
#include <QAbstractButton>
#include <QLineEdit>
#include <QTest>
#include <algorithm>
#include <cmath>
#include <fstream>
#include <set>
#include <sstream>

#include "App/AppFixture.h"
#include "support/ApplicationScenario.h"
#include "support/MaskChooser.h"
#include "support/TestData.h"
#include "Classes/Application/UserStories/Preview/Views/VXCloneAndStampView/VXCloneAndStampView.h"
#include "Classes/Application/UserStories/Preview/Views/VXImageView/VXImageView.h"
#include "VXCore/ImageProcessing/VXCloneAndStampProcessorProtocol.h"
#include "Classes/Application/UserStories/Layers/VXLayerListViewController.h"
#include "Classes/Application/UserStories/Layers/VXLayerMenuController.h"
#include "Classes/Application/UserStories/Layers/VXBrushToolSelectionController/VXBrushToolSelectionController.h"
#include "VXCore/ImageProcessing/VXMaskProtocol.h"
#include "Classes/Application/UserStories/Layers/VXLayersListHeaderController.h"
#include "Classes/Application/UserStories/Toolbar/Controllers/VXAdjustListHeaderController/VXAdjustListHeaderController.h"
#include "Classes/Application/UserStories/Toolbar/Controllers/CustomEffectViewControllers/VXLUTMappingEffectViewController/VXLUTMappingEffectViewController.h"
#include "Classes/Application/UserStories/Toolbar/Controllers/VXAdjustListViewController/VXAdjustListViewController.h"
#include "Classes/Application/UserStories/Toolbar/Controllers/VXAdjustViewController/VXAdjustViewController.h"
#include "Classes/Application/UserStories/Toolbar/Controllers/VXFilterMenuController/VXFilterMenuController.h"
#include "Classes/Application/UserStories/Toolbar/Controllers/VXFilterViewController/VXFilterViewController.h"
#include "Classes/Application/UserStories/Toolbar/Controllers/VXToolbarViewController/VXToolbarViewController.h"
#include "VXSharedClasses/VXASuperMenu.h"
#include "Classes/Service/Services/ToolSettings/VXDodgeBurnSettings.h"
#include "Platform/Foundation/RunLoop.h"
#include "Platform/VXServices/Qt/VXSuperMenu.h"
#include "VXCore/ImageProcessing/VXEffectsProvider/VXIPEffectsProvider.h"
#include "VXCore/ImageProcessing/VXHistoryManager/VXHistoryManagerProtocol.h"
#include "VXCore/ImageProcessing/VXBlendMode.h"
#include "VXCore/ImageProcessing/VXIPEffect.h"
#include "VXCore/ImageProcessing/VXIPLayer.h"
#include "VXCore/ImageProcessing/VXIPParameter.h"
#include "VXCore/ImageProcessing/VXVexaProcessor.h"

using namespace apptest;

namespace {

std::shared_ptr<VXPreviewViewController> preview() {
    auto main = optiontest::mainViewController();
    return main ? std::dynamic_pointer_cast<VXPreviewViewController>(main->previewHandler()) : nullptr;
}

// The mean of each channel over a rectangle of the picture.
std::array<double, 3> meanOver(const QImage& image, const QRect& area) {
    std::array<double, 3> sum{};
    int n = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            const QRgb p = image.pixel(x, y);
            sum[0] += qRed(p);
            sum[1] += qGreen(p);
            sum[2] += qBlue(p);
            ++n;
        }
    for (double& s : sum) s /= std::max(n, 1);
    return sum;
}

double worstOf(const std::array<double, 3>& a, const std::array<double, 3>& b) {
    return std::max({std::abs(a[0] - b[0]), std::abs(a[1] - b[1]), std::abs(a[2] - b[2])});
}

// The widget the window system would hand a click at this point of the canvas: the topmost one
// under it, with the point in its own coordinates.
std::pair<QWidget*, QPoint> underPointer(QWidget* canvas, QPoint p) {
    QWidget* window = canvas->window();
    const QPoint inWindow = canvas->mapTo(window, p);
    QWidget* hit = window->childAt(inWindow);
    if (!hit) hit = window;
    return {hit, hit->mapFrom(window, inWindow)};
}

void clickAt(QWidget* canvas, QPoint p, Qt::KeyboardModifiers modifiers = {}) {
    auto [widget, at] = underPointer(canvas, p);
    QTest::mouseClick(widget, Qt::LeftButton, modifiers, at);
}

// A press, a drag of a few steps and a release over the canvas, as the pointer delivers them:
// the press goes to the widget under it and that widget keeps the drag.
void strokeAt(QWidget* canvas, QPoint from, QPoint to) {
    auto [widget, at] = underPointer(canvas, from);
    const QPoint offset = at - from;
    QTest::mouseMove(widget, at);
    QTest::mousePress(widget, Qt::LeftButton, {}, at);
    for (int i = 1; i <= 12; ++i) {
        const QPoint p = from + (to - from) * i / 12 + offset;
        QMouseEvent move(QEvent::MouseMove, QPointF(p), widget->mapToGlobal(QPointF(p)), Qt::NoButton, Qt::LeftButton,
                         Qt::NoModifier);
        QApplication::sendEvent(widget, &move);
    }
    QTest::mouseRelease(widget, Qt::LeftButton, {}, to + offset);
}

// How a render moved from another, pixel by pixel: how many pixels grew lighter or darker by more
// than a few levels, and the rows they lie in.
struct Change {
    int lighter = 0, darker = 0, top = INT32_MAX, bottom = -1;
};
Change changeBetween(const QImage& before, const QImage& after) {
    Change c;
    for (int y = 0; y < before.height(); ++y)
        for (int x = 0; x < before.width(); ++x) {
            const int d = qGray(after.pixel(x, y)) - qGray(before.pixel(x, y));
            if (std::abs(d) <= 3) continue;
            (d > 0 ? c.lighter : c.darker)++;
            c.top = std::min(c.top, y);
            c.bottom = std::max(c.bottom, y);
        }
    return c;
}

// Moves the pointer down a shown super menu's list until the answer holds; where it stopped.
std::optional<QPoint> hoverUntil(const std::shared_ptr<VXSuperMenu>& menu, const std::function<bool()>& done) {
    QWidget* list = menu->contentController()->view();
    for (int y = 0; y < list->height(); ++y) {
        const QPointF at(20, y);
        QMouseEvent move(QEvent::MouseMove, at, list->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(list, &move);
        if (done()) return at.toPoint();
    }
    return std::nullopt;
}

void releaseOn(const std::shared_ptr<VXSuperMenu>& menu, QPoint at) {
    QWidget* list = menu->contentController()->view();
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(at), list->mapToGlobal(QPointF(at)), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(list, &release);
}

// The filter list's shown row of that filter.
std::shared_ptr<VXFilterViewController> shownRowOf(const std::shared_ptr<VXIPLayer>& filter) {
    auto main = optiontest::mainViewController();
    auto toolbar = main ? std::dynamic_pointer_cast<VXToolbarViewController>(main->toolHandler()) : nullptr;
    auto* list = toolbar ? dynamic_cast<VXAdjustListViewController*>(toolbar->adjustList().get()) : nullptr;
    if (!list) return nullptr;
    for (const auto& r : list->rows()) {
        auto row = std::dynamic_pointer_cast<VXFilterViewController>(r);
        if (row && row->isViewLoaded() && !row->view()->isHidden() && row->filterModel() &&
            row->filterModel()->layer() == filter)
            return row;
    }
    return nullptr;
}

std::shared_ptr<VXSuperMenuItem> itemTitled(const std::shared_ptr<VXSuperMenu>& menu, const char* title) {
    for (const auto& i : menu ? menu->items() : std::vector<std::shared_ptr<VXSuperMenuItem>>{})
        if (i->title() == title) return i;
    return nullptr;
}

std::shared_ptr<VXIPLayer> filterNamed(const std::shared_ptr<VXIPLayer>& layer, const std::string& name) {
    for (const auto& sub : layer->subLayers())
        if (sub->name() == name) return sub;
    return nullptr;
}

// A 3-D table over 0..2 whose only range line is the one written; it takes each channel to the
// square root of half its value.
std::string rangedCube(const char* rangeLine) {
    const int n = 9;
    std::ostringstream text;
    text << rangeLine << "\nLUT_3D_SIZE " << n << "\n";
    const auto at = [&](int i) { return std::sqrt(float(i) / float(n - 1)); };
    for (int b = 0; b < n; ++b)
        for (int g = 0; g < n; ++g)
            for (int r = 0; r < n; ++r) text << at(r) << ' ' << at(g) << ' ' << at(b) << '\n';
    return text.str();
}

class EditingTools : public RealApplication {
protected:
    // A render after the last change, not the picture the export kept from before it.
    QImage freshRender() {
        auto doc = document();
        doc->exportService()->setExportImage(nullptr);
        return renderOf(*doc);
    }

    // The full-size render the export writes, once it has arrived; null when none came.
    static QImage renderOf(VXDocument& document) {
        auto image = std::make_shared<std::optional<QImage>>();
        const ns::Size size = document.imageProcessor()->imageSize();
        document.generateImageForExport(
            [image](imageio::ImageRef picture) { *image = picture ? VXCanvasImage::rasterFromBitmap(*picture) : QImage(); },
            size, 1, 8);
        pump([&] { return image->has_value(); });
        return image->value_or(QImage());
    }

    // A click on the Brush of the dodge-and-burn panel, once the panel offers it: the tool's
    // settings when the tool has started, else null with what did not happen.
    VXDodgeBurnSettings* startDodgeAndBurnBrush() {
        VXAbstractButton* brush = nullptr;
        if (!pump([&] {
                QWidget* panel = window()->findChild<QWidget*>("VXDodgeBurnViewController");
                for (auto* b : panel ? panel->findChildren<VXAbstractButton*>() : QList<VXAbstractButton*>())
                    if (b->text() == "Brush" && b->isEnabled()) brush = b;
                return brush != nullptr;
            }, std::chrono::seconds(20))) {
            ADD_FAILURE() << "the dodge-and-burn panel offers no Brush";
            return nullptr;
        }
        QTest::mouseClick(brush, Qt::LeftButton);
        if (!pump([&] { return mode() == VXModeDodgeBurn; })) {
            ADD_FAILURE() << "its Brush does not start the tool";
            return nullptr;
        }
        return document()->appState()->dodgeBurnSettings();
    }

    // The Clone & Stamp tool started from its palette button, with a hard brush (it copies the
    // source whole inside its radius), once the canvas has settled.
    struct CloneTool {
        std::shared_ptr<VXCloneAndStampProcessorProtocol> processor;
        VXImageView* canvas = nullptr;
    };
    CloneTool startCloneTool() {
        auto canvasController = preview();
        auto* cloneButton = optiontest::paletteButton(optiontest::mainViewController(), "cloneButton");
        if (!canvasController || !cloneButton) {
            ADD_FAILURE() << "no canvas or no Clone & Stamp button";
            return {};
        }
        QTest::mouseClick(cloneButton, Qt::LeftButton);
        if (!pump([&] { return mode() == VXModeClone && canvasController->cloneAndStampProcessor(); })) {
            ADD_FAILURE() << "the button does not start the tool";
            return {};
        }
        CloneTool tool{canvasController->cloneAndStampProcessor(), optiontest::findWidget<VXImageView>()};
        if (!tool.canvas || !pump(canvasSettles([] { return canvasPixels(); }))) {
            ADD_FAILURE() << "the canvas does not settle";
            return {};
        }
        document()->appState()->cloneAndStampSettings().setSoftness(0);
        return tool;
    }

    // The bracket's middle photo opened alone, and the engine of its document.
    void openOnePhoto(const fs::path& folder, VXVexaProcessor*& engine) {
        openEditor(copied(folder, {"IMG_0960.JPG"}));
        engine = dynamic_cast<VXVexaProcessor*>(document()->imageProcessor().get());
        ASSERT_TRUE(engine);
    }
};

}  // namespace

TEST_F(EditingTools, CloneStampPaintsTheSourceOverTheTargetAppliesAsOneStepAndRedoBringsItsPixelsBack) {
    VX_REQUIRE_TESTDATA(folder, "brackets-ghost-people");
    // A 24-megapixel photograph: the canvas shows it reduced, the stamp works on all of it.
    const fs::path big = folders.root() / "large.jpg";
    ASSERT_TRUE(QImage(QString::fromStdString((folder / "IMG_0960.JPG").string()))
                    .scaled(6000, 4000, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                    .save(QString::fromStdString(big.string()), "JPEG", 95));
    openEditor({big.string()});
    auto doc = document();
    const QImage before = renderOf(*doc);
    ASSERT_EQ(before.size(), QSize(6000, 4000));
    const std::size_t layersBefore = doc->imageProcessor()->layers().size();
    const uint64_t levelBefore = doc->historyManager()->currentLevelOfHistory();

    auto canvasController = preview();
    ASSERT_TRUE(canvasController);
    // The user gives the window more room after it opened: the tool's overlay must follow.
    window()->resize(window()->size() + QSize(500, 300));
    const CloneTool tool = startCloneTool();
    ASSERT_TRUE(tool.processor);
    const auto& clone = tool.processor;
    VXImageView* canvas = tool.canvas;

    // Alt+click (the Option key) picks the source; a click and a drag at the target stamp it.
    const QPoint source(canvas->width() / 4, canvas->height() / 2), target(canvas->width() * 8 / 10, canvas->height() * 2 / 3);
    const double zoom = canvas->croppedImageScale();
    clickAt(canvas, source, Qt::AltModifier);
    ASSERT_TRUE(pump([&] { return canvasController->cloneAndStampView()->mode() == 1; })) << "the source is set";
    EXPECT_EQ(canvas->croppedImageScale(), zoom) << "Alt+click leaves the zoom alone";
    const QImage shownBefore = canvasPixels();
    strokeAt(canvas, target, target + QPoint(30, 0));
    ASSERT_TRUE(pump([&] { return clone->enoughChangesForApply(); })) << "the stroke reached the stamp";
    EXPECT_TRUE(pump([&] { return maxDifference(canvasPixels(), shownBefore) > 20; }, std::chrono::seconds(30)))
        << "the canvas shows the stamp while painting";
    const ns::Size canvasSize = clone->canvasSize();
    const ns::Point from = clone->clonePoint(), to = clone->stampPoint();

    // Apply: one step of the document.
    doc->appState()->onSubbarApplyOrCancel(true);
    ASSERT_TRUE(pump([&] { return mode() != VXModeClone && doc->imageProcessor()->layers().size() == layersBefore + 1; }));
    EXPECT_EQ(doc->historyManager()->currentLevelOfHistory(), levelBefore + 1);
    EXPECT_EQ(doc->historyManager()->undoActionName().value_or(""), "Clone And Stamp: Apply");
    doc->exportService()->setExportImage(nullptr);
    const QImage after = renderOf(*doc);
    ASSERT_EQ(after.size(), before.size());

    // The target area holds the source's pixels; far from the stroke nothing moved.
    const double k = before.width() / canvasSize.width;
    const auto pixel = [&](ns::Point p) { return QPoint(int(p.x * k), int((canvasSize.height - p.y) * k)); };
    const QRect targetArea(pixel(to) - QPoint(10, 10), QSize(20, 20));
    const QRect sourceArea(pixel(from) - QPoint(10, 10), QSize(20, 20));
    EXPECT_GT(worstOf(meanOver(before, targetArea), meanOver(before, sourceArea)), 5) << "a test that can tell them apart";
    EXPECT_LT(worstOf(meanOver(after, targetArea), meanOver(before, sourceArea)), 2) << "the target shows the source";
    const QRect far(QPoint(before.width() / 10, before.height() * 8 / 10), QSize(40, 40));
    EXPECT_LT(worstOf(meanOver(after, far), meanOver(before, far)), 1) << "away from the stroke the picture is as it was";

    doc->historyManager()->undo();
    ASSERT_TRUE(pump([&] { return doc->imageProcessor()->layers().size() == layersBefore; }));
    EXPECT_EQ(doc->historyManager()->currentLevelOfHistory(), levelBefore);
    doc->exportService()->setExportImage(nullptr);
    EXPECT_EQ(maxDifference(renderOf(*doc), before), 0) << "Undo restores the picture exactly";

    // Redo brings back what Undo took away: the layer and its pixels, on the canvas and in the export.
    const QImage shownUndone = canvasPixels();
    doc->historyManager()->redo();
    ASSERT_TRUE(pump([&] { return doc->imageProcessor()->layers().size() == layersBefore + 1; }));
    EXPECT_EQ(doc->historyManager()->currentLevelOfHistory(), levelBefore + 1);
    EXPECT_EQ(doc->historyManager()->undoActionName().value_or(""), "Clone And Stamp: Apply");
    EXPECT_TRUE(pump([&] { return maxDifference(canvasPixels(), shownUndone) > 20; }, std::chrono::seconds(30)))
        << "the canvas shows the patch again";
    doc->exportService()->setExportImage(nullptr);
    EXPECT_EQ(maxDifference(renderOf(*doc), after), 0) << "Redo restores the applied picture exactly";
    doc->resetChanges();
}

// Selecting the layer below a Clone & Stamp layer, as a user does to work on it, leaves the patch
// off the canvas while that layer is selected; the clone layer stays on, its row says so, and
// the export holds the patch.
TEST_F(EditingTools, SelectingTheLayerBelowACloneLayerKeepsItOnAndItsPatchInTheExport) {
    VX_REQUIRE_TESTDATA(folder, "brackets-ghost-people");
    VXVexaProcessor* engine = nullptr;
    openOnePhoto(folder, engine);
    auto doc = document();
    const QImage before = freshRender();
    auto canvasController = preview();
    ASSERT_TRUE(canvasController);
    const CloneTool tool = startCloneTool();
    ASSERT_TRUE(tool.processor);
    const auto& clone = tool.processor;
    VXImageView* canvas = tool.canvas;
    clickAt(canvas, QPoint(canvas->width() / 4, canvas->height() * 2 / 3), Qt::AltModifier);
    ASSERT_TRUE(pump([&] { return canvasController->cloneAndStampView()->mode() == 1; }));
    const QPoint target(canvas->width() * 8 / 10, canvas->height() / 3);
    strokeAt(canvas, target, target + QPoint(30, 0));
    ASSERT_TRUE(pump([&] { return clone->enoughChangesForApply(); }));
    const auto below = engine->activeLayer();
    ASSERT_TRUE(below);
    const std::size_t layersBefore = engine->layers().size();
    doc->appState()->onSubbarApplyOrCancel(true);
    ASSERT_TRUE(pump([&] { return mode() != VXModeClone && engine->layers().size() == layersBefore + 1; }));
    const auto cloneLayer = engine->activeLayer();
    ASSERT_TRUE(cloneLayer && cloneLayer != below);
    const QImage patched = freshRender();
    ASSERT_GT(maxDifference(patched, before), 20) << "a patch the export can be checked for";

    // The rows as a user clicks them, on the layer's name (which hands a click to its row).
    QWidget* win = window();
    auto* list = win->findChild<QWidget*>("VXLayerListViewController");
    ASSERT_TRUE(list);
    const auto rowOf = [&](const std::shared_ptr<VXIPLayer>& layer) -> QWidget* {
        for (auto* row : list->findChildren<QWidget*>("VXLayerViewController")) {
            auto* name = row->findChild<QLineEdit*>("layerNameField");
            if (row->isVisibleTo(list) && name && name->text().toStdString() == layer->name()) return row;
        }
        return nullptr;
    };
    const auto clickRow = [&](const std::shared_ptr<VXIPLayer>& layer) {
        QWidget* row = rowOf(layer);
        ASSERT_TRUE(row) << layer->name();
        auto* name = row->findChild<QLineEdit*>("layerNameField");
        QTest::mouseClick(name, Qt::LeftButton, {}, name->rect().center());
    };
    clickRow(below);
    ASSERT_TRUE(pump([&] { return engine->activeLayer() == below; }));
    EXPECT_TRUE(cloneLayer->isEnabled());
    QWidget* cloneRow = rowOf(cloneLayer);
    ASSERT_TRUE(cloneRow);
    auto* toggle = cloneRow->findChild<QAbstractButton*>("disableStateButton");
    ASSERT_TRUE(toggle);
    EXPECT_EQ(toggle->property("imageName").toString().toStdString(), "layer_on") << "the row does not show the layer switched off";
    EXPECT_EQ(maxDifference(freshRender(), patched), 0) << "the export holds the patch";

    // Selected again, the clone layer is live on the canvas and its switch answers clicks.
    clickRow(cloneLayer);
    ASSERT_TRUE(pump([&] { return engine->activeLayer() == cloneLayer; }));
    EXPECT_TRUE(cloneLayer->isActive() && toggle->isEnabled());
    EXPECT_EQ(maxDifference(freshRender(), patched), 0);
    doc->resetChanges();
}

TEST_F(EditingTools, DodgeAndBurnIsTheIdentityUntilPaintedAndLightensOrDarkensUnderTheBrush) {
    VX_REQUIRE_TESTDATA(folder, "brackets-ghost-people");
    VXVexaProcessor* engine = nullptr;
    ASSERT_NO_FATAL_FAILURE(openOnePhoto(folder, engine));
    auto doc = document();
    const QImage before = freshRender();
    ASSERT_FALSE(before.isNull());

    // The filter as the catalogue adds it, to the bottom layer.
    const auto layer = engine->activeLayer();
    auto filter = engine->effectsProvider().makeAdjustmentLayerWithIdentifier("DodgeBurnAdjustmentLayer", layer);
    ASSERT_TRUE(filter);
    layer->addLayer(filter);
    EXPECT_EQ(maxDifference(freshRender(), before), 0) << "a new dodge and burn filter changes nothing";

    // Its panel's Brush starts the tool.
    VXDodgeBurnSettings* settings = startDodgeAndBurnBrush();
    ASSERT_TRUE(settings);
    EXPECT_EQ(maxDifference(freshRender(), before), 0) << "entering the tool changes nothing";
    auto* canvas = optiontest::findWidget<VXImageView>();
    ASSERT_TRUE(canvas);
    settings->setStrength(100);

    // Darken across the middle: darker there and nowhere else.
    settings->setState(VXDodgeBurnSettings::kBurn);
    const uint64_t level = doc->historyManager()->currentLevelOfHistory();
    optiontest::dragAcross(canvas);
    ASSERT_TRUE(pump([&] { return doc->historyManager()->currentLevelOfHistory() > level; }));
    EXPECT_EQ(doc->historyManager()->undoActionName().value_or(""), "Dodge & Burn: Brush Darken");
    QImage darkened;
    Change burnt;
    ASSERT_TRUE(pump([&] {
        darkened = freshRender();
        burnt = changeBetween(before, darkened);
        return burnt.darker > 500;
    }, std::chrono::seconds(30))) << "the stroke darkens " << burnt.darker << " pixels";
    EXPECT_EQ(burnt.lighter, 0);
    EXPECT_GT(burnt.top, before.height() / 5) << "only under the brush";
    EXPECT_LT(burnt.bottom, before.height() * 4 / 5);

    // Lighten across the same place: lighter than the darkened picture there, again nowhere else.
    settings->setState(VXDodgeBurnSettings::kDodge);
    optiontest::dragAcross(canvas);
    Change lit;
    ASSERT_TRUE(pump([&] {
        lit = changeBetween(darkened, freshRender());
        return lit.lighter > 500;
    }, std::chrono::seconds(30))) << "the stroke lightens " << lit.lighter << " pixels";
    EXPECT_EQ(lit.darker, 0);
    EXPECT_GT(lit.top, before.height() / 5);
    EXPECT_LT(lit.bottom, before.height() * 4 / 5);
    doc->resetChanges();
}

// What is painted comes back as it was painted: a document saved after a dodge-and-burn stroke
// and a brushed filter mask reopens to the same render, to the level.
TEST_F(EditingTools, ASavedDocumentWithPaintedDodgeAndBurnAndABrushedMaskReopensPixelIdentical) {
    VX_REQUIRE_TESTDATA(folder, "brackets-ghost-people");
    VXVexaProcessor* engine = nullptr;
    ASSERT_NO_FATAL_FAILURE(openOnePhoto(folder, engine));
    auto doc = document();
    const QImage before = freshRender();
    auto* canvas = optiontest::findWidget<VXImageView>();
    ASSERT_TRUE(canvas);

    // A new layer whose Exposure is brushed in over a band of the picture through its own mask.
    doc->layerMenus()->addAdjustmentLayerActionShowEffectListController(false);
    ASSERT_EQ(engine->layers().size(), 2u);
    const auto layer = engine->activeLayer();
    std::shared_ptr<VXIPLayer> exposure;
    ASSERT_TRUE(pump([&] { return (exposure = filterNamed(layer, "Exposure")) != nullptr; }, std::chrono::seconds(20)));
    std::shared_ptr<VXFilterViewController> row;
    ASSERT_TRUE(pump([&] { return (row = shownRowOf(exposure)) != nullptr; }, std::chrono::seconds(20)));
    for (const auto& p : *exposure->effects()->front()->parameters())
        if (p && p->identifier() == "Exposure") p->setValue(60);
    auto* header = dynamic_cast<VXAdjustListHeaderController*>(row->headerController());
    ASSERT_TRUE(header);
    row->viewModel()->validateMouseOver(true);
    QCoreApplication::processEvents();
    header->brushButton()->click();
    ASSERT_TRUE(optiontest::pickFromMaskChooser(*header, "Brush"));
    ASSERT_TRUE(pump([&] { return mode() == VXModeBrush && engine->editedLayer() == exposure; }));
    optiontest::dragAcross(canvas);
    ASSERT_TRUE(pump([&] { return optiontest::sumOf(exposure->getMask()) > 0; }, std::chrono::seconds(30)));
    doc->reactionVXUIIdEnterReaction();
    ASSERT_TRUE(pump([&] { return mode() == VXModeHand; }));

    // Dodge and burn painted across the picture's upper part.
    auto filter = engine->effectsProvider().makeAdjustmentLayerWithIdentifier("DodgeBurnAdjustmentLayer", layer);
    ASSERT_TRUE(filter);
    layer->addLayer(filter);
    VXDodgeBurnSettings* settings = startDodgeAndBurnBrush();
    ASSERT_TRUE(settings);
    settings->setStrength(100);
    settings->setState(VXDodgeBurnSettings::kDodge);
    const uint64_t level = doc->historyManager()->currentLevelOfHistory();
    optiontest::dragAcross(canvas);
    ASSERT_TRUE(pump([&] { return doc->historyManager()->currentLevelOfHistory() > level; }));
    QImage painted;
    ASSERT_TRUE(pump([&] {
        painted = freshRender();
        return changeBetween(before, painted).lighter > 500;
    }, std::chrono::seconds(30)));
    doc->reactionVXUIIdEnterReaction();
    ASSERT_TRUE(pump([&] { return mode() == VXModeHand; }));
    painted = freshRender();
    ASSERT_GT(changeBetween(before, painted).lighter, 500);

    const fs::path package = folders.root() / "painted.vxcor2";
    ASSERT_NO_FATAL_FAILURE(saveWithCtrlS(package));
    controller()->openDocumentsWithContentsOfURLs({ns::URL::fileURLWithPath(package.string())});
    ASSERT_TRUE(pump([&] {
        auto d = document();
        return d && d != doc && d->documentLoaded() && mode() == VXModeHand;
    }));
    auto reopened = document();
    EXPECT_EQ(layerNames(*reopened), layerNames(*doc));
    QImage again;
    // The reopened layers come in as their textures and masks are read: the render settles.
    pump([&] {
        again = freshRender();
        return maxDifference(again, painted) == 0;
    }, std::chrono::seconds(30));
    ASSERT_EQ(again.size(), painted.size());
    EXPECT_EQ(maxDifference(again, painted), 0) << "the reopened document renders as the saved one did";
}

// An export is rendered at the depth and in the colour space it writes: a 16-bit export right
// after an 8-bit one (a JPEG, then a 16-bit TIFF) holds the picture's own levels, not the JPEG's
// 256 spread over 16 bits.
TEST_F(EditingTools, ASixteenBitExportAfterAnEightBitOneHoldsMoreThan256Levels) {
    openEditor(samples());
    auto doc = document();
    const ns::Size size = doc->imageProcessor()->imageSize();
    auto exported = [&](uint64_t depth, int64_t space = VXImageColorSpaceNone) {
        auto image = std::make_shared<std::optional<imageio::ImageRef>>();
        doc->generateImageForExport([image](imageio::ImageRef picture) { *image = picture; }, size, space, depth);
        pump([&] { return image->has_value(); });
        return image->value_or(nullptr);
    };
    // The distinct values of the image's first channel, and whether all are multiples of 257.
    auto levels = [](const imageio::Image& image, bool& spread) {
        std::set<uint16_t> seen;
        spread = true;
        const size_t step = image.componentsPerPixel();
        for (size_t y = 0; y < image.height; ++y) {
            const auto* row = reinterpret_cast<const uint16_t*>(image.pixels.data() + y * image.bytesPerRow);
            for (size_t x = 0; x < image.width; ++x) {
                seen.insert(row[x * step]);
                spread = spread && row[x * step] % 257 == 0;
            }
        }
        return seen.size();
    };
    const imageio::ImageRef jpeg = exported(8);
    ASSERT_TRUE(jpeg);
    EXPECT_EQ(jpeg->bitsPerComponent, 8u);
    const imageio::ImageRef tiff = exported(16);
    ASSERT_TRUE(tiff);
    ASSERT_EQ(tiff->bitsPerComponent, 16u);
    bool spread = false;
    EXPECT_GT(levels(*tiff, spread), 256u);
    EXPECT_FALSE(spread) << "the 8-bit export's levels, only spread over 16 bits";
    // As the only export, the same document's 16-bit image is the same.
    doc->exportService()->setExportImage(nullptr);
    const imageio::ImageRef alone = exported(16);
    ASSERT_TRUE(alone);
    EXPECT_TRUE(alone->pixels == tiff->pixels);
    // In another colour space the export is that space's render, not the kept sRGB one converted
    // (clipped to sRGB's gamut first).
    doc->exportService()->setExportImage(nullptr);
    ASSERT_TRUE(exported(16, VXImageColorSpaceSRGB));
    const imageio::ImageRef wide = exported(16, VXImageColorSpaceProPhotoRGB);
    ASSERT_TRUE(wide);
    doc->exportService()->setExportImage(nullptr);
    const imageio::ImageRef wideAlone = exported(16, VXImageColorSpaceProPhotoRGB);
    ASSERT_TRUE(wideAlone);
    ASSERT_EQ(wide->pixels.size(), wideAlone->pixels.size());
    EXPECT_TRUE(wide->pixels == wideAlone->pixels);
    doc->resetChanges();
}

TEST_F(EditingTools, ABlendModeChosenAfterAnEditIsOneUndoableStepAfterIt) {
    openEditor(samples());
    auto doc = document();
    auto* engine = dynamic_cast<VXVexaProcessor*>(doc->imageProcessor().get());
    ASSERT_TRUE(engine);
    doc->layerMenus()->addAdjustmentLayerActionShowEffectListController(false);
    ASSERT_EQ(engine->layers().size(), 2u);
    const auto layer = engine->activeLayer();
    const auto history = doc->historyManager();
    // An edit first: the layer's Saturation filter switched off.
    std::shared_ptr<VXIPLayer> saturation;
    for (const auto& sub : layer->subLayers())
        if (sub->name() == "Saturation") saturation = sub;
    ASSERT_TRUE(saturation);
    // The layer's own step ends with this pass of the run loop; the edit is a step of its own.
    ns::RunLoop::main().runUntilIdle();
    saturation->setEnabled(false);
    ns::RunLoop::main().runUntilIdle();
    const uint64_t level = history->currentLevelOfHistory();
    const auto lastStep = [&] { return history->actionNameOfLevel(history->currentLevelOfHistory()).value_or(""); };
    const auto steps = [&] {
        std::string all;
        for (uint64_t l = 0; l <= history->levelsOfHistory(); ++l) all += history->actionNameOfLevel(l).value_or("-") + " | ";
        return all + " at " + std::to_string(history->currentLevelOfHistory());
    };
    ASSERT_NE(lastStep().find("Saturation"), std::string::npos) << steps();

    auto main = optiontest::mainViewController();
    auto toolbar = main ? std::dynamic_pointer_cast<VXToolbarViewController>(main->toolHandler()) : nullptr;
    auto list = toolbar ? std::dynamic_pointer_cast<VXLayerListViewController>(toolbar->layersList()) : nullptr;
    auto header = list ? std::dynamic_pointer_cast<VXLayersListHeaderController>(list->header()) : nullptr;
    ASSERT_TRUE(header);
    auto* blend = header->blendModeButton();
    QWidget* win = window();
    QTest::mouseClick(win->windowHandle(), Qt::LeftButton, {}, blend->mapTo(win, blend->rect().center()));
    auto menu = header->shownMenu();
    ASSERT_TRUE(menu && menu->shownPopoverController());
    const auto blendOf = [&] { return layer->blendMode() ? layer->blendMode()->identifier() : std::string("Normal"); };
    // The pointer passes Multiply on its way and the release chooses it.
    const auto multiply = hoverUntil(menu, [&] { return blendOf() == "Multiply"; });
    ASSERT_TRUE(multiply);
    // The hand rests before it lets go: the run loop turns between the two.
    ns::RunLoop::main().runUntilIdle();
    releaseOn(menu, *multiply);
    QCoreApplication::processEvents();
    ASSERT_TRUE(pump([&] { return !menu->shownPopoverController(); }));

    EXPECT_EQ(blendOf(), "Multiply");
    EXPECT_EQ(history->currentLevelOfHistory(), level + 1) << "the choice is one step after the edit: " << steps();
    EXPECT_NE(lastStep().find("Blend"), std::string::npos) << lastStep();
    EXPECT_FALSE(history->canRedo()) << "and nothing waits in Redo: " << history->redoActionName().value_or("");
    ASSERT_TRUE(history->canUndo());
    EXPECT_NE(history->undoActionName().value_or("").find("Blend"), std::string::npos) << history->undoActionName().value_or("");

    history->undo();
    ASSERT_TRUE(pump([&] { return blendOf() == "Normal"; })) << "Undo takes the blend back";
    EXPECT_FALSE(saturation->isEnabled()) << "and leaves the edit in place";
    EXPECT_NE(history->undoActionName().value_or("").find("Saturation"), std::string::npos) << history->undoActionName().value_or("");
    EXPECT_TRUE(history->canRedo());
    history->redo();
    ASSERT_TRUE(pump([&] { return blendOf() == "Multiply"; })) << "Redo brings it back";
    EXPECT_FALSE(saturation->isEnabled());
    doc->resetChanges();
}

TEST_F(EditingTools, ARightClickOnAFiltersHeaderOpensItsMenuWhichDeletesItAloneAndChoosesItsBlend) {
    openEditor(samples());
    auto doc = document();
    auto* engine = dynamic_cast<VXVexaProcessor*>(doc->imageProcessor().get());
    ASSERT_TRUE(engine);
    doc->layerMenus()->addAdjustmentLayerActionShowEffectListController(false);
    const auto layer = engine->activeLayer();
    const auto history = doc->historyManager();
    const auto contrast = filterNamed(layer, "Contrast"), exposure = filterNamed(layer, "Exposure");
    ASSERT_TRUE(contrast && exposure);
    exposure->effects()->front()->parameters()->front()->setValue(1.5);
    ns::RunLoop::main().runUntilIdle();
    const std::size_t filters = layer->subLayers().size();
    std::shared_ptr<VXFilterViewController> row;
    ASSERT_TRUE(pump([&] { return (row = shownRowOf(contrast)) != nullptr; }, std::chrono::seconds(20)));
    ASSERT_TRUE(row->menuController()) << "every row has its menu";

    // A right-click on the header, as the pointer delivers it, opens the filter's menu.
    const auto rightClick = [&](const std::shared_ptr<VXFilterViewController>& r) {
        QWidget* header = r->headerController()->headerViewController().view();
        QTest::mouseClick(header, Qt::RightButton, {}, QPoint(header->width() / 2, header->height() / 2));
        QCoreApplication::processEvents();
    };
    rightClick(row);
    auto menu = row->menuController()->shownMenu();
    ASSERT_TRUE(row->menuController()->menuShown() && menu && menu->shownPopoverController());
    auto remove = itemTitled(menu, "Delete");
    ASSERT_TRUE(remove && remove->isEnabled());
    const uint64_t level = history->currentLevelOfHistory();
    remove->perform();
    menu->close();
    ns::RunLoop::main().runUntilIdle();
    EXPECT_EQ(layer->subLayers().size(), filters - 1);
    EXPECT_FALSE(filterNamed(layer, "Contrast")) << "that filter is gone";
    EXPECT_TRUE(filterNamed(layer, "Exposure")) << "and the others stay";
    EXPECT_EQ(history->currentLevelOfHistory(), level + 1) << "in one step";
    history->undo();
    ns::RunLoop::main().runUntilIdle();
    EXPECT_EQ(layer->subLayers().size(), filters);
    EXPECT_TRUE(filterNamed(layer, "Contrast")) << "Undo brings it back";
    ASSERT_EQ(history->currentLevelOfHistory(), level);
    ns::RunLoop::main().runUntilIdle();

    // The blend of another filter, previewed while pointed at and chosen with a release.
    const auto brighter = filterNamed(layer, "Exposure");
    ASSERT_TRUE(pump([&] { return (row = shownRowOf(brighter)) != nullptr; }, std::chrono::seconds(20)));
    const QImage before = freshRender();
    rightClick(row);
    menu = row->menuController()->shownMenu();
    ASSERT_TRUE(menu && menu->shownPopoverController());
    auto blend = itemTitled(menu, "Blend");
    ASSERT_TRUE(blend && blend->isEnabled() && blend->submenu());
    auto modes = blend->submenu();
    modes->popUpFromView(row->headerController()->headerViewController().view());
    const auto blendOf = [&] { return brighter->blendMode() ? brighter->blendMode()->identifier() : std::string("Normal"); };
    const auto multiply = hoverUntil(modes, [&] { return blendOf() == "Multiply"; });
    ASSERT_TRUE(multiply) << "pointing at a mode previews it";
    ns::RunLoop::main().runUntilIdle();
    releaseOn(modes, *multiply);
    ns::RunLoop::main().runUntilIdle();
    EXPECT_EQ(blendOf(), "Multiply");
    EXPECT_EQ(history->currentLevelOfHistory(), level + 1) << "the choice is one step";
    EXPECT_FALSE(history->canRedo());
    EXPECT_GT(maxDifference(freshRender(), before), 20) << "and the picture shows it";
    doc->resetChanges();
}

TEST_F(EditingTools, TheLUTPanelTellsWhyItRefusesAFileKeepsTheTableAndReadsALoneRangeAsTheDomain) {
    VX_REQUIRE_TESTDATA(folder, "brackets-ghost-people");
    VXVexaProcessor* engine = nullptr;
    ASSERT_NO_FATAL_FAILURE(openOnePhoto(folder, engine));
    auto doc = document();
    const auto layer = engine->activeLayer();
    auto filter = engine->effectsProvider().makeAdjustmentLayerWithIdentifier("LUTMappingAdjustmentLayer", layer);
    ASSERT_TRUE(filter);
    layer->addLayer(filter);
    std::shared_ptr<VXLUTMappingEffectViewController> panel;
    ASSERT_TRUE(pump([&] {
        auto row = shownRowOf(filter);
        const auto& body = row ? row->toolController() : nullptr;
        for (const auto& c : body ? body->rowControllers() : std::vector<std::shared_ptr<ns::ViewController>>{})
            if (auto lut = std::dynamic_pointer_cast<VXLUTMappingEffectViewController>(c)) panel = lut;
        return panel != nullptr;
    }, std::chrono::seconds(20)));
    const auto write = [&](const char* name, const std::string& text) {
        const fs::path path = folders.root() / name;
        std::ofstream(path, std::ios::binary) << text;
        return path.string();
    };
    const auto load = [&](const std::string& path) {
        openPanels->answer = {path};
        panel->loadLutFileAction();
        ns::RunLoop::main().runUntilIdle();
    };
    const auto recent = [] { return VXLUTMappingEffectViewController::recentLutPaths(); };

    // A table the effect takes, the one in use.
    const QImage plain = freshRender();
    const std::string good = write("lifted.cube", rangedCube("LUT_3D_INPUT_RANGE 0 2"));
    load(good);
    const QImage lifted = freshRender();
    ASSERT_GT(maxDifference(lifted, plain), 20) << "the table maps the picture";
    EXPECT_EQ(panel->chooseLutButton()->text(), QString("lifted"));
    ASSERT_FALSE(recent().empty());
    EXPECT_EQ(recent().front(), good);

    // A damaged table: an alert naming the file and the reason, the old table kept.
    const std::string damaged = write("damaged.3dl", "0 64 128 192 256 320 384 448 512 576 640 704 768 832 896 960 1023\n0 0 0\n1023 0");
    const std::size_t alertsBefore = alerts->shown.size();
    load(damaged);
    ASSERT_EQ(alerts->shown.size(), alertsBefore + 1) << "the user is told";
    const ns::Alert& told = alerts->shown.back();
    EXPECT_NE(told.informativeText.find("damaged.3dl"), std::string::npos) << told.informativeText;
    EXPECT_GT(told.informativeText.size(), std::string("\u201Cdamaged.3dl\u201D: .").size()) << "with the reason";
    EXPECT_EQ(panel->chooseLutButton()->text(), QString("lifted")) << "the title keeps the table in use";
    const auto listed = recent();
    EXPECT_EQ(std::count(listed.begin(), listed.end(), damaged), 0) << "the refused file is not recent";
    EXPECT_EQ(maxDifference(freshRender(), lifted), 0) << "the picture keeps the old table";

    // The same table with its domain given by a lone 1-D range line: read over that range.
    load(write("lifted-1d-range.cube", rangedCube("LUT_1D_INPUT_RANGE 0 2")));
    EXPECT_EQ(panel->chooseLutButton()->text(), QString("lifted-1d-range"));
    const QImage ranged = freshRender();
    EXPECT_LE(maxDifference(ranged, lifted), 1) << "the same mapping as with its 3-D range line";
    doc->resetChanges();
}
