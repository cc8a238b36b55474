/*
 * Builds an HDR document's picture by merging its bracket files, or by reopening a merge cached by
 * the history, and keeps the middle bracket as the "before" picture for comparisons. The bracket
 * goes through one setter, which drops the comparison picture made from the old one, announces the
 * change, asks for a redraw and queues a compressed copy on disk for the next reopen. Slow reads
 * and compression run on background queues, and their results return to the processor on the main
 * queue through weak references. middleMutex_ guards the bracket, the comparison picture and the
 * cache queue.
 */
#include "VXCore/ImageProcessing/VXHDRProcessing/VXHDRProcessor.h"

#include <algorithm>

#include <vexa/core/Diagnostics.h>
#include <vexa/hdr/HDRMerge.h>
#include <vexa/image/ImageCompression.h>
#include <vexa/layers/BaseLayer.h>
#include <vexa/processor/ImageProcessor.h>

#include "Platform/Foundation/DispatchQueue.h"
#include "Platform/Foundation/FileManager.h"
#include "Platform/Foundation/Path.h"
#include "Platform/Foundation/RunLoop.h"
#include "Platform/Foundation/MainQueue.h"
#include "Platform/VXServices/VXSLogger.h"
#include "VXCore/Categories/NSArray+SortByEvs.h"
#include "VXCore/ImageProcessing/VXEffectsProvider/VXIPEffectsProvider.h"
#include "VXCore/ImageProcessing/VXHDRProcessing/VXHDRSettings+VEXASettings.h"
#include "VXCore/ImageProcessing/VXHistoryManager/VXClearHistoryHelper.h"
#include "VXCore/ImageProcessing/VXHistoryManager/VXHistoryManager.h"
#include "VXCore/ImageProcessing/VXIPImage.h"
#include "VXCore/ImageProcessing/VXIPLayer+Additional.h"
#include "VXCore/ImageProcessing/VXIPLayer.h"
#include "VXCore/ImageProcessing/VXIPLayerFactory.h"
#include "VXCore/ImageProcessing/VXImageReader.h"
#include "VXCore/ImageProcessing/VXTarsel18Processor/VXIPImageLayer.h"
#include "VXCore/ImageProcessing/VXTarsel18Processor/VXIPLayerFirst.h"
#include "VXCore/ImageProcessing/VXVexaHelper.h"
#include "VXCore/Model/Entities/VXWorkspace.h"
#include "VXCore/Services/Workspaces/VXWorkspaceService.h"

const char* const kVXImageProcessorMiddleBracketDataUpdated = "kVXImageProcessorMiddleBracketDataUpdated";
const char* const kVXImageProcessorSelectPreset = "kVXImageProcessorSelectPreset";

namespace {

std::vector<std::string> pathsOf(const std::vector<ns::URL>& urls) {
    std::vector<std::string> out;
    out.reserve(urls.size());
    for (const auto& url : urls) out.push_back(url.path());
    return out;
}

// Gives null both when the file cannot be read and when its bytes do not decode, so callers need
// just one check.
std::shared_ptr<vexa::Image> readCompressedImage(const std::string& path) {
    const auto data = ns::FileManager::defaultManager().contentsAtPath(path);
    return data ? VXVexaHelper::vexaImagePtrFromVexacompressedimagedata(*data) : nullptr;
}

// The full-size pixels of a picture, as a buffer of their own.
vexa::ImageDataPtr pixelCopy(const std::shared_ptr<vexa::Image>& image) {
    const auto data = image ? image->imageData(vexa::Size(), vexa::Rect(), true) : nullptr;
    return data ? data->copy() : nullptr;
}

}  // namespace


// Runs on every init(), but the two settings are applied once per process. They are not held by a
// processor: once the first HDR processor exists, other users of the shared reader and the effects
// provider see them too.
void VXHDRProcessor::initializeClass() {
    VXTarsel18Processor::initializeClass();
    static std::once_flag once;
    std::call_once(once, [] {
        VXImageReader::sharedReader().setApplyRawDevelop(true);
        VXIPEffectsProvider::setReplaceEffectIDIntoRawID(false);
    });
}

