#pragma once

#include <QMenuBar>
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "Platform/Foundation/Value.h"

class QAction;
namespace ns {
struct Event;
}
class QMenu;
class VXMainMenuController;
class VXMenu;
namespace ns {
class Menu;
class MenuItem;
}  // namespace ns

// The menu bar on screen: one QMenu per menu of the model, each filled afresh from the model
// when it is about to show, after the controller has rebuilt and validated it. Every QAction
// carries its item's tag, "vxIdentifier" and action as properties. Key equivalents are only shown
// beside the title, never installed as shortcuts: a key reaches its item through the main menu's
// key road, which validates the item first. Main thread only.
class VXMainMenuBar : public QObject {
public:
    VXMainMenuBar(std::shared_ptr<VXMainMenuController> controller, QMenuBar* bar);
    ~VXMainMenuBar() override;

    // The application's menu bar while one exists (the first made); windows show its menuBar().
    static VXMainMenuBar* shared();
    // A key press of a window goes here first: an item of the menu bar that bears the key runs
    // once validated, anything else goes to the document's keyboard shortcuts.
    static bool performMainMenuKeyEquivalent(const ns::Event& event);
    // Puts the menu bar at the top of the window's layout.
    void installInWindow(QWidget* window);
    // Who carries out the actions the controller does not own (the window and the document);
    // the default quits, asks for an update check and leaves the rest.
    using Responder = std::function<bool(const std::shared_ptr<ns::MenuItem>& item)>;
    void setResponder(Responder responder) { responder_ = std::move(responder); }

    // The menu bar from the resource "MainMenu.plist" with its controller (awake), ready to show.
    static std::unique_ptr<VXMainMenuBar> loadMainMenu(QMenuBar* bar);
    // The model from a resource dictionary; nothing when it is not one.
    static std::shared_ptr<VXMenu> menuFromPlist(const ns::Value& plist);
    static std::shared_ptr<VXMenu> menuFromResource(const std::string& path);

    const std::shared_ptr<VXMainMenuController>& controller() const { return controller_; }
    QMenuBar* menuBar() const { return bar_; }
    // The top-level QMenus follow the model's top-level items again.
    void reloadTopLevel();
    // The QMenu of the top-level item of that tag.
    QMenu* menuWithTag(int64_t tag) const;
    // What aboutToShow does: rebuild, validate, fill.
    void prepareMenu(QMenu* menu);
    // Items with this target are the document controller's to validate and carry out (quit, the
    // open panel, Show in Finder, the recent documents).
    static constexpr const char* kDocumentControllerTarget = "VXDocumentController";
    static constexpr const char* kOpenRecentAction = "openRecentDocument:";
    // The recent-documents submenu from the document controller's list.
    static void rebuildRecentDocuments(ns::Menu& menu);
    // "Ctrl+Shift+Z" for "Z" with Command; empty without a key.
    static QString keyText(const ns::MenuItem& item);
    // A title as the menu shows it: every character as written.
    static QString shownTitle(const std::string& title);

private:
    void fill(QMenu* menu, ns::Menu& model);
    QMenu* makeMenu(const QString& title, const std::shared_ptr<ns::Menu>& model, QWidget* parent);
    void trigger(const std::weak_ptr<ns::MenuItem>& item);

    std::shared_ptr<VXMainMenuController> controller_;
    QPointer<QMenuBar> bar_;
    std::map<QMenu*, std::weak_ptr<ns::Menu>> models_;
    Responder responder_;
};
