/*
 * Runs the 500px sheet: a window with a main view, a button view and a progress view that takes
 * the place of both while a request runs. A stored flag chooses between the login view and the
 * share view, and button presses arrive in vxButtonView as a type number. One controller at a time
 * is held as the current one, and callbacks look it up or hold it weakly, so a late answer cannot
 * revive a controller that is gone. Cancelling empties the request members first and cancels
 * afterwards, which is how the completions know that the sheet has already dealt with it.
 */
#include "VX500px/Controller/VX500pxWindowController.h"

#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <Platform/ImageIO/ImageDestination.h>

#include "Platform/AppKit/Qt/Alert.h"
#include "Platform/Foundation/DispatchQueue.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/Foundation/MainQueue.h"
#include "Platform/VXServices/Qt/VXAbstractButton.h"
#include "Platform/VXServices/Qt/VXSLocalizationQt.h"
#include "Platform/VXServices/VXImagePropertyValues.h"
#include "Platform/VXServices/VXSLogger.h"
#include "Platform/VXServices/VXSecureStore.h"
#include "VX500px/API/VXApiRequest.h"
#include "VX500px/API/VXHTTP.h"
#include "VX500px/Controller/VX500px.h"
#include "VX500px/View/VXLoginView.h"
#include "VX500px/View/VXShareView.h"

namespace {

// Holds the strong reference that keeps the sheet's controller alive after show500pxInWindow
// returns. Closing the sheet does not clear it; the next one shown replaces it. The pointer is
// allocated and not freed, so no controller is destroyed during static destruction, when Qt may be
// gone.
std::shared_ptr<VX500pxWindowController>& currentController() {
    static auto* c = new std::shared_ptr<VX500pxWindowController>();
    return *c;
}

// Remembers across launches that a sign-in succeeded. Set after a successful sign-in, and removed
// by the share view's close callback or when no token is stored.
bool oauthOk() { return ns::UserDefaults::standardUserDefaults().boolForKey(kVXRequestOAuthOk); }


}  // namespace

bool VX500px::show500pxInWindow(QWidget* window, imageio::ImageRef imageToLoad, const std::string& imageName,
                                const std::string& apiKey, const std::string& apiSecret, const ns::Dictionary& userInfo) {
    // A missing window or image is refused silently, missing credentials with a log line. Both
    // checks come before a controller is made, so a refused call leaves the current sheet alone.
    if (!window || !imageToLoad) return false;
    if (apiKey.empty() || apiSecret.empty()) {
        VXSLOG("500px sharing needs the consumer key and secret in ShareCredentials.plist; nothing is shown");
        return false;
    }
    return VX500pxWindowController::show500pxInWindow(window, apiKey, apiSecret, imageName, std::move(imageToLoad), userInfo) !=
           nullptr;
}

std::shared_ptr<VX500pxWindowController> VX500pxWindowController::show500pxInWindow(
    QWidget* parent, const std::string& apiKey, const std::string& apiSecret, const std::string& imageName,
    imageio::ImageRef imageToUpload, const ns::Dictionary& userInfo) {
    auto controller = std::shared_ptr<VX500pxWindowController>(
        new VX500pxWindowController(parent ? parent->window() : nullptr, std::move(imageToUpload), imageName, userInfo));
    // Replaces the previous controller. If nobody else holds that one, its destructor cancels its
    // requests and hides its window here.
    currentController() = controller;
    auto& defaults = ns::UserDefaults::standardUserDefaults();
    // Without a remembered token the user signs in again.
    if (!VXSecureStore(defaults).secureObjectForKey(kVXRequestOAuthToken)) defaults.removeObjectForKey(kVXRequestOAuthOk);
    // Set after the constructor has already filled the views once; beginSheet fills them again so
    // that they reflect these credentials and the flag as corrected above.
    VXApiRequest::setConsumerKey(apiKey, apiSecret);
    std::weak_ptr<VX500pxWindowController> weak = controller;
    // The sheet opens a second later. The block holds the controller weakly, so one replaced and
    // released within that second is not shown.
    ns::MainQueue::asyncAfter(1.0, [weak] {
        if (auto c = weak.lock()) c->beginSheet();
    });
    return controller;
}

