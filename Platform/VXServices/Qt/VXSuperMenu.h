#pragma once

#include <QImage>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <any>
#include <functional>
#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

#include "Platform/AppKit/Qt/ViewController.h"
#include "Platform/VXServices/Qt/VXSuperMenuSettings.h"
#include "Platform/VXServices/Qt/VXSuperPopoverController.h"

class QPainter;
class QWidget;
class VXSuperMenu;

// One entry of a super menu: a title with an optional image, an on/off state, a tag and the
// action it runs when chosen; or a separator.
class VXSuperMenuItem : public std::enable_shared_from_this<VXSuperMenuItem> {
public:
    using Action = std::function<void(VXSuperMenuItem&)>;

    VXSuperMenuItem() = default;
    VXSuperMenuItem(QString title, Action action) : title_(std::move(title)), action_(std::move(action)) {}
    virtual ~VXSuperMenuItem() = default;
    static std::shared_ptr<VXSuperMenuItem> separatorItem();

    // The class the menu treats the item as; the framework compares it exactly.
    virtual const std::type_info& itemClass() const { return typeid(*this); }

    const QString& title() const { return title_; }
    void setTitle(const QString& t) { title_ = t; }
    const QString& imageName() const { return imageName_; }
    void setImageName(const QString& n) { imageName_ = n; }
    // A picture of its own (a file's thumbnail), drawn before the title instead of the named one.
    const QImage& image() const { return image_; }
    void setImage(QImage image) { image_ = std::move(image); }
    // Bundle pictures drawn instead of the named one while the pointer is over the item, and
    // while its state is on (the pointer's first); empty: the named one.
    const QString& highlightImageName() const { return highlightImageName_; }
    void setHighlightImageName(const QString& n) { highlightImageName_ = n; }
    const QString& onStateImageName() const { return onStateImageName_; }
    void setOnStateImageName(const QString& n) { onStateImageName_ = n; }
    const Action& action() const { return action_; }
    // Virtual: an item whose view carries a button of its own passes the action on to it.
    virtual void setAction(Action a) { action_ = std::move(a); }
    int64_t tag() const { return tag_; }
    void setTag(int64_t t) { tag_ = t; }
    // 0 off, 1 on, −1 mixed.
    int state() const { return state_; }
    void setState(int s) { state_ = s; }
    bool isEnabled() const { return enabled_; }
    void setEnabled(bool e) { enabled_ = e; }
    bool isHidden() const { return hidden_; }
    void setHidden(bool h) { hidden_ = h; }
    bool isSeparatorItem() const { return separator_; }
    const std::shared_ptr<VXSuperMenu>& submenu() const { return submenu_; }
    void setSubmenu(std::shared_ptr<VXSuperMenu> submenu);
    const std::shared_ptr<VXSuperMenuItemSettings>& settings() const { return settings_; }
    void setSettings(std::shared_ptr<VXSuperMenuItemSettings> s) { settings_ = std::move(s); }
    std::shared_ptr<VXSuperMenu> menu() const { return menu_.lock(); }
    // The user-interface identifier the item stands for, and the object it acts on.
    const std::string& vxIdentifier() const { return vxIdentifier_; }
    void setVxIdentifier(std::string identifier) { vxIdentifier_ = std::move(identifier); }
    const std::any& representedObject() const { return representedObject_; }
    void setRepresentedObject(std::any object) { representedObject_ = std::move(object); }
    // Choosing a multi-clickable item leaves the menu open.
    bool isMultiClickable() const { return multiClickable_; }
    void setMultiClickable(bool on) { multiClickable_ = on; }
    // Brings the item up to date before the menu shows it.
    virtual void validate() {}
    // A row with a control of its own (a slider) gives its height, draws itself and follows the
    // pressed pointer; choosing it never closes the menu. 0 is an ordinary row.
    virtual double controlRowHeight() const { return 0; }
    virtual void paintControlRow(QPainter& /*painter*/, const QRectF& /*row*/) const {}
    virtual void trackControlRow(QWidget* /*view*/, const QPointF& /*position*/, const QRectF& /*row*/) {}

