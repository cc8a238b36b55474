#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Platform/AppKit/MenuItem.h"
#include "Platform/Foundation/Value.h"

// The platform's name of the compose-e-mail service.
inline constexpr const char* VXSharingServiceNameComposeEmail = "com.apple.share.Mail.compose";
// The service type of the "Open In" objects (an application that opens the file).
inline constexpr const char* VXSharingServiceNameOpenIn = "VXSharingServiceNameOpenIn";

class VXSharingObject;

// Calls its completion with the prepared items (file paths, as values) before a service runs.
using VXSharePrepareHandler = std::function<void(std::function<void(const ns::Array& items)> completion)>;
using VXShareCompletion = std::function<void(const VXSharingObject& object)>;

// One way out for a prepared image: e-mail, a registered target, or an application that opens
// the file.
class VXSharingObject {
public:
    enum class Kind { Email, Registered, Application };

    Kind kind() const { return kind_; }
    const std::string& title() const { return title_; }
    const std::string& serviceType() const { return serviceType_; }
    const std::string& menuImageName() const { return menuImageName_; }
    const std::string& shareViewImageName() const { return shareViewImageName_; }
    // The application's launch line ("Exec" of its desktop entry) for Open In.
    const std::string& exec() const { return exec_; }
    const VXSharePrepareHandler& asyncPrepareHandler() const { return prepare_; }
    void setAsyncPrepareHandler(VXSharePrepareHandler handler) { prepare_ = std::move(handler); }
    const VXShareCompletion& completion() const { return completion_; }
    void setCompletion(VXShareCompletion completion) { completion_ = std::move(completion); }
    // Whether the service can serve now (a registered target may lack its keys); every menu
    // showing it asks, so no entry is enabled that would do nothing.
    bool isAvailable() const { return !availability_ || availability_(); }

private:
    friend class VXShareManager;
    Kind kind_ = Kind::Email;
    std::string title_, serviceType_, menuImageName_, shareViewImageName_, exec_;
    std::function<void(const ns::Array&)> registeredHandler_;
    std::function<bool()> availability_;
    VXSharePrepareHandler prepare_;
    VXShareCompletion completion_;
};

// A menu item the share manager makes: one sharing object to perform, or a submenu of them. Its
// validation handler says whether it can be chosen now (none: always).
class VXShareMenuItem : public ns::MenuItem {
public:
    using ns::MenuItem::MenuItem;
    std::function<bool()> validationHandler;
    const std::shared_ptr<VXSharingObject>& sharingObject() const { return sharingObject_; }
    void setSharingObject(std::shared_ptr<VXSharingObject> object) {
        sharingObject_ = object;
        setRepresentedObject(std::move(object));
    }
    bool validate() const {
        return (!validationHandler || validationHandler()) && (!sharingObject_ || sharingObject_->isAvailable());
    }
    // Performs the item's object through the share manager when the item validates.
    void perform();

private:
    std::shared_ptr<VXSharingObject> sharingObject_;
};

// The desktop's ways of sharing a file: e-mail through xdg-email, the applications that the
// desktop entries associate with the file's type (Open In), and targets the application
// registers. Programs run without a shell, the file as an argument of its own. Main thread.
class VXShareManager {
public:
    // Runs programs for the manager (tests: a double).
    class Runner {
    public:
        virtual ~Runner() = default;
        // Started without waiting; false when it cannot be started.
        virtual bool launch(const std::string& program, const std::vector<std::string>& arguments) = 0;
        // Run to its end; its standard output, or nothing when it fails.
        virtual std::optional<std::string> output(const std::string& program, const std::vector<std::string>& arguments) = 0;
    };

    static VXShareManager& sharedManager();
    // Empty restores the runner of real programs. Returns the previous one.
    std::shared_ptr<Runner> setRunner(std::shared_ptr<Runner> runner);

