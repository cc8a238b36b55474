/*
 * Answers whether a command is hidden, enabled or changes the mode, given the current mode. A
 * control, menu item or key press is first turned into a mark; the mark and the mode are then
 * turned into names, which index the rules dictionary. The lookup tables and the rules are loaded
 * on first use and kept in the service. Export writes the rules with the tables, and import
 * replaces the rules in memory, so later queries see them at once. Both leave a message that the
 * configurator window reads afterwards.
 */
#include "Classes/Service/Services/VXUserInterfaceService.h"

#include <QObject>
#include <QStandardPaths>
#include <QVariant>
#include <cctype>

#include "Classes/Service/Services/VXUIConfiguratorWindowController.h"
#include "Platform/AppKit/MenuItem.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/PropertyList.h"
#include "Platform/VXServices/VXSLogger.h"

namespace {
constexpr const char* kRulesName = "vxuiC18";
constexpr const char* kExportFile = "c18export.plist";
constexpr const char* kImportFile = "c18import.plist";
// Used to cut the prefixes off for display, so they must equal the length of the prefix in the
// names from VXUIConst.
constexpr std::size_t kIdentifierPrefixLength = 6;  // "VXUIId"
constexpr std::size_t kModePrefixLength = 6;        // "VXMode"

// A key missing from the rule counts as false.
bool ruleFlag(const ns::Dictionary& rule, const char* key) {
    const ns::Value* v = ns::find(rule, key);
    return v && v->boolValue();
}
}  // namespace

VXUserInterfaceService& VXUserInterfaceService::sharedInstance() {
    static VXUserInterfaceService service;
    return service;
}

std::shared_ptr<VXUIMarkResolver> VXUserInterfaceService::sharedMarkResolver() {
    // Shares an empty owner, so the pointer refers to the static service without owning it. An
    // ordinary shared_ptr would try to delete an object that was never allocated with new.
    return std::shared_ptr<VXUIMarkResolver>(std::shared_ptr<void>(), &sharedInstance());
}

VXUserInterfaceService::VXUserInterfaceService() = default;
VXUserInterfaceService::~VXUserInterfaceService() = default;

const ns::Dictionary* VXUserInterfaceService::rules() {
    // If the resource cannot be read, rules_ stays empty and the next call tries again.
    if (!rules_) {
        std::string path = ns::Bundle::mainBundle().pathForResource(kRulesName, "plist");
        if (!path.empty())
            if (auto v = ns::PropertyListSerialization::propertyListWithContentsOfFile(path))
                if (const ns::Dictionary* d = v->asDictionary()) rules_ = *d;
    }
    return rules_ ? &*rules_ : nullptr;
}

const std::map<uint16_t, std::map<uint64_t, VXUIMark>>& VXUserInterfaceService::hotkeys() {
    // VXUIConst builds a new map on each call, so one copy is kept here.
    if (!hotkeys_) hotkeys_ = VXUIConst::hotKeyDict();
    return *hotkeys_;
}

const std::map<VXUIMark, std::string>& VXUserInterfaceService::identifiers() {
    if (!identifiers_) identifiers_ = VXUIConst::uiIdDict();
    return *identifiers_;
}

const std::map<std::string, VXUIMark>& VXUserInterfaceService::numberId() {
    if (!numberId_) {
        std::map<std::string, VXUIMark> m;
        // Reverses the identifier table. If two marks had the same identifier, the higher one
        // would win, because the map is walked in ascending order.
        for (const auto& [mark, identifier] : identifiers()) m[identifier] = mark;
        numberId_ = std::move(m);
    }
    return *numberId_;
}

const std::map<VXMode, std::string>& VXUserInterfaceService::modes() {
    if (!modes_) modes_ = VXUIConst::modeDict();
    return *modes_;
}

VXUIMark VXUserInterfaceService::markForIdentifier(const std::optional<std::string>& identifier) {
    // A missing identifier and an unknown one give the same mark but are logged differently.
    if (!identifier) {
        VXSLOG("a control without an identifier has no command mark");
        return VXUIMarkNotFound;
    }
    auto it = numberId().find(*identifier);
    if (it == numberId().end()) {
        VXSLOG("%s has no command mark", identifier->c_str());
        return VXUIMarkNotFound;
    }
    return it->second;
}

