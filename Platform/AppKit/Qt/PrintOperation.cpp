/*
 * Prints one image through a replaceable presenter. The operation holds the image and its page
 * settings; running it passes both to the installed presenter, whose default shows a print dialog,
 * then scales, places and draws the image on the confirmed printer. Sizes are kept in points and
 * become device pixels just before drawing.
 */
#include "Platform/AppKit/Qt/PrintOperation.h"

#include <QMarginsF>
#include <QPageLayout>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>

#include <mutex>

#include "Platform/AppKit/Qt/Alert.h"

namespace ns {

namespace {

class DialogPrintPresenter final : public PrintPresenter {
public:
    bool run(PrintOperation& operation, QWidget* window) override {
        // No one could answer the dialog; a job that nobody confirmed is not printed.
        if (DefaultAlertPresenter::headless()) return false;
        const PrintInfo& info = operation.printInfo();
        QPrinter printer(QPrinter::HighResolution);
        printer.setPageOrientation(info.orientation == 1 ? QPageLayout::Landscape : QPageLayout::Portrait);
        printer.setPageMargins(QMarginsF(info.leftMargin, info.topMargin, info.rightMargin, info.bottomMargin),
                               QPageLayout::Point);
        printer.setDocName(QString::fromStdString(operation.jobStyleHint));
        QPrintDialog dialog(&printer, window);
        QPrintDialog::PrintDialogOptions options = dialog.options();
        options.setFlag(QAbstractPrintDialog::PrintShowPageSize, (operation.panelOptions & PrintPanelShowsOrientation) != 0);
        dialog.setOptions(options);
        if (dialog.exec() != QDialog::Accepted) return false;

        QPainter painter;
        if (!painter.begin(&printer)) return false;
        const QImage& image = operation.image();
        // Read after the dialog has closed, because the user may have picked another printer or
        // paper there. The rectangle excludes the margins.
        const QRectF page = printer.pageLayout().paintRectPixels(printer.resolution());
        QSizeF size = image.size();
        // Fitting pagination shrinks the picture onto one page; it is never enlarged.
        const bool fit = info.horizontalPagination == 1 || info.verticalPagination == 1;
        const double pixelsPerPoint = printer.resolution() / 72.0;
        // One image pixel counts as one point. At 600 dpi a 600 x 300 image becomes 5000 x 2500
        // device pixels; on a 3900 x 5100 page, fitting makes it 3900 x 1950.
        size *= pixelsPerPoint;
        if (fit && (size.width() > page.width() || size.height() > page.height()))
            size.scale(page.size(), Qt::KeepAspectRatio);
        // Offsets count from the corner inside the margins, where the painter's origin lies. In
        // the example above, vertical centring gives (5100 - 1950) / 2 = 1575. A centred image
        // larger than the page gets a negative offset and overhangs both edges equally.
        const double x = info.horizontallyCentered ? (page.width() - size.width()) / 2 : 0;
        const double y = info.verticallyCentered ? (page.height() - size.height()) / 2 : 0;
        painter.drawImage(QRectF(QPointF(x, y), size), image);
        return painter.end();
    }
};

std::mutex& presenterMutex() {
    static std::mutex m;
    return m;
}

std::shared_ptr<PrintPresenter>& installed() {
    static std::shared_ptr<PrintPresenter> p = std::make_shared<DialogPrintPresenter>();
    return p;
}

}  // namespace

PrintInfo PrintInfo::sharedPrintInfo() {
    PrintInfo info;
    const QPrinterInfo printerInfo = QPrinterInfo::defaultPrinter();
    if (printerInfo.isNull()) return info;
    QPrinter printer(printerInfo, QPrinter::ScreenResolution);
    QPageLayout layout = printer.pageLayout();
    // minimumMargins() answers in the layout's current units, so points must be set before it is
    // read.
    layout.setUnits(QPageLayout::Point);
    const QSizeF paper = layout.fullRect(QPageLayout::Point).size();
    // An empty paper size would give meaningless bounds, so the defaults are returned, as when
    // there is no printer.
    if (paper.isEmpty()) return info;
    const QMarginsF border = layout.minimumMargins();
    info.paperSize = {paper.width(), paper.height()};
    // The bounds start at the paper's bottom-left corner.
    info.imageablePageBounds = {border.left(), border.bottom(), paper.width() - border.left() - border.right(),
                                paper.height() - border.top() - border.bottom()};
    return info;
}

std::shared_ptr<PrintOperation> PrintOperation::printOperationWithImage(QImage image, const PrintInfo& info) {
    auto operation = std::make_shared<PrintOperation>();
    operation->image_ = std::move(image);
    // The settings are copied: later changes to the caller's `info` do not reach the job, while
    // changes through printInfo() do.
    operation->info_ = info;
    return operation;
}

bool PrintOperation::runOperationModalForWindow(QWidget* window) {
    std::shared_ptr<PrintPresenter> presenter;
    {
        // The lock is released before the dialog opens, so setPrintPresenter does not wait for the
        // user.
        std::lock_guard<std::mutex> lock(presenterMutex());
        presenter = installed();
    }
    return presenter && presenter->run(*this, window);
}

std::shared_ptr<PrintPresenter> setPrintPresenter(std::shared_ptr<PrintPresenter> presenter) {
    std::lock_guard<std::mutex> lock(presenterMutex());
    auto previous = installed();
    installed() = presenter ? std::move(presenter) : std::make_shared<DialogPrintPresenter>();
    return previous;
}

}  // namespace ns
