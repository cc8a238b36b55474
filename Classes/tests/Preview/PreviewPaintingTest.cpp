// Painting on the canvas: how brush, erase, dodge-and-burn and clone strokes reach their
// targets, with the pen pressure and the partial results of a running stroke.
#include <QApplication>
#include <QKeyEvent>
#include <QWidget>
#include <cmath>
#include <string>
#include <vector>

#include "Classes/Application/UserStories/Preview/Controllers/VXEraseModeController/VXEraseModeController.h"
#include "Classes/Service/Services/VXAppStateService.h"
#include "Classes/Service/Services/VXModes.h"
#include "Classes/Service/Services/VXToolSettings.h"
#include "Platform/ImageIO/Path.h"
#include "Platform/VXClasses/VXTCropDescription.h"
#include "Preview/PreviewControllerFixture.h"
#include "VXCore/ImageProcessing/VXCloneAndStampProcessorProtocol.h"
#include "VXCore/ImageProcessing/VXIPLayer.h"
#include "VXCore/ImageProcessing/VXLayerMaskProtocol.h"

namespace {

// A mask editor that writes down what it is asked.
struct FakeMask : VXLayerMaskProtocol {
    // The field order is the argument order of updateAtRelativePoint, which fills it as an
    // aggregate.
    struct Dab {
        double x, y, radius, opacity, softness;
    };
    // Stroke events and mode changes go in here in the order they come. Dabs are kept apart, so
    // the tests can check the order of calls without listing the dabs.
    std::vector<std::string> calls;
    std::vector<Dab> dabs;
    bool erase = false, stroking = false;
    // The controller sets these for a stroke; the tests call them to play the partial results of a
    // running one.
    PreviewCallback preview, maskPreview, lowResMaskPreview;
    ns::Rect roi_{};
    ns::Size size_{};