std::optional<std::string> VXUserInterfaceService::identifierForMark(VXUIMark mark) {
    // The mark −1 is in the table too, so it yields "VXUIIdNotFound" and not an empty result.
    auto it = identifiers().find(mark);
    if (it == identifiers().end()) return std::nullopt;
    return it->second;
}

VXUIMark VXUserInterfaceService::markForUnicodeValues(VXUnicodeValues values) {
    // Two exact lookups, first the character and then the flags. 'z' with Command finds
    // VXUIIdUndo; plain 'z' has a character entry but no flags entry and gives −1.
    auto key = hotkeys().find(values.unicode);
    if (key == hotkeys().end()) return VXUIMarkNotFound;
    auto flags = key->second.find(values.modifierFlags);
    return flags == key->second.end() ? VXUIMarkNotFound : flags->second;
}

VXUIMark VXUserInterfaceService::markForUserInterfaceElement(const QObject* element) {
    if (!element) return VXUIMarkNotFound;
    // A vxIdentifier property takes precedence over the object name. If it is set but empty, the
    // object name is not tried and the result is −1.
    QVariant vx = element->property("vxIdentifier");
    std::string identifier = vx.isValid() ? vx.toString().toStdString() : element->objectName().toStdString();
    if (identifier.empty()) return VXUIMarkNotFound;
    return sharedInstance().markForIdentifier(identifier);
}

VXUIMark VXUserInterfaceService::markForUserInterfaceElement(const ns::MenuItem* element) {
    // Tested here so that menu items without an identifier do not each write a log line.
    if (!element || element->identifier().empty()) return VXUIMarkNotFound;
    return sharedInstance().markForIdentifier(element->identifier());
}

std::shared_ptr<VXUIBehavior> VXUserInterfaceService::behaviorForMark(VXUIMark mark, uint64_t mode) {
    // Null means that there is no command at all, which the three queries below report as false. A
    // known command without a rule gets the default instead: visible, enabled and no mode change.
    if (mark == VXUIMarkNotFound) return nullptr;
    auto behavior = VXUIBehavior::defaultBehavior();
    auto identifier = identifiers().find(mark);
    auto modeName = modes().find(VXMode(mode));
    const ns::Dictionary* all = rules();
    // Without rules, or for a mode or mark without a name, the command stays usable.
    if (identifier == identifiers().end() || modeName == modes().end() || !all)
        return behavior;
    // The rules are nested: command identifier, then mode name, then the flags.
    const ns::Value* perMode = ns::find(*all, identifier->second);
    if (!perMode || !perMode->asDictionary()) return behavior;
    const ns::Value* rule = ns::find(*perMode->asDictionary(), modeName->second);
    if (!rule || !rule->asDictionary()) return behavior;
    const ns::Dictionary& r = *rule->asDictionary();
    behavior->hidden = ruleFlag(r, "1.hidden");
    // Hidden wins: with "1.hidden" true the command is disabled even if "2.disable" is false or
    // absent. This stops the shortcut of a hidden command from counting as enabled.
    behavior->enable = !behavior->hidden && !ruleFlag(r, "2.disable");
    behavior->changeMode = ruleFlag(r, "3.changeMode");
    return behavior;
}

bool VXUserInterfaceService::hidden(VXUIMark mark, uint64_t mode) {
    auto b = behaviorForMark(mark, mode);
    return b && b->hidden;
}

bool VXUserInterfaceService::enabled(VXUIMark mark, uint64_t mode) {
    auto b = behaviorForMark(mark, mode);
    return b && b->enable;
}

bool VXUserInterfaceService::changedMode(VXUIMark mark, uint64_t mode) {
    auto b = behaviorForMark(mark, mode);
    return b && b->changeMode;
}

std::shared_ptr<VXUIBehavior> VXUserInterfaceService::behaviorForUnicodeValues(VXUnicodeValues values, uint64_t mode) {
    // A key press without a shortcut gives −1 and so a null behavior.
    return behaviorForMark(markForUnicodeValues(values), mode);
}
bool VXUserInterfaceService::hiddenForUnicodeValues(VXUnicodeValues values, uint64_t mode) {
    return hidden(markForUnicodeValues(values), mode);
}
bool VXUserInterfaceService::enabledForUnicodeValues(VXUnicodeValues values, uint64_t mode) {
    return enabled(markForUnicodeValues(values), mode);
}
bool VXUserInterfaceService::changedModeForUnicodeValues(VXUnicodeValues values, uint64_t mode) {
    return changedMode(markForUnicodeValues(values), mode);
}

