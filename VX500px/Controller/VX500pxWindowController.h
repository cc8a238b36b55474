#pragma once

#include <QPointer>
#include <memory>
#include <string>

#include <Platform/ImageIO/Image.h>

#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Foundation/Value.h"
#include "VX500px/View/VXButtonView.h"

class QDialog;
class QLabel;
class QProgressBar;
class QPushButton;
class QWidget;
class VXApiRequest;
namespace VXHTTP {
class Cancellation;
}

// Tells the sheet to end, from anywhere in the process.
inline constexpr const char* kVXEndSheetWindowNotification = "endSheetWindow";

// The 500px sheet: a window-modal dialog over the document window with the login view or the
// share view above the button view. One controller at a time; each show replaces it.
class VX500pxWindowController : public VXButtonViewDelegate {
public:
    // Makes the controller, drops "oauth_ok" when no token is stored, installs the consumer
    // credentials and opens the sheet 1.0 s later (on the main queue).
    static std::shared_ptr<VX500pxWindowController> show500pxInWindow(QWidget* parent, const std::string& apiKey,
                                                                      const std::string& apiSecret,
                                                                      const std::string& imageName,
                                                                      imageio::ImageRef imageToUpload,
                                                                      const ns::Dictionary& userInfo);
    static std::shared_ptr<VX500pxWindowController> current();

    ~VX500pxWindowController() override;

    QDialog* window() const { return window_; }
    QWidget* mainView() const { return mainView_; }
    QWidget* buttonView() const { return buttonView_; }
    // The button container's bottom distance: 24 signed in, 45 otherwise.
    int bButtonViewConstraint() const;
    VXButtonView* buttons() const { return buttons_; }
    bool isSheetShown() const;
    // While a sign-in or an upload waits for the service: its title, a busy bar and Cancel,
    // which ends the request and gives the user the views back.
    QWidget* progressView() const { return progressView_; }
    QPushButton* progressCancelButton() const { return progressCancel_; }
    void cancelRequest();
    const ns::Dictionary& userInfo() const { return userInfo_; }

    void update();
    void reloadMainView();
    void close500px();
    void vxButtonView(VXButtonView* view, int type) override;
    // The JPEG that goes up (quality 0.9); empty when the image cannot be encoded.
    // The picture as JPEG at quality 0.9 with the EXIF of the user information's "{Exif}".
    static std::vector<uint8_t> jpegData(const imageio::ImageRef& image, const ns::Dictionary& userInfo);

private:
    VX500pxWindowController(QWidget* parent, imageio::ImageRef image, std::string imageName, ns::Dictionary userInfo);
    void beginSheet();
    void setContainersHidden(bool hidden);
    void showProgress(const std::string& title);
    void hideProgress();
    void reloadButtonView();

    QPointer<QWidget> parent_;
    QPointer<QDialog> window_;
    QWidget* mainView_ = nullptr;
    QWidget* buttonView_ = nullptr;
    VXButtonView* buttons_ = nullptr;
    imageio::ImageRef image_;
    std::string imageName_;
    ns::Dictionary userInfo_;
    ns::Observation endSheetObservation_;
    std::shared_ptr<VXApiRequest> upload_;
    std::shared_ptr<VXHTTP::Cancellation> signIn_;
    std::shared_ptr<bool> signInPending_;
    QWidget* progressView_ = nullptr;
    QLabel* progressTitle_ = nullptr;
    QProgressBar* progressBar_ = nullptr;
    QPushButton* progressCancel_ = nullptr;
};
