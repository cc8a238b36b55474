/*
 * Fills a widget with a stored colour and repaints it whenever the colour is set.
 */
#pragma once

#include <QColor>
#include <QPainter>
#include <QWidget>

// A plain view filled with one colour.
class VXSView : public QWidget {
public:
    explicit VXSView(QWidget* parent = nullptr) : QWidget(parent) {}
    QColor backgroundColor() const { return backgroundColor_; }
    void setBackgroundColor(const QColor& c) {
        backgroundColor_ = c;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        // A default QColor is invalid, so nothing is painted until a colour is set.
        if (backgroundColor_.isValid()) QPainter(this).fillRect(rect(), backgroundColor_);
    }

private:
    QColor backgroundColor_;
};
