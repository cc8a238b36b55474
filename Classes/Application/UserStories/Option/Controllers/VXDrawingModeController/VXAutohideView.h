#pragma once

#include <QPointer>
#include <QWidget>
#include <memory>

class QGraphicsOpacityEffect;
class VXLayoutConstraint;

// A part of a bar that fades out when the bar gets narrower than the part needs: over the first
// 3 points of shortfall it goes from opaque to transparent, and comes back at once when there
// is room again.
class VXAutohideView : public QWidget {
public:
    static constexpr double kFadeWidth = 3.0;

    explicit VXAutohideView(QWidget* parent = nullptr);
    ~VXAutohideView() override;

    // The lesser of the stored width and the width the content needs (its size hint).
    double widthToHide() const;
    void setWidthToHide(double width);
    // The alpha shown now, and the one a running fade is on its way to.
    double alphaValue() const { return alpha_; }
    double targetAlpha() const { return target_; }
    // The alpha for a view W wide that needs H.
    static double alphaForWidth(double width, double needed);

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool event(QEvent* event) override;

private:
    void layoutDidPass();
    void setAlpha(double alpha);

    double widthToHide_ = 0.0;
    double alpha_ = 1.0, target_ = 1.0;
    std::shared_ptr<VXLayoutConstraint> fade_;
    QPointer<QGraphicsOpacityEffect> opacity_;
};
