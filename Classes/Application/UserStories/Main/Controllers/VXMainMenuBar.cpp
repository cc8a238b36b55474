/*
 * Builds a tree of menu items from a property list, mirrors it as Qt menus and routes a chosen
 * item to whatever performs it. The item tree is the source of truth: when a Qt menu is about to
 * open, its items are updated and validated, then its actions are rebuilt from them. A chosen item
 * without a target is offered to the menu controller first. What the controller declines, and
 * items that name a target, go to the responder, which tries the document controller, the current
 * document and the application-wide commands.
 */
#include "Classes/Application/UserStories/Main/Controllers/VXMainMenuBar.h"

#include <QAction>
#include <QLayout>
#include <QMenu>
#include <QMenuBar>
#include <QPixmap>
#include <any>
#include <cctype>

#include "Classes/Application/Document/VXEditorContext.h"
#include "Classes/Application/UserStories/Main/Controllers/VXMainMenuController.h"
#include "Classes/Application/UserStories/VXDocumentController.h"
#include "Classes/Service/Services/VXMenu.h"
#include "Classes/Service/Services/VXMenuTags.h"
#include "Platform/AppKit/Qt/Application.h"
#include "Platform/AppKit/SoftwareUpdater.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/PropertyList.h"
#include "Platform/Foundation/URL.h"
#include "Platform/VXServices/Qt/VXAbstractMenuItem.h"
#include "Platform/VXServices/VXSLocalization.h"
#include "Platform/VXServices/VXSLogger.h"
#include "Platform/VXServices/VXShareManager.h"

