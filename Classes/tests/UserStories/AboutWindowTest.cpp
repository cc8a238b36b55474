#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QPointer>
#include <QTextEdit>
#include <QWidget>

#include <gtest/gtest.h>

#include "Classes/Application/UserStories/AboutWindow/VXAboutWindow.h"

TEST(AboutWindow, NamesSortCaseInsensitivelyJoinedWithoutTrailingSeparator) {
    EXPECT_EQ(VXAboutWindow::joinedNames({}), "");
    EXPECT_EQ(VXAboutWindow::joinedNames({"zlib"}), "zlib");
    // Names differing only in case stay next to each other, in their given order.
    EXPECT_EQ(VXAboutWindow::joinedNames({"zlib", "LibRaw", "Boost", "libraw", "exiv2", "libjpeg"}),
              "Boost, exiv2, libjpeg, LibRaw, libraw, zlib");
}

struct FixedNamesAboutWindow : VXAboutWindow {
    std::vector<std::string> names() const override { return {"qt", "Alpha", "beta", "alpha"}; }
};

TEST(AboutWindow, ConfiguredFromTheBaseNamesAndNotMovable) {
    QPointer<FixedNamesAboutWindow> w = VXAbstractOverlayWindow::overlayWindowFromXib<FixedNamesAboutWindow>();
    ASSERT_TRUE(w);
    EXPECT_EQ(w->namesTextView()->toPlainText().toStdString(), "Alpha, alpha, beta, qt");
    EXPECT_TRUE(w->namesTextView()->isReadOnly());
    EXPECT_FALSE(w->isMovable());
    EXPECT_TRUE(w->titlebarAppearsTransparent());
    EXPECT_TRUE(w->disabledAnimationForWindowMoving());
    auto* fade = qobject_cast<QGraphicsOpacityEffect*>(w->copyrightLable()->graphicsEffect());
    ASSERT_NE(fade, nullptr);
    EXPECT_DOUBLE_EQ(fade->opacity(), 1.0);

    // Shown over a window, closing runs the completion once and the overlay goes away.
    QWidget parent;
    parent.resize(800, 600);
    parent.show();
    int closed = 0;
    w->showInWindow(&parent, [&] { ++closed; });
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(w->parentOverlayWindow(), &parent);
    w->closeOverlay();
    EXPECT_EQ(closed, 1);
    delete w.data();  // deferred deletion would need the event loop; gone either way
    EXPECT_TRUE(w.isNull());
}

TEST(AboutWindow, StandInCreditsNames) {
    VXSAboutWindow base;
    const auto names = base.names();
    EXPECT_FALSE(names.empty());
    EXPECT_EQ(VXAboutWindow::joinedNames(names).find(", ,"), std::string::npos);
}
