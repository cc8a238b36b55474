// The curve and look-up-table panels over the engine's own processor, as the injector makes it:
// a drag in the curve editor renders as one history step that undo takes back, and a table file
// chosen through the open panel changes the render.
#include "Toolbar/PanelFixture.h"

#include "support/TestData.h"

#include "Classes/Application/UserStories/Toolbar/Controllers/CustomEffectViewControllers/VXLUTMappingEffectViewController/VXLUTMappingEffectViewController.h"
#include "Classes/Application/UserStories/Toolbar/Controllers/VXCurveEffectViewController/VXCurveEffectViewController.h"
#include "Classes/Application/UserStories/Toolbar/Controllers/VXCurveEffectViewController/VXCurveView.h"
#include "Classes/Common/Views/VXButton.h"
#include "Classes/Common/Views/VXVelmoraSliderView.h"
#include "Platform/AppKit/Qt/OpenPanel.h"
#include "Platform/AppKit/Qt/SavePanel.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/VXClasses/VXBaseInjectorService.h"
#include "VXCore/Categories/NSFileManager+ContainerDirectory.h"
#include "VXCore/ImageProcessing/VXImageProtocol.h"
#include "VXCore/ImageProcessing/VXVexaProcessor.h"

namespace {

using namespace paneltest;

// The mean of each channel of the low-resolution render.
std::array<double, 3> channelMeans(VXImageProcessorProtocol& processor) {
    // The completion handler fills these two locals by reference, so the function has to stay in
    // its wait below until the handler has run.
    std::shared_ptr<VXImageProtocol> image;
    bool done = false;
    processor.processLowResAndClampResultWithCompletionHandler([&](auto preview, auto, auto, auto, ns::Size, ns::Rect) {
        image = preview;
        done = true;
    });
    std::array<double, 3> sums{};
    // A render that does not arrive within 120 seconds, a null image or one without float data
    // gives -1 for each channel. No mean of a real picture is negative, so the caller's check that
    // the first reading is above 0 stops the test there.
    if (!ns::RunLoop::main().runUntil([&] { return done; }, std::chrono::seconds(120)) || !image || !image->floatImageData())
        return {-1, -1, -1};
    const float* data = image->floatImageData();
    const std::size_t n = std::size_t(image->imageWidth()) * std::size_t(image->imageHeight());
    // The floats are interleaved, three to a pixel, with no padding between rows: channel c of
    // pixel i is at i * 3 + c, so the second channel of pixel 2 is data[7].
    for (std::size_t i = 0; i < n; ++i)
        for (int c = 0; c < 3; ++c) sums[std::size_t(c)] += data[i * 3 + std::size_t(c)];
    for (double& s : sums) s /= double(n);
    return sums;
}

// Holds one loaded document and its processor for the length of a test. Panels made from it are
// declared after it in the tests, so they are destroyed first, while the document and the
// processor still exist.
struct EngineDocument {
    std::shared_ptr<VXDocument> document = std::make_shared<VXDocument>();
    std::shared_ptr<VXVexaProcessor> processor;
    explicit EngineDocument(const std::string& file) {
        // The bundle path and the class binding are static settings, not part of the document, and
        // both are in place before the picture is loaded.
        ns::Bundle::setMainBundlePath(VX_SOURCE_DIR);
        VXBaseInjectorService::bindImplementationClass("VXImageProcessorProtocol", "");
        // The processor can be null after a failed load. The constructor does not report it, so
        // each test asserts the processor and its active layer before calling addFilter, which
        // dereferences both.
        processor = loadEngineDocument(*document, file);
    }
    ~EngineDocument() {
        // The queue is cancelled first, then the main loop is drained. Members are destroyed after
        // this body ends, so callbacks that are still pending run while the document and the
        // processor are alive. The bundle path is cleared last, once nothing queued can still read
        // it.
        if (processor) processor->cancelProcessingQueue();
        ns::RunLoop::main().runUntilIdle();
        ns::Bundle::setMainBundlePath({});
    }
    std::shared_ptr<VXIPLayer> addFilter(const std::string& identifier) {
        auto layer = processor->effectsProvider().makeAdjustmentLayerWithIdentifier(identifier, processor->activeLayer());
        // A layer without effects is turned away before it is attached, so the document stays
        // unchanged and panelFor can take the first effect without a check of its own.
        if (!layer || !layer->effects() || layer->effects()->empty()) return nullptr;
        processor->activeLayer()->addLayer(layer);
        // Work that adding the layer put on the main loop runs here, so the readings and step
        // counts a test takes next already include it.
        ns::RunLoop::main().runUntilIdle();
        return layer;
    }
    template <class View>
    std::shared_ptr<View> panelFor(const std::shared_ptr<VXIPLayer>& layer) {
        // The panel edits the layer's first effect, so the layer must come from addFilter or have
        // at least one effect. The model is handed over before view() is called, which means the
        // view is built with its effect already known.
        auto model = std::make_shared<VXEffectViewModel>(document);
        model->setEffect(layer->effects()->front());
        model->setLayer(layer);
        auto view = std::make_shared<View>();
        view->setViewModel(model);
        view->view()->show();
        return view;
    }
};

void send(QWidget* target, QEvent::Type type, QPointF at, Qt::MouseButtons buttons) {
    // Qt separates the button that caused an event from the buttons held during it. A move has no
    // causing button but reports the left one as held; a release is caused by the left button, and
    // the caller passes NoButton because nothing is held afterwards.
    QMouseEvent e(type, at, target->mapToGlobal(at), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons,
                  Qt::NoModifier);
    QApplication::sendEvent(target, &e);
    pumpLikeTheApplication();
}

TEST(CustomPanelsRealEngine, LiftingTheCurvesMiddleBrightensTheRenderAsOneStepAndUndoRestoresIt) {
    VX_REQUIRE_TESTDATA(file, "brackets-ghost-people/IMG_0960.JPG");
    EngineDocument d(file.string());
    ASSERT_TRUE(d.processor && d.processor->activeLayer());
    auto layer = d.addFilter("CurvesAdjustmentLayer");
    ASSERT_TRUE(layer);
    // Both the brightness and the step count are taken after the curve layer was added, so the
    // later comparisons measure the drag alone and not the new layer.
    const double before = renderedMean(*d.processor);
    ASSERT_GT(before, 0);
    auto history = d.document->historyManager();
    const auto stepsBefore = history->historyDictsArray().size();
    auto panel = d.panelFor<VXCurveEffectViewController>(layer);
    VXCurveView* editor = panel->curveView();
    ASSERT_TRUE(editor);

    // Press on the identity curve's middle and lift it by a fifth, in pointer steps.
    const auto at = [editor](double x, double y) {
        // Curve coordinates run from 0 to 1 with y growing upwards, while Qt's y grows downwards,
        // hence the subtraction from the height. Without it the drag from 0.5 to 0.7 would pull
        // the curve down and darken the picture.
        const ns::Point p = VXCurveView::convertRelativePoint({x, y}, VXCurveView::curveBounds());
        return QPointF(p.x, editor->height() - p.y);
    };
    send(editor, QEvent::MouseButtonPress, at(0.5, 0.5), Qt::LeftButton);
    // Five moves of 0.04 pass through 0.54, 0.58, 0.62 and 0.66 and end at 0.7, where the button
    // is released. A step recorded for each move would show up below as five instead of one.
    for (int i = 1; i <= 5; ++i) send(editor, QEvent::MouseMove, at(0.5, 0.5 + 0.04 * i), Qt::LeftButton);
    send(editor, QEvent::MouseButtonRelease, at(0.5, 0.7), Qt::NoButton);
    // The identity curve has two end knots, and the press adds a third between them, which is why
    // the dragged knot has index 1.
    ASSERT_EQ(editor->knots().size(), 3u);
    EXPECT_NEAR(editor->knots()[1].y, 0.7, 0.01);
    // The step is recorded some time after the release. The wait ends at the first new step, and
    // the loop is then drained so that a second one still queued would be counted by the equality
    // check.
    ASSERT_TRUE(ns::RunLoop::main().runUntil([&] { return history->historyDictsArray().size() > stepsBefore; },
                                             std::chrono::seconds(60)));
    ns::RunLoop::main().runUntilIdle();
    EXPECT_EQ(history->historyDictsArray().size(), stepsBefore + 1);
    const double after = renderedMean(*d.processor);
    EXPECT_GT(after, before + 0.02);

    history->undo();
    // The editor falling back to its two end knots shows that the undo has reached the panel, so
    // the render is read only after that. The tolerance of 1e-6 is far below the 0.02 the drag had
    // to add.
    ASSERT_TRUE(ns::RunLoop::main().runUntil([&] { return editor->knots().size() == 2; }, std::chrono::seconds(60)));
    EXPECT_NEAR(renderedMean(*d.processor), before, 1e-6);
}

// Takes the place of the open dialog: it writes the prepared path into the panel and reports OK at
// once, so no window waits for a user.
struct ScriptedPanel : ns::OpenPanelPresenter {
    std::string answer;
    int present(ns::OpenPanel& panel) override {
        panel.paths = {answer};
        return ns::ModalResponseOK;
    }
};

TEST(CustomPanelsRealEngine, ATableFileChosenThroughTheOpenPanelChangesTheColoursAndTitlesTheButton) {
    VX_REQUIRE_TESTDATA(file, "brackets-ghost-people/IMG_0960.JPG");
    VX_REQUIRE_TESTDATA(table, "luts/kdenlive/TEAL_ORANGE.cube");
    // This is another static setting, separate from the document, so the test sets it again at its
    // end.
    NSFileManagerContainerDirectory::configureWithContainerIdentifier("group.lutengine");
    EngineDocument d(file.string());
    ASSERT_TRUE(d.processor && d.processor->activeLayer());
    auto layer = d.addFilter("LUTMappingAdjustmentLayer");
    ASSERT_TRUE(layer);
    const auto before = channelMeans(*d.processor);
    ASSERT_GT(before[0], 0);
    auto panel = d.panelFor<VXLUTMappingEffectViewController>(layer);
    EXPECT_EQ(panel->chooseLutButton()->text(), QString("Choose LUT"));
    auto presenter = std::make_shared<ScriptedPanel>();
    presenter->answer = table.string();
    // The call returns the presenter it replaces, which is put back straight after the action so
    // that later tests do not get this answer. The panel therefore has to ask for its file before
    // loadLutFileAction returns.
    const auto previous = ns::setOpenPanelPresenter(presenter);
    panel->loadLutFileAction();
    ns::setOpenPanelPresenter(previous);
    ns::RunLoop::main().runUntilIdle();
    // The button takes the file's name without its extension: TEAL_ORANGE.cube becomes
    // TEAL_ORANGE.
    EXPECT_EQ(panel->chooseLutButton()->text(), QString("TEAL_ORANGE"));
    const auto after = channelMeans(*d.processor);
    double change = 0;
    // The channels are compared one by one because a colour table can raise one and lower another.
    // With +0.05 in the first and -0.05 in the third the overall mean would not move, but the
    // largest change is still 0.05.
    for (int c = 0; c < 3; ++c) change = std::max(change, std::fabs(after[std::size_t(c)] - before[std::size_t(c)]));
    EXPECT_GT(change, 0.01);
    NSFileManagerContainerDirectory::configureWithContainerIdentifier("");
}

}  // namespace
