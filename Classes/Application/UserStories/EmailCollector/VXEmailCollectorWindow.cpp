/*
 * Builds a form and a hidden success view, checks the input on the main thread, sends the
 * subscription from a background queue and returns to the main queue before touching a widget
 * again. Local input errors and the service's replies share one set of numeric codes, which a
 * single table turns into alert texts. The remote check is independent of a window: its state is
 * process-wide, guarded by a mutex, and lets one request serve the callers that arrive while it
 * runs.
 */
#include "Classes/Application/UserStories/EmailCollector/VXEmailCollectorWindow.h"

#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>
#include <cctype>
#include <map>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "Platform/Foundation/DispatchQueue.h"
#include "Platform/Foundation/OperationQueue.h"
#include "Platform/Foundation/RunLoop.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/Foundation/MainQueue.h"
#include "Platform/VXServices/Qt/VXSLocalizationQt.h"
#include "Platform/VXServices/VXServiceUtils.h"
#include "Platform/VXServices/VXStatistics.h"

namespace {

std::string trimmed(const std::string& s) {
    const char* blanks = " \t\n\r\v\f";
    const std::size_t first = s.find_first_not_of(blanks);
    if (first == std::string::npos) return {};
    return s.substr(first, s.find_last_not_of(blanks) - first + 1);
}

// A name has to hold at least one letter or digit; blanks or punctuation alone are no name.
bool acceptableName(const std::string& name) {
    // Bytes from 128 up belong to multi-byte UTF-8 characters, so a name written wholly in a
    // non-Latin script passes. The unsigned type matters: std::isalnum is undefined for negative
    // values.
    for (unsigned char c : name)
        if (std::isalnum(c) || c >= 128) return true;
    return false;
}

// The remote check's one request, its cached answer and the callers waiting for it; shared with
// the check's own thread, so every access holds the mutex.
struct RemoteCheck {
    std::mutex mutex;
    std::optional<bool> answer;
    std::vector<std::function<void(bool)>> waiting;
    std::unique_ptr<ns::OperationQueue> queue;
};

RemoteCheck& remoteCheck() {
    static RemoteCheck* check = new RemoteCheck();  // outlives the process's last request
    return *check;
}

// The English texts double as localization keys, so changing one here also changes the key that is
// looked up.
struct AlertTexts {
    const char* message;
    const char* informative;  // null: none
};

const char* const kCheckEmail = "We will send the presets via email, so make sure it is correct.";

// getPresets() raises 7 and 5 itself before sending anything; the subscription's completion passes
// its own code to the same lookup. A code without a row gets the connection alert.
const std::map<int64_t, AlertTexts>& alertTable() {
    static const std::map<int64_t, AlertTexts> table{
        {2, {"Your email domain was not recognized.", kCheckEmail}},
        {3, {"The email was not send. Please try again.", nullptr}},
        {5, {"We think your email format is incorrect. Please double check it.", kCheckEmail}},
        {6, {"We think your email format is incorrect. Please double check it.", kCheckEmail}},
        {7, {"We think there is an error in the name field.", "Please fix it to get the presets. Thank you."}},
        {8, {"Your email was not recognized.", kCheckEmail}},
        {9, {"It looks like you have earlier unsubscribed this email from receiving anything from Quarnel. "
             "Please use another email.",
             nullptr}},
    };
    return table;
}

}  // namespace

