#pragma once

#include <QColor>
#include <QPointer>
#include <QWidget>

class QLabel;

// A rounded panel with an optional blur behind it and a border. Flipped: its corner bits count
// from the top (see VXRoundedCorners).
class VXBlurView : public QWidget {
public:
    explicit VXBlurView(QWidget* parent = nullptr);

    QColor backgroundColor() const { return backgroundColor_; }
    void setBackgroundColor(const QColor& c);
    QColor borderColor() const { return borderColor_; }
    void setBorderColor(const QColor& c);
    unsigned roundedCorners() const { return roundedCorners_; }
    void setRoundedCorners(unsigned mask);
    bool blurEnabled() const { return blurEnabled_; }
    void setBlurEnabled(bool enabled);

    // Blur may be shown behind a panel; never on this window system.
    static bool supportBlurredBackground();
    // Made on first use and kept; not flipped.
    QWidget* blurredView();
    // The border, rebuilt on every request (the current one is dropped); null without a colour.
    QLabel* borderImageView();
    QLabel* currentBorderView() const { return border_; }
    // The blur view's corner bits: the view's with bits 0–1 and 2–3 exchanged.
    static unsigned blurMaskForMask(unsigned mask) { return ((mask >> 2) & 3u) | ((mask & 3u) << 2); }

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QColor backgroundColor_, borderColor_;
    unsigned roundedCorners_ = 15;
    bool blurEnabled_ = false;
    QPointer<QWidget> blurred_;
    QPointer<QLabel> border_;
};