    // A target of the application, listed after e-mail in the order registered; a second
    // registration of an identifier replaces the first. Its handler gets the prepared items;
    // `availability`, when given, says whether it can serve now (asked at every showing).
    void addSharingWithIdentifier(const std::string& identifier, const std::string& title,
                                  const std::string& menuImageName, const std::string& shareViewImageName,
                                  std::function<void(const ns::Array& items)> completionHandler,
                                  std::function<bool()> availability = {});
    void removeSharingWithIdentifier(const std::string& identifier);
    // "Mail" first, then the registered targets.
    std::vector<std::shared_ptr<VXSharingObject>> shareSharingObjects();
    // The applications that open a TIFF image, by name.
    std::vector<std::shared_ptr<VXSharingObject>> exportSharingObjectsWithSeparator(bool separator, int64_t type);
    std::string titleForSharingObject(const VXSharingObject& object) const { return object.title(); }
    std::string shareViewImageNameForSharingObject(const VXSharingObject& object) const {
        return object.shareViewImageName();
    }
    // Prepares the items through the object's handler, hands them to the service and then calls
    // the object's completion. Nothing runs when the handler never calls back, nor for an object
    // that is not available.
    void performWithSharingObject(const std::shared_ptr<VXSharingObject>& object);
    // Whether the desktop has a mail program for composing (a handler of "mailto").
    bool isDefaultMailApp();

    // The menus the items below hold are made by this (the application's menu class); plain
    // menus until it is set.
    using MenuFactory = std::function<std::shared_ptr<ns::Menu>(const std::string& title)>;
    void setMenuClass(MenuFactory factory) { menuFactory_ = std::move(factory); }
    // "Open In..." with one item per application that opens the image.
    std::shared_ptr<VXShareMenuItem> exportMenuItemWithAsyncPrepareBlock(const VXSharePrepareHandler& prepare,
                                                                         std::function<bool()> validation, int64_t type);
    // "Share..." with one item per sharing service (e-mail and the registered targets).
    std::shared_ptr<VXShareMenuItem> shareMenuItemWithAsyncPrepareBlock(const VXSharePrepareHandler& prepare,
                                                                        std::function<bool()> validation, int64_t type);
    // The objects of the item's submenu whose service is of those types get this handler.
    void configureShareMenuItem(const std::shared_ptr<ns::MenuItem>& item, const std::vector<std::string>& serviceTypes,
                                const VXSharePrepareHandler& prepare, std::function<bool()> validation);
    // Every object of the item's submenu gets the completion.
    void configureShareMenuItem(const std::shared_ptr<ns::MenuItem>& item, const VXShareCompletion& completion);
    void configureExportMenuItem(const std::shared_ptr<ns::MenuItem>& item, const VXShareCompletion& completion) {
        configureShareMenuItem(item, completion);
    }

    // Brings the submenus of the "Share..." and "Open In..." items made here up to date with the
    // services and applications there are now (an application installed meanwhile, a target
    // registered or removed). Entries that stay keep their handlers; new ones get the handlers
    // their item was made and configured with. A submenu whose list is unchanged is left alone.
    void refreshMenus();

    // The folders of desktop entries: $XDG_DATA_HOME/applications, then each of $XDG_DATA_DIRS.
    static std::vector<std::string> applicationsFolders();
    // The launch line's words with the file put in for its field code (%f, %F, %u, %U; at the
    // end when it has none); other field codes dropped.
    static std::vector<std::string> commandForExec(const std::string& exec, const std::string& file);

private:
    // What an item made here was made and configured with, to fill its submenu again.
    struct MadeItem {
        std::weak_ptr<VXShareMenuItem> item;
        bool share = false;
        int64_t type = 0;
        VXSharePrepareHandler prepare;
        std::function<bool()> validation;
        struct Typed {
            std::vector<std::string> serviceTypes;
            VXSharePrepareHandler prepare;
            std::function<bool()> validation;
        };
        std::vector<Typed> typed;
        VXShareCompletion completion;
    };
    MadeItem* madeItemFor(const std::shared_ptr<ns::MenuItem>& item);
    std::shared_ptr<VXShareMenuItem> entryFor(const std::shared_ptr<VXSharingObject>& object, const MadeItem& made);

    std::shared_ptr<Runner> runner();
    std::shared_ptr<VXShareMenuItem> menuItemWithObjects(const std::string& title,
                                                         const std::vector<std::shared_ptr<VXSharingObject>>& objects,
                                                         const VXSharePrepareHandler& prepare,
                                                         const std::function<bool()>& validation);
    MenuFactory menuFactory_;
    std::vector<std::shared_ptr<VXSharingObject>> registered_;
    std::shared_ptr<Runner> runner_;
    std::vector<MadeItem> made_;
};
