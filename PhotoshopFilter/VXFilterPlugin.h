#pragma once

// The filter plug-in's side of the interface: the entry point's work, the steps of a run, the
// image transfer with the host, the preset exchange with the action system and the hand-over
// to CorvaneHDR. One host call at a time, on the host's thread.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Platform/ImageIO/Image.h"
#include "Platform/ImageIO/Properties.h"
#include "Platform/PhotoshopSDK/PIFilter.h"

class QDialog;

namespace vxfilter {

// What PluginMain does.
void pluginMain(int16_t selector, void* record, intptr_t* data, int16_t* result);

// The parameter block the host keeps with the last filter used.
#pragma pack(push, 1)
struct Parameters {
    int16_t amount;
    int16_t disposition;
    uint8_t ignoreSelection;
};
#pragma pack(pop)
constexpr int32_t kParametersSize = 6;
constexpr int32_t kDataBlockSize = 352;
constexpr size_t kPresetPathSize = 256;  // the data block's first field: a NUL-terminated path

// The state of the current call, for the steps below.
struct Globals {
    FilterRecord* record = nullptr;
    intptr_t* data = nullptr;
    int16_t* result = nullptr;
    Parameters* parameters = nullptr;
    char* dataBlock = nullptr;
};
Globals& globals();

void doParameters();
void doPrepare();
void doStart();
void doContinue();
void doFinish();

// Image transfer. The image covers the filter rectangle, planes interleaved at the document's
// depth (16-bit samples on the full 0..65535 scale); for RGB documents of four planes the
// fourth plane is also kept, unscaled, in `sidePlane`.
imageio::ImageRef createImage(std::vector<uint8_t>* sidePlane);
// Writes the returned image into the document; a returned image of another size than the
// filter rectangle is refused with userCanceledErr and leaves the document untouched.
void updateImage(const imageio::Image& image, const std::vector<uint8_t>& sidePlane);

// Preset exchange.
struct ScriptPreset {
    std::optional<std::vector<uint8_t>> bytes;
    bool showDialog = true;
};
OSErr readScriptPreset(ScriptPreset& preset);
OSErr writeScriptPreset(const std::vector<uint8_t>& bytes);

// A private folder for one run's exchange files: made with mode 0700 under an unpredictable
// name in the temporary folder; empty when it cannot be made.
std::string makeExchangeFolder();
// Removes the exchange folder of a preset path made here, with whatever is left in it.
void removeExchangeFolder(const std::string& presetPath);
// Removes this user's exchange folders whose host process has gone (killed during a hand-over)
// from the temporary folder; those of hosts still running stay.
void removeStaleExchangeFolders();
// "<folder>/<UUID>.vkp", the UUID random and upper case.
std::string tempPresetPath(const std::string& folder);

// The hand-over.
struct HandOver {
    imageio::ImageRef image;
    imageio::Dictionary properties;  // the resolution
    std::string presetPath;
    bool showDialog = true;
    std::optional<std::string> title;
    std::vector<uint8_t> exif;
};
// The editor's command line for the image file.
std::vector<std::string> handOverArguments(const std::string& imagePath, const HandOver& handOver,
                                           const std::string& hostName);
// The CorvaneHDR program the hand-over starts, or nothing: the host's "VXWorkspaceApplications"
// setting first, then the program beside this module's bundle (the folder that holds the bundle,
// that folder's parent or its bin/, as the build tree and an install lay them out), the install
// location of this build, then PATH.
std::optional<std::string> editorProgram();
// Where the editor the hand-over starts writes its output: "photoshop-filter-editor.log" in
// CorvaneHDR's folder of the user's caches, so that nothing of it lands in the host's terminal.
std::string editorLogPath();
// The edited image, or nothing: the editor is missing, could not be started, left the file as
// it was, or the file could not be written or read.
imageio::ImageRef createFilteredImage(const HandOver& handOver);
// The modal window over the host while the editor runs: the host's icon (an empty 50 x 50 area
// when the host has none), then the status text "Plugin started..." or, automatic, "Plugin
// started in automatic mode...". Needs a QApplication.
std::unique_ptr<QDialog> makeWaitWindow(bool showDialog);
// The EXIF block copied into the file without orientation, sample limits and thumbnail.
bool addExifFromData(const std::vector<uint8_t>& exif, const std::string& path);

inline constexpr const char* kAppName = "CorvaneHDR";
inline constexpr const char* kAppBundleIdentifier = "com.quarnel.corvanehdr";

}  // namespace vxfilter
