/*
 * Shows one file path as wrapped, selectable text and tells its delegate how high the row must be
 * to hold it.
 */
#include "Classes/Application/UserStories/BatchProcessing/VXVelmoraBatchProcessFailedPathCell.h"

#include <QLabel>
#include <QVBoxLayout>

#include "Platform/VXServices/Qt/VXSView.h"

VXVelmoraBatchProcessFailedPathCell::VXVelmoraBatchProcessFailedPathCell(QWidget* parent) : QWidget(parent) {
    setObjectName("FailedPathListCell");
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    background_ = new VXSView(this);
    auto* inner = new QVBoxLayout(background_);
    inner->setContentsMargins(10, 7, 10, 7);
    text_ = new QLabel(background_);
    text_->setWordWrap(true);
    text_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    inner->addWidget(text_);
    layout->addWidget(background_);
}

void VXVelmoraBatchProcessFailedPathCell::configureForIndex(size_t index, const ns::URL& url) {
    const std::string path = url.path();
    // The empty check matters: substr(1) throws on an empty string.
    text_->setText(QString::fromStdString(path.empty() ? path : path.substr(1)));
    if (delegate) delegate->requestAdjustRowHeight(intrinsicHeight(), index);
}

double VXVelmoraBatchProcessFailedPathCell::intrinsicHeight() const {
    const int width = std::max(100, text_->width() > 0 ? text_->width() : 480);
    // The 14 is the inner layout's top and bottom margin of 7 each, so text 32 high asks for 47.
    // If the label gives no height for the width, its size hint is used.
    return double(text_->heightForWidth(width) > 0 ? text_->heightForWidth(width) : text_->sizeHint().height()) + 14 + 1;
}
