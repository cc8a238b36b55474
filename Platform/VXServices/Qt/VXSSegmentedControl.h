#pragma once

#include <QColor>
#include <QFont>
#include <QStringList>
#include <QWidget>
#include <functional>

// The framework's tab bar: equal segments with titles, one of them selected. A click on another
// segment selects it and sends the action; setting the selection by program sends nothing.
class VXSSegmentedControl : public QWidget {
public:
    explicit VXSSegmentedControl(QWidget* parent = nullptr);

    void setSegmentTitles(const QStringList& titles);
    const QStringList& segmentTitles() const { return titles_; }
    int segmentCount() const { return int(titles_.size()); }
    // -1: none. An index outside the segments selects none.
    int selectedSegment() const { return selected_; }
    void setSelectedSegment(int index);

    void setTextColor(const QColor& c);
    void setSelectedTextColor(const QColor& c);
    void setTitlesFont(const QFont& f);
    void setIsDrawBottomAndRightLine(bool on);
    void setIsDrawRightLine(bool on);
    void setFillLinesAroundSelectedButton(bool on);
    void setRightLineColor(const QColor& c);
    void setButtonDefaultColor(const QColor& defaultColor, const QColor& highlightedColor, const QColor& highlightedLineColor);
    void setCornerRadius(double r);
    QColor textColor() const { return textColor_; }
    QColor selectedTextColor() const { return selectedTextColor_; }
    QColor buttonDefaultColor() const { return defaultColor_; }
    QColor buttonHighlightedColor() const { return highlightedColor_; }
    QFont titlesFont() const { return font_; }

    // Sent after the user selected another segment.
    std::function<void(VXSSegmentedControl&)> action;

    QRectF segmentRect(int index) const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    QStringList titles_;
    int selected_ = -1;
    QColor textColor_ = QColor(187, 187, 187);
    QColor selectedTextColor_ = QColor(255, 255, 255);
    QFont font_;
    bool drawBottomAndRightLine_ = true;
    bool drawRightLine_ = false;
    bool fillLinesAroundSelected_ = false;
    QColor rightLineColor_ = QColor(0, 0, 0, 128);
    QColor defaultColor_ = QColor(60, 60, 60);
    QColor highlightedColor_ = QColor(0, 0, 0, 128);
    QColor highlightedLineColor_ = QColor(0, 0, 0, 128);
    double cornerRadius_ = 0;
};
