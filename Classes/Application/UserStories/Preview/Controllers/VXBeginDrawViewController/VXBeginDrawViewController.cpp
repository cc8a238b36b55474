/*
 * Builds a panel with one centred label and fills it with localized text.
 */
#include "Classes/Application/UserStories/Preview/Controllers/VXBeginDrawViewController/VXBeginDrawViewController.h"

#include <QVBoxLayout>

#include "Platform/VXServices/VXSLocalization.h"

VXBeginDrawViewController::VXBeginDrawViewController() : VXBundleViewController("VXBeginDrawViewController") {}

void VXBeginDrawViewController::loadView() {
    auto* panel = new QWidget;
    auto* layout = new QVBoxLayout(panel);
    layout->setContentsMargins(12, 6, 12, 6);
    messageTextField_ = new QLabel(panel);
    messageTextField_->setAlignment(Qt::AlignCenter);
    layout->addWidget(messageTextField_);
    setView(panel);
}

void VXBeginDrawViewController::setMessage(const QString& message) {
    // The message is kept as given and serves as the localization key, so message() returns the
    // key and not the text on the label.
    message_ = message;
    messageTextField()->setText(QString::fromStdString(VXSLocalization::localizedStringForKey(message.toStdString())));
}
