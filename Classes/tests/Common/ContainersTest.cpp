/*
 * Exercises widget containers: one that stretches or centres what it is given, the helper that
 * adds a child with or without pinning it, and one that opens and closes its content. Geometry is
 * checked after each resize, so the tests cover following the parent as well as the first
 * placement. The collapsing tests share a fixture and step its animation by setting the time, so
 * they never wait in real time.
 */
#include <QLabel>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include "Classes/Common/Views/NSView+VXConstraints.h"
#include "Classes/Common/Views/VXCollapsedContainer.h"
#include "Classes/Common/Views/VXContainer.h"

namespace {

// A plain QWidget without a layout has an invalid size hint, so tests that need a natural size use
// this type.
struct Sized : QWidget {
    QSize hint;
    explicit Sized(QSize s) : hint(s) {}
    QSize sizeHint() const override { return hint; }
};

TEST(VXContainer, FitCentreUpdateAndClicks) {
    VXContainer container;
    container.resize(200, 100);
    // Qt holds back the resize events of a hidden widget until it is shown, so the later resize()
    // reaches the layout at once only because the container is visible.
    container.show();
    auto* fit = new QWidget;
    container.addContentWithFitToSize(fit);
    EXPECT_EQ(fit->geometry(), QRect(0, 0, 200, 100));
    container.resize(300, 120);
    EXPECT_EQ(fit->geometry(), QRect(0, 0, 300, 120));

    auto* centred = new Sized(QSize(40, 20));
    container.addContentWithAlignCenter(centred, 10, -5);
    // The middle of 300x120 is (150, 60). The offsets move it to (160, 55), and taking off half of
    // 40x20 puts the corner at (140, 45).
    EXPECT_EQ(centred->geometry(), QRect(150 + 10 - 20, 60 - 5 - 10, 40, 20));

    // The view already inside is kept, and so is everything else.
    container.updateContentWithFitToSize(fit);
    EXPECT_EQ(fit->parentWidget(), &container);
    EXPECT_EQ(centred->parentWidget(), &container);
    auto* replacement = new QWidget;
    // A view that is not yet inside displaces everything, the centred one included. The old views
    // lose their parent but are not deleted.
    container.updateContentWithFitToSize(replacement);
    EXPECT_EQ(fit->parentWidget(), nullptr);
    EXPECT_EQ(centred->parentWidget(), nullptr);
    EXPECT_EQ(replacement->geometry(), QRect(0, 0, 300, 120));
    container.addContentWithFitToSize(nullptr);
    container.addContentWithAlignCenter(nullptr);

    EXPECT_EQ(container.hitTest(QPoint(5, 5)), replacement);
    container.setUserInteractionDisabled(true);
    EXPECT_EQ(container.hitTest(QPoint(5, 5)), nullptr);
    EXPECT_TRUE(replacement->testAttribute(Qt::WA_TransparentForMouseEvents));
    // These two were unparented above, so the container's destructor will not delete them; the
    // replacement is still its child and must not be deleted here.
    delete fit;
    delete centred;
}

TEST(VXContainer, AddSubviewWithAlignment) {
    QWidget parent;
    parent.resize(80, 60);
    parent.show();
    auto* filled = new QWidget;
    auto* loose = new QWidget;
    // Set before the view is added, so the check below can tell that alignment 1 leaves the
    // geometry alone while alignment 0 fills the parent.
    loose->setGeometry(1, 2, 3, 4);
    VXViewConstraints::addSubview(&parent, filled, 0);
    VXViewConstraints::addSubview(&parent, loose, 1);
    parent.resize(90, 70);
    EXPECT_EQ(filled->geometry(), QRect(0, 0, 90, 70));
    EXPECT_EQ(loose->geometry(), QRect(1, 2, 3, 4));
    EXPECT_EQ(loose->parentWidget(), &parent);
    QWidget orphan;
    VXViewConstraints::addSuperviewSizedConstraints(&orphan);  // no superview: nothing
}

class Collapsed : public ::testing::Test {
protected:
    void SetUp() override {
        container.resize(100, 0);
        content = new Sized(QSize(100, 40));
    }
    // Jumps to the end of the animation instead of waiting. Reaching the end stops it, so its
    // completion has run by the time this returns; with nothing running it does nothing.
    void finish() {
        if (auto* a = container.runningAnimation()) a->setCurrentTime(a->duration());
    }
    VXCollapsedContainer container;
    Sized* content = nullptr;
};

TEST_F(Collapsed, StartsCollapsedAndShowsWithItsSeparator) {
    container.addContentView(content, 6);
    EXPECT_EQ(container.contentAlpha(), 0);
    EXPECT_TRUE(container.collapsingConstraint().installed);
    EXPECT_FALSE(container.bottomConstraint().installed);
    EXPECT_EQ(container.height(), 0);

    container.setVisible(true, false);
    // The content's hinted 40 plus the separator's 6.
    EXPECT_EQ(container.height(), 46);
    EXPECT_EQ(container.contentAlpha(), 1);
    EXPECT_TRUE(container.bottomConstraint().installed);
    EXPECT_FALSE(container.collapsingConstraint().installed);

    // The same value again changes nothing and starts nothing.
    container.setVisible(true, true);
    EXPECT_EQ(container.runningAnimation(), nullptr);

    // Hiding without animation collapses but leaves the alpha.
    container.setVisible(false, false);
    EXPECT_EQ(container.height(), 0);
    EXPECT_EQ(container.contentAlpha(), 1);
    EXPECT_TRUE(container.collapsingConstraint().installed);
}

TEST_F(Collapsed, TheLastCallWins) {
    container.addContentView(content, 0);
    container.setVisible(true, true);
    ASSERT_TRUE(container.runningAnimation());
    container.setVisible(false, true);
    container.setVisible(true, true);  // the first hide's completion finds alpha 1
    // Checked before finish(): showing swaps the constraints at the call, not when the fade ends.
    EXPECT_TRUE(container.bottomConstraint().installed);
    EXPECT_FALSE(container.collapsingConstraint().installed);
    finish();
    EXPECT_EQ(container.height(), 40);
    EXPECT_EQ(container.contentAlpha(), 1);

    container.setVisible(false, true);
    // Partway through hiding, the height lies strictly between closed and open, so it is animated
    // and does not jump.
    container.runningAnimation()->setCurrentTime(150);
    EXPECT_GT(container.height(), 0);
    EXPECT_LT(container.height(), 40);
    finish();
    EXPECT_EQ(container.height(), 0);
    EXPECT_EQ(container.contentAlpha(), 0);
    EXPECT_TRUE(container.collapsingConstraint().installed);
    EXPECT_FALSE(container.bottomConstraint().installed);
}

// A graphics effect caches what it draws, so a child's own fade (the histogram's clipping
// buttons) would never reach the screen under the container's: the content carries the
// container's effect only while it is not fully opaque.
TEST_F(Collapsed, AFullyShownContentCarriesNoEffectOfTheContainers) {
    container.addContentView(content, 0);
    EXPECT_NE(content->graphicsEffect(), nullptr) << "collapsed at alpha 0";
    container.setVisible(true, true);
    container.runningAnimation()->setCurrentTime(150);
    EXPECT_NE(content->graphicsEffect(), nullptr) << "fading in";
    finish();
    EXPECT_EQ(content->graphicsEffect(), nullptr);
    container.setVisible(false, true);
    container.runningAnimation()->setCurrentTime(150);
    EXPECT_NE(content->graphicsEffect(), nullptr) << "fading out";
}

}  // namespace
