/*
 * Builds a small Qt window with two buttons and a label, and ties it to the user interface
 * service. A click runs the import or export in the service, and updateView then copies the
 * message the service left behind into the label.
 */
#include "Classes/Service/Services/VXUIConfiguratorWindowController.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWidget>

#include "Classes/Service/Services/VXUserInterfaceService.h"

VXUIConfiguratorWindowController::VXUIConfiguratorWindowController(VXUserInterfaceService& service)
    : service_(service), window_(std::make_unique<QWidget>()) {
    window_->setWindowTitle("User Interface Rules");
    // Constructing the layout with the window as parent installs it there, and the window then
    // owns it.
    auto* layout = new QVBoxLayout(window_.get());
    auto* importButton = new QPushButton("Import", window_.get());
    auto* exportButton = new QPushButton("Export", window_.get());
    // The window owns the label, so the plain pointer is valid as long as window_ is.
    messageLabel_ = new QLabel(window_.get());
    layout->addWidget(importButton);
    layout->addWidget(exportButton);
    layout->addWidget(messageLabel_);
    // The lambdas capture this; the connections end when window_ destroys the buttons.
    QObject::connect(importButton, &QPushButton::clicked, [this] { onImport(); });
    QObject::connect(exportButton, &QPushButton::clicked, [this] { onExport(); });
}

// Defined here because destroying window_ needs the complete QWidget type.
VXUIConfiguratorWindowController::~VXUIConfiguratorWindowController() = default;

void VXUIConfiguratorWindowController::showWindow() { window_->show(); }

void VXUIConfiguratorWindowController::onImport() {
    service_.importRules();
    updateView();
}

void VXUIConfiguratorWindowController::onExport() {
    service_.exportRules();
    updateView();
}

void VXUIConfiguratorWindowController::updateView() {
    // Must follow the service call, which sets the message.
    messageLabel_->setText(QString::fromStdString(service_.exportImportMessage()));
}