// setUp() runs after the shared_ptr owns the object, not in the constructor, because
// shared_from_this() and weak references work only from then on. Processors have to be made here
// for the same reason.
std::shared_ptr<VXHDRProcessor> VXHDRProcessor::init() {
    initializeClass();
    std::shared_ptr<VXHDRProcessor> processor(new VXHDRProcessor);
    processor->setUp();
    return processor;
}

void VXHDRProcessor::ensureSettings() {
    if (!hdrSettings_) hdrSettings_ = VXHDRSettings::defaultSettings();
}

// ---- loading

bool VXHDRProcessor::configureInitialLayer(const std::shared_ptr<VXIPLayer>& layer, const std::vector<ns::URL>& urls,
                                           bool /*fastRawPreview*/) {
    // The preview flag makes no difference here: both values take the same route through the cache
    // or the merge.
    return configureInitialLayer(layer, urls);
}

// Tries the history's cached merge first and falls back to merging the brackets when there is no
// cached path or the cached route returns false. The middle bracket is set even if the merge gave
// no image, and the result is then false.
bool VXHDRProcessor::configureInitialLayer(const std::shared_ptr<VXIPLayer>& layer, const std::vector<ns::URL>& urls) {
    if (!layer) return false;
    const auto history = historyManager();
    const auto cached = history ? history->cachedInitialTexturePath() : std::nullopt;
    if (cached && configureInitialLayer(layer, urls, cached)) return true;
    auto [image, middle] = makeHDRImageWithURLs(urls);
    setMiddleBracketDataPtr(middle);
    return image ? layer->configureWithImage(image) : false;
}

VXHDRProcessor::MergeResult VXHDRProcessor::makeHDRImageWithURLs(const std::vector<ns::URL>& urls) {
    paths_ = pathsOf(urls);
    ensureSettings();
    const vexa::HDRSettings settings = VXHDRSettingsVEXASettings::vexaHDRSettings(*hdrSettings_);
    // A missing image alone does not tell why the merge failed. The out-of-memory count is read
    // before and after: if it went from 2 to 3 and no image came back, the load is marked as out
    // of memory; if it stayed at 2, the failure had another cause.
    const uint64_t shortages = vexa::outOfMemoryCount();
    auto result = vexa::make_HDR(cPaths(), settings, vexa::Size(), {});
    if (!result.first && vexa::outOfMemoryCount() != shortages) setLoadRanOutOfMemory(true);
    return {std::move(result.first), std::move(result.second)};
}

// Reopens from an already merged picture without merging again. The picture is decoded before any
// state is touched, so an unreadable cache returns false with paths_ and the layer unchanged, and
// the caller can still merge.
bool VXHDRProcessor::configureInitialLayer(const std::shared_ptr<VXIPLayer>& layer, const std::vector<ns::URL>& urls,
                                           const std::optional<std::string>& cashedTexturePath) {
    if (!layer || !cashedTexturePath) return false;
    const auto merged = readCompressedImage(*cashedTexturePath);
    if (!merged) return false;
    paths_ = pathsOf(urls);
    ensureSettings();

    layer->setHistoryTextureNameValue(ns::path::lastPathComponent(*cashedTexturePath));
    layer->setTextureURLValue(ns::URL::fileURLWithPath(*cashedTexturePath));
    // The middle file stands for the brackets; a reopen without brackets has none.
    const std::optional<ns::URL> middleURL = urls.empty() ? std::nullopt : std::optional<ns::URL>(urls[urls.size() / 2]);
    // Integer division picks the middle: index 1 of three files, index 2 of four, index 0 of a
    // single one.
    layer->setSourceTextureURL(middleURL);

    const auto cachePath = cachedMiddleBracketPath();
    // The bracket's own cache file is preferred because it spares reading the source picture. If
    // it is absent or does not decode, the middle source file is read instead.
    if (auto middle = cachePath ? pixelCopy(readCompressedImage(*cachePath)) : nullptr) {
        setMiddleBracketDataPtr(std::move(middle));
    } else if (middleURL) {
        auto weak = weakHDRSelf();
        const std::string path = middleURL->path();
        // The merged picture does not wait for this read. Until the bracket arrives, comparisons
        // use the base class's original. The weak reference lets the document close meanwhile, and
        // the setter then writes the cache file, if the history keeps picture copies, so that the
        // next reopen can skip this read.
        ns::DispatchQueue::global(ns::DispatchQueue::QualityOfService::Default).async([weak, path] {
            if (weak.expired()) return;
            auto image = VXImageReader::sharedReader().readImageWithPath(path, false);
            if (!image) return;
            ns::MainQueue::async([weak, image] {
                if (auto self = weak.lock())
                    if (auto data = pixelCopy(image)) self->setMiddleBracketDataPtr(std::move(data));
            });
        });
    }
    return layer->configureWithImage(merged);
}