    // A button at the right end of the row (a delete button), drawn while the pointer is over
    // the row; a release on it runs its own action instead of the item's, the menu left open.
    const QString& rowButtonImageName() const { return rowButtonImageName_; }
    const Action& rowButtonAction() const { return rowButtonAction_; }
    void setRowButton(QString imageName, Action action) {
        rowButtonImageName_ = std::move(imageName);
        rowButtonAction_ = std::move(action);
    }
    // Told when the pointer comes over the row (true) and when it leaves it (false).
    virtual void itemEntered(bool /*entered*/) {}

    // Runs the action (enabled items only).
    void perform();
    // Run while the pointer is over the item, in a menu whose settings apply on mouse-over.
    const Action& highlightAction() const { return highlightAction_; }
    void setHighlightAction(Action a) { highlightAction_ = std::move(a); }
    void highlight();

private:
    friend class VXSuperMenu;
    QString title_, imageName_, highlightImageName_, onStateImageName_, rowButtonImageName_;
    QImage image_;
    Action action_, rowButtonAction_;
    Action highlightAction_;
    int64_t tag_ = 0;
    int state_ = 0;
    bool enabled_ = true, hidden_ = false, separator_ = false;
    std::shared_ptr<VXSuperMenu> submenu_;
    std::shared_ptr<VXSuperMenuItemSettings> settings_ = VXSuperMenuItemSettings::defaultSettings();
    std::weak_ptr<VXSuperMenu> menu_;
    std::string vxIdentifier_;
    std::any representedObject_;
    bool multiClickable_ = false;
};

// An item made from a title, an image name and its action in one step.
class VXExtendedSuperMenuItem : public VXSuperMenuItem {
public:
    VXExtendedSuperMenuItem(QString title, QString imageName, Action action);
};

// A menu drawn by the framework in one of its popovers, from its settings.
class VXSuperMenu : public std::enable_shared_from_this<VXSuperMenu> {
public:
    explicit VXSuperMenu(QString title = {});
    virtual ~VXSuperMenu();
    VXSuperMenu(const VXSuperMenu&) = delete;
    VXSuperMenu& operator=(const VXSuperMenu&) = delete;

    const QString& title() const { return title_; }
    const std::vector<std::shared_ptr<VXSuperMenuItem>>& items() const { return items_; }
    void addItem(const std::shared_ptr<VXSuperMenuItem>& item);
    void insertItem(const std::shared_ptr<VXSuperMenuItem>& item, std::size_t index);
    void removeItem(const std::shared_ptr<VXSuperMenuItem>& item);
    void removeAllItems();
    std::shared_ptr<VXSuperMenuItem> itemWithTag(int64_t tag) const;

    const std::shared_ptr<VXSuperMenuSettings>& settings() const { return settings_; }
    void setSettings(std::shared_ptr<VXSuperMenuSettings> s) { settings_ = std::move(s); }
    // The menu whose item holds this one as its submenu; null for a root menu.
    std::shared_ptr<VXSuperMenu> supermenu() const { return supermenu_.lock(); }

    // The controller of the view that lists the items.
    ns::ViewController* contentController();
    // Made each time the menu is shown from a control.
    virtual std::shared_ptr<VXSuperPopoverController> popoverControllerForSender(QWidget* sender);
    // The event filter that follows the pointer over the items while the menu is shown.
    virtual QObject* mouseMoveMonitor() const;

    // Shows the menu below the control; closing it (or choosing an item) calls onClose.
    void popUpFromView(QWidget* sender, std::function<void()> onClose = {});
    void close();
    // Run for each item before the menu is shown, after the item's own validate.
    std::function<void(VXSuperMenuItem&)> itemValidator;
    void validateItems();
    // Run when the shown menu closes, after the close handler of popUpFromView.
    std::function<void()> closeCallback;
    // Run when the menu is about to show, after its items were validated.
    std::function<void()> showCallback;
    // Run when an item is chosen, before its action.
    std::function<void(VXSuperMenuItem&)> applyCallback;
    const std::shared_ptr<VXSuperPopoverController>& shownPopoverController() const { return shown_; }

private:
    friend class VXSuperMenuItem;
    QString title_;
    std::vector<std::shared_ptr<VXSuperMenuItem>> items_;
    std::shared_ptr<VXSuperMenuSettings> settings_ = VXSuperMenuSettings::defaultSettings();
    std::weak_ptr<VXSuperMenu> supermenu_;
    std::unique_ptr<ns::ViewController> content_;
    std::shared_ptr<VXSuperPopoverController> shown_;
};
