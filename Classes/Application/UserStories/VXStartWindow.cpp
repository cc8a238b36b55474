/*
 * Sets up a plain main window with one centred, localised label, and writes a log line to stderr
 * the first time it is shown.
 */
#include "Classes/Application/UserStories/VXStartWindow.h"

#include <QLabel>
#include <QVBoxLayout>
#include <cstdio>

#include "Platform/VXServices/VXSLocalization.h"
#include "Platform/VXServices/VXServiceUtils.h"

VXStartWindow::VXStartWindow(QWidget* parent) : QMainWindow(parent) {
    setWindowTitle("CorvaneHDR");
    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);
    auto* label = new QLabel(
        QString::fromStdString(VXSLocalization::localizedStringForKey("Open or drop bracketed photos", {})), central);
    label->setAlignment(Qt::AlignCenter);
    layout->addWidget(label);
    setCentralWidget(central);
    resize(960, 640);
}

void VXStartWindow::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    // A window hidden and shown again gets another show event; the flag keeps the line to one per
    // window.
    if (announced_) return;
    announced_ = true;
    std::fprintf(stderr, "%s\n", kShownLogLine);
    std::fflush(stderr);
}