// The last comparison picture together with the two inputs it was made from. It is replaced as a
// whole and never edited, so a reader holding the pointer always sees a matching set.
struct VXHDRProcessor::CompareImage {
    vexa::ImageDataPtr middle;
    vexa::ImageTransformSettings transform;
    std::shared_ptr<VXImageProtocol> image;
};

// ---- the middle bracket

vexa::ImageDataPtr VXHDRProcessor::middleBracketDataPtr() const {
    // Hands out a shared pointer taken under the lock, so the caller's pixels stay alive even if
    // the bracket is replaced right afterwards.
    std::lock_guard lock(middleMutex_);
    return middleBracketDataPtr_;
}

// The way to replace the bracket of a live document, since it keeps the comparison picture, the
// display and the disk cache in step with it.
void VXHDRProcessor::setMiddleBracketDataPtr(vexa::ImageDataPtr data) {
    {
        std::lock_guard lock(middleMutex_);
        // Compares pointers, not pixels: setting the same buffer again does nothing, while an
        // equal picture in a new buffer counts as a change.
        if (data == middleBracketDataPtr_) return;
        middleBracketDataPtr_ = std::move(data);
        compareImage_.reset();
    }
    // From here on the lock is released. cacheMiddleBracket() takes the same mutex, so calling it
    // inside the block above would lock it twice on one thread.
    ns::MainQueue::postNotification(kVXImageProcessorMiddleBracketDataUpdated, vxIdentity(this));
    setNeedsDisplay();
    cacheMiddleBracket();
}

// The one place that names the cache file, so writing, reopening and the list of textures in use
// agree on it. Without a history there is no folder for it and the result is empty.
std::optional<std::string> VXHDRProcessor::cachedMiddleBracketPath() const {
    const auto history = historyManager();
    if (!history) return std::nullopt;
    return ns::path::appendingPathComponent(history->resourcesPath(), "cachedMiddleBracketData.vexacompressedimagedata");
}

void VXHDRProcessor::cacheMiddleBracket() {
    const auto middle = middleBracketDataPtr();
    const auto history = historyManager();
    const auto path = cachedMiddleBracketPath();
    // A null bracket writes nothing, and neither does a history that keeps no picture copies.
    if (!middle || !path || !history || !history->keepsPictureCopies()) return;
    // Compressing a 36-MP bracket takes a second or more on one core, and it used to hold up the
    // merged document's opening (and the plug-in's result) for a file nothing reads before the
    // next reopen. The bracket is never written into once set, so the block shares it.
    std::shared_ptr<ns::DispatchQueue> queue;
    {
        std::lock_guard lock(middleMutex_);
        if (!cacheQueue_) cacheQueue_ = ns::DispatchQueue::serial("VXHDRProcessor.middleBracketCache");
        queue = cacheQueue_;
    }
    // The coded bracket goes to the file as it is made: held whole it was a few hundred
    // megabytes beside whatever the document renders meanwhile (the export, above all).
    // The serial queue keeps a later bracket's file from being overtaken by an earlier one.
    queue->async([middle, path = *path] {
        auto& files = ns::FileManager::defaultManager();
        files.writeFileInBackground(
            [middle](const std::string& temporary) { return vexa::ImageCompressorProxy::compressToFile(*middle, temporary); },
            path, [path](bool written) {
                if (!written) VXSLOG("Cannot write the middle bracket's cache to %s", path.c_str());
            });
        // Holds the block until the file is finished. Without this wait the queue would move on
        // while the write was still running, and neither the order of writes nor
        // waitForMiddleBracketCache() could be relied on.
        files.waitForBackgroundWrites(path);
    });
}