namespace {

// The first bar constructed, not owned here. Later bars do not replace it, and only the registered
// bar clears it when destroyed.
VXMainMenuBar* sharedBar = nullptr;

// Null when there is no delegate or it is of another type, so callers check the result.
std::shared_ptr<VXDocumentController> documentController() {
    return std::dynamic_pointer_cast<VXDocumentController>(ns::Application::sharedApplication().delegate());
}

// Carries out what the document controller answers for.
bool performForDocumentController(const std::shared_ptr<ns::MenuItem>& item) {
    // False means that nothing was performed: there is no document controller, the action is
    // unknown, or a recent-document item carries no path.
    const auto documents = documentController();
    if (!documents) return false;
    const std::string& action = item->action();
    if (action == "quit:") {
        documents->quit(item.get());
    } else if (action == "showInFinder:") {
        documents->showInFinder(item.get());
    } else if (action == "openDocument:") {
        documents->openDocument(item.get());
    } else if (action == "importPresetsMenuItemClicked:" || action == "importPresetPackMenuItemClicked:") {
        documents->importPresetsMenuItemClicked(action == "importPresetPackMenuItemClicked:");
    } else if (action == VXMainMenuBar::kOpenRecentAction) {
        const auto* plain = dynamic_cast<const VXAbstractMenuItem*>(item.get());
        // The pointer form of any_cast gives null instead of throwing when the item holds
        // something other than a std::string.
        const auto* path = plain ? std::any_cast<std::string>(&plain->representedObject()) : nullptr;
        if (!path) return false;
        documents->openDocumentsWithContentsOfURLs({ns::URL::fileURLWithPath(*path)});
    } else {
        return false;
    }
    return true;
}

// The document's own commands, as the responder chain hands them to the current document.
bool performForDocument(const std::shared_ptr<ns::MenuItem>& item) {
    const std::string& action = item->action();
    // The Plugins menu's rows and the Mask menu's commands are the document's own items, moved
    // or copied into the bar.
    const bool documentItem = item->target() == "document";
    // An item targeted at the document passes with whatever action it has. Without that target
    // only these four commands do, which leaves the likes of "terminate:" to the responder's later
    // checks.
    if (!documentItem && action != "saveDocument:" && action != "saveDocumentAs:" && action != "printDocument:" &&
        action != "performClose:")
        return false;
    const auto documents = documentController();
    const auto editor = documents ? VXEditorContext::of(documents->currentMainModel()) : VXEditorContext();
    auto document = editor.platformDocument();
    if (!document) return false;
    // Comes before the comparison of names, so a document item whose action happens to be
    // "saveDocument:" still goes through its own handler.
    if (documentItem) return editor.performMenuAction(*item);
    // The final branch can only mean "performClose:", because the filter above lets no other name
    // get this far.
    if (action == "saveDocument:")
        document->saveDocument(item.get());
    else if (action == "saveDocumentAs:")
        document->saveDocumentAs(item.get());
    else if (action == "printDocument:")
        document->printDocument(item.get());
    else
        documents->closeDocument(document);
    return true;
}

// The bits AppKit uses for modifier flags, combined with or: command and shift together are
// 0x100000 | 0x20000 = 0x120000.
constexpr uint64_t kCommand = 0x100000;
constexpr uint64_t kOption = 0x80000;
constexpr uint64_t kControl = 0x40000;
constexpr uint64_t kShift = 0x20000;

// A missing key and a value that is not a string both give an empty string, which for an item
// means no action, key or target.
std::string text(const ns::Dictionary& d, const char* key) {
    const ns::Value* v = ns::find(d, key);
    return v && v->asString() ? *v->asString() : std::string();
}

// Declared ahead because menuFromArray and itemFromPlist call each other, one level of submenu at
// a time.
std::shared_ptr<ns::MenuItem> itemFromPlist(const ns::Dictionary& d);

// Searches depth first and tests an item before its submenu, so the first match in menu order
// wins. Null when nothing matches.
std::shared_ptr<ns::MenuItem> findItem(const ns::Menu& menu, const std::function<bool(const ns::MenuItem&)>& match) {
    for (const auto& item : menu.items()) {
        if (match(*item)) return item;
        if (item->submenu())
            if (auto found = findItem(*item->submenu(), match)) return found;
    }
    return nullptr;
}

std::shared_ptr<VXMenu> menuFromArray(const std::string& title, const ns::Array& items) {
    auto menu = std::make_shared<VXMenu>(title);
    for (const auto& entry : items)
        if (const auto* d = entry.asDictionary())
            if (auto item = itemFromPlist(*d)) menu->addItem(item);
    return menu;
}

std::shared_ptr<ns::MenuItem> itemFromPlist(const ns::Dictionary& d) {
    std::shared_ptr<ns::MenuItem> item;
    // Only a true boolean makes a separator. A false one, or a value of another type, leads to an
    // ordinary item.
    if (const ns::Value* s = ns::find(d, "separator"); s && s->asBool() && *s->asBool()) {
        item = ns::MenuItem::separatorItem();
    } else {
        const std::string title = VXSLocalization::localizedStringForKey(text(d, "title"));
        item = std::make_shared<VXAbstractMenuItem>(title, text(d, "action"), text(d, "key"));
        // A key without a "modifiers" entry means command: "s" alone gets 0x100000.
        uint64_t mask = item->keyEquivalent().empty() ? 0 : kCommand;
        if (const ns::Value* m = ns::find(d, "modifiers"); m && m->asArray()) {
            // An explicit list replaces the default instead of adding to it, so an empty list
            // leaves the bare key and "option" alone gives 0x80000 without command. Unknown names
            // are ignored.
            mask = 0;
            for (const auto& name : *m->asArray()) {
                const std::string* n = name.asString();
                if (!n) continue;
                if (*n == "command") mask |= kCommand;
                if (*n == "option") mask |= kOption;
                if (*n == "control") mask |= kControl;
                if (*n == "shift") mask |= kShift;
            }
        }
        item->setKeyEquivalentModifierMask(mask);
        item->setIdentifier(text(d, "vxIdentifier"));
        item->setTarget(text(d, "target"));
    }
    if (const ns::Value* t = ns::find(d, "tag"); t && t->asInteger()) item->setTag(*t->asInteger());
    if (const ns::Value* sub = ns::find(d, "items"); sub && sub->asArray())
        item->setSubmenu(menuFromArray(item->title(), *sub->asArray()));
    return item;
}

}  // namespace

