#include "Classes/Application/UserStories/Main/Controllers/VXMainMenuBar.h"

#include <QAction>
#include <QLayout>
#include <QMenu>
#include <QMenuBar>
#include <QPixmap>
#include <cctype>

#include "Classes/Application/UserStories/Main/Controllers/VXMainMenuController.h"
#include "Classes/Application/UserStories/VXDocumentController.h"
#include "Classes/Application/Window/VXMenu.h"
#include "Platform/AppKit/Qt/Application.h"
#include "Platform/AppKit/SoftwareUpdater.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/PropertyList.h"
#include "Platform/VXServices/Qt/VXAbstractMenuItem.h"
#include "Platform/VXServices/VXSLocalization.h"
#include "Platform/VXServices/VXSLogger.h"

namespace {

VXMainMenuBar* sharedBar = nullptr;

constexpr uint64_t kCommand = 0x100000;
constexpr uint64_t kOption = 0x80000;
constexpr uint64_t kControl = 0x40000;
constexpr uint64_t kShift = 0x20000;

std::string text(const ns::Dictionary& d, const char* key) {
    const ns::Value* v = ns::find(d, key);
    return v && v->asString() ? *v->asString() : std::string();
}

std::shared_ptr<ns::MenuItem> itemFromPlist(const ns::Dictionary& d);

std::shared_ptr<VXMenu> menuFromArray(const std::string& title, const ns::Array& items) {
    auto menu = std::make_shared<VXMenu>(title);
    for (const auto& entry : items)
        if (const auto* d = entry.asDictionary())
            if (auto item = itemFromPlist(*d)) menu->addItem(item);
    return menu;
}

std::shared_ptr<ns::MenuItem> itemFromPlist(const ns::Dictionary& d) {
    std::shared_ptr<ns::MenuItem> item;
    if (const ns::Value* s = ns::find(d, "separator"); s && s->asBool() && *s->asBool()) {
        item = ns::MenuItem::separatorItem();
    } else {
        const std::string title = VXSLocalization::localizedStringForKey(text(d, "title"));
        item = std::make_shared<VXAbstractMenuItem>(title, text(d, "action"), text(d, "key"));
        uint64_t mask = item->keyEquivalent().empty() ? 0 : kCommand;
        if (const ns::Value* m = ns::find(d, "modifiers"); m && m->asArray()) {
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
    }
    if (const ns::Value* t = ns::find(d, "tag"); t && t->asInteger()) item->setTag(*t->asInteger());
    if (const ns::Value* sub = ns::find(d, "items"); sub && sub->asArray())
        item->setSubmenu(menuFromArray(item->title(), *sub->asArray()));
    return item;
}

}  // namespace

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
    if (!menu) menu = std::make_shared<VXMenu>();
    auto controller = std::make_shared<VXMainMenuController>(menu);
    std::weak_ptr<VXMainMenuController> weak = controller;
    menu->setItemValidator([weak](ns::MenuItem& item) {
        const auto c = weak.lock();
        return c && c->validateMenuItem(item);
    });
    auto result = std::make_unique<VXMainMenuBar>(controller, bar);
    menu->setActionPerformer([weak, bar = result.get()](const std::shared_ptr<ns::MenuItem>& item) {
        const auto c = weak.lock();
        if (c && !c->performAction(item) && bar->responder_) bar->responder_(item);
    });
    // The document controller gives the update item its target (or drops it in plug-in mode).
    if (const auto updates = menu->itemWithTag(VXMainMenuController::kFileMenuTag); updates && updates->submenu())
        if (const auto item = updates->submenu()->itemWithTag(VXMainMenuController::kNotDuringOnboardingItemTag))
            if (const auto documents = std::dynamic_pointer_cast<VXDocumentController>(
                    ns::Application::sharedApplication().delegate()))
                documents->setCheckForUpdatesMenuItem(item);
    controller->awakeFromNib();
    result->reloadTopLevel();
    return result;
}

