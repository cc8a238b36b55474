#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Platform/Foundation/URL.h"
#include "Platform/Foundation/Value.h"
#include "Platform/VXClasses/VXAbstractModel.h"
#include "Platform/VXClasses/VXFoldersMonitor.h"
#include "Platform/VXClasses/VXObject.h"

class VXPreset;
class VXPresetGroup;

extern const char* const kVXCustomPresetGroupIdentifier;  // "Custom"

// Told when files of a watched group's folders appear, change or vanish.
class VXPresetGroupObserver : public VXModelObserver {
public:
    virtual void didChangePresetGroupContents(VXPresetGroup& group) = 0;
};

// A group of presets: a bundle group shipped with the application and described by the
// resource "BundlePresetGroupInfo", or a user group, a folder of the container's "Presets"
// folder ("Custom" for the user's own presets, one more per installed pack). A group is a
// snapshot of its folder, made afresh by every lookup; it watches its folders while it lives.
class VXPresetGroup : public VXAbstractModel,
                      public VXObject,
                      public VXFoldersMonitorObservingProtocol,
                      public std::enable_shared_from_this<VXPresetGroup> {
public:
    using Groups = std::vector<std::shared_ptr<VXPresetGroup>>;
    using Presets = std::vector<std::shared_ptr<VXPreset>>;

    static Groups allGroups() { return allGroupsWithoutUserPresets(false); }
    // The user groups (oldest folder first), then the bundle groups.
    static Groups allGroupsWithoutUserPresets(bool withoutUserPresets);
    static std::shared_ptr<VXPresetGroup> groupWithId(const std::string& identifier);
    // The folder of "Custom", created when missing.
    static std::string userFolder();
    static std::string containerPresetsFolder();
    static std::string bundlePresetsFolder();
    // Unpacks a pack (a zip archive) into a group folder of its own.
    static bool installGroupFromPackURL(const ns::URL& url);
    // The pack's folder name: the URL's last component, percent-decoded, cut at its first ".";
    // nothing when that is no plain folder name.
    static std::optional<std::string> packFolderName(const ns::URL& url);

    static std::shared_ptr<VXPresetGroup> initWithPath(const std::string& path, const std::optional<std::string>& realName);
    static std::shared_ptr<VXPresetGroup> initWithDic(const ns::Dictionary& dictionary);
    ~VXPresetGroup() override;

    // Groups are not stored as dictionaries.
    std::optional<ns::Dictionary> serialize() const { return std::nullopt; }
    Presets loadPresets();
    std::shared_ptr<VXPreset> loadPresetWithId(const std::string& identifier);

    const std::string& identifier() const { return identifier_; }
    const std::string& name() const { return name_; }
    const std::optional<std::string>& path() const { return path_; }
    void setPath(const std::optional<std::string>& path);
    bool editable() const { return editable_; }
    const std::vector<std::string>& filenames() const { return filenames_; }
    bool isUser() const { return identifier_ == kVXCustomPresetGroupIdentifier; }
    bool isInContainers() const;
    const std::shared_ptr<VXFoldersMonitor>& contentObserver() const { return contentObserver_; }
    void setContentObserver(const std::shared_ptr<VXFoldersMonitor>& monitor);

    void foldersMonitor(VXFoldersMonitor& monitor, const std::vector<VXFolderChange>& changes) override;

private:
    VXPresetGroup() = default;
    void refreshContentObserver();
    std::vector<std::string> presetPaths() const;

    std::string identifier_;
    std::string name_;
    std::optional<std::string> path_;
    bool editable_ = false;
    std::vector<std::string> filenames_;
    std::shared_ptr<VXFoldersMonitor> contentObserver_;
};