// Null when the root is not a dictionary or has no "items" array. An array that is present but
// empty gives an empty menu, which is not a failure.
std::shared_ptr<VXMenu> VXMainMenuBar::menuFromPlist(const ns::Value& plist) {
    const auto* root = plist.asDictionary();
    const ns::Value* items = root ? ns::find(*root, "items") : nullptr;
    if (!items || !items->asArray()) return nullptr;
    return menuFromArray("Main Menu", *items->asArray());
}

std::shared_ptr<VXMenu> VXMainMenuBar::menuFromResource(const std::string& path) {
    const auto plist = ns::PropertyListSerialization::propertyListWithContentsOfFile(path);
    auto menu = plist ? menuFromPlist(*plist) : nullptr;
    if (!menu) VXSLog(std::source_location::current(), "The main menu resource %s cannot be read", path.c_str());
    return menu;
}

std::unique_ptr<VXMainMenuBar> VXMainMenuBar::loadMainMenu(QMenuBar* bar) {
    auto menu = menuFromResource(ns::Bundle::mainBundle().pathForResource("MainMenu", "plist"));
    // An unreadable resource leaves an empty menu, so the controller and the callbacks below have
    // a model to work on.
    if (!menu) menu = std::make_shared<VXMenu>();
    auto controller = std::make_shared<VXMainMenuController>(menu);
    // The controller hands out this menu as its main menu, so a strong capture in the menu's own
    // callbacks would keep both alive in a cycle.
    std::weak_ptr<VXMainMenuController> weak = controller;
    menu->setItemValidator([weak](ns::MenuItem& item) {
        if (item.target() == kDocumentControllerTarget) {
            const auto documents = documentController();
            return documents && documents->validateMenuItem(item);
        }
        // Any other target looks after its own items, so the flag it last set is reported
        // unchanged.
        if (!item.target().empty()) return item.isEnabled();
        const auto c = weak.lock();
        return c && c->validateMenuItem(item);
    });
    auto result = std::make_unique<VXMainMenuBar>(controller, bar);
    // The bar lives on the heap, so its address stays the same when the unique_ptr is returned to
    // the caller. The callback needs the bar to be alive whenever it runs.
    menu->setActionPerformer([weak, bar = result.get()](const std::shared_ptr<ns::MenuItem>& item) {
        const auto c = weak.lock();
        if (!c) return;
        // A target skips the controller altogether. Without one, the responder runs only if the
        // controller returns false, so an item is not performed twice.
        if ((!item->target().empty() || !c->performAction(item)) && bar->responder_) bar->responder_(item);
    });
    // The document controller gives the update item its target (or drops it in plug-in mode).
    if (const auto item = findItem(*menu, [](const ns::MenuItem& i) { return i.tag() == VXMenuTagCheckForUpdates; }))
        if (const auto documents = documentController()) documents->setCheckForUpdatesMenuItem(item);
    controller->awakeFromNib();
    // The constructor has already filled the bar once. This second pass picks up what the update
    // item's setup and awakeFromNib changed in the model.
    result->reloadTopLevel();
    return result;
}