std::string VXUserInterfaceService::uiidPresent(VXUIMark mark) {
    auto identifier = identifierForMark(mark);
    // Identifiers no longer than the prefix have nothing left to show.
    if (!identifier || identifier->size() <= kIdentifierPrefixLength) return {};
    const std::string s = identifier->substr(kIdentifierPrefixLength);
    // The cast matters: passing a negative char to std::islower or std::isupper is undefined.
    auto lower = [](char c) { return std::islower(static_cast<unsigned char>(c)) != 0; };
    auto upper = [](char c) { return std::isupper(static_cast<unsigned char>(c)) != 0; };
    // A space before each capital that follows a small letter or is followed by one.
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        // "ZoomOriginalSize" becomes " Zoom Original Size". In a run of capitals only the last one
        // is split off, so "HDRMerge" would give "HDR Merge".
        if (upper(s[i]) && ((i > 0 && lower(s[i - 1])) || (i + 1 < s.size() && lower(s[i + 1])))) out += ' ';
        out += s[i];
    }
    // The first capital usually receives a space as well, which is removed here.
    if (!out.empty() && out[0] == ' ') out.erase(0, 1);
    return out;
}

std::string VXUserInterfaceService::modePresent(uint64_t mode) {
    auto it = modes().find(VXMode(mode));
    if (it == modes().end() || it->second.size() < kModePrefixLength) return {};
    // No spaces are inserted, unlike in uiidPresent: "VXModeHDRMerge" gives "HDRMerge".
    return it->second.substr(kModePrefixLength);
}

std::string VXUserInterfaceService::documentsDirectory() {
    return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation).toStdString();
}

void VXUserInterfaceService::runConfigure() {
    // Calling this again replaces the controller, which destroys the earlier window.
    winController_ = std::make_unique<VXUIConfiguratorWindowController>(*this);
    winController_->showWindow();
}

void VXUserInterfaceService::exportRules() {
    const std::string path = documentsDirectory() + "/" + kExportFile;
    ns::Dictionary modeList;
    // Written as name to number, the reverse of the table in memory, because the dictionary is
    // keyed by strings.
    for (const auto& [mode, name] : modes()) modeList[name] = ns::Value(int64_t(mode));
    ns::Dictionary uiidList;
    for (const auto& [identifier, mark] : numberId()) uiidList[identifier] = ns::Value(mark);
    ns::Dictionary out{{"modeList", modeList}, {"uiidList", uiidList}};
    // Left out when no rules could be loaded; the two lists are exported all the same.
    if (const ns::Dictionary* r = rules()) out["ruleList"] = *r;
    VXSLOG("write to:%s", path.c_str());
    const bool ok = ns::PropertyListSerialization::writePropertyList(out, path, true);
    exportImportMessage_ = "export to " + path + " -> " + (ok ? "SUCCESS" : "ERROR");
}

void VXUserInterfaceService::importRules() {
    const std::string folder = documentsDirectory();
    const std::string path = folder + "/" + kImportFile;
    auto read = ns::PropertyListSerialization::propertyListWithContentsOfFile(path);
    // On failure the rules in use stay as they were and only the message changes.
    if (!read || !read->asDictionary()) {
        exportImportMessage_ = "import from to " + path + " -> ERROR";
        return;
    }
    // The top level of the file is taken as the rules, keyed by command identifier.
    rules_ = *read->asDictionary();
    const std::string savePath = folder + "/" + kRulesName + ".plist";
    const bool saved = ns::PropertyListSerialization::writePropertyList(*read, savePath, true);
    VXSLOG("save %s -> %s", savePath.c_str(), saved ? "SUCCESS" : "ERROR");
    // The message reports the reading of the file; the outcome of saving the copy goes to the log
    // only.
    exportImportMessage_ = "import from to " + path + " -> SUCCESS";
}
