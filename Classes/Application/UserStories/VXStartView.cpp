#include "Classes/Application/UserStories/VXStartView.h"

#include <QLabel>
#include <QVBoxLayout>
#include <cstdio>

#include "Platform/VXServices/VXSLocalization.h"

VXStartView::VXStartView(QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    auto* label = new QLabel(
        QString::fromStdString(VXSLocalization::localizedStringForKey("Open or drop bracketed photos", {})), this);
    label->setAlignment(Qt::AlignCenter);
    layout->addWidget(label);
}

void VXStartView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (announced_) return;
    announced_ = true;
    std::fprintf(stderr, "%s\n", kShownLogLine);
    std::fflush(stderr);
}
