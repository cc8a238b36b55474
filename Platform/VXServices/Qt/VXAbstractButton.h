#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QPointF>
#include <QRectF>
#include <QSize>

// The framework's flat button: its title drawn at an alignment and a text offset, a colour for
// the pointer over it, and a pushed look while pressed (or set by hand, as a menu keeps it).
class VXAbstractButton : public QAbstractButton {
public:
    explicit VXAbstractButton(QWidget* parent = nullptr);

    void setTextOffset(const QPointF& offset);
    QPointF textOffset() const { return textOffset_; }
    void setFontColor(const QColor& c);
    QColor fontColor() const { return fontColor_; }
    void setMouseOverFontColor(const QColor& c);
    QColor mouseOverFontColor() const { return mouseOverFontColor_; }
    // The colour the title is drawn in now.
    QColor currentFontColor() const;
    void setAlignment(Qt::Alignment a);
    Qt::Alignment alignment() const { return alignment_; }
    bool buttonEnabled() const { return isEnabled(); }
    void setPushed(bool pushed);
    bool isPushed() const { return pushed_; }
    // An on/off toggle drawn as a switch before its title, on while pushed: a pushed title alone
    // reads as a bare label.
    void setSwitchLook(bool on);
    bool hasSwitchLook() const { return switchLook_; }
    // Where the switch's track is drawn, in the button's coordinates; empty without the look.
    QRectF switchTrack() const;
    bool isMouseOver() const { return mouseOver_; }

    // Fits the title exactly.
    virtual QSize intrinsicContentSize() const;
    QSize sizeHint() const override { return intrinsicContentSize(); }

protected:
    void paintEvent(QPaintEvent*) override;
    void enterEvent(QEnterEvent*) override;
    void leaveEvent(QEvent*) override;

private:
    QPointF textOffset_;
    QColor fontColor_ = QColor(255, 255, 255);
    QColor mouseOverFontColor_;
    Qt::Alignment alignment_ = Qt::AlignCenter;
    bool pushed_ = false;
    bool mouseOver_ = false;
    bool switchLook_ = false;
};
