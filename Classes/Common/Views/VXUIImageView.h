#pragma once

#include <QImage>
#include <QLabel>
#include <optional>

// An image view that can take its image's size as its own, let clicks through to the views
// behind, and say whether a click on it may move the window.
class VXUIImageView : public QLabel {
public:
    explicit VXUIImageView(QWidget* parent = nullptr);

    const QImage& image() const { return image_; }
    void setImage(const QImage& image);
    bool imageResizesView() const { return imageResizesView_; }
    void setImageResizesView(bool v);
    bool passesTouchesThrough() const { return passesTouchesThrough_; }
    void setPassesTouchesThrough(bool v) { passesTouchesThrough_ = v; }
    const std::optional<bool>& isMouseDownCanMoveWindow() const { return isMouseDownCanMoveWindow_; }
    void setIsMouseDownCanMoveWindow(std::optional<bool> v) { isMouseDownCanMoveWindow_ = v; }

    // Unset means yes.
    bool mouseDownCanMoveWindow() const { return isMouseDownCanMoveWindow_.value_or(true); }
    QSize intrinsicContentSize() const;
    QSize sizeHint() const override { return intrinsicContentSize(); }
    // After loading from an interface file.
    void awakeFromNib() { imageResizesView_ = false; }

protected:
    void commonInit() { passesTouchesThrough_ = false; }
    // Clicks reach the views behind only while passesTouchesThrough is on.
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QImage image_;
    bool imageResizesView_ = false;
    bool passesTouchesThrough_ = false;
    std::optional<bool> isMouseDownCanMoveWindow_;
};
