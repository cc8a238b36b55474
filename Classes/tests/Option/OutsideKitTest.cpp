// The outside frameworks the tool bars lean on: crop descriptions, ratio constants and
// comparisons, and the fine-tune label. One table; each case says what the bars rely on.
#include <QTest>
#include <QWidget>
#include <functional>
#include <gtest/gtest.h>
#include <vector>

#include "Platform/VXClasses/VXTCropDescription.h"
#include "Platform/VXServices/Qt/VXEditableTextField.h"
#include "Platform/VXServices/Qt/VXFineTuneTextField.h"

namespace {

// One row of the table. The name becomes the gtest case name, so it must be unique and hold only
// letters, digits and underscores.
struct KitCase {
    const char* name;
    // Returns nothing because the ASSERT macros leave their function with a plain return; a failed
    // one ends just that case.
    std::function<void()> check;
};

// Drags over the label from x0 to x1 in one-point moves, with the button held.
std::vector<int64_t> drag(VXFineTuneTextField& label, int x0, int x1) {
    std::vector<int64_t> deltas;
    // Set before the press, so every delta of this drag lands in this call's own vector.
    label.setFineTuneHandler([&deltas](int64_t d) { deltas.push_back(d); });
    const int y = label.height() / 2;
    QTest::mousePress(&label, Qt::LeftButton, {}, QPoint(x0, y));
    // Steps towards x1 from either side. From 20 to 23 it sends moves at 21, 22 and 23; with x0
    // equal to x1 it sends none.
    for (int x = x0; x != x1;) {
        x += x1 > x0 ? 1 : -1;
        // In a move event the causing button is NoButton, and the held left button goes into the
        // set of pressed buttons instead. sendEvent delivers at once, so the deltas are complete
        // when the loop ends.
        QMouseEvent move(QEvent::MouseMove, QPointF(x, y), label.mapToGlobal(QPointF(x, y)), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&label, &move);
    }
    QTest::mouseRelease(&label, Qt::LeftButton, {}, QPoint(x1, y));
    return deltas;
}

// Adds up the deltas, so a case can check the distance without fixing how many calls it is split
// into.
int64_t sum(const std::vector<int64_t>& v) {
    int64_t s = 0;
    for (int64_t d : v) s += d;
    return s;
}

// Each constant with its expected width divided by height, written out separately from the
// constant. The 8x11 pair is really 8.5 by 11, about 0.773, where 8 / 11 would give 0.727.
const std::vector<std::pair<ns::Size, double>> kRatios = {
    {VXAspectRatio1x1, 1.0},        {VXAspectRatio2x3, 2.0 / 3},    {VXAspectRatio3x2, 3.0 / 2},
    {VXAspectRatio3x4, 3.0 / 4},    {VXAspectRatio4x3, 4.0 / 3},    {VXAspectRatio4x5, 4.0 / 5},
    {VXAspectRatio5x4, 5.0 / 4},    {VXAspectRatio5x7, 5.0 / 7},    {VXAspectRatio7x5, 7.0 / 5},
    {VXAspectRatio8x11, 8.5 / 11},  {VXAspectRatio11x8, 11 / 8.5},  {VXAspectRatio9x16, 9.0 / 16},
    {VXAspectRatio16x9, 16.0 / 9},  {VXAspectRatio10x16, 10.0 / 16}, {VXAspectRatio16x10, 16.0 / 10},
    {VXAspectRatioFacebookCover, 820.0 / 312}, {VXAspectRatioFacebookFeed, 1200.0 / 630},
};
// Sizes that stand for a choice and not for a proportion, so they must not match a real ratio by
// accident.
const std::vector<ns::Size> kMarkers = {VXAspectRatioFreeform, VXAspectRatioOriginal, VXAspectRatioTransposed};

const KitCase kCases[] = {
    {"ADescriptionFromAnothersDictionaryIsIndependentOfIt",
     [] {
         VXTCropDescription source(ns::Rect(10, 20, 300, 200), 0.1, {640, 480});
         auto made = VXTCropDescription::initWithDictionary(source.cropDescriptionDictionary());
         ASSERT_TRUE(made);
         // Compared before the source is altered below; afterwards the two are meant to differ.
         EXPECT_TRUE(made->isEqual(source));
         source.setCropRect(ns::Rect(0, 0, 5, 5));
         source.setRotation(0.7);
         EXPECT_EQ(made->cropRect(), ns::Rect(10, 20, 300, 200));
         EXPECT_EQ(made->rotation(), 0.1);
         // Taken before the image size changes, so the copy must still say 640 by 480.
         auto copy = made->copy();
         made->setImageSize({1, 1});
         EXPECT_EQ(copy->imageSize(), ns::Size(640, 480));
         // The settings back-reference is weak: it never keeps the settings alive.
         auto settings = std::make_shared<int>(7);
         copy->setCropModeSettings(settings);
         EXPECT_EQ(copy->copy()->cropModeSettings(), settings);
         // This was the last strong owner, so the integer dies here and the weak reference must
         // come back empty.
         settings.reset();
         EXPECT_FALSE(copy->cropModeSettings());
     }},
    {"IdentityOnlyWithoutRotationAndWithNoOrAWholeCanvasRectangle",
     [] {
         EXPECT_TRUE(VXTCropDescription().isIdentity());
         EXPECT_TRUE(VXTCropDescription::descriptionForImageSize({640, 480})->isIdentity());
         EXPECT_EQ(VXTCropDescription::descriptionForImageSize({640, 480})->cropRect(), ns::Rect(0, 0, 640, 480));
         EXPECT_FALSE(VXTCropDescription(ns::Rect(0, 0, 640, 480), 0.01, {640, 480}).isIdentity());
         // An empty rectangle alone would count as identity; the small rotation is enough to end
         // that.
         EXPECT_FALSE(VXTCropDescription(ns::Rect(), 0.01, {640, 480}).isIdentity());
         // One point too narrow, and on the next line the full size moved by one point: the size
         // and the origin both have to match the canvas.
         EXPECT_FALSE(VXTCropDescription(ns::Rect(0, 0, 639, 480), 0, {640, 480}).isIdentity());
         EXPECT_FALSE(VXTCropDescription(ns::Rect(1, 0, 640, 480), 0, {640, 480}).isIdentity());
     }},
    {"TwoByThreeAndThreeByTwoAreOneProportionUnlessOrientationCounts",
     [] {
         EXPECT_TRUE(VXTCropDescription::cropRatioIsEqualToRatio(VXAspectRatio2x3, VXAspectRatio3x2));
         EXPECT_FALSE(VXTCropDescription::cropRatioIsEqualToRatio(VXAspectRatio2x3, VXAspectRatio3x2, true));
         EXPECT_TRUE(VXTCropDescription::cropRatioIsEqualToRatio(VXAspectRatio2x3, {4, 6}, true));
         // 17 / 22 equals 8.5 / 11, so the sizes match by proportion although their numbers
         // differ.
         EXPECT_TRUE(VXTCropDescription::cropRatioIsEqualToRatio(VXAspectRatio8x11, {17, 22}, true));
         EXPECT_FALSE(VXTCropDescription::cropRatioIsEqualToRatio(VXAspectRatio4x3, VXAspectRatio16x9));
         // A zero size has no proportion, since 0 / 0 is undefined, and must not pass for a
         // square.
         EXPECT_FALSE(VXTCropDescription::cropRatioIsEqualToRatio(VXAspectRatio1x1, {0, 0}));
     }},
    {"EachConstantIsItsNamesProportionAndEachMarkerEqualsOnlyItself",
     [] {
         for (const auto& [size, proportion] : kRatios) {
             EXPECT_NEAR(size.width / size.height, proportion, 1e-12);
             for (const ns::Size& m : kMarkers) EXPECT_FALSE(VXTCropDescription::cropRatioIsEqualToRatio(size, m));
         }
         EXPECT_EQ(VXAspectRatio8x11, ns::Size(8.5, 11));
         // Tries every ordered pair, a marker with itself included; the expected answer is plain
         // equality of the sizes.
         for (const ns::Size& a : kMarkers)
             for (const ns::Size& b : kMarkers)
                 EXPECT_EQ(VXTCropDescription::cropRatioIsEqualToRatio(a, b, true), a == b);
     }},
    {"AFineTuneDragHandsItsDeltasToTheHandlerNoneWhileDisabled",
     [] {
         QWidget window;
         window.resize(200, 40);
         auto* label = new VXFineTuneTextField(&window);
         // The label is 120 wide, so the drags below, between 20 and 60 in its own coordinates,
         // stay inside it.
         label->setGeometry(10, 5, 120, 30);
         window.show();
         EXPECT_EQ(sum(drag(*label, 20, 23)), 3);
         // Ten moves to the left: the sign of the sum carries the direction.
         EXPECT_EQ(sum(drag(*label, 60, 50)), -10);
         label->setEnabled(false);
         EXPECT_TRUE(drag(*label, 20, 40).empty());
     }},
    {"TheCustomCursorShowsOnlyWhileEnabled",
     [] {
         VXFineTuneTextField label;
         label.setCustomCursor(QCursor(Qt::SizeHorCursor));
         EXPECT_EQ(label.cursor().shape(), Qt::SizeHorCursor);
         // Falls back to the arrow, but the label has to remember its cursor: enabling it again
         // below restores the shape without another setCustomCursor.
         label.setCustomCursorEnabled(false);
         EXPECT_EQ(label.cursor().shape(), Qt::ArrowCursor);
         label.setCustomCursorEnabled(true);
         EXPECT_EQ(label.cursor().shape(), Qt::SizeHorCursor);
     }},
    {"FinishEditingGivesUpTheFocus",
     [] {
         QWidget window;
         auto* field = new VXEditableTextField(&window);
         window.show();
         // A widget gets the keyboard focus only in an active window, so the window is shown and
         // activated first and the pending events are run before typing.
         window.activateWindow();
         field->setFocus();
         QApplication::processEvents();
         int finished = 0;
         QObject::connect(field, &QLineEdit::editingFinished, [&finished] { ++finished; });
         QTest::keyClicks(field, "12");
         field->finishEditing();
         EXPECT_FALSE(field->hasFocus());
         EXPECT_EQ(field->text(), "12");
         field->finishEditing();  // not editing: nothing more
         // The bound covers both finishEditing calls together and also accepts no signal at all.
         EXPECT_LE(finished, 1);
     }},
};

class OutsideKit : public ::testing::TestWithParam<KitCase> {};
TEST_P(OutsideKit, Holds) { GetParam().check(); }
// The last argument names each case after its row; without it gtest would number them.
INSTANTIATE_TEST_SUITE_P(Cases, OutsideKit, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