VXMainMenuBar::VXMainMenuBar(std::shared_ptr<VXMainMenuController> controller, QMenuBar* bar)
    : controller_(std::move(controller)), bar_(bar) {
    if (!sharedBar) sharedBar = this;
    responder_ = [](const std::shared_ptr<ns::MenuItem>& item) {
        // The answer is final: an item aimed at the document controller never falls through to the
        // checks below, even when it was not performed.
        if (item->target() == kDocumentControllerTarget) return performForDocumentController(item);
        if (performForDocument(item)) return true;
        if (item->action() == "terminate:") {
            ns::Application::sharedApplication().terminate(item.get());
            return true;
        }
        // The share menu's services carry their own sharing object.
        if (auto* share = dynamic_cast<VXShareMenuItem*>(item.get()); share && item->action() == "performSharingObject:") {
            share->perform();
            return true;
        }
        if (item->action() == ns::SoftwareUpdater::checkForUpdatesAction) {
            ns::SoftwareUpdater::sharedUpdater().checkForUpdates();
            return true;
        }
        return false;
    };
    reloadTopLevel();
}

VXMainMenuBar::~VXMainMenuBar() {
    if (sharedBar == this) sharedBar = nullptr;
}

VXMainMenuBar* VXMainMenuBar::shared() { return sharedBar; }

// Matches the event against the item tree of the registered bar, because the Qt actions carry
// their keys only as text. False when there is no bar or controller, or the main menu is not a
// VXMenu.
bool VXMainMenuBar::performMainMenuKeyEquivalent(const ns::Event& event) {
    if (!sharedBar || !sharedBar->controller_) return false;
    auto* menu = dynamic_cast<VXMenu*>(sharedBar->controller_->mainMenu().get());
    return menu && menu->performKeyEquivalent(event);
}

void VXMainMenuBar::installInWindow(QWidget* window) {
    if (!window || !bar_) return;
    // A window without a layout is left as it is, so the layout has to be set before this call.
    if (QLayout* layout = window->layout()) layout->setMenuBar(bar_);
}

void VXMainMenuBar::reloadTopLevel() {
    if (!bar_ || !controller_ || !controller_->mainMenu()) return;
    // clear() removes the actions but not the QMenu objects, which are children of the bar and
    // would pile up with each reload. The search takes direct children only, because nested menus
    // are deleted along with their parents and must not be deleted again.
    bar_->clear();
    for (QMenu* menu : bar_->findChildren<QMenu*>(QString(), Qt::FindDirectChildrenOnly)) delete menu;
    for (const auto& item : controller_->mainMenu()->items()) {
        if (!item->submenu() || item->isHidden()) continue;
        QMenu* menu = makeMenu(shownTitle(item->title()), item->submenu(), bar_);
        // menuWithTag finds a top-level menu through this property.
        menu->menuAction()->setProperty("tag", QVariant::fromValue<qlonglong>(item->tag()));
        bar_->addMenu(menu);
    }
}

QMenu* VXMainMenuBar::makeMenu(const QString& title, const std::shared_ptr<ns::Menu>& model, QWidget* parent) {
    auto* menu = new QMenu(title, parent);
    // Registered before the signals are connected, since prepareMenu looks the model up by this
    // key. The entry does not own the model.
    models_[menu] = model;
    // By the time this runs the QMenu part is already destroyed, so the pointer serves only as a
    // key and must not be dereferenced.
    QObject::connect(menu, &QObject::destroyed, this, [this, menu] { models_.erase(menu); });
    QObject::connect(menu, &QMenu::aboutToShow, this, [this, menu] { prepareMenu(menu); });
    QObject::connect(menu, &QMenu::hovered, this, [this] {
        if (controller_) controller_->menuWillHighlightItem();
    });
    // Until it first opens the menu shows what the model holds.
    if (model) fill(menu, *model);
    return menu;
}

QMenu* VXMainMenuBar::menuWithTag(int64_t tag) const {
    if (!bar_) return nullptr;
    for (QAction* action : bar_->actions())
        if (action->property("tag").toLongLong() == tag) return action->menu();
    return nullptr;
}