    void updateAtRelativePoint(double x, double y, double r, double o, double s) override { dabs.push_back({x, y, r, o, s}); }
    void generateGradientWithBlend(double, ns::Point, double, bool, bool) override {}
    void generateRadialGradientWithPoint(ns::Point, double, double, double, double, bool, bool) override {}
    void generatePolygon(const imageio::Path&, ns::Size, ns::Rect, const PolygonCallback&) override {}
    void updateMask() override {}
    void updateMaskDeleted(bool) override {}
    // Goes through the other entry, so a stroke is logged once, as "begin" or as "begin lowres",
    // whichever way it is started.
    void beginStroke() override { beginStrokeUpdatePreview(false); }
    void beginStrokeUpdatePreview(bool lowRes) override {
        calls.push_back(lowRes ? "begin lowres" : "begin");
        stroking = true;
    }
    void endStroke() override {
        calls.push_back("end");
        stroking = false;
    }
    void cancelStroke() override {}
    void clearMaskWithNextDelete(bool) override {}
    void fillMask() override {}
    void invertMask() override {}
    void applyGradient() override {}
    void finishDrawing() override {}
    void setBrushStack(const std::optional<ns::Array>&) override {}
    ns::Array brushStack() const override { return {}; }
    void createBrushController() override {}
    void resetState() override {}
    void applyFeatherAndDensity() override { calls.push_back("feather"); }
    bool eraseMode() const override { return erase; }
    // Logs even if the value does not change, so a first stroke that paints still shows "paint"
    // before "begin".
    void setEraseMode(bool e) override {
        erase = e;
        calls.push_back(e ? "erase" : "paint");
    }
    uint64_t brushMode() const override { return 0; }
    void setBrushMode(uint64_t) override {}
    std::shared_ptr<VXIPLayer> parent() const override { return nullptr; }
    void setParent(const std::weak_ptr<VXIPLayer>&) override {}
    const PreviewCallback& updatePreviewCallback() const override { return preview; }
    void setUpdatePreviewCallback(PreviewCallback c) override { preview = std::move(c); }
    const PreviewCallback& updateMaskPreviewCallback() const override { return maskPreview; }
    void setUpdateMaskPreviewCallback(PreviewCallback c) override { maskPreview = std::move(c); }
    const PreviewCallback& updateLowResMaskPreviewCallback() const override { return lowResMaskPreview; }
    void setUpdateLowResMaskPreviewCallback(PreviewCallback c) override { lowResMaskPreview = std::move(c); }
    ns::Rect roi() const override { return roi_; }
    void setRoi(ns::Rect r) override { roi_ = r; }
    ns::Size size() const override { return size_; }
    void setSize(ns::Size s) override { size_ = s; }
    double density() const override { return 1; }
    void setDensity(double) override {}
    double feather() const override { return 0; }
    void setFeather(double) override {}
    const std::optional<std::string>& historyMaskName() const override { return name; }
    // Both questions follow begin and end, so the controller sees an open stroke until it closes
    // it.
    bool strokeInProgress() const override { return stroking; }
    bool paintingStarted() const override { return stroking; }
    // historyMaskName returns a reference, so the empty value has to live in a member.
    std::optional<std::string> name;
};

struct FakeClone : PreviewFakeCloneProcessor {
    FakeClone() : PreviewFakeCloneProcessor({400, 300}) {}
};

// A lasso controller over a stand-in mask editor that keeps the polygon it is given.
struct PolygonMask : FakeMask {
    // Empty until a polygon arrives, which keeps "no polygon" apart from an empty path.
    std::optional<imageio::Path> path;
    ns::Size imageSize{};
    // Counted apart from the path, since a lasso stroke may be finished without a polygon.
    int finished = 0;
    void finishDrawing() override { ++finished; }
    void generatePolygon(const imageio::Path& p, ns::Size size, ns::Rect, const PolygonCallback&) override {
        path = p;
        imageSize = size;
    }
};
struct TestEraseModeController : VXEraseModeController {
    using VXEraseModeController::VXEraseModeController;
    std::shared_ptr<PolygonMask> editor = std::make_shared<PolygonMask>();
    // Gives the same editor for whichever layer is asked about, so the tests can look into it
    // afterwards.
    std::shared_ptr<VXLayerMaskProtocol> maskEditorOfLayer(VXIPLayer&) override { return editor; }
};

// Replaces three ways out of the controller, to the edited mask, the reaction marks and the
// history, with records the tests can read.
struct PaintController : TestPreviewController {
    std::shared_ptr<FakeMask> mask = std::make_shared<FakeMask>();
    std::vector<std::string> history;
    std::vector<int64_t> marks;
    std::shared_ptr<VXLayerMaskProtocol> editedLayerMask() override { return mask; }
    void reactionMark(int64_t mark) override { marks.push_back(mark); }
    void registerHistoryWithActionName(const std::string& name) override { history.push_back(name); }
};

class PreviewPaintingTest : public PreviewControllerTest {
protected:
    // The base goes first, since the document and the processor come from it. A second controller
    // is then built on the same document, with the recording overrides in place.
    void SetUp() override {
        PreviewControllerTest::SetUp();
        paint = std::make_shared<PaintController>();
        paint->view();
        paint->setMainModel(document);
        // Called off so that background work for this controller does not run into the painting
        // tests.
        paint->cancelUpdatingCroppedBackground();
        paint->cancelUpdatingNotCroppedBackground();
        paint->installWorkingProcessor(processor);
        layer = VXIPLayer::initWithDefaultSettings();
        // The history entries checked below start with this name.
        layer->setName("Layer 2");
        processor->edited = layer;
    }
    // The controller goes before the base takes its own objects down.
    void TearDown() override {
        paint.reset();
        PreviewControllerTest::TearDown();
    }
    std::shared_ptr<VXAppStateService> state() { return document->appState(); }
    FakeMask& mask() { return *paint->mask; }
    // Note the order: pressure comes before scale here, the other way round in drawAtPoint. The
    // fourth argument is 1 for a dab; the tests pass 0 there to start a stroke.
    void dab(ns::Point p, double pressure = 1, double scale = 1) { paint->drawAtPoint(p, scale, pressure, 1, false); }

