#include "HelperProjects/VXPSPluginLauncher/VXPSFilterLauncher.h"

#include <dlfcn.h>
#include <elf.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <new>

#include "HelperProjects/VXPSPluginLauncher/VXPSRSRCParser.h"
#include "Platform/Foundation/PropertyList.h"
#include "Platform/ImageIO/ColorSync.h"
#include "Platform/PhotoshopSDK/MacRoman.h"
#include "Platform/PhotoshopSDK/PIFilter.h"
#include "Platform/VXServices/VXSLocalization.h"
#include "Platform/VXServices/VXSLogger.h"
#include "Platform/Foundation/Path.h"

struct PIHandleRecord {
    int32_t size;
    char* block;
};

namespace {

std::mutex gLauncherMutex;
std::shared_ptr<VXPSFilterLauncher>& current() {
    static auto* launcher = new std::shared_ptr<VXPSFilterLauncher>(std::make_shared<VXPSFilterLauncher>());
    return *launcher;
}

// One run at a time: the plug-in reaches the host only through C callbacks without a context,
// so the run's state is process-wide.
std::mutex gRunMutex;

struct RunState {
    FilterRecord record{};
    HandleProcs handleProcs{};
    PropertyProcs propertyProcs{};
    SPBasicSuite basicSuite{};
    BigDocumentStruct bigDocument{};
    const std::vector<uint8_t>* planes[3] = {nullptr, nullptr, nullptr};
    std::vector<uint8_t>* result = nullptr;
    int32_t width = 0, height = 0;
    std::optional<std::string> title;
    std::vector<uint8_t> inData, outData;
    bool outPending = false;
    VRect outRect{};
    int32_t outLoPlane = 0, outHiPlane = -1, outColumnBytes = 0, outPlaneBytes = 0, outRowBytes = 0;
};
RunState* gRun = nullptr;

// Planes a plug-in may ask for at once; the result keeps four bytes a pixel.
constexpr int kMaxPlanes = 64;

// Handles.
Handle newPIHandleProc(int32_t size) {
    if (size < 0) return nullptr;
    auto* h = static_cast<PIHandleRecord*>(std::malloc(sizeof(PIHandleRecord)));
    if (!h) return nullptr;
    h->size = size;
    h->block = static_cast<char*>(std::malloc(size_t(size > 0 ? size : 1)));
    if (!h->block) {
        std::free(h);
        return nullptr;
    }
    return h;
}
void disposePIHandleProc(Handle h) {
    if (!h) return;
    std::free(h->block);
    std::free(h);
}
int32_t getPIHandleSizeProc(Handle h) { return h ? h->size : 0; }
Ptr lockPIHandleProc(Handle h, PIBool) { return h ? h->block : nullptr; }
void unlockPIHandleProc(Handle) {}

PIBool vxTestAbortProc() { return false; }
void vxProgressProc(int32_t, int32_t) {}

// There is no preview surface to draw into; the map's mode is still checked.
OSErr displayPixelsProc(const PSPixelMap* source, const VRect*, int32_t, int32_t, void*) {
    if (!source || source->imageMode != plugInModeRGBColor) return errPlugInPropertyUndefined;
    return noErr;
}

OSErr getPropertyProc(uint32_t, uint32_t key, int32_t, intptr_t*, Handle* complex) {
    if (key != propTitle || !complex || !gRun || !gRun->title) return errPlugInPropertyUndefined;
    const std::string bytes = pisdk::utf8ToMacRoman(*gRun->title).value_or(std::string());
    Handle h = newPIHandleProc(int32_t(bytes.size()));
    if (!h) return memFullErr;
    std::memcpy(h->block, bytes.data(), bytes.size());
    *complex = h;
    return noErr;
}
OSErr setPropertyProc(uint32_t, uint32_t, int32_t, intptr_t, Handle) { return noErr; }

// Suites.
SPErr getPluginFileSpecification(void*, void*) { return kSPPluginFileSpecUnavailable; }
OSErr hasKey(void*, DescriptorKeyID, PIBool*) { return paramErr; }
OSErr handleToDescriptor(Handle, void**) { return paramErr; }
SPErr colorSpaceConvert8(int32_t, int32_t, void*, int16_t) { return kSPSuiteNotFoundError; }
SPErr processEventProc(void*) { return kSPNoError; }
intptr_t mainAppWindowProc() { return 0; }
SPErr hostSetCursorProc(void*) { return errPlugInPropertyUndefined; }
uint32_t hostTickCountProc() { return 0; }
SPErr pluginNameProc(void*, void*) { return errPlugInPropertyUndefined; }

SPPluginsSuite gPluginsSuite{getPluginFileSpecification};
PSActionDescriptorProcs gActionDescriptorProcs{hasKey, handleToDescriptor};
PSColorSpaceSuite1 gColorSpaceSuite1{colorSpaceConvert8};
PSUIHooksSuite1 gHooksSuite1{processEventProc, displayPixelsProc, vxProgressProc, vxTestAbortProc,
                             mainAppWindowProc, hostSetCursorProc, hostTickCountProc, pluginNameProc};

SPErr acquireSuite(const char* name, int32_t version, const void** suite) {
    if (!name || !suite) return kSPSuiteNotFoundError;
    const std::string n = name;
    const void* answer = nullptr;
    if (n == kPIPropertySuite && gRun) answer = &gRun->propertyProcs;
    else if (n == kSPPluginsSuite) answer = &gPluginsSuite;
    else if (n == kPSActionDescriptorSuite) answer = &gActionDescriptorProcs;
    else if (n == kPIColorSpaceSuite && version == 1) answer = &gColorSpaceSuite1;
    else if (n == kPIUIHooksSuite) answer = &gHooksSuite1;
    if (!answer) return kSPSuiteNotFoundError;
    *suite = answer;
    return kSPNoError;
}
SPErr releaseSuite(const char*, int32_t) { return kSPNoError; }

bool uses32(const RunState& run) { return run.record.bigDocumentData && run.record.bigDocumentData->PluginUsing32BitCoordinates; }

// Rectangles reaching outside the image are cut to it, and the record is told.
VRect clippedRect(RunState& run, bool input) {
    VRect r;
    if (uses32(run)) r = input ? run.bigDocument.inRect32 : run.bigDocument.outRect32;
    else {
        const Rect16& s = input ? run.record.inRect : run.record.outRect;
        r = {s.top, s.left, s.bottom, s.right};
    }
    r.top = std::clamp(r.top, 0, run.height);
    r.bottom = std::clamp(r.bottom, 0, run.height);
    r.left = std::clamp(r.left, 0, run.width);
    r.right = std::clamp(r.right, 0, run.width);
    if (uses32(run)) (input ? run.bigDocument.inRect32 : run.bigDocument.outRect32) = r;
    else (input ? run.record.inRect : run.record.outRect) =
        Rect16{int16_t(r.top), int16_t(r.left), int16_t(r.bottom), int16_t(r.right)};
    return r;
}

void storeOutData(RunState& run) {
    if (!run.outPending) return;
    const VRect& r = run.outRect;
    for (int32_t y = r.top; y < r.bottom; ++y)
        for (int32_t x = r.left; x < r.right; ++x)
            for (int32_t k = run.outLoPlane; k <= run.outHiPlane && k < 4; ++k) {
                const size_t from = size_t(k - run.outLoPlane) * size_t(run.outPlaneBytes) +
                                    size_t(x - r.left) * size_t(run.outColumnBytes) + size_t(y - r.top) * size_t(run.outRowBytes);
                (*run.result)[(size_t(y) * size_t(run.width) + size_t(x)) * 4 + size_t(k)] = run.outData[from];
            }
    run.outPending = false;
}

OSErr vxAdvanceStateProc() {
    if (!gRun) return paramErr;
    RunState& run = *gRun;
    FilterRecord& fr = run.record;
    try {
        const VRect in = clippedRect(run, true);
        if (in.bottom > in.top && in.right > in.left && fr.inHiPlane >= fr.inLoPlane) {
            if (fr.inLoPlane < 0 || fr.inHiPlane - fr.inLoPlane >= kMaxPlanes) return paramErr;
            const int32_t n = fr.inHiPlane - fr.inLoPlane + 1;
            fr.inRowBytes = (in.right - in.left) * n;
            run.inData.assign(size_t(in.bottom - in.top) * size_t(fr.inRowBytes), 0);
            for (int32_t p = fr.inLoPlane; p <= fr.inHiPlane; ++p) {
                if (p > 2) continue;
                const std::vector<uint8_t>& source = *run.planes[p];
                for (int32_t y = in.top; y < in.bottom; ++y)
                    for (int32_t x = in.left; x < in.right; ++x)
                        run.inData[size_t(y - in.top) * size_t(fr.inRowBytes) + size_t(x - in.left) * size_t(n) +
                                   size_t(p - fr.inLoPlane)] = source[size_t(y) * size_t(run.width) + size_t(x)];
            }
            fr.inData = run.inData.data();
            fr.inColumnBytes = int16_t(n);
            fr.inPlaneBytes = 1;
        }
        storeOutData(run);
        const VRect out = clippedRect(run, false);
        if (out.bottom > out.top && out.right > out.left && fr.outHiPlane >= fr.outLoPlane) {
            if (fr.outLoPlane < 0 || fr.outHiPlane - fr.outLoPlane >= kMaxPlanes) return paramErr;
            const int32_t n = fr.outHiPlane - fr.outLoPlane + 1;
            fr.outRowBytes = (out.right - out.left) * n;
            run.outData.assign(size_t(out.bottom - out.top) * size_t(fr.outRowBytes), 0);
            fr.outData = run.outData.data();
            fr.outColumnBytes = int16_t(n);
            fr.outPlaneBytes = 1;
            run.outPending = true;
            run.outRect = out;
            run.outRowBytes = fr.outRowBytes;
            run.outLoPlane = fr.outLoPlane;
            run.outHiPlane = fr.outHiPlane;
            run.outColumnBytes = n;
            run.outPlaneBytes = 1;
        }
    } catch (const std::bad_alloc&) {
        return memFullErr;
    }
    return noErr;
}

void configureFilterRecord(RunState& run) {
    FilterRecord& fr = run.record;
    const int16_t w = int16_t(run.width), h = int16_t(run.height);
    fr.abortProc = vxTestAbortProc;
    fr.progressProc = vxProgressProc;
    fr.imageSize = {h, w};
    fr.planes = 3;
    fr.filterRect = {0, 0, h, w};
    fr.maxSpace = 2147483647;
    fr.hostSig = kPhotoshopSignature;
    fr.imageMode = plugInModeRGBColor;
    fr.displayPixels = displayPixelsProc;
    run.handleProcs.newProc = newPIHandleProc;
    run.handleProcs.disposeProc = disposePIHandleProc;
    run.handleProcs.getSizeProc = getPIHandleSizeProc;
    run.handleProcs.lockProc = lockPIHandleProc;
    run.handleProcs.unlockProc = unlockPIHandleProc;
    fr.handleProcs = &run.handleProcs;
    fr.advanceState = vxAdvanceStateProc;
    run.propertyProcs.getPropertyProc = getPropertyProc;
    run.propertyProcs.setPropertyProc = setPropertyProc;
    fr.propertyProcs = &run.propertyProcs;
    fr.inTileHeight = fr.inTileWidth = fr.outTileHeight = fr.outTileWidth = 1000;
    run.basicSuite.AcquireSuite = acquireSuite;
    run.basicSuite.ReleaseSuite = releaseSuite;
    fr.sSPBasic = &run.basicSuite;
    fr.depth = 8;
    run.bigDocument.PluginUsing32BitCoordinates = 0;
    run.bigDocument.imageSize32 = {run.height, run.width};
    run.bigDocument.filterRect32 = {0, 0, run.height, run.width};
    run.bigDocument.wholeSize32 = {run.height, run.width};
    fr.bigDocumentData = &run.bigDocument;
}

struct ModuleCloser {
    void* handle;
    ~ModuleCloser() {
        if (handle) ::dlclose(handle);
    }
};

}  // namespace

