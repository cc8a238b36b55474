#pragma once

#include <QString>
#include <QWidget>

// A caption of the compare view: the title on an optional background image, as wide as the
// title plus 46 points.
class VXSplitCompareLabel : public QWidget {
public:
    static VXSplitCompareLabel* loadFromXibWithTitle(const QString& title, QWidget* parent = nullptr);
    static VXSplitCompareLabel* loadFromXibWithTitleAndBGImageName(const QString& title, const QString& imageName,
                                                                  QWidget* parent = nullptr);

    QString title() const { return title_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    explicit VXSplitCompareLabel(QWidget* parent) : QWidget(parent) {}

    QString title_;
    QImage background_;
};