// Runs just before a menu opens. The order matters: the controller updates the model first, the
// items are validated next, and fill comes last because it copies titles, flags and states into
// new Qt actions.
void VXMainMenuBar::prepareMenu(QMenu* menu) {
    const auto found = models_.find(menu);
    if (found == models_.end()) return;
    const auto model = found->second.lock();
    if (!model) return;
    controller_->menuNeedsUpdate(*model);
    // A menu with its own performer brings its items up to date through its validator.
    if (auto* ownMenu = dynamic_cast<VXMenu*>(model.get()); ownMenu && ownMenu->hasActionPerformer())
        for (const auto& item : std::vector<std::shared_ptr<ns::MenuItem>>(model->items()))
            if (!item->isSeparatorItem()) ownMenu->validateItem(*item);
    // Done before the items are copied below, so the fresh entries are validated in this same
    // pass.
    if (const ns::MenuItem* parent = model->parentItem(); parent && parent->tag() == VXMenuTagOpenRecent)
        rebuildRecentDocuments(*model);
    auto* own = dynamic_cast<VXMenu*>(model.get());
    // The main menu has a performer too, set in loadMainMenu, but its items are validated in the
    // loop below and so it does not count as a menu of its own here.
    const bool ownItems = own && own->hasActionPerformer() && model != controller_->mainMenu();
    // A copy: validating an item may rebuild others of the same menu (the File menu's share
    // items, when the export item's flag makes the top bar refresh them).
    const std::vector<std::shared_ptr<ns::MenuItem>> items = model->items();
    for (const auto& item : items) {
        // Items without an action keep what the rebuild gave them; an item with a target of
        // its own is that target's to validate.
        if (item->isSeparatorItem() || ownItems || item->action().empty()) continue;
        // A share service says itself whether it can serve (its keys, the document's mode).
        if (auto* share = dynamic_cast<VXShareMenuItem*>(item.get()); share && share->sharingObject()) {
            item->setEnabled(share->validate());
            continue;
        }
        if (item->target() == kDocumentControllerTarget) {
            const auto documents = documentController();
            item->setEnabled(documents && documents->validateMenuItem(*item));
        } else if (item->target().empty()) {
            controller_->validateMenuItem(*item);
        }
    }
    fill(menu, *model);
}

// Clears first, so without a document controller the list ends up empty instead of out of date.
void VXMainMenuBar::rebuildRecentDocuments(ns::Menu& menu) {
    menu.removeAllItems();
    const auto documents = documentController();
    if (!documents) return;
    for (const auto& url : documents->recentDocumentURLs()) {
        // The title is just the last path component, so two files of the same name in different
        // folders look alike but keep their own paths.
        auto item = std::make_shared<VXAbstractMenuItem>(url.lastPathComponent(), kOpenRecentAction, std::string());
        item->setTarget(kDocumentControllerTarget);
        // performForDocumentController reads this back as exactly std::string. A value stored
        // under another type would not match and the item would do nothing.
        item->setRepresentedObject(url.path());
        menu.addItem(item);
    }
}

QString VXMainMenuBar::shownTitle(const std::string& title) {
    // Qt reads a lone "&" as the mark of the next letter's shortcut and hides it; the titles
    // mean the character ("Dodge & Burn").
    return QString::fromStdString(title).replace(QLatin1Char('&'), QStringLiteral("&&"));
}

QString VXMainMenuBar::keyText(const ns::MenuItem& item) {
    const std::string& key = item.keyEquivalent();
    if (key.empty()) return {};
    uint64_t mask = item.keyEquivalentModifierMask();
    QString k = QString::fromStdString(key);
    // A single capital letter implies shift: "S" with the command bit reads "Ctrl+Shift+S", while
    // "s" reads "Ctrl+S".
    if (k.size() == 1 && k.at(0).isUpper()) mask |= kShift;
    QStringList parts;
    // These are Qt's names on macOS, where Ctrl stands for the Command key and Meta for Control.
    if (mask & kControl) parts << QStringLiteral("Meta");
    if (mask & kCommand) parts << QStringLiteral("Ctrl");
    if (mask & kOption) parts << QStringLiteral("Alt");
    if (mask & kShift) parts << QStringLiteral("Shift");
    parts << k.toUpper();
    return parts.join(QLatin1Char('+'));
}