    std::shared_ptr<PaintController> paint;
    std::shared_ptr<VXIPLayer> layer;
};

TEST_F(PreviewPaintingTest, ABrushStrokeBeginsDabsAtTheRelativeRadiusAndEnds) {
    state()->forceTransit(VXModeBrush);
    paint->imageViewDidBeginDrawing(paint->imageView());
    EXPECT_TRUE(paint->strokeInProgress());
    const auto p = paint->obtainPreviewRequestParametersForScale(1.0);
    // The stroke must hand the mask the region and size the canvas is showing, or its partial
    // results would not match and would be dropped.
    EXPECT_TRUE(p.matches(mask().roi(), mask().size()));
    EXPECT_TRUE(mask().preview);
    EXPECT_FALSE(mask().maskPreview);  // the mask is not shown
    // The kind of stroke is set before the stroke is opened.
    EXPECT_EQ(mask().calls, (std::vector<std::string>{"paint", "begin"}));

    // Canvas 4000 × 3000: the radius is relative to 3000 at the zoom.
    paint->setUpdateLowResRequestID(std::string("slow"));
    dab({0.25, 0.75}, 1, 0.5);
    ASSERT_EQ(mask().dabs.size(), 1u);
    // At a zoom of 0.5 a brush of 50 covers twice as much of the picture: 50 / 3000 / 0.5, about
    // 0.033.
    EXPECT_NEAR(mask().dabs[0].radius, 50.0 / 3000 / 0.5, 1e-6);
    EXPECT_EQ(mask().dabs[0].x, 0.25);
    EXPECT_EQ(mask().dabs[0].opacity, 100);
    EXPECT_EQ(mask().dabs[0].softness, 100);
    EXPECT_FALSE(paint->updateLowResRequestID());

    paint->imageViewDidEndDrawing(paint->imageView());
    EXPECT_FALSE(paint->strokeInProgress());
    EXPECT_FALSE(mask().preview);
    // Feather and density come last, once the stroke has ended.
    EXPECT_EQ(mask().calls.back(), "feather");
    // A plain stroke registers nothing through this call, unlike the strokes with Shift further
    // down.
    EXPECT_TRUE(paint->history.empty());
}

TEST_F(PreviewPaintingTest, NoDabWithoutARadiusAndTheEraseToolIgnoresTheBrushAndThePen) {
    VXBrushSettings& brush = state()->brushSettings();
    // Pen control, softness and opacity are all set away from what the erase tool should use, so a
    // value leaking over would show.
    brush.setPenAdjustRadius(true);
    brush.setPenAdjustOpacity(true);
    brush.setSoftness(30);
    brush.setOpacity(40);
    state()->forceTransit(VXModeBrush);
    paint->drawAtPoint({}, 1, 0, 0, false);
    // With the pen steering the radius, a pressure of 0 leaves a radius of 0, and the dab is
    // dropped.
    dab({0.5, 0.5}, 0);
    EXPECT_TRUE(mask().dabs.empty());

    // The erase tool: hard, opaque, no pen; a radius of 0 paints nothing either.
    state()->forceTransit(VXModeErase);
    // Erasing can also be done with the lasso, so the brush is chosen here.
    state()->eraseSettings().showBrushMode();
    dab({0.5, 0.5}, 0.7);
    ASSERT_EQ(mask().dabs.size(), 1u);
    EXPECT_EQ(mask().dabs[0].softness, 0);
    EXPECT_EQ(mask().dabs[0].opacity, 100);
    // The full radius of 10. With the pen applied, a pressure of 0.7 would make it 7 / 3000.
    EXPECT_NEAR(mask().dabs[0].radius, 10.0 / 3000, 1e-6);
    // The pressure of 0.7 is not even remembered.
    EXPECT_EQ(paint->lastPressure(), 0);
    state()->eraseSettings().setBrushRadius(0);
    dab({0.5, 0.5});
    EXPECT_EQ(mask().dabs.size(), 1u);
    // A canvas without a size gives no endless brush.
    state()->eraseSettings().setBrushRadius(10);
    // The radius is divided by a canvas dimension, so a size of 0 would make it infinite.
    processor->canvas = {0, 0};
    dab({0.5, 0.5});
    EXPECT_EQ(mask().dabs.size(), 1u);
}

TEST_F(PreviewPaintingTest, SmallPressureChangesAreIgnored) {
    VXBrushSettings& brush = state()->brushSettings();
    brush.setPenAdjustOpacity(true);
    state()->forceTransit(VXModeBrush);
    // Starts the stroke at pressure 0, the value that the first case is compared with.
    paint->drawAtPoint({}, 1, 0, 0, false);
    struct Case {
        double pressure, taken;
    };
    // Steps of 0.005 up or down leave the taken pressure as it was: after 0.5, both 0.505 and
    // 0.495 still count as 0.5. The step to 0.6 is large enough to be taken.
    for (const Case& c : {Case{0.005, 0}, Case{0.5, 0.5}, Case{0.505, 0.5}, Case{0.495, 0.5}, Case{0.6, 0.6}, Case{1, 1}}) {
        dab({0.5, 0.5}, c.pressure);
        EXPECT_EQ(paint->lastPressure(), c.taken) << c.pressure;
        // At a taken pressure of 0 there may be no dab yet, and back() on an empty vector is
        // undefined.
        if (c.taken > 0) {
            EXPECT_NEAR(mask().dabs.back().opacity, 100 * c.taken, 1e-4) << c.pressure;
        }
    }
}

TEST_F(PreviewPaintingTest, ShiftContinuesAnOpenStrokeOfTheSameKindAndASwitchRestartsIt) {
    state()->forceTransit(VXModeBrush);
    // Opens the stroke without Shift; the log is then cleared, so what follows shows the effect of
    // Shift alone.
    paint->drawAtPoint({}, 1, 0, 0, false);
    paint->setShiftPressed(true);
    mask().calls.clear();
    paint->drawAtPoint({}, 1, 0, 0, false);
    // No "end" and no "begin": the open stroke simply goes on.
    EXPECT_TRUE(mask().calls.empty());
    dab({0.5, 0.5});
    dab({0.6, 0.5});
    // With Shift held the stroke registers its own history, two entries by now, with the layer's
    // name in front.
    EXPECT_EQ(paint->history, (std::vector<std::string>{"Layer 2: Brush Stroke", "Layer 2: Brush Stroke"}));

    // Of the other kind, Shift begins a new stroke.
    state()->brushSettings().setDrawState(1);
    paint->drawAtPoint({}, 1, 0, 0, false);
    // The open stroke is closed before the kind is changed, so the mask does not see the switch in
    // the middle of a stroke.
    EXPECT_EQ(mask().calls, (std::vector<std::string>{"end", "erase", "begin"}));

    // Painting and erasing swapped during the drag: the next dab restarts the stroke.
    paint->setShiftPressed(false);
    mask().calls.clear();
    state()->brushSettings().setDrawState(0);
    // No new start is sent here: the dab itself has to notice that the draw state went from 1 to
    // 0.
    dab({0.5, 0.5});
    EXPECT_EQ(mask().calls, (std::vector<std::string>{"end", "paint", "begin"}));
    // The two dabs with Shift and this one, so the dab that restarts the stroke is painted as
    // well.
    EXPECT_EQ(mask().dabs.size(), 3u);
}

TEST_F(PreviewPaintingTest, PartialResultsForARegionLeftMeanwhileAreDropped) {
    state()->forceTransit(VXModeBrush);
    // The mask is shown and the quick render is on, so that all three callbacks get set.
    paint->imageView()->setShowMask(true);
    paint->setLowResPreview(true);
    paint->imageViewDidBeginDrawing(paint->imageView());
    ASSERT_TRUE(mask().preview && mask().maskPreview && mask().lowResMaskPreview);
    const auto p = paint->obtainPreviewRequestParametersForScale(1.0);
    auto image = std::make_shared<PreviewFakeImage>();
    // A part of the picture keeps the quick render flag; the whole picture ends it.
    mask().preview(image, p.roi, p.size, {{1, 1}, {5, 5}});
    EXPECT_TRUE(paint->lowResPreview());
    // The empty rectangle stands for the whole picture: the image is replaced and the quick render
    // ends.
    mask().preview(image, p.roi, p.size, {});
    EXPECT_EQ(paint->imageView()->previewImage(), image);
    EXPECT_FALSE(paint->lowResPreview());

    // The user scrolled: a result made for the old region is not shown.
    paint->setLowResPreview(true);
    // p was worked out before this shift, so its region no longer matches the canvas.
    paint->region.origin.x += 10;
    auto stale = std::make_shared<PreviewFakeImage>();
    mask().preview(stale, p.roi, p.size, {});
    EXPECT_EQ(paint->imageView()->previewImage(), image);
    EXPECT_TRUE(paint->lowResPreview());

    // The low-resolution mask callback outlives the stroke; the other two do not.
    paint->imageViewDidEndDrawing(paint->imageView());
    EXPECT_FALSE(mask().preview || mask().maskPreview);
    EXPECT_TRUE(mask().lowResMaskPreview);
    // A callback after the controller has gone does nothing.
    auto callback = mask().lowResMaskPreview;
    paint.reset();
    // Must find out that its controller no longer exists and return without touching it.
    callback(image, {}, {}, {});
}

TEST_F(PreviewPaintingTest, DodgeAndBurnStepsNameTheirHistoryByState) {
    auto settings = std::make_shared<VXDodgeBurnSettings>();
    // The settings object is in place before the mode is entered, as painting in this mode goes
    // through it.
    state()->setCurrentModeFilterSettings(settings);
    state()->forceTransit(VXModeDodgeBurn);
    struct Case {
        uint64_t state;
        const char* name;
    };
    for (const Case& c : {Case{0, "Dodge & Burn: Brush Erase"}, Case{1, "Dodge & Burn: Brush Lighten"},
                         Case{2, "Dodge & Burn: Brush Darken"}, Case{7, ""}}) {
        settings->setState(c.state);
        paint->history.clear();
        paint->drawAtPoint({}, 1, 0, 0, false);
        // Starting the stroke registers one entry. A state without a name, such as 7, still
        // registers one, with empty text.
        EXPECT_EQ(paint->history, (std::vector<std::string>{c.name})) << c.state;
        dab({0.5, 0.5});
        // The dab belongs to the step already registered, so it adds no entry.
        EXPECT_EQ(paint->history.size(), 1u);
    }
    // The settings paint their own layer: the edited mask gets nothing.
    EXPECT_TRUE(mask().dabs.empty());
    // The radius comes from the dodge-and-burn settings here, not from the brush settings.
    EXPECT_EQ(paint->brushRadiusForDrawingInImageView(nullptr), settings->brushRadius());
}

TEST_F(PreviewPaintingTest, ModesAnswerTheirRadiusCursorAndSpaceBar) {
    struct Case {
        VXMode mode;
        double radius;
        bool drawing;
    };
    state()->eraseSettings().setBrushRadius(30);
    // The clone tool draws but reports a radius of 0 here, so a radius of 0 does not mean that the
    // mode cannot draw.
    for (const Case& c : {Case{VXModeBrush, 50, true}, Case{VXModeErase, 30, true}, Case{VXModeClone, 0, true},
                         Case{VXModeHand, 0, false}}) {
        state()->forceTransit(c.mode);
        EXPECT_EQ(paint->brushRadiusForDrawingInImageView(nullptr), c.radius) << c.mode;
        EXPECT_EQ(paint->isDrawingOnImageView(nullptr), c.drawing) << c.mode;
    }
    // The loop has left the canvas in hand mode, its last case, which is why both cursors are
    // arrows.
    EXPECT_EQ(paint->cursorForDrawingInImageView(nullptr)->shape(), Qt::ArrowCursor);
    EXPECT_EQ(paint->cursorForIdleModeInImageView(nullptr)->shape(), Qt::ArrowCursor);
    state()->forceTransit(VXModeBrush);
    // A bitmap shape means that the brush brings its own drawn cursor.
    EXPECT_EQ(paint->cursorForDrawingInImageView(nullptr)->shape(), Qt::BitmapCursor);

    QKeyEvent down(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier), up(QEvent::KeyRelease, Qt::Key_Space, Qt::NoModifier);
    paint->imageViewDidEventSpaceBar(nullptr, &down);
    // In brush mode the space bar must leave the erase tool's hand flag alone.
    EXPECT_FALSE(state()->eraseSettings().isHandMode());
    state()->forceTransit(VXModeErase);
    paint->imageViewDidEventSpaceBar(nullptr, &down);
    EXPECT_TRUE(state()->eraseSettings().isHandMode());
    // The hand lasts as long as the key is held: the release turns it off.
    paint->imageViewDidEventSpaceBar(nullptr, &up);
    EXPECT_FALSE(state()->eraseSettings().isHandMode());
    state()->forceTransit(VXModeClone);
    paint->imageViewDidEventSpaceBar(nullptr, &down);
    // The clone tool has its own hand flag, apart from the one of the erase tool.
    EXPECT_TRUE(state()->cloneAndStampSettings().isHandMode());
}

TEST_F(PreviewPaintingTest, TheWheelSendsTheBrushSizeMarks) {
    paint->imageViewDidScrollWheelUp(nullptr, true);
    paint->imageViewDidScrollWheelUp(nullptr, false);
    // The flag picks the mark: true sends 175 and false sends 176. Both go through reactionMark,
    // which the test controller records.
    EXPECT_EQ(paint->marks, (std::vector<int64_t>{175, 176}));
}

TEST_F(PreviewPaintingTest, TheCloneHoverPreviewPausesWhileOptionIsHeld) {
    auto clone = std::make_shared<FakeClone>();
    paint->setCloneAndStampProcessor(clone);
    state()->forceTransit(VXModeClone);
    VXCloneAndStampView* overlay = paint->cloneAndStampView();
    // Drops whatever was logged while the processor was installed and the mode entered.
    clone->calls.clear();
    overlay->setMode(1);
    paint->viewMoveToPoint(overlay, {10, 10});
    paint->viewOptionFlagDidChange(overlay, true);
    overlay->setMode(0);
    paint->viewMoveToPoint(overlay, {10, 10});
    overlay->setMode(2);
    paint->viewOptionFlagDidChange(overlay, false);
    paint->viewDidHideBrushCursor(overlay);
    // Five events but four calls: the move made while Option is held adds none.
    EXPECT_EQ(clone->calls, (std::vector<std::string>{"preview", "cancel", "preview", "cancel"}));

    clone->calls.clear();
    paint->viewBeginDrawAtPoint(overlay, {10, 10}, 1);
    paint->viewDrawToPoint(overlay, {12, 10}, 1);
    paint->viewEndDrawAtPoint(overlay, {12, 10});
    // Three events leave four calls, with two dabs between the begin and the end.
    EXPECT_EQ(clone->calls, (std::vector<std::string>{"begin", "dab", "dab", "end"}));
}

TEST_F(PreviewPaintingTest, EraseModeKeepsOneLassoControllerThatFollowsTheDrawMode) {
    state()->forceTransit(VXModeErase);
    paint->openEraseMode();
    auto controller = paint->eraseModeController();
    ASSERT_TRUE(controller);
    // The lasso controller puts its view into the canvas controller's view.
    EXPECT_EQ(controller->container(), paint->view());
    VXEraseSettings& settings = state()->eraseSettings();
    // Set before the lasso is shown, so the new polygon view takes its geometry from it.
    settings.setPolygonRect({{5, 6}, {200, 100}});
    settings.showPoligonMode();
    ASSERT_TRUE(controller->polygonView());
    EXPECT_EQ(controller->polygonView()->geometry(), QRect(5, 6, 200, 100));
    // The hand takes the lasso view away and gives it back afterwards, because the draw mode
    // itself has not changed.
    settings.setHandMode(true);
    EXPECT_FALSE(controller->polygonView());
    settings.setHandMode(false);
    EXPECT_TRUE(controller->polygonView());
    settings.showBrushMode();
    EXPECT_FALSE(controller->polygonView());

    // A region change of the canvas moves the lasso's frame and region along.
    paint->updateEraseModeRegion();
    // The visible region follows the canvas region, while the lasso's frame follows the part of
    // the image that can be seen.
    EXPECT_EQ(settings.visibleRegion().origin.x, paint->region.origin.x);
    EXPECT_EQ(settings.visibleRegion().size.width, paint->region.size.width);
    EXPECT_EQ(settings.polygonRect().size.width, paint->imageView()->frameForImageVisiblePart().size.width);

    paint->validateEraseMode(VXModeErase);
    // Still the erase mode, so the same controller is kept; the brush mode then lets it go.
    EXPECT_EQ(paint->eraseModeController(), controller);
    paint->validateEraseMode(VXModeBrush);
    EXPECT_FALSE(paint->eraseModeController());
}

TEST(EraseModeController, AClosedLassoOverTheWholeViewMarksTheWholeCanvasUnlessCropped) {
    auto doc = std::make_shared<VXDocument>();
    auto working = std::make_shared<PreviewFakeProcessor>();
    // The canvas is twice the size of the 200 × 150 view below, so lasso points are scaled by 2 on
    // the way.
    working->canvas = {400, 300};
    working->edited = VXIPLayer::initWithDefaultSettings();
    doc->setImageProcessor(working);
    doc->appState()->setWorkingProcessor(working);
    auto controller = std::make_shared<TestEraseModeController>(VXEditorContext(doc));
    VXEraseSettings& settings = doc->appState()->eraseSettings();
    // The whole canvas is visible, so the corners of the view are the corners of the canvas.
    settings.setVisibleRegion({{0, 0}, {400, 300}});
    VXPolygonView view(std::weak_ptr<VXObject>{});
    view.resize(200, 150);
    const QPainterPath corners = VXPolygonView::pathWithCorners({{0, 0}, {200, 0}, {200, 150}, {0, 150}}, true);

    controller->polygonViewPoligonPath(&view, corners);
    // Fatal, because the path is looked into below.
    ASSERT_TRUE(controller->editor->path);
    EXPECT_EQ(controller->editor->imageSize.width, 400);
    EXPECT_EQ(controller->editor->finished, 1);
    // Points one unit inside the edges and one in the middle, which would miss a path left in view
    // coordinates; (401, 150) below lies just outside the canvas.
    for (const ns::Point p : {ns::Point{1, 1}, ns::Point{399, 1}, ns::Point{200, 150}, ns::Point{1, 299}})
        EXPECT_TRUE(controller->editor->path->containsPoint(p.x, p.y)) << p.x << " " << p.y;
    EXPECT_FALSE(controller->editor->path->containsPoint(401, 150));

    // A cropped picture is not supported: the stroke is finished, the polygon dropped.
    controller->editor->path.reset();
    working->crop = std::make_shared<VXTCropDescription>(ns::Rect{{10, 10}, {100, 100}}, 0, ns::Size{400, 300});
    controller->polygonViewPoligonPath(&view, corners);
    EXPECT_FALSE(controller->editor->path);
    EXPECT_EQ(controller->editor->finished, 2);
}

TEST(EraseModeController, LassoPointsMapOntoTheVisibleRegion) {
    // Against the whole canvas these bounds give a factor of 10 both ways.
    const ns::Rect bounds{{0, 0}, {200, 100}};
    const ns::Rect whole{{0, 0}, {2000, 1000}};
    // Zoomed out and upright, the view's corners are the image's.
    struct Case {
        ns::Point in;
        uint64_t orientation;
        ns::Rect region;
        double canvasHeight;
        ns::Point out;
    };
    // Orientation 2 mirrors x inside the bounds: 200 - 50 = 150, times 10 is 1500, while y is just
    // 25 * 10 = 250.
    for (const Case& c : {Case{{0, 0}, 1, whole, 1000, {0, 0}}, Case{{200, 100}, 1, whole, 1000, {2000, 1000}},
                          Case{{50, 25}, 2, whole, 1000, {1500, 250}},
                          // A zoomed-in region: y is placed from the bottom of the canvas.
                          Case{{100, 50}, 3, {{100, 200}, {400, 200}}, 1000, {300, 700}},
                          // Turned: the top-left corner becomes (By, Bx + Bw), scaled by the swapped bounds.
                          Case{{0, 0}, 6, {{0, 0}, {1000, 2000}}, 2000, {0, 2000}}}) {
        // In the zoomed case the factor is 400 / 200 = 2 and the point is the centre, which the
        // turn leaves in place. x is 100 + 100 * 2 = 300. The region's top lies at 1000 - (200 +
        // 200) = 600, so y is 600 + 50 * 2 = 700. In the turned case (0, 0) becomes (0, 200) in
        // bounds of 100 × 200, and the factor 10 gives (0, 2000).
        const ns::Point p =
            VXEraseModeController::canvasPointForLassoPoint(c.in, c.orientation, bounds, c.region, c.canvasHeight);
        EXPECT_NEAR(p.x, c.out.x, 1e-9) << c.orientation;
        EXPECT_NEAR(p.y, c.out.y, 1e-9) << c.orientation;
    }
}

}  // namespace