VXPSFilterLauncher::~VXPSFilterLauncher() = default;

std::shared_ptr<VXPSFilterLauncher> VXPSFilterLauncher::sharedLauncher() {
    std::lock_guard<std::mutex> lock(gLauncherMutex);
    return current();
}

std::shared_ptr<VXPSFilterLauncher> VXPSFilterLauncher::setSharedLauncher(std::shared_ptr<VXPSFilterLauncher> launcher) {
    std::lock_guard<std::mutex> lock(gLauncherMutex);
    auto previous = current();
    current() = launcher ? std::move(launcher) : std::make_shared<VXPSFilterLauncher>();
    return previous;
}

imageio::ImageRef VXPSFilterLauncher::imageForImageData(std::vector<uint8_t> data, size_t width, size_t height,
                                                       std::vector<uint8_t> iccProfile) {
    if (width == 0 || height == 0 || data.size() < width * height * 4) return nullptr;
    auto image = std::make_shared<imageio::Image>();
    image->width = width;
    image->height = height;
    image->bitsPerComponent = 8;
    image->bitsPerPixel = 32;
    image->bytesPerRow = width * 4;
    image->colorModel = imageio::ColorModel::RGB;
    image->alphaInfo = imageio::AlphaInfo::NoneSkipLast;
    image->iccProfile = std::move(iccProfile);
    data.resize(width * height * 4);
    image->pixels.assign(data.begin(), data.end());
    return image;
}

