#pragma once

#include <QPointer>
#include <QVariantAnimation>
#include <QWidget>

class QGraphicsOpacityEffect;

// One constraint of the container's layout: a constant, installed or not.
struct VXLayoutConstraint {
    double constant = 0;
    bool installed = false;
};

// A container whose content can be shown and hidden. Hidden, it collapses to zero height
// (animated), so that the views below it move up. Its height: the content's height plus the
// bottom constraint's constant while that is installed, 0 while the collapsing one is.
class VXCollapsedContainer : public QWidget {
public:
    explicit VXCollapsedContainer(QWidget* parent = nullptr);

    // Whether the content is shown. The one-argument setVisible stays the widget's own (Qt's
    // show and hide go through it), so the content's form without animation is setVisible(v, false).
    bool visible() const { return visible_; }
    using QWidget::setVisible;
    void setVisible(bool visible, bool animated);

    double separatorHeight() const { return separatorHeight_; }
    QWidget* contentView() const { return contentView_; }
    void addContentView(QWidget* view) { addContentView(view, 0); }
    void addContentView(QWidget* view, double separatorHeight);

    const VXLayoutConstraint& bottomConstraint() const { return bottom_; }
    const VXLayoutConstraint& collapsingConstraint() const { return collapsing_; }
    // The content's alpha as last set (an animation may still be on its way there).
    double contentAlpha() const { return contentAlpha_; }
    // The running show or hide animation, if any (tests drive it).
    QVariantAnimation* runningAnimation() const { return animation_; }

    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void transition(bool animated);
    void hideCompleted(bool animated);
    void relayout();
    double contentHeight() const;
    void showAlpha(double alpha);
    void setContentOpacity(double alpha);

    bool visible_ = false;
    double separatorHeight_ = 0;
    QPointer<QWidget> contentView_;
    QGraphicsOpacityEffect* opacity_ = nullptr;
    VXLayoutConstraint bottom_, collapsing_;
    double shownConstant_ = 0;
    double contentAlpha_ = 1;
    QPointer<QVariantAnimation> animation_;
    bool animationHides_ = false;
};
