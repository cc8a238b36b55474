#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "Classes/Common/VXUIReactionProtocol.h"
#include "Classes/Service/Services/VXUIBehavior.h"
#include "Classes/Service/Services/VXUIConst.h"
#include "Classes/Common/VXUnicodeValues.h"
#include "Platform/Foundation/Value.h"

class QObject;
class VXUIConfiguratorWindowController;
namespace ns {
class MenuItem;
}

// Whether a command is hidden, enabled or changes the mode, per mode, from the rules resource
// "vxuiC18.plist"; and the conversions between marks, identifiers and keys. A command or mode the
// rules do not mention is visible, enabled and leaves the mode alone. Main thread only.
class VXUserInterfaceService : public VXUIMarkResolver {
public:
    static VXUserInterfaceService& sharedInstance();
    // The shared instance as the controls' mark resolver (it lives for the process).
    static std::shared_ptr<VXUIMarkResolver> sharedMarkResolver();
    VXUserInterfaceService();
    ~VXUserInterfaceService() override;

    // Nothing or an unknown identifier gives −1, with a log line.
    VXUIMark markForIdentifier(const std::optional<std::string>& identifier);
    int64_t markForIdentifier(const std::string& identifier) override {
        return markForIdentifier(std::optional<std::string>(identifier));
    }
    std::optional<std::string> identifierForMark(VXUIMark mark);
    // Both the key and its modifier flags must match exactly.
    VXUIMark markForUnicodeValues(VXUnicodeValues values);
    // The control's "vxIdentifier" property when it has one, else its object name; none gives −1
    // without a log.
    static VXUIMark markForUserInterfaceElement(const QObject* element);
    static VXUIMark markForUserInterfaceElement(const ns::MenuItem* element);

    // Nothing for mark −1.
    std::shared_ptr<VXUIBehavior> behaviorForMark(VXUIMark mark, uint64_t mode);
    bool hidden(VXUIMark mark, uint64_t mode);
    bool enabled(VXUIMark mark, uint64_t mode);
    bool changedMode(VXUIMark mark, uint64_t mode);
    std::shared_ptr<VXUIBehavior> behaviorForUnicodeValues(VXUnicodeValues values, uint64_t mode);
    bool hiddenForUnicodeValues(VXUnicodeValues values, uint64_t mode);
    bool enabledForUnicodeValues(VXUnicodeValues values, uint64_t mode);
    bool changedModeForUnicodeValues(VXUnicodeValues values, uint64_t mode);

    // "VXUIIdCreateHDR" → "Create HDR"; empty for a mark without an identifier.
    std::string uiidPresent(VXUIMark mark);
    // "VXModeBrush" → "Brush".
    std::string modePresent(uint64_t mode);

    // The designer: export the vocabulary and rules to "c18export.plist" in the Documents folder,
    // import rules from "c18import.plist" there (in force until the process ends).
    void runConfigure();
    void exportRules();
    void importRules();
    const std::string& exportImportMessage() const { return exportImportMessage_; }

    // Loaded from the bundle on first use; looked for again while missing.
    const ns::Dictionary* rules();
    const std::map<uint16_t, std::map<uint64_t, VXUIMark>>& hotkeys();
    const std::map<VXUIMark, std::string>& identifiers();
    const std::map<std::string, VXUIMark>& numberId();
    const std::map<VXMode, std::string>& modes();

    // The user's Documents folder (XDG).
    static std::string documentsDirectory();

private:
    std::string exportImportMessage_;
    std::optional<ns::Dictionary> rules_;
    std::optional<std::map<uint16_t, std::map<uint64_t, VXUIMark>>> hotkeys_;
    std::optional<std::map<VXUIMark, std::string>> identifiers_;
    std::optional<std::map<std::string, VXUIMark>> numberId_;
    std::optional<std::map<VXMode, std::string>> modes_;
    std::unique_ptr<VXUIConfiguratorWindowController> winController_;
};
