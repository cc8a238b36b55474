#pragma once

#include <QWidget>

// A vignette over whatever is below: each edge darkens toward the middle.
class VXBackgroundGradientView : public QWidget {
public:
    explicit VXBackgroundGradientView(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent* event) override;
};
