#pragma once

#include <QColor>
#include <QPointer>
#include <QVariantAnimation>
#include <QWidget>

// One card of the level chooser: a rounded panel that grows a little and lightens while the
// pointer is over it. The animation runs 0.1 s with ease-out from wherever the last one left
// off; the targets are what a new hover state asks for.
class VXUserLevelCardView : public QWidget {
public:
    explicit VXUserLevelCardView(QWidget* parent = nullptr);

    void setHover(bool hover);
    bool isHovered() const { return hover_; }
    double targetScale() const { return hover_ ? 1.03 : 1.0; }
    QColor targetColor() const { return hover_ ? kHoverColor : kNormalColor; }
    double currentScale() const { return scale_; }
    QColor currentColor() const { return color_; }

    static inline const QColor kNormalColor{40, 40, 54};
    static inline const QColor kHoverColor{66, 65, 104};
    static inline const QColor kButtonColor{71, 88, 129};
    static inline const QColor kButtonHoverColor{40, 139, 131};
    static constexpr int kAnimationMilliseconds = 100;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool hover_ = false;
    double scale_ = 1.0;
    QColor color_ = kNormalColor;
    QPointer<QVariantAnimation> animation_;
};
