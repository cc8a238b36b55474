/*
 * Runs one filter pass for the host, one selector per call. pluginMain stores the call's record,
 * data slot and result pointer in a shared Globals, runs the matching step, then unlocks the two
 * host-held blocks. Start does the real work: it reads the document, starts the editor and writes
 * the result back, leaving the preset path in the data block. Finish picks up that path, records
 * the edited preset and deletes the exchange folder. Steps report failure through *g.result, so
 * each checks it after locking before it touches the blocks.
 */
#include "PhotoshopFilter/VXFilterPlugin.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>

#include "Platform/PhotoshopSDK/MacRoman.h"
#include "Platform/PhotoshopSDK/PIUtilities.h"

#include <vexa/utils/Files/SafeWrite.h>

namespace vxfilter {

namespace {

void logLine(const char* text) { std::fprintf(stderr, "%s\n", text); }

// The host's intptr_t slot carries a Handle, so *data must be non-zero before the result is used.
Handle dataHandle() { return reinterpret_cast<Handle>(*globals().data); }

// Allocates just what is missing, so blocks kept from an earlier run survive with their contents.
// A failure is left in *g.result for the caller to test.
void createHandles() {
    Globals& g = globals();
    HandleProcs* procs = g.record->handleProcs;
    if (!g.record->parameters) {
        g.record->parameters = procs->newProc(kParametersSize);
        if (!g.record->parameters) *g.result = memFullErr;
    }
    if (*g.data == 0) {
        Handle h = procs->newProc(kDataBlockSize);
        if (!h) *g.result = memFullErr;
        else {
            // A fresh block holds no path yet.
            if (char* p = procs->lockProc(h, true)) std::memset(p, 0, size_t(kDataBlockSize)), procs->unlockProc(h);
            *g.data = reinterpret_cast<intptr_t>(h);
        }
    }
}

// Fills g.parameters and g.dataBlock, which stay valid until unlockHandles runs at the end of the
// same host call. A missing block gives filterBadParameters, a failed lock memFullErr.
void lockHandles() {
    Globals& g = globals();
    if (!g.record->parameters || *g.data == 0) {
        *g.result = filterBadParameters;
        return;
    }
    HandleProcs* procs = g.record->handleProcs;
    g.parameters = reinterpret_cast<Parameters*>(procs->lockProc(g.record->parameters, true));
    g.dataBlock = procs->lockProc(dataHandle(), true);
    if (!g.parameters || !g.dataBlock) *g.result = memFullErr;
}

// Runs after failed steps too, hence the checks for missing blocks. The pointers are cleared
// because an unlocked block may move.
void unlockHandles() {
    Globals& g = globals();
    HandleProcs* procs = g.record->handleProcs;
    if (g.data && *g.data) procs->unlockProc(dataHandle());
    if (g.record->parameters) procs->unlockProc(g.record->parameters);
    g.parameters = nullptr;
    g.dataBlock = nullptr;
}

void initialise() {
    Globals& g = globals();
    g.parameters->amount = 50;
    g.parameters->disposition = 1;
    g.parameters->ignoreSelection = 0;
}

// Takes ownership: the handle is disposed of on every path, so the caller must not use it again.
// An empty handle or a failed lock gives nullopt.
std::optional<std::vector<uint8_t>> takeHandle(Handle h, bool moveHigh) {
    HandleProcs* procs = globals().record->handleProcs;
    const int32_t size = procs->getSizeProc(h);
    std::optional<std::vector<uint8_t>> bytes;
    if (size > 0) {
        if (const char* p = procs->lockProc(h, moveHigh)) {
            bytes.emplace(p, p + size);
            procs->unlockProc(h);
        }
    }
    procs->disposeProc(h);
    return bytes;
}

// An empty file gives an empty vector, which differs from the nullopt of a file that cannot be
// opened.
std::optional<std::vector<uint8_t>> readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (in.bad()) return std::nullopt;
    return bytes;
}

// Written beside the path and renamed over it, so the editor never reads half a preset.
bool writePreset(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::string why;
    if (vexa::writeFileSafely(path, bytes.data(), bytes.size(), why)) return true;
    std::fprintf(stderr, "cannot write the preset for the editor: %s\n", why.c_str());
    return false;
}

// A zeroed block yields an empty string, which doFinish takes as nothing to do. strnlen keeps the
// read inside the path field even without a NUL.
std::string presetPathInBlock() {
    const char* block = globals().dataBlock;
    return std::string(block, strnlen(block, kPresetPathSize));
}

}  // namespace

Globals& globals() {
    static Globals g;
    return g;
}

void doParameters() {
    createHandles();
    if (*globals().result != noErr) return;
    lockHandles();
    if (*globals().result == noErr) initialise();
}

void doPrepare() {
    Globals& g = globals();
    // Existing blocks are locked without initialise(), so their stored values are kept; otherwise
    // both are made and given defaults.
    if (g.record->parameters && *g.data != 0) lockHandles();
    else doParameters();
    FilterRecord* r = g.record;
    r->bufferSpace = 0;
    const VRect f = pisdk::GetFilterRect(r);
    const int64_t planes = r->planes + (r->maskData ? 1 : 0);
    // Room for an input and an output tile of at most 256 x 256. A 1000 x 100 area with 3 planes
    // and a mask gives 2 * 256 * 100 * 4 = 204800.
    const int64_t need = 2 * std::min<int64_t>(f.right - f.left, 256) * std::min<int64_t>(f.bottom - f.top, 256) * planes;
    if (r->maxSpace > need) r->maxSpace = int32_t(std::max<int64_t>(need, 0));
}