std::shared_ptr<VX500pxWindowController> VX500pxWindowController::current() { return currentController(); }

VX500pxWindowController::VX500pxWindowController(QWidget* parent, imageio::ImageRef image, std::string imageName,
                                                 ns::Dictionary userInfo)
    : parent_(parent), image_(std::move(image)), imageName_(std::move(imageName)), userInfo_(std::move(userInfo)) {
    window_ = new QDialog(parent);
    window_->setObjectName("VX500pxWindow");
    window_->setWindowTitle("500px");
    window_->setWindowModality(Qt::WindowModal);
    window_->setFixedSize(420, 400);
    window_->setAutoFillBackground(true);
    QPalette palette = window_->palette();
    palette.setColor(QPalette::Window, QColor::fromRgbF(0.0706f, 0.0706f, 0.0706f));
    window_->setPalette(palette);
    window_->setStyleSheet("QDialog#VX500pxWindow { background: rgb(18, 18, 18); }");
    auto* layout = new QVBoxLayout(window_);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    mainView_ = new QWidget(window_);
    mainView_->setObjectName("mainView");
    buttonView_ = new QWidget(window_);
    buttonView_->setObjectName("buttonView");
    auto* buttonLayout = new QVBoxLayout(buttonView_);
    buttonLayout->setContentsMargins(0, 0, 0, 45);
    progressView_ = new QWidget(window_);
    progressView_->setObjectName("progressView");
    auto* progressLayout = new QVBoxLayout(progressView_);
    progressLayout->setContentsMargins(40, 0, 40, 45);
    progressLayout->addStretch(1);
    progressTitle_ = new QLabel(progressView_);
    progressTitle_->setObjectName("progressTitle");
    progressTitle_->setAlignment(Qt::AlignCenter);
    progressTitle_->setStyleSheet("color: white;");
    progressBar_ = new QProgressBar(progressView_);
    progressBar_->setObjectName("progressBar");
    progressBar_->setRange(0, 0);  // busy: the service says nothing of how far it is
    progressBar_->setTextVisible(false);
    progressCancel_ = new QPushButton(vxLocalizedQString("Cancel"), progressView_);
    progressCancel_->setObjectName("progressCancelButton");
    // Looks up the current controller at the time of the click instead of capturing this one, so
    // the connection holds no pointer that could outlive it.
    QObject::connect(progressCancel_, &QPushButton::clicked, [] {
        if (auto c = current()) c->cancelRequest();
    });
    progressLayout->addWidget(progressTitle_);
    progressLayout->addWidget(progressBar_);
    progressLayout->addWidget(progressCancel_, 0, Qt::AlignHCenter);
    progressLayout->addStretch(1);
    progressView_->hide();
    layout->addWidget(mainView_, 1);
    layout->addWidget(buttonView_);
    layout->addWidget(progressView_, 1);
    endSheetObservation_ = ns::NotificationCenter::defaultCenter().addObserver(
        kVXEndSheetWindowNotification, nullptr, [](const ns::Notification&) {
            if (auto c = current()) c->close500px();
        });
    reloadButtonView();
    update();
}

// Stops the observation and both kinds of request before the window goes. The window is hidden at
// once but deleted from the event loop, so that a handler of one of its widgets that is still
// running can return first.
VX500pxWindowController::~VX500pxWindowController() {
    endSheetObservation_.remove();
    if (signIn_) signIn_->cancel();
    if (upload_) upload_->cancel();
    if (window_) {
        window_->hide();
        window_->deleteLater();
    }
}

int VX500pxWindowController::bButtonViewConstraint() const { return buttonView_->layout()->contentsMargins().bottom(); }

bool VX500pxWindowController::isSheetShown() const { return window_ && window_->isVisible(); }

void VX500pxWindowController::beginSheet() {
    if (!window_) return;
    // The views are made as the window loads, after the consumer credentials are in place.
    reloadButtonView();
    update();
    // Returns at once, unlike exec; the sheet's later steps all come through callbacks.
    window_->open();
}

void VX500pxWindowController::reloadButtonView() {
    buttons_ = VXView::showInView<VXButtonView>(buttonView_);
    // Presses in this button view reach vxButtonView through the delegate.
    buttons_->setDelegate(this);
}

