#include <gtest/gtest.h>

#include <QApplication>
#include <functional>
#include <ostream>
#include <memory>

#include "Classes/Application/UserStories/Preview/Views/VXCloneAndStampView/VXCloneAndStampView.h"
#include "Classes/Application/UserStories/Preview/Views/VXGradientControlView/VXGradientControlView.h"
#include "Classes/Application/UserStories/Toolbar/Controllers/RadialGradientControlView/VXRadialGradientControlView.h"
#include "Classes/Application/Window/VXWindow.h"
#include "Classes/Common/Views/VXArrowCursorView/VXCustomCursorProtocol.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/RunLoop.h"

namespace {

// A view on the canvas that shows its own cursor, seen only through its cursor-rectangle switch.
struct Holder {
    QWidget* view;
    std::function<void(bool)> setDisabled;
};

struct Control {
    const char* name;
    std::function<Holder(QWidget*)> make;
};
void PrintTo(const Control& c, std::ostream* os) { *os << c.name; }

const Control kControls[] = {
    {"Linear",
     [](QWidget* w) {
         auto* v = VXSMouseEventTrackingView::make<VXGradientControlView>(w);
         return Holder{v, [v](bool d) { v->setCursorRectsDisabled(d); }};
     }},
    {"Radial",
     [](QWidget* w) {
         auto* v = VXSMouseEventTrackingView::make<VXRadialGradientControlView>(w);
         return Holder{v, [v](bool d) { v->setCursorRectsDisabled(d); }};
     }},
    {"CloneAndStamp",
     [](QWidget* w) {
         auto* v = new VXCloneAndStampView(w);
         v->setShadowpin(std::make_unique<VXShadowpin>("/nonexistent/Shadowpin"));
         return Holder{v, [v](bool d) { v->setCursorRectsDisabled(d); }};
     }},
};

class CursorRectsCount : public ::testing::TestWithParam<Control> {
protected:
    void SetUp() override { ns::Bundle::setMainBundlePath(VX_SOURCE_DIR); }
    void TearDown() override {
        ns::RunLoop::main().runUntilIdle();
        ns::Bundle::setMainBundlePath({});
    }
};

}  // namespace

// The document window counts the views that hold its cursor rectangles: one view letting go
// must leave them with the other, and a view that goes away while holding gives back only its
// own share.
TEST_P(CursorRectsCount, AControlTakesAndGivesBackOnlyItsOwnShare) {
    VXWindow window;
    const Holder control = GetParam().make(&window);
    VXSetWindowCursorRectsDisabled(&window, true);  // another view holds them

    control.setDisabled(true);
    EXPECT_EQ(window.disableCursorCounter(), 2);
    control.setDisabled(false);
    EXPECT_EQ(window.disableCursorCounter(), 1);
    EXPECT_TRUE(VXWindowCursorRectsDisabled(&window));

    control.setDisabled(true);
    delete control.view;
    EXPECT_EQ(window.disableCursorCounter(), 1);
    EXPECT_TRUE(VXWindowCursorRectsDisabled(&window));

    VXSetWindowCursorRectsDisabled(&window, false);
    EXPECT_FALSE(VXWindowCursorRectsDisabled(&window));
}

INSTANTIATE_TEST_SUITE_P(Views, CursorRectsCount, ::testing::ValuesIn(kControls),
                         [](const auto& info) { return std::string(info.param.name); });