// Returns once the cache writes queued so far are done; if none was ever queued, there is no queue
// and it returns at once. It must not be called from a block on that queue, which would then wait
// for itself.
void VXHDRProcessor::waitForMiddleBracketCache() const {
    std::shared_ptr<ns::DispatchQueue> queue;
    {
        std::lock_guard lock(middleMutex_);
        queue = cacheQueue_;
    }
    // The empty block on the serial queue runs after everything queued before it. The mutex is
    // already released here, so the bracket stays usable during a long wait.
    if (queue) queue->sync([] {});
}

// ---- compare

std::shared_ptr<VXImageProtocol> VXHDRProcessor::obtainOriginalRoiFromLayer(const std::shared_ptr<vexa::BaseLayer>& layer,
                                                                            bool quickPreviewMode, bool compare) {
    // One snapshot of the bracket serves the whole call, so the cache check, the rendering and the
    // stored key all speak of the same buffer even if it is replaced meanwhile.
    const auto middle = middleBracketDataPtr();
    if (!middle || !layer) return VXTarsel18Processor::obtainOriginalRoiFromLayer(layer, quickPreviewMode, compare);
    std::shared_ptr<VXImageProtocol> image;
    // The block writes to a local variable by reference, so it has to finish before this method
    // returns.
    performOnImageProcessingQueue(
        [&] {
            const vexa::ImageTransformSettings transform = layer->transformSettings();
            {
                std::lock_guard lock(middleMutex_);
                // Just one picture is kept, so a layer with another transform replaces it. The
                // bracket is part of the key because it can change while a picture is being
                // rendered: the old picture is then stored after the reset, but no longer matches
                // the new bracket.
                if (compareImage_ && compareImage_->middle == middle && compareImage_->transform == transform) {
                    image = compareImage_->image;
                    return;
                }
            }
            vexa::ImageDataComputeUnit<const vexa::ImageData, vexa::ImageData> unit(middle);
            unit.setTransform(transform);
            // The bracket is never written into once set: at its own size it is shown as it is,
            // not copied into a second full frame (a 36-MP bracket is 430 MB of floats).
            const vexa::ImageDataPtrConst shared = unit.workingImageSharedWithImage();
            image = VXIPImage::initWithImageData(shared ? shared : unit.workingImage(), true);
            std::lock_guard lock(middleMutex_);
            compareImage_ = std::make_shared<const CompareImage>(CompareImage{middle, transform, image});
        },
        true);
    return image;
}

std::shared_ptr<VXImageProtocol> VXHDRProcessor::originalCroppedImageForCompare() {
    const auto active = activeLayer();
    if (!middleBracketDataPtr() || !active || !active->cppLayer()) return VXTarsel18Processor::originalCroppedImageForCompare();
    return obtainOriginalRoiFromLayer(active->cppLayer(), false, false);
}

// Makes a developed copy of the processor's original image the new middle bracket, then runs the
// base update. The bracket is handed over through the main queue, so it may still be the old one
// when this returns.
void VXHDRProcessor::update() {
    auto weak = weakHDRSelf();
    performOnImageProcessingQueue(
        [weak] {
            auto self = weak.lock();
            if (!self) return;
            const auto original = self->cppProcessor()->getOriginalImageWithRawDevelop(true, false);
            if (!original) return;
            // A copy of its own keeps the rule that a bracket is never written into once set,
            // whatever happens to the original's pixels later.
            auto copy = original->copy();
            ns::MainQueue::async([weak, copy] {
                if (auto self = weak.lock()) self->setMiddleBracketDataPtr(copy);
            });
        },
        false);
    VXTarsel18Processor::update();
}

// ---- brackets

std::optional<std::vector<double>> VXHDRProcessor::hdrEVValues() {
    // With no path or a single one there is no series of exposures, so the result is empty.
    // Otherwise the values are worked out once, kept, and returned by later calls.
    if (paths_.size() < 2) return std::nullopt;
    if (!hdrEVValues_)
        NSArraySortByEvs::sortUrlsByEvsWithCompletion(paths_, [this](const auto&, const auto& evs) { hdrEVValues_ = evs; });
    return hdrEVValues_;
}