// Fits the sheet to the sign-in state: the bottom margin is 24 with the share view and 45 with the
// login view, the value the constructor starts with. It leaves the buttons alone, so a caller that
// needs new ones also calls reloadButtonView.
void VX500pxWindowController::update() {
    QMargins m = buttonView_->layout()->contentsMargins();
    m.setBottom(oauthOk() ? 24 : 45);
    buttonView_->layout()->setContentsMargins(m);
    reloadMainView();
}

void VX500pxWindowController::reloadMainView() {
    if (!oauthOk()) {
        VXView::showInView<VXLoginView>(mainView_);
        return;
    }
    auto* share = VXView::showInView<VXShareView>(mainView_);
    share->setCloseCallback([] {
        // The flag goes first, because update reads it to choose the view; with it gone, the login
        // view comes back.
        ns::UserDefaults::standardUserDefaults().removeObjectForKey(kVXRequestOAuthOk);
        if (auto c = current()) {
            c->update();
            c->reloadButtonView();
        }
    });
    if (auto helper = VXApiRequest::apiHelper()) share->setEmail(helper->email());
    // The document's name is offered as the photo's; the user may change it.
    share->nameTextField()->setText(QString::fromStdString(imageName_));
}

// Ends the sheet and whatever it is waiting for. The pending mark is dropped before the cancel, so
// a sign-in answer that still arrives matches nothing and is ignored.
void VX500pxWindowController::close500px() {
    signInPending_.reset();
    if (signIn_) std::exchange(signIn_, nullptr)->cancel();
    if (upload_) {
        // Moved out before the cancel, so that the upload's completion finds upload_ empty and
        // returns early, leaving the closing to the last line here.
        auto upload = std::move(upload_);
        upload->cancel();
    }
    if (window_) window_->done(QDialog::Accepted);
}

void VX500pxWindowController::setContainersHidden(bool hidden) {
    mainView_->setVisible(!hidden);
    buttonView_->setVisible(!hidden);
}

void VX500pxWindowController::showProgress(const std::string& title) {
    setContainersHidden(true);
    progressTitle_->setText(vxLocalizedQString(title));
    progressView_->show();
}

void VX500pxWindowController::hideProgress() {
    progressView_->hide();
    setContainersHidden(false);
}

void VX500pxWindowController::cancelRequest() {
    // Back to the view the request was made from; the request's own end then says nothing.
    signInPending_.reset();
    if (signIn_) std::exchange(signIn_, nullptr)->cancel();
    // Emptied before the cancel: with upload_ still set, the completion would take the end as its
    // own and close the sheet, when the user should return to the share view.
    if (upload_) std::exchange(upload_, nullptr)->cancel();
    hideProgress();
}

// Encodes the image as a JPEG in memory at quality 0.9, with the Exif metadata if userInfo holds
// it as a dictionary. Every failure gives an empty vector, which the upload branch takes as its
// error signal; half-written data is not returned.
std::vector<uint8_t> VX500pxWindowController::jpegData(const imageio::ImageRef& image, const ns::Dictionary& userInfo) {
    std::vector<uint8_t> data;
    if (!image) return data;
    // The destination writes into data through this pointer, so data must stay in place until
    // finalize has run.
    auto destination = imageio::ImageDestination::createWithData(&data, "public.jpeg", 1);
    if (!destination) return {};
    imageio::Dictionary properties;
    properties.set(imageio::key::LossyCompressionQuality, 0.9);
    if (auto exif = userInfo.find(imageio::key::ExifDictionary); exif != userInfo.end() && exif->second.asDictionary())
        properties.set(imageio::key::ExifDictionary, VXImagePropertyValue(exif->second));
    destination->addImage(image, std::move(properties), {});
    if (!destination->finalize()) return {};
    return data;
}

