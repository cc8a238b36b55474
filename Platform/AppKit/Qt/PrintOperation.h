#pragma once

#include <QImage>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <string>

#include "Platform/Foundation/Geometry.h"

namespace ns {

// How a job is laid on the paper, in points (1/72 inch). Pagination 0 automatic, 1 fit to the
// page, 2 clip.
struct PrintInfo {
    Size paperSize{612, 792};
    // The part of the paper the printer can mark, from the paper's bottom-left corner.
    Rect imageablePageBounds{18, 18, 576, 756};
    double leftMargin = 72, rightMargin = 72, topMargin = 90, bottomMargin = 90;
    bool horizontallyCentered = false, verticallyCentered = false;
    int horizontalPagination = 0, verticalPagination = 0;
    int orientation = 0;  // 0 portrait, 1 landscape

    // The default printer's paper, or US Letter with a quarter-inch border when there is none.
    static PrintInfo sharedPrintInfo();
};

// The print panel's choices shown besides the defaults (bit 8 the page orientation).
inline constexpr int PrintPanelShowsOrientation = 1 << 3;
inline constexpr const char* PrintPhotoJobStyleHint = "Photo";

// A job that prints one picture, shown through the installed presenter.
class PrintOperation {
public:
    // The picture at its own size in pixels as the printed view.
    static std::shared_ptr<PrintOperation> printOperationWithImage(QImage image, const PrintInfo& info);

    const QImage& image() const { return image_; }
    Rect viewFrame() const { return {{0, 0}, {double(image_.width()), double(image_.height())}}; }
    PrintInfo& printInfo() { return info_; }
    const PrintInfo& printInfo() const { return info_; }
    std::string jobStyleHint;
    int panelOptions = 0;

    // Shows the print panel over the window and prints when it is confirmed; false when the job
    // is cancelled or fails.
    bool runOperationModalForWindow(QWidget* window);

private:
    QImage image_;
    PrintInfo info_;
};

// Who shows the print panel and drives the printer. The default is a Qt print dialog; without a
// display it prints nothing and answers false. Tests install their own.
class PrintPresenter {
public:
    virtual ~PrintPresenter() = default;
    virtual bool run(PrintOperation& operation, QWidget* window) = 0;
};

std::shared_ptr<PrintPresenter> setPrintPresenter(std::shared_ptr<PrintPresenter> presenter);

}  // namespace ns