VXEmailCollectorWindow::VXEmailCollectorWindow() {
    setWindowTitle(vxLocalizedQString("Get free presets"));
    auto* content = new QVBoxLayout(this);
    content->setContentsMargins(0, 0, 0, 0);

    emailCollectorView_ = new QWidget(this);
    auto* form = new QVBoxLayout(emailCollectorView_);
    auto* title = new QLabel(vxLocalizedQString("Get the Monochrome preset pack for free"), emailCollectorView_);
    title->setWordWrap(true);
    form->addWidget(title);
    nameTextField_ = new QLineEdit(emailCollectorView_);
    nameTextField_->setPlaceholderText(vxLocalizedQString("Your name"));
    form->addWidget(nameTextField_);
    emailTextField_ = new QLineEdit(emailCollectorView_);
    emailTextField_->setPlaceholderText(vxLocalizedQString("Your email"));
    form->addWidget(emailTextField_);
    auto* getPresetsButton = new QPushButton(vxLocalizedQString("Get Presets"), emailCollectorView_);
    getPresetsButton->setObjectName(QStringLiteral("getPresetsButton"));
    QObject::connect(getPresetsButton, &QPushButton::clicked, this, [this] { getPresetsButtonDidClick(); });
    form->addWidget(getPresetsButton);
    progressView_ = new QWidget(emailCollectorView_);
    auto* progress = new QHBoxLayout(progressView_);
    progressIndicator_ = new QProgressBar(progressView_);
    // Any non-empty range keeps the bar idle; setProgressShown() switches between this range and
    // the busy one.
    progressIndicator_->setRange(0, 1);
    progressIndicator_->setTextVisible(false);
    progress->addWidget(progressIndicator_);
    progressView_->setHidden(true);
    form->addWidget(progressView_);
    content->addWidget(emailCollectorView_);

    // Kept out of the window's layout until showSuccessView() inserts it, so it takes no space
    // beside the form.
    successView_ = new QWidget(this);
    auto* success = new QVBoxLayout(successView_);
    auto* thanks = new QLabel(vxLocalizedQString("Thank you! Check your inbox for the presets."), successView_);
    thanks->setWordWrap(true);
    success->addWidget(thanks);
    auto* closeButton = new QPushButton(vxLocalizedQString("Close"), successView_);
    QObject::connect(closeButton, &QPushButton::clicked, this, [this] { close(); });
    success->addWidget(closeButton);
    successView_->setHidden(true);
}

void VXEmailCollectorWindow::showEmailCollectorInWindow(QWidget* window) {
    overlayWindowFromXib<VXEmailCollectorWindow>()->showInWindow(window);
}

int64_t VXEmailCollectorWindow::emailCollectorAppRunCount() {
    return ns::UserDefaults::standardUserDefaults().integerForKey(kVXEmailCollectorAppRunCount);
}

void VXEmailCollectorWindow::setEmailCollectorAppRunCount(int64_t count) {
    auto& defaults = ns::UserDefaults::standardUserDefaults();
    defaults.setInteger(kVXEmailCollectorAppRunCount, count);
    defaults.synchronize();
}

// With a cached answer the completion runs at once on the caller's thread; otherwise it runs later
// from the operation's completion block. Callers must cope with both. A null completion is
// accepted and still starts the request.
void VXEmailCollectorWindow::remoteEmailCollectorShowValidation(std::function<void(bool)> completion) {
    RemoteCheck& check = remoteCheck();
    std::unique_lock<std::mutex> lock(check.mutex);
    if (check.answer) {
        const bool answer = *check.answer;
        // Unlocking first lets the completion call this function again; the mutex is not recursive
        // and would deadlock.
        lock.unlock();
        if (completion) completion(answer);
        return;
    }
    // A non-empty waiting list doubles as the sign that a request is running, so it has to be read
    // before the push. The first caller sees an empty list and starts the operation; a second one
    // sees one entry, adds itself and returns.
    const bool running = !check.waiting.empty();
    check.waiting.push_back(std::move(completion));
    if (running) return;
    if (!check.queue) check.queue = std::make_unique<ns::OperationQueue>("VXEmailCollectorRemoteValidation");
    auto operation = ns::BlockOperation::create([&check] {
        // The blocking request runs without the mutex, so other callers can still queue up
        // meanwhile.
        const bool answer = VXServiceUtils::syncCanShowEmailCollector();
        std::lock_guard<std::mutex> guard(check.mutex);
        check.answer = answer;
    });
    operation->setName(kVXEmailCollectorRemoteValidationKey);
    // Runs after the operation's body has stored the answer. A caller arriving between the two
    // steps finds the answer and is served directly, so nobody is added to the list after the
    // swap. The swap empties the list under the lock, and the callbacks then run outside it.
    operation->setCompletionBlock([&check] {
        std::vector<std::function<void(bool)>> waiting;
        bool answer = false;
        {
            std::lock_guard<std::mutex> guard(check.mutex);
            waiting.swap(check.waiting);
            answer = check.answer.value_or(false);
        }
        for (auto& done : waiting)
            if (done) done(answer);
    });
    check.queue->addOperation(operation);
}