void doStart() {
    Globals& g = globals();
    lockHandles();
    if (*g.result != noErr) return;
    FilterRecord* r = g.record;
    PropertyProcs* props = r->propertyProcs;

    intptr_t playing = 0;
    // Without property procs the error value stands in, and the run counts as not playing an
    // action.
    const OSErr playingError = props && props->getPropertyProc
                                   ? props->getPropertyProc(kPhotoshopSignature, propPlayingAction, 0, &playing, nullptr)
                                   : OSErr(errPlugInPropertyUndefined);
    ScriptPreset preset;
    readScriptPreset(preset);

    HandOver handOver;
    handOver.showDialog = preset.showDialog;
    Handle h = nullptr;
    if (props && props->getPropertyProc &&
        props->getPropertyProc(kPhotoshopSignature, propTitle, 0, nullptr, &h) == noErr && h) {
        if (auto bytes = takeHandle(h, false))
            handOver.title = pisdk::macRomanToUTF8(std::string(bytes->begin(), bytes->end()));
        if (handOver.title && handOver.title->empty()) handOver.title.reset();
    }
    // The title handle has been disposed of by now; clearing h keeps it from being taken for the
    // EXIF handle.
    h = nullptr;
    if (props && props->getPropertyProc &&
        props->getPropertyProc(kPhotoshopSignature, propEXIFData, 0, nullptr, &h) == noErr && h) {
        if (auto bytes = takeHandle(h, true)) handOver.exif = std::move(*bytes);
    }

    std::vector<uint8_t> sidePlane;
    handOver.image = createImage(&sidePlane);
    if (!handOver.image) return;

    removeStaleExchangeFolders();
    const std::string folder = makeExchangeFolder();
    if (folder.empty()) {
        logLine("cannot make a private folder for the exchange files");
        *g.result = userCanceledErr;
        return;
    }
    handOver.presetPath = tempPresetPath(folder);
    // A path of exactly 256 bytes is refused as well, since the field needs one byte for the NUL;
    // 255 is the longest accepted.
    if (handOver.presetPath.size() >= kPresetPathSize) {
        removeExchangeFolder(handOver.presetPath);
        *g.result = userCanceledErr;
        return;
    }
    // Zeroing first supplies the terminator and removes the tail of a longer earlier path.
    std::memset(g.dataBlock, 0, kPresetPathSize);
    std::memcpy(g.dataBlock, handOver.presetPath.data(), handOver.presetPath.size());
    // A recorded preset reaches the editor when an action is playing or the dialog is off; in an
    // interactive run outside an action it is not written.
    if (preset.bytes && ((playingError == noErr && playing != 0) || !preset.showDialog))
        writePreset(handOver.presetPath, *preset.bytes);

    // Resolutions are 16.16 fixed point: 19660800 / 65536 = 300 dpi.
    handOver.properties.set(imageio::key::DPIWidth, double(r->imageHRes) / 65536.0);
    handOver.properties.set(imageio::key::DPIHeight, double(r->imageVRes) / 65536.0);
    if (auto edited = createFilteredImage(handOver)) updateImage(*edited, sidePlane);
    else *g.result = userCanceledErr;
    // Without success the host ends the run here, and no finish step comes to clean up.
    if (*g.result != noErr) removeExchangeFolder(handOver.presetPath);
}

// Start has already moved all the pixels through advanceState, so empty rectangles tell the host
// that no further data is wanted.
void doContinue() {
    FilterRecord* r = globals().record;
    pisdk::SetInRect(r, {0, 0, 0, 0});
    pisdk::SetOutRect(r, {0, 0, 0, 0});
    pisdk::SetMaskRect(r, {0, 0, 0, 0});
}

void doFinish() {
    Globals& g = globals();
    lockHandles();
    if (*g.result != noErr) return;
    const std::string path = presetPathInBlock();
    if (path.empty()) return;
    // An unreadable preset is skipped, but the folder is still removed and the path cleared, so a
    // later finish does not act on it again.
    if (auto bytes = readFile(path)) writeScriptPreset(*bytes);
    removeExchangeFolder(path);
    std::memset(g.dataBlock, 0, kPresetPathSize);
}

void pluginMain(int16_t selector, void* record, intptr_t* data, int16_t* result) {
    Globals& g = globals();
    g.record = static_cast<FilterRecord*>(record);
    g.data = data;
    g.result = result;
    // Must come before the record is dereferenced, because the about call passes a different
    // record type.
    if (selector == filterSelectorAbout) return;
    if (g.record->bigDocumentData) g.record->bigDocumentData->PluginUsing32BitCoordinates = 1;
    switch (selector) {
    case filterSelectorParameters: doParameters(); break;
    case filterSelectorPrepare: doPrepare(); break;
    case filterSelectorStart: doStart(); break;
    case filterSelectorContinue: doContinue(); break;
    case filterSelectorFinish: doFinish(); break;
    // No step ran, so nothing was locked here and the unlock is skipped.
    default: return;
    }
    unlockHandles();
}

}  // namespace vxfilter
