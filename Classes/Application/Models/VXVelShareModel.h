#pragma once

#include <QPointer>
#include <functional>
#include <memory>
#include <string>

#include "Classes/Common/VXMainModelProtocol.h"
#include "Platform/AppKit/MenuItem.h"
#include "Platform/Foundation/Value.h"
#include "Platform/VXClasses/VXAbstractModel.h"
#include "Platform/VXServices/VXShareManager.h"

#include <Platform/ImageIO/NSImage.h>

class QWidget;
class VX2018ShareMenuController;
class VXShareMainModelProtocol;

// The application's keys of the web targets, read from a settings file of the user (never from
// the build) and passed on unchanged; empty when not configured. Never logged.
struct VXShareCredentials {
    std::string smugMugAPIKey, smugMugAPISecret, fiveHundredPxConsumerKey, fiveHundredPxConsumerSecret;
    // "$XDG_CONFIG_HOME/CorvaneHDR/ShareCredentials.plist", keys "SmugMugAPIKey",
    // "SmugMugAPISecret", "500pxConsumerKey" and "500pxConsumerSecret".
    static std::string settingsPath();
    static VXShareCredentials load();
    // Both keys of "SmugMug" or "500px" are there.
    bool hasKeysFor(const std::string& target) const;
};

// What a web target is handed: the window, the picture, its name, the keys and the photo's
// metadata. True when the target's sheet was shown.
struct VXShareTargetRequest {
    QWidget* window = nullptr;
    imageio::ImageRef image;
    std::string imageName;
    std::string apiKey, apiSecret;
    ns::Dictionary userInfo;
};
using VXShareTargetPresenter = std::function<bool(const VXShareTargetRequest&)>;

// Hands the edited picture to other applications and services: the File menu's export ("Open
// In") and share items, the top bar's share popover, and the SmugMug and 500px targets. Each way
// out renders the active document to a file of its own in the user's private temporary folder.
// Main thread only; handlers hold the model weakly.
class VXVelShareModel : public VXAbstractModel,
                        public ns::MenuDelegate,
                        public std::enable_shared_from_this<VXVelShareModel> {
public:
    static std::shared_ptr<VXVelShareModel> initWithMainModel(const std::shared_ptr<VXMainModelProtocol>& mainModel);
    ~VXVelShareModel() override;

    std::shared_ptr<VXMainModelProtocol> mainModel() const { return mainModel_.lock(); }
    // The shared document controller's current document, else the model's own.
    std::shared_ptr<VXMainModelProtocol> activeMainModel() const;
    std::string activeImageName() const;
    static constexpr int64_t shareManagerType() { return 7; }
    bool menuCreated() const;
    bool hasRepresentedObject() const;

    void createShareMenuIfNeeded();
    void validateMenu();
    void clearShareMenu();
    bool canExport() const;
    void showSharePopupFromView(QWidget* view, std::function<void()> closeCallBack);
    // Made on first use and kept.
    std::shared_ptr<VX2018ShareMenuController> shareController();
    void configureShareMenuController(VX2018ShareMenuController& popover);
    void menuNeedsUpdate(ns::Menu& menu) override;

    const std::shared_ptr<ns::MenuItem>& shareItem() const { return shareItem_; }
    const std::shared_ptr<ns::MenuItem>& exportItem() const { return exportItem_; }

    // Renders the active document and writes it as "<name>_edit.<ext>" in the share folder; the
    // completion gets the file's path, and is not called when the render or the write fails.
    VXSharePrepareHandler shareAsyncPrepareImagesHandlerForImageType(const std::string& typeIdentifier);
    // The photo's camera, lens, Exif dictionary and position, as far as the document knows them.
    ns::Dictionary metadata() const;
    // The SmugMug and 500px completions: the first prepared item is the picture.
    void shareToSmugMug(const ns::Array& items);
    void shareTo500px(const ns::Array& items);
    // The folder the share files go to: private to the user, removed when the application ends.
    static std::string shareFolder();

    // Where the web targets' sheets come from; empty while a target's framework is not built
    // in (SmugMug's is not; tests: doubles).
    static VXShareTargetPresenter& smugMugPresenter();
    static VXShareTargetPresenter& fiveHundredPxPresenter();
    // "SmugMug" or "500px" has its sheet and the user's keys, so its entries are enabled.
    static bool isTargetAvailable(const std::string& target);

    static constexpr const char* kTIFFType = "public.tiff";
    static constexpr const char* kJPEGType = "public.jpeg";

private:
    VXShareMainModelProtocol* activeDocument() const;
    std::shared_ptr<ns::Menu> fileMenu() const;
    void shareToTarget(const ns::Array& items, bool smugMug);
    VXShareCompletion analyticsCompletion() const;

    std::weak_ptr<VXMainModelProtocol> mainModel_;
    std::shared_ptr<VX2018ShareMenuController> shareController_;
    std::shared_ptr<ns::MenuItem> shareItem_;
    std::shared_ptr<ns::MenuItem> exportItem_;
};