bool VXPSFilterLauncher::isLoadableModule(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    Elf64_Ehdr header{};
    if (!in.read(reinterpret_cast<char*>(&header), sizeof header)) return false;
    if (std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0) return false;
#if defined(__x86_64__)
    constexpr int kMachine = EM_X86_64;
#elif defined(__aarch64__)
    constexpr int kMachine = EM_AARCH64;
#else
    constexpr int kMachine = -1;
#endif
    const bool littleEndian = __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__;
    return header.e_ident[EI_CLASS] == (sizeof(void*) == 8 ? ELFCLASS64 : ELFCLASS32) &&
           header.e_ident[EI_DATA] == (littleEndian ? ELFDATA2LSB : ELFDATA2MSB) && header.e_type == ET_DYN &&
           header.e_machine == kMachine;
}

std::string VXPSFilterLauncher::executablePathForBundle(const std::string& bundlePath) {
    namespace fs = std::filesystem;
    const auto info = ns::PropertyListSerialization::propertyListWithContentsOfFile(
        (fs::path(bundlePath) / "Contents/Info.plist").string());
    if (!info || !info->asDictionary()) return {};
    const ns::Value* exe = ns::find(*info->asDictionary(), "CFBundleExecutable");
    if (!exe || !exe->asString() || !ns::path::isPlainFileName(*exe->asString())) return {};
    return (fs::path(bundlePath) / "Contents/MacOS" / *exe->asString()).string();
}