VXMainMenuBar::VXMainMenuBar(std::shared_ptr<VXMainMenuController> controller, QMenuBar* bar)
    : controller_(std::move(controller)), bar_(bar) {
    if (!sharedBar) sharedBar = this;
    responder_ = [](const std::shared_ptr<ns::MenuItem>& item) {
        if (item->action() == "terminate:") {
            ns::Application::sharedApplication().terminate(item.get());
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

bool VXMainMenuBar::performMainMenuKeyEquivalent(const ns::Event& event) {
    if (!sharedBar || !sharedBar->controller_) return false;
    auto* menu = dynamic_cast<VXMenu*>(sharedBar->controller_->mainMenu().get());
    return menu && menu->performKeyEquivalent(event);
}

void VXMainMenuBar::installInWindow(QWidget* window) {
    if (!window || !bar_) return;
    if (QLayout* layout = window->layout()) layout->setMenuBar(bar_);
}

void VXMainMenuBar::reloadTopLevel() {
    if (!bar_ || !controller_ || !controller_->mainMenu()) return;
    bar_->clear();
    for (QMenu* menu : bar_->findChildren<QMenu*>(QString(), Qt::FindDirectChildrenOnly)) delete menu;
    for (const auto& item : controller_->mainMenu()->items()) {
        if (!item->submenu() || item->isHidden()) continue;
        QMenu* menu = makeMenu(QString::fromStdString(item->title()), item->submenu(), bar_);
        menu->menuAction()->setProperty("tag", QVariant::fromValue<qlonglong>(item->tag()));
        bar_->addMenu(menu);
    }
}

QMenu* VXMainMenuBar::makeMenu(const QString& title, const std::shared_ptr<ns::Menu>& model, QWidget* parent) {
    auto* menu = new QMenu(title, parent);
    models_[menu] = model;
    QObject::connect(menu, &QObject::destroyed, this, [this, menu] { models_.erase(menu); });
    QObject::connect(menu, &QMenu::aboutToShow, this, [this, menu] { prepareMenu(menu); });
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

void VXMainMenuBar::prepareMenu(QMenu* menu) {
    const auto found = models_.find(menu);
    if (found == models_.end()) return;
    const auto model = found->second.lock();
    if (!model) return;
    controller_->menuNeedsUpdate(*model);
    auto* own = dynamic_cast<VXMenu*>(model.get());
    const bool ownItems = own && own->hasActionPerformer() && model != controller_->mainMenu();
    for (const auto& item : model->items()) {
        // An item with a target of its own is that target's to validate.
        if (item->isSeparatorItem() || ownItems || !item->target().empty()) continue;
        if (item->action().empty())
            item->setEnabled(static_cast<bool>(item->submenu()));
        else
            controller_->validateMenuItem(*item);
    }
    fill(menu, *model);
}

QString VXMainMenuBar::keyText(const ns::MenuItem& item) {
    const std::string& key = item.keyEquivalent();
    if (key.empty()) return {};
    uint64_t mask = item.keyEquivalentModifierMask();
    QString k = QString::fromStdString(key);
    if (k.size() == 1 && k.at(0).isUpper()) mask |= kShift;
    QStringList parts;
    if (mask & kControl) parts << QStringLiteral("Meta");
    if (mask & kCommand) parts << QStringLiteral("Ctrl");
    if (mask & kOption) parts << QStringLiteral("Alt");
    if (mask & kShift) parts << QStringLiteral("Shift");
    parts << k.toUpper();
    return parts.join(QLatin1Char('+'));
}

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
        QString title = QString::fromStdString(item->title());
        const QString key = keyText(*item);
        // Shown beside the title only; QMenu installs no shortcut for text after a tab.
        if (!key.isEmpty()) title += QLatin1Char('\t') + key;
        QAction* action;
        if (item->submenu()) {
            QMenu* child = makeMenu(title, item->submenu(), menu);
            action = menu->addMenu(child);
        } else {
            action = menu->addAction(title);
            std::weak_ptr<ns::MenuItem> weak = item;
            QObject::connect(action, &QAction::triggered, this, [this, weak] { trigger(weak); });
        }
        action->setEnabled(item->isEnabled());
        if (const auto* plain = dynamic_cast<const VXAbstractMenuItem*>(item.get())) {
            if (!plain->image().isNull()) action->setIcon(QPixmap::fromImage(plain->image()));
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

void VXMainMenuBar::trigger(const std::weak_ptr<ns::MenuItem>& weak) {
    const auto item = weak.lock();
    if (!item || !item->isEnabled()) return;
    ns::Menu* menu = item->menu();
    if (auto* own = dynamic_cast<VXMenu*>(menu); own && own->hasActionPerformer() && own != controller_->mainMenu().get()) {
        const int64_t index = own->indexOfItem(item.get());
        if (index >= 0) own->performActionForItemAtIndex(static_cast<std::size_t>(index));
        return;
    }
    if (!controller_->performAction(item) && responder_) responder_(item);
}