ns::Alert VXEmailCollectorWindow::alertForEmailCollectorErrorCode(int64_t code) {
    const auto& table = alertTable();
    const auto it = table.find(code);
    // Code 4, for example, has no row and gets the connection texts, while code 3 has a row with a
    // null second text and leaves the alert's informative text unset.
    const AlertTexts texts = it != table.end()
                                 ? it->second
                                 : AlertTexts{"Internet connection is required.",
                                              "You need to be connected to the internet to get the presets."};
    ns::Alert alert;
    alert.messageText = VXSLocalization::localizedStringForKey(texts.message);
    if (texts.informative) alert.informativeText = VXSLocalization::localizedStringForKey(texts.informative);
    alert.buttons = {VXSLocalization::localizedStringForKey("OK")};
    return alert;
}

int VXEmailCollectorWindow::showAlertForEmailCollectorErrorCode(int64_t code) {
    return alertForEmailCollectorErrorCode(code).runModal();
}

// The view and bar are tested because both are children of the form, which is deleted after a
// successful subscription.
void VXEmailCollectorWindow::setProgressShown(bool shown) {
    progressAnimating_ = shown;
    if (progressView_) progressView_->setHidden(!shown);
    // An empty range is the busy animation.
    if (progressIndicator_) progressIndicator_->setRange(0, shown ? 0 : 1);
}

// The name is checked first, so when both fields are wrong only alert 7 appears. The address is
// trimmed before it is checked and sent; the name goes out as typed.
void VXEmailCollectorWindow::getPresets() {
    const std::string name = nameTextField_->text().toStdString();
    const std::string email = trimmed(emailTextField_->text().toStdString());
    int64_t failure = 0;
    if (!acceptableName(name))
        failure = 7;
    else if (!VXServiceUtils::validateEmail(email))
        failure = 5;
    if (failure) {
        showAlertForEmailCollectorErrorCode(failure);
        nameTextField_->update();
        emailTextField_->update();
        return;
    }

    setProgressShown(true);
    nameTextField_->clearFocus();
    emailTextField_->clearFocus();
    // The background block gets copies of the strings because widgets may be read on the main
    // thread only. The QPointer becomes null if the window is destroyed while the request runs,
    // and it is tested back on the main queue; in that case the result is dropped without an alert
    // or a statistic.
    QPointer<VXEmailCollectorWindow> window(this);
    ns::DispatchQueue::global(ns::DispatchQueue::QualityOfService::Background).async([window, name, email] {
        VXServiceUtils::subscribeUserWithName(name, email, kPackIdentifier, [window](bool success, int64_t code) {
            ns::MainQueue::async([window, success, code] {
                if (!window) return;
                if (success) {
                    VXStatistics::emailSubscribed();
                    window->showSuccessView();
                } else {
                    showAlertForEmailCollectorErrorCode(code);
                }
                // Runs for both outcomes. After a success the form is only scheduled for deletion,
                // so its progress view can still be reached here.
                window->setProgressShown(false);
            });
        });
    });
}

void VXEmailCollectorWindow::showSuccessView() {
    // Once the form has been replaced it is hidden and later null, so a repeated call does
    // nothing.
    if (!emailCollectorView_ || emailCollectorView_->isHidden()) return;
    // The cast relies on the constructor having installed a QVBoxLayout on the window.
    auto* content = static_cast<QVBoxLayout*>(layout());
    content->insertWidget(0, successView_);  // pinned to every edge by the window's layout
    successView_->setHidden(false);
    content->removeWidget(emailCollectorView_);
    emailCollectorView_->hide();
    // Deferred deletion keeps the form's children valid for code still running in this event; the
    // QPointers to them clear themselves afterwards.
    emailCollectorView_->deleteLater();
}