bool VXPSFilterLauncher::loadImage(const imageio::ImageRef& image) {
    inR_.clear(), inG_.clear(), inB_.clear(), iccProfile_.clear(), resImageData_.clear();
    width_ = height_ = 0;
    if (!image || image->width == 0 || image->height == 0) return false;
    // The record carries the size in 16 bits.
    if (image->width > 32767 || image->height > 32767) {
        VXSLOG("Error: the image of %zu x %zu pixels is too large for a filter.", image->width, image->height);
        return false;
    }
    const size_t w = image->width, h = image->height, n = w * h;
    try {
        std::vector<uint8_t> srgb = imageio::sRGBProfile();
        std::vector<uint16_t> xrgb(n * 4);
        const std::vector<uint8_t>& source = image->iccProfile.empty() ? srgb : image->iccProfile;
        if (!imageio::convertToXRGB16(*image, source, srgb, xrgb.data(), w * 8, xrgb.size() * 2)) return false;
        inR_.resize(n), inG_.resize(n), inB_.resize(n);
        for (size_t i = 0; i < n; ++i) {
            inR_[i] = uint8_t((uint32_t(xrgb[i * 4 + 1]) * 255 + 32767) / 65535);
            inG_[i] = uint8_t((uint32_t(xrgb[i * 4 + 2]) * 255 + 32767) / 65535);
            inB_[i] = uint8_t((uint32_t(xrgb[i * 4 + 3]) * 255 + 32767) / 65535);
        }
        iccProfile_ = std::move(srgb);
        resImageData_.assign(n * 4, 255);
    } catch (const std::bad_alloc&) {
        inR_.clear(), inG_.clear(), inB_.clear(), resImageData_.clear();
        return false;
    }
    width_ = w, height_ = h;
    return true;
}