// Acts on a button press: type 0 closes the sheet, 1 signs in, 2 uploads the photo; other values
// do nothing.
void VX500pxWindowController::vxButtonView(VXButtonView* view, int type) {
    std::weak_ptr<VX500pxWindowController> weak = current();
    if (type == 0) {
        close500px();
    } else if (type == 1) {
        if (signInPending_) return;  // one sign-in at a time
        showProgress("Signing in to 500px...");
        // Becomes null if the button view is replaced or deleted before the answer arrives.
        QPointer<VXButtonView> reporting = view;
        // Serves as the identity of this sign-in; the bool itself is not read. If the user cancels
        // and signs in again, signInPending_ points to a newer object and the first answer fails
        // the comparison. The block's own copy keeps the address from being reused meanwhile.
        auto pending = std::make_shared<bool>(true);
        signInPending_ = pending;
        auto cancellation = VXApiRequest::authenticateWithCompletion([weak, reporting, pending](int result) {
            auto self = weak.lock();
            // A sign-in cancelled is over for the sheet already.
            if (!self || result == 4 || self->signInPending_ != pending) return;
            // Cleared before the alert, whose modal loop lets other events run while it is open.
            self->signInPending_.reset();
            self->signIn_.reset();
            self->hideProgress();
            if (result == 0) {
                // Set by hand because update below does not rebuild the button view.
                if (reporting) reporting->applyButton()->setText(vxLocalizedQString("Upload"));
                // Stored before update, which reads it to bring in the share view.
                ns::UserDefaults::standardUserDefaults().setBool(kVXRequestOAuthOk, true);
                self->update();
            } else {
                ns::Alert alert;
                if (result == 3) {
                    // Nothing was said about the login: it is not called wrong.
                    alert.messageText = vxLocalized("Could not connect to 500px");
                    alert.informativeText = vxLocalized("Check the network connection and try again.");
                } else {
                    alert.messageText =
                        vxLocalized(result == 1 ? "500px sharing is not set up in this installation" : "Wrong login or password");
                }
                alert.buttons = {vxLocalized("OK")};
                alert.runModal();
            }
        });
        // An answer that came at once (no credentials) has ended the sign-in already.
        if (signInPending_ == pending) signIn_ = std::move(cancellation);
    } else if (type == 2) {
        if (upload_) return;  // one upload at a time
        // The empty name matches any object name, so the type alone decides. With the login view
        // shown there is no such child, and the press ends before any progress appears.
        auto* share = mainView_->findChild<VXShareView*>(QString(), Qt::FindDirectChildrenOnly);
        if (!share) return;
        showProgress("Uploading to 500px...");
        const std::vector<uint8_t> jpeg = jpegData(image_, userInfo_);
        auto finish = [weak](const std::optional<ns::Value>&, const std::optional<VXApiError>& error) {
            auto self = weak.lock();
            if (!self) return;
            // Cancelled by the user: the sheet stays, with the share view back.
            const bool cancelled = error && error->error.domain == VXRequestErrorRequestDomain && error->error.code == 4;
            // An empty upload_ means cancelRequest or close500px has already taken the request and
            // settled the views. A cancelled end with upload_ still set goes on and closes the
            // sheet, without an alert.
            if (cancelled && !self->upload_) return;
            self->upload_.reset();
            self->progressView_->hide();
            // The failure is shown before the sheet goes, so that the user knows the photo did
            // not reach the service.
            if (error && !(error->error.domain == VXRequestErrorRequestDomain && error->error.code == 4)) {
                ns::Alert alert;
                alert.messageText = vxLocalized("The photo could not be uploaded to 500px");
                alert.informativeText = error->error.message;
                alert.buttons = {vxLocalized("OK")};
                alert.runModal();
            }
            if (self->window_) self->window_->done(QDialog::Accepted);
            // Restored only after the sheet is done, so the share view does not reappear behind
            // the alert.
            self->setContainersHidden(false);
        };
        if (jpeg.empty()) {
            // No request exists yet, so the completion is called directly. Its domain is "api
            // error", not the cancelled one, so the empty upload_ does not make it return early:
            // the user sees the message and the sheet closes.
            finish(std::nullopt, VXApiError{{VXRequestAPIDomain, 1, "The picture could not be encoded as JPEG."}, std::nullopt, {}});
            return;
        }
        upload_ = VXApiRequest::requestToUploadPhotoImage(jpeg, share->getName(), share->getDescription(), share->getCategory(),
                                                          share->getPrivacy(), userInfo_, finish);
    }
}
