#pragma once

#include <QColor>
#include <QWidget>

// A vertical two-colour gradient, the top colour at the top, in a rounded area inside a border;
// a missing colour is grey. The two-colour toning panel's preview and its menu rows.
class GradientView : public QWidget {
public:
    explicit GradientView(QWidget* parent = nullptr) : QWidget(parent) {}

    QColor topColor() const { return topColor_; }
    // An equal colour changes nothing; another one redraws.
    void setTopColor(const QColor& color);
    QColor bottomColor() const { return bottomColor_; }
    void setBottomColor(const QColor& color);
    void setBorderWidth(double width) { borderWidth_ = width; }
    void setCornerRadius(double radius) { cornerRadius_ = radius; }
    void setBorderColor(const QColor& color) { borderColor_ = color; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QColor topColor_, bottomColor_;
    double borderWidth_ = 0;
    double cornerRadius_ = 0;
    QColor borderColor_;
};
