#pragma once

#include <QColor>
#include <QImage>
#include <QString>
#include <QWidget>

// A panel background: a colour, else a tiled pattern image; an optional selection frame; and
// an image scaled over it (stretched, fitted or filled), optionally darkened with a gradient.
class VXBackgroundView : public QWidget {
    Q_OBJECT
    Q_PROPERTY(int contentMode READ contentMode WRITE setContentMode NOTIFY contentModeChanged)
public:
    enum ContentMode { Stretch = 0, Fit = 1, Fill = 2 };

    explicit VXBackgroundView(QWidget* parent = nullptr);

    QColor backgroundColor() const { return backgroundColor_; }
    void setBackgroundColor(const QColor& c);
    QString patternImageName() const { return patternImageName_; }
    void setPatternImageName(const QString& name);
    bool drawPatternToImage() const { return drawPatternToImage_; }
    void setDrawPatternToImage(bool v) { drawPatternToImage_ = v; }
    QImage backgroundImage() const { return backgroundImage_; }
    void setBackgroundImage(const QImage& image);
    QString backgroundImageName() const { return backgroundImageName_; }
    void setBackgroundImageName(const QString& name) { backgroundImageName_ = name; }
    int contentMode() const { return contentMode_; }
    void setContentMode(int mode);
    bool applyGradient() const { return applyGradient_; }
    void setApplyGradient(bool v) { applyGradient_ = v; }
    bool drawsSelectionFrame() const { return drawsSelectionFrame_; }
    void setDrawsSelectionFrame(bool v) { drawsSelectionFrame_ = v; }
    bool canMoveWindow() const { return canMoveWindow_; }
    void setCanMoveWindow(bool v) { canMoveWindow_ = v; }
    bool mouseDownCanMoveWindow() const { return canMoveWindow_; }

    // Where the background image is drawn in the bounds.
    QRectF imageRect() const;

signals:
    void contentModeChanged(int mode);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    // A click with the control key held is a context click.
    void mousePressEvent(QMouseEvent* event) override;

private:
    QColor backgroundColor_;
    QString patternImageName_;
    bool drawPatternToImage_ = false;
    QImage backgroundImage_;
    QString backgroundImageName_;
    int contentMode_ = Stretch;
    bool applyGradient_ = false;
    bool drawsSelectionFrame_ = false;
    bool canMoveWindow_ = false;
};
