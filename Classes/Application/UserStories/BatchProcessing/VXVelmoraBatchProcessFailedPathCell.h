#pragma once

#include <QWidget>

#include "Platform/Foundation/URL.h"

class QLabel;
class VXSView;

class VXVelmoraBatchProcessFailedPathCellDelegate {
public:
    virtual ~VXVelmoraBatchProcessFailedPathCellDelegate() = default;
    virtual void requestAdjustRowHeight(double height, size_t forCellIndex) = 0;
};

// One file of the list of files a stopped batch left over: its path without the leading "/".
class VXVelmoraBatchProcessFailedPathCell : public QWidget {
public:
    explicit VXVelmoraBatchProcessFailedPathCell(QWidget* parent = nullptr);
    VXVelmoraBatchProcessFailedPathCellDelegate* delegate = nullptr;
    void configureForIndex(size_t index, const ns::URL& url);
    double intrinsicHeight() const;
    QLabel* textField() const { return text_; }

private:
    QLabel* text_ = nullptr;
    VXSView* background_ = nullptr;
};
