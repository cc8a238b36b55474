#pragma once

#include <QPointer>
#include <cstdint>
#include <functional>
#include <string>

#include "Platform/AppKit/Qt/Alert.h"
#include "Platform/VXServices/Qt/VXAbstractOverlayWindow.h"

class QLineEdit;
class QProgressBar;

// Offers a free preset pack for a subscription: a name and an e-mail address are checked, sent
// to the maker's subscription service and, once accepted, the form gives way to a success view.
// Main thread only, except the remote check, which answers on a background thread.
class VXEmailCollectorWindow : public VXAbstractOverlayWindow {
public:
    VXEmailCollectorWindow();

    static void showEmailCollectorInWindow(QWidget* window);
    // Nothing opens the collector by itself at present.
    static void handleApplicationLaunch() {}
    static void showIfNeededInWindow(QWidget*) {}

    static int64_t emailCollectorAppRunCount();
    static void setEmailCollectorAppRunCount(int64_t count);

    // Whether the service lets the collector be offered; asked once per process, then answered
    // from the cache. Callers waiting while the one request runs all get its answer.
    static void remoteEmailCollectorShowValidation(std::function<void(bool)> completion);

    static ns::Alert alertForEmailCollectorErrorCode(int64_t code);
    static int showAlertForEmailCollectorErrorCode(int64_t code);

    void getPresetsButtonDidClick() { getPresets(); }
    void close() { closeOverlay(); }
    void getPresets();
    void showSuccessView();

    // Outlets.
    QWidget* emailCollectorView() const { return emailCollectorView_; }
    QWidget* successView() const { return successView_; }
    QLineEdit* nameTextField() const { return nameTextField_; }
    QLineEdit* emailTextField() const { return emailTextField_; }
    QWidget* progressView() const { return progressView_; }
    QProgressBar* progressIndicator() const { return progressIndicator_; }
    bool isProgressAnimating() const { return progressAnimating_; }

    // The pack the collector offers.
    static constexpr const char* kPackIdentifier = "monochrome-preset-pack";

private:
    void setProgressShown(bool shown);

    QPointer<QWidget> emailCollectorView_;
    QPointer<QWidget> successView_;
    QPointer<QLineEdit> nameTextField_;
    QPointer<QLineEdit> emailTextField_;
    QPointer<QWidget> progressView_;
    QPointer<QProgressBar> progressIndicator_;
    bool progressAnimating_ = false;
};

inline constexpr const char* kVXEmailCollectorAppRunCount = "kVXEmailCollectorAppRunCount";
inline constexpr const char* kVXEmailCollectorRemoteValidationKey = "kVXEmailCollectorRemoteValidationKey";