// The history step is registered at once, before the file is read in the background. The layer is
// then added on the main queue, where the completion also runs. It receives null if the file gave
// no layer, and is not called if the processor has gone by then.
void VXHDRProcessor::createBracketImageLayerAtIndex(std::size_t index, const std::string& name, const ns::URL& url,
                                                    std::function<void(std::shared_ptr<VXIPLayer>)> completion) {
    if (auto history = historyManager()) history->registerHistoryWithActionName("New HDR Bracket Layer: " + name);
    auto weak = weakHDRSelf();
    ns::DispatchQueue::global(ns::DispatchQueue::QualityOfService::Background).async([weak, index, name, url, completion] {
        if (weak.expired()) return;
        auto layer = VXIPLayerFactory::layerWithUrl(url);
        ns::MainQueue::async([weak, index, name, layer, completion] {
            auto self = weak.lock();
            if (!self) return;
            if (layer) {
                // Naming the frame's layer and giving it its workspace belong to the step above.
                const auto history = self->historyManager();
                if (history) history->setDisableHistoryRegistration(true);
                layer->setName(name);
                self->addLayer(layer, index);
                if (auto workspace = self->workspaceForLayerIdx(index)) layer->setWorkspace(workspace);
                if (history) history->setDisableHistoryRegistration(false);
            }
            if (completion) completion(layer);
        });
    });
}

// ---- layers and workspaces

std::shared_ptr<VXIPLayer> VXHDRProcessor::createLayerAtIndex(std::size_t index, uint64_t type) {
    auto layer = VXTarsel18Processor::createLayerAtIndex(index, type);
    if (layer)
        if (auto workspace = workspaceForLayerIdx(index)) layer->setWorkspace(workspace);
    return layer;
}

std::shared_ptr<VXIPLayer> VXHDRProcessor::createOriginalImageLayerAtIndex(std::size_t index, const std::string& imageName) {
    auto layer = VXTarsel18Processor::createOriginalImageLayerAtIndex(index, imageName);
    if (layer)
        if (auto workspace = workspaceForLayerIdx(index)) layer->setWorkspace(workspace);
    return layer;
}

// Needs a processor already owned by a shared_ptr, as init() provides; shared_from_this() fails
// otherwise.
std::shared_ptr<VXWorkspace> VXHDRProcessor::workspaceForIdentifier(const std::string& identifier) {
    auto self = std::static_pointer_cast<VXVexaProcessor>(shared_from_this());
    return VXWorkspaceService::findWorkspace(identifier, VXWorkspaceService::loadFromBundleForProcessor(self));
}

// Falls back to the default workspace when the identifier for this index matches none in the
// bundle.
std::shared_ptr<VXWorkspace> VXHDRProcessor::workspaceForLayerIdx(std::size_t index) {
    if (auto workspace = workspaceForIdentifier(workspaceIdentifierForLayerIdx(index))) return workspace;
    return VXWorkspaceService::loadDefaultWorkspaceForProcessor(std::static_pointer_cast<VXVexaProcessor>(shared_from_this()));
}

