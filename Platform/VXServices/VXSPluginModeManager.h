#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Platform/Foundation/Value.h"

// What a host told the application on its command line: the image (or the brackets) to edit,
// the preset to apply, who the host is, and whether to apply at once. The host waits for the
// process to end and reads the image back; the exit status tells it whether the edit was applied.
class VXSPluginModeManager {
public:
    enum Owner : int64_t { Lightroom = 0, Photoshop = 1, Aperture = 2, PhotoshopElements = 3, NoOwner = -1 };

    static VXSPluginModeManager& sharedManager();

    // Reads the arguments after the program name; what came before is forgotten. Problems (a flag
    // without its value, an unknown flag, a path that is neither a file nor a document package)
    // are logged and kept in messages(); the rest of the line is still read.
    void readArguments(const std::vector<std::string>& arguments);
    void readArguments(int argc, const char* const* argv);
    const std::vector<std::string>& messages() const { return messages_; }

    bool isPluginMode() const { return pluginMode_; }
    int64_t pluginOwner() const { return owner_; }
    // The first existing file; the result is written over it.
    const std::string& imagePath() const { return imagePath_; }
    const std::string& savePath() const { return imagePath_; }
    // Every existing file, in order, when two or more were given; else empty.
    const std::vector<std::string>& HDRPaths() const { return hdrPaths_; }
    const std::string& originalImageName() const { return originalImageName_; }
    bool shouldProcessAutomatically() const { return automatic_; }
    const std::string& presetPath() const { return presetPath_; }
    const std::string& presetName() const { return presetName_; }
    const std::string& presetID() const { return presetID_; }
    const std::string& exportPresetsPath() const { return exportPresetsPath_; }
    // A document package the host kept from an earlier edit (a smart object), serialised.
    bool psSmartObjectDataExists() const { return smartData_.has_value(); }
    const std::optional<ns::Data>& smartPressetData() const { return smartData_; }
    // The image comes from a Photoshop smart object: a Photoshop or Elements edit whose exchange
    // file (the preset path) names no preset, so the edit itself is kept there for the host.
    bool isValidConditionsForPSSmartObject() const {
        return (owner_ == Photoshop || owner_ == PhotoshopElements) && !presetPath_.empty() && presetID_.empty();
    }
    // Set by a Lightroom hand-over that takes its result back as TIFF only; empty otherwise.
    const std::string& lightroomExtrasResPath() const { return lightroomExtrasResPath_; }
    void setLightroomExtrasResPath(std::string path) { lightroomExtrasResPath_ = std::move(path); }
    // Leaves the package at the preset path for the host to keep; false when there is no path
    // or it cannot be written.
    bool storeSmartPressetData(const ns::Data& data);

    // Called with the preset file and its UUID when the host names a preset, so that the preset
    // library can take it in when it does not hold that UUID yet.
    void setPresetImporter(std::function<void(const std::string& path, const std::string& uuid)> importer);

    // The status the process ends with: in plug-in mode 0 only once the edit is applied, 1 until
    // then and after a cancel, so the host keeps its file; 0 outside plug-in mode.
    int exitStatus() const { return exitStatus_; }
    void applyPluginMode();
    // Ends the host's edit without a result: the status becomes 1 and the quit handler runs.
    void cancelEditImage();
    void setQuitHandler(std::function<void(int status)> handler);
    // The files of the command line that are missing or plain folders, in their order.
    const std::vector<std::string>& rejectedFiles() const { return rejectedFiles_; }
    // A folder with this extension is one of the application's saved documents and is taken
    // like a file outside plug-in mode; other folders, and every folder in plug-in mode, are
    // refused. Kept across readArguments.
    void setDocumentPackageExtension(std::string extension) { packageExtension_ = std::move(extension); }

private:
    void readPreset();
    bool isDocumentPackage(const std::string& path) const;

    std::vector<std::string> messages_;
    bool pluginMode_ = false;
    int64_t owner_ = NoOwner;
    std::string imagePath_;
    std::vector<std::string> hdrPaths_;
    std::vector<std::string> rejectedFiles_;
    std::string originalImageName_;
    bool automatic_ = false;
    std::string presetPath_;
    std::string presetName_;
    std::string presetID_;
    std::string exportPresetsPath_;
    std::optional<ns::Data> smartData_;
    std::string lightroomExtrasResPath_;
    int exitStatus_ = 0;
    std::function<void(const std::string&, const std::string&)> importer_;
    std::function<void(int)> quitHandler_;
    std::string packageExtension_;
};

// Keys of the preset-exchange file: a preset dictionary, or a package kept for the host.
inline constexpr const char* kVXPluginSmartObjectDataKey = "VXSmartObjectData";
// The preset's file name inside its dictionary (the framework's presets write it under this key).
inline constexpr const char* kVXPresetIdentifierKey = "kVXPresetIdentifierKey";
// The host's file holds a preset or the document this application keeps there for Photoshop's
// smart object; either is read within the presets' one cap
// (ns::PropertyListSerialization::kMaxPresetBytes, 64 MiB), and a larger file is refused unread.