// Child menus are removed with deleteLater because this can run inside the menu's own aboutToShow
// signal. clear() alone would leave them behind, and a child menu with another parent is not
// touched.
void VXMainMenuBar::fill(QMenu* menu, ns::Menu& model) {
    // Child menus of the previous filling go with their actions.
    for (QAction* action : menu->actions())
        if (QMenu* child = action->menu(); child && child->parent() == menu) child->deleteLater();
    menu->clear();
    for (const auto& item : model.items()) {
        if (item->isHidden()) continue;
        if (item->isSeparatorItem()) {
            QAction* separator = menu->addSeparator();
            separator->setProperty("tag", QVariant::fromValue<qlonglong>(item->tag()));
            continue;
        }
        QString title = shownTitle(item->title());
        const QString key = keyText(*item);
        // Shown beside the title only; QMenu installs no shortcut for text after a tab.
        if (!key.isEmpty()) title += QLatin1Char('\t') + key;
        QAction* action;
        if (item->submenu()) {
            // makeMenu fills the child at once, so the whole subtree exists before anything opens,
            // and the child is refreshed again on its own aboutToShow.
            QMenu* child = makeMenu(title, item->submenu(), menu);
            action = menu->addMenu(child);
        } else {
            action = menu->addAction(title);
            // Held weakly, so a Qt action does not keep an item alive after the model has dropped
            // it.
            std::weak_ptr<ns::MenuItem> weak = item;
            QObject::connect(action, &QAction::triggered, this, [this, weak] { trigger(weak); });
        }
        // An item with neither an action nor a submenu with items (a header, an empty list)
        // can do nothing.
        bool hasItems = item->submenu() && !item->submenu()->items().empty();
        // Open Recent is filled when it opens.
        if (item->submenu() && item->tag() == VXMenuTagOpenRecent) {
            // Asks for the list itself, because the model may still be empty before the first
            // opening. Judged by its items the menu would be disabled, and so could never open to
            // be filled.
            const auto documents = documentController();
            hasItems = documents && !documents->recentDocumentURLs().empty();
        }
        action->setEnabled(item->isEnabled() && (!item->action().empty() || hasItems));
        if (const auto* plain = dynamic_cast<const VXAbstractMenuItem*>(item.get())) {
            if (!plain->image().isNull()) action->setIcon(QPixmap::fromImage(plain->image()));
            // State 0 leaves the action without a check mark or an empty box. Any other state
            // makes it checkable, but only 1 shows as checked.
            if (plain->state() != 0) {
                action->setCheckable(true);
                action->setChecked(plain->state() == 1);
            }
        }
        action->setProperty("tag", QVariant::fromValue<qlonglong>(item->tag()));
        action->setProperty("vxIdentifier", QString::fromStdString(item->identifier()));
        action->setProperty("action", QString::fromStdString(item->action()));
    }
}

// The item may have been dropped or disabled since the menu was filled, so both are checked again
// before anything runs.
void VXMainMenuBar::trigger(const std::weak_ptr<ns::MenuItem>& weak) {
    const auto item = weak.lock();
    if (!item || !item->isEnabled()) return;
    ns::Menu* menu = item->menu();
    // A submenu with its own performer carries out its items by position. The main menu is
    // excluded because its items take the controller and responder route at the end.
    if (auto* own = dynamic_cast<VXMenu*>(menu); own && own->hasActionPerformer() && own != controller_->mainMenu().get()) {
        const int64_t index = own->indexOfItem(item.get());
        // A negative index means the item is not in that menu, and the click is then ignored
        // without trying the responder.
        if (index >= 0) own->performActionForItemAtIndex(static_cast<std::size_t>(index));
        return;
    }
    if ((!item->target().empty() || !controller_->performAction(item)) && responder_) responder_(item);
}