imageio::ImageRef VXPSFilterLauncher::filterImage(const imageio::ImageRef& image, const std::string& pluginPath,
                                                  const std::string& originalName) {
    std::lock_guard<std::mutex> runLock(gRunMutex);
    lastFailure_.clear();
    const auto fail = [this](const std::string& why) {
        lastFailure_ = why;
        return nullptr;
    };
    if (!loadImage(image)) return fail(vxLocalized("The picture cannot be handed to the filter."));

    auto parser = VXPSRSRCParser::make();
    if (!parser->parsePluginAtPath(pluginPath) || !parser->isFilter()) {
        VXSLOG("Error: unsupported package type.");
        return fail(vxLocalized("It is not a Photoshop filter plug-in."));
    }
    const std::string module = executablePathForBundle(pluginPath);
    if (module.empty() || !isLoadableModule(module)) {
        VXSLOG("Error: refusing %s: its module is not a shared object of this machine.", pluginPath.c_str());
        return fail(vxLocalized("The filter is not built for this computer."));
    }
    ModuleCloser closer{::dlopen(module.c_str(), RTLD_NOW | RTLD_LOCAL)};
    if (!closer.handle) {
        const std::string why = ::dlerror();
        VXSLOG("cannot load the filter module %s: %s", module.c_str(), why.c_str());
        return fail(vxLocalized("The filter cannot be loaded: ") + why);
    }
    auto entry = reinterpret_cast<PluginEntry>(
        parser->entryPointMacIntel64().empty() ? nullptr : ::dlsym(closer.handle, parser->entryPointMacIntel64().c_str()));
    if (!entry) {
        VXSLOG("Error: %s has no entry point \"%s\".", pluginPath.c_str(), parser->entryPointMacIntel64().c_str());
        return fail(vxLocalized("The filter has no entry point."));
    }

    RunState run;
    run.planes[0] = &inR_, run.planes[1] = &inG_, run.planes[2] = &inB_;
    run.result = &resImageData_;
    run.width = int32_t(width_), run.height = int32_t(height_);
    if (!originalName.empty()) run.title = originalName;
    configureFilterRecord(run);
    gRun = &run;
    // The parameters handle is the host's to keep between runs; this host keeps none.
    struct Reset {
        RunState& run;
        ~Reset() {
            disposePIHandleProc(run.record.parameters);
            gRun = nullptr;
        }
    } reset{run};

    intptr_t data = 0;
    int16_t result = 0;
    try {
        for (int16_t selector : {filterSelectorParameters, filterSelectorPrepare, filterSelectorStart,
                                 filterSelectorContinue, filterSelectorFinish}) {
            entry(selector, &run.record, &data, &result);
            // The user's own cancel in the filter's dialog needs no word.
            if (result == userCanceledErr) return nullptr;
            if (result != 0) return fail(vxLocalized("The filter failed with the error code") + " " + std::to_string(result) + ".");
        }
    } catch (...) {
        VXSLOG("Can't filter image with plugin at path = %s", pluginPath.c_str());
        return fail(vxLocalized("The filter stopped with an error."));
    }
    storeOutData(run);
    return imageForImageData(resImageData_, width_, height_, iccProfile_);
}
