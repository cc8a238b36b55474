/*
 * Builds and runs the modal invitation with its three buttons. The constructor lays out the
 * widgets, connects the buttons and then fills in the application's icon; runWindow blocks until
 * the dialog finishes. Two buttons look up a link by key and open it before closing, the third
 * just closes.
 */
#include "Classes/Application/UserStories/OnboardTourView/VXRateWindow.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>

#include "Classes/Common/KLCommon+Application.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/VXClasses/NSBundle+VXAdditions.h"
#include "Platform/VXServices/Qt/VXSLocalizationQt.h"
#include "Platform/VXServices/VXSLocalization.h"
#include "Platform/VXServices/VXServiceUtils.h"

namespace {

}  // namespace

VXRateWindow::VXRateWindow(QWidget* parent) : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint) {
    auto* layout = new QVBoxLayout(this);
    imageView_ = new QLabel(this);
    imageView_->setAlignment(Qt::AlignCenter);
    layout->addWidget(imageView_);
    thanksForUsingTextField_ = new QLabel(vxLocalizedQString("Thank you for using CorvaneHDR!"), this);
    thanksForUsingTextField_->setAlignment(Qt::AlignCenter);
    layout->addWidget(thanksForUsingTextField_);
    auto* question = new QLabel(vxLocalizedQString("Would you like to write a review or send us your feedback?"), this);
    question->setWordWrap(true);
    question->setAlignment(Qt::AlignCenter);
    layout->addWidget(question);
    auto* buttons = new QHBoxLayout;
    cancelButton_ = new QPushButton(vxLocalizedQString("No, thanks"), this);
    feedbackButton_ = new QPushButton(vxLocalizedQString("Send Feedback"), this);
    reviewButton_ = new QPushButton(vxLocalizedQString("Write a Review"), this);
    buttons->addWidget(cancelButton_);
    buttons->addStretch();
    buttons->addWidget(feedbackButton_);
    buttons->addWidget(reviewButton_);
    layout->addLayout(buttons);
    connect(reviewButton_, &QPushButton::clicked, this, [this] { review(); });
    connect(feedbackButton_, &QPushButton::clicked, this, [this] { feedback(); });
    connect(cancelButton_, &QPushButton::clicked, this, [this] { cancel(); });
    // Comes last, because it puts the icon into imageView_, which must exist by then.
    awakeFromNib();
}

// Each early return leaves the image label empty, and the window still works without a picture.
// The icon's name comes from the bundle's information dictionary and is then resolved to a
// resource path.
void VXRateWindow::awakeFromNib() {
    const ns::Dictionary info = VXBundleAdditions::appBundle().infoDictionary();
    const ns::Value* iconFile = ns::find(info, "CFBundleIconFile");
    if (!iconFile || iconFile->stringValue().empty()) return;
    const std::string path = VXBundleAdditions::appBundle().pathForResource(iconFile->stringValue(), "");
    if (path.empty()) return;
    const QPixmap icon(QString::fromStdString(path));
    // The icon is fitted into 128 by 128 with its proportions kept: a 512 by 256 picture becomes
    // 128 by 64.
    if (!icon.isNull()) imageView_->setPixmap(icon.scaled(128, 128, Qt::KeepAspectRatio, Qt::SmoothTransformation));
}

// The dialog lives on the stack, and its widgets are destroyed with it on return. Dismissing it
// with the Escape key goes through QDialog's reject, which gives 0, so the result is then false.
bool VXRateWindow::runWindow() {
    VXRateWindow window;
    window.setWindowModality(Qt::ApplicationModal);
    return window.exec() == 1;
}

void VXRateWindow::openLinkNamed(const char* key) {
    const ns::Dictionary links = VXServiceUtils::externalProperties();
    const ns::Value* link = ns::find(links, key);
    // Anything but a usable web address opens nothing; the window closes either way.
    if (link && link->asString()) KLCommon::openLink(*link->asString());
}

void VXRateWindow::review() {
    openLinkNamed(kReviewLinkKey);
    closeWindow();
}

void VXRateWindow::feedback() {
    openLinkNamed(kFeedbackLinkKey);
    closeWindow();
}

void VXRateWindow::cancel() { closeWindow(); }

// Ends the exec loop in runWindow, whose comparison expects this same 1; change both together.
void VXRateWindow::closeWindow() { done(1); }
