/*
 * Holds small services around the running application: plug-in menu availability, opening links,
 * log set-up and finding a menu item's top-level entry. Links are checked first and then passed to
 * one replaceable opener, which is Qt's desktop service until another is set. Log set-up reads its
 * rules from a property list in the application bundle.
 */
#include "Classes/Common/KLCommon+Application.h"
#include "Classes/Common/VXBuildVariant.h"

#include <QDesktopServices>
#include <QUrl>

#include "Platform/AppKit/MenuItem.h"
#include "Platform/Foundation/Path.h"
#include "Platform/Foundation/PropertyList.h"
#include "Platform/VXClasses/NSBundle+VXAdditions.h"
#include "Platform/VXServices/VXSLogger.h"
#include "Platform/VXServices/VXSPluginModeManager.h"

namespace KLCommon {

namespace {

LinkOpener& linkOpener() {
    static LinkOpener opener = [](const std::string& url) {
        QDesktopServices::openUrl(QUrl(QString::fromStdString(url)));
    };
    return opener;
}

}  // namespace

bool pluginsMenuAvailable() {
    // Inside the host's edit there is no Plugins menu nor a sibling editor to hand over to.
    return !VX_PHOTO_EXTENSION && !VXSPluginModeManager::sharedManager().isPluginMode();
}

void openLink(const std::string& text) {
    const QUrl url(QString::fromStdString(text), QUrl::StrictMode);
    // Text without a scheme, such as a bare host name, is ignored rather than guessed at.
    if (text.empty() || !url.isValid() || url.scheme().isEmpty()) return;
    linkOpener()(url.toString().toStdString());
}

void setupLogger() {
    const std::string path = VXBundleAdditions::appBundle().pathForResource("VXLoggerConfig", "plist");
    // Handed over even when empty; only the output path below depends on the file being found and
    // readable.
    VXLogger::instance().setConfigPath(path);
    if (path.empty()) return;
    const auto config = ns::PropertyListSerialization::propertyListWithContentsOfFile(path);
    const ns::Dictionary* d = config ? config->asDictionary() : nullptr;
    const ns::Value* rules = d ? ns::find(*d, "LogRules") : nullptr;
    const ns::Value* file = rules && rules->asDictionary() ? ns::find(*rules->asDictionary(), "file") : nullptr;
    // Each level may be absent or of another type, and the output path is then left alone. For a
    // bundle "Name.app" the log is "Name LOG.txt" beside it.
    if (file && file->isNumber() && file->boolValue())
        VXLogger::instance().setOutputPath(
            ns::path::deletingPathExtension(VXBundleAdditions::appBundle().bundlePath()) + " LOG.txt");
}

std::shared_ptr<ns::MenuItem> rootMenuItemForMenuItem(const ns::MenuItem& item, const ns::Menu& mainMenu) {
    // Climbs until the parent is the main menu, then looks for the top item owning that menu. A
    // menu outside this main menu ends at its own root, which matches no top item, so the result
    // is null.
    const ns::Menu* menu = item.menu();
    while (menu && menu->supermenu() && menu->supermenu() != &mainMenu) menu = menu->supermenu();
    if (!menu) return nullptr;
    for (const auto& top : mainMenu.items())
        if (top->submenu().get() == menu) return top;
    return nullptr;
}

void setLinkOpener(LinkOpener opener) { linkOpener() = std::move(opener); }

}  // namespace KLCommon