// Copies parameters from the preset's layers onto the existing sublayers; it adds and removes no
// layers. Notifications are off meanwhile, so the whole preset ends in a single display request.
void VXHDRProcessor::applyPresetWithLayers(const std::vector<std::shared_ptr<VXIPLayer>>& presetLayers,
                                           const std::optional<std::string>& presetUUID,
                                           const std::shared_ptr<VXIPLayer>& layer) {
    if (!layer) return;
    setNotify(false);
    // Both lists are local copies, so the insertions and removals below only line them up for
    // pairing and leave the layer and the preset as they are.
    auto targets = layer->subLayers();
    auto sources = presetLayers;
    const bool withDevelop = dynamic_cast<VXIPImageLayer*>(layer.get()) || dynamic_cast<VXIPLayerFirst*>(layer.get());
    const auto develop = withDevelop ? layer->developLayer() : nullptr;
    // The develop layer has to be on both sides or on neither. With sublayers A, B and a separate
    // develop layer D, a preset of D, A, B makes the targets D, A, B. If the layer has no D, the
    // preset's first entry is dropped. If the preset has none, D leaves the targets and keeps its
    // settings.
    const bool presetStartsWithDevelop = !sources.empty() && sources.front() && VXIPLayerAdditional::isDevelopLayer(*sources.front());
    if (presetStartsWithDevelop) {
        if (develop) {
            if (std::find(targets.begin(), targets.end(), develop) == targets.end()) targets.insert(targets.begin(), develop);
        } else {
            sources.erase(sources.begin());
        }
    } else if (develop) {
        targets.erase(std::remove(targets.begin(), targets.end(), develop), targets.end());
    }
    // Equal counts pair strictly by position, without looking at identifiers.
    if (targets.size() == sources.size()) {
        for (std::size_t i = 0; i < targets.size(); ++i)
            if (targets[i] && sources[i]) targets[i]->applyParamsFromLayer(sources[i]);
    } else {
        for (const auto& target : targets) {
            if (!target) continue;
            // With different counts, layers pair by identifier. For targets A, B, C and a preset
            // of C, A, both A and C are updated and B keeps its values. If an identifier repeats,
            // the first preset layer bearing it serves every such target.
            const auto match = std::find_if(sources.begin(), sources.end(), [&](const auto& s) {
                return s && s->identifier() == target->identifier();
            });
            if (match != sources.end()) target->applyParamsFromLayer(*match);
        }
    }
    layer->setPresetUUID(presetUUID);
    // Has to come before the display request, which carries the preset change to listeners.
    setNotify(true);
    setNeedsDisplayWithInfo(VXChangeInfo(kVXImageProcessorSelectPreset));
}

bool VXHDRProcessor::canDuplicateLayer(const std::shared_ptr<VXIPLayer>& layer) const {
    // The layer at the front of the stack cannot be duplicated, even where the base class would
    // allow it.
    return VXTarsel18Processor::canDuplicateLayer(layer) && !(layers_.size() > 0 && layers_.front() == layer);
}

bool VXHDRProcessor::canEditLayer(const std::shared_ptr<VXIPLayer>& layer) const {
    if (!VXTarsel18Processor::canEditLayer(layer)) return false;
    const auto active = activeLayer();
    if (!active) return true;
    const auto subs = active->subLayers();
    // Direct sublayers of the active layer are not editable; deeper levels are not searched.
    return std::find(subs.begin(), subs.end(), layer) == subs.end();
}

// Adds the bracket files and the middle bracket's cache to the base class's names, for every state
// alike. Entries are bare file names, so a/1.dng and b/1.dng give one entry, 1.dng.
std::vector<std::string> VXHDRProcessor::allTexturesFromStateUUID(const std::string& uuid) const {
    std::vector<std::string> out = VXTarsel18Processor::allTexturesFromStateUUID(uuid);
    auto append = [&](const std::string& name) {
        if (std::find(out.begin(), out.end(), name) == out.end()) out.push_back(name);
    };
    for (const auto& path : paths_) append(ns::path::lastPathComponent(path));
    if (const auto cache = cachedMiddleBracketPath()) append(ns::path::lastPathComponent(*cache));
    return out;
}

void VXHDRProcessor::obtainCopyAndDisableShowMask(bool disableShowMask, bool useCache, bool workInBackground,
                                                  CopyCompletion completion, bool sync) {
    auto weak = weakHDRSelf();
    VXTarsel18Processor::obtainCopyAndDisableShowMask(
        disableShowMask, useCache, workInBackground,
        [weak, completion](std::shared_ptr<VXVexaProcessor> copy) {
            auto self = weak.lock();
            if (auto hdr = std::dynamic_pointer_cast<VXHDRProcessor>(copy); hdr && self) {
                hdr->paths_ = self->paths_;
                hdr->hdrEVValues_ = self->hdrEVValues_;
                // The fields are set directly, not through the setter, so the copy shares the
                // bracket's pixels without posting a notification, asking for a redraw or writing
                // the cache file again.
                std::lock_guard lock(hdr->middleMutex_);
                hdr->middleBracketDataPtr_ = self->middleBracketDataPtr();
            }
            if (completion) completion(copy);
        },
        sync);
}
