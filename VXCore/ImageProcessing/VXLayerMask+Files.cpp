/*
 * Moves a layer's mask between memory and files in the history manager's resources folder. Saving
 * copies the mask on the processing queue, keeps its name and picture as the base for recorded
 * strokes, then compresses and writes it at once or in the background. Setting a new name goes the
 * other way: the file is read in one of two forms, fitted to the canvas and queued for the layer,
 * or the mask is removed when nothing can be read. Both drop the recorded strokes, which were made
 * over the earlier base.
 */
#include <cmath>
#include <cstring>

#include <vexa/brush/BrushController.h>
#include <vexa/image/ImageCompression.h>
#include <vexa/layers/BaseLayer.h>

#include "Platform/Foundation/DispatchQueue.h"
#include "Platform/Foundation/FileManager.h"
#include "Platform/Foundation/Path.h"
#include "Platform/Foundation/MainQueue.h"
#include "Platform/VXClasses/NSString+VXAdditions.h"
#include "Platform/VXServices/VXSLogger.h"
#include "VXCore/ImageProcessing/VXEffectParameterProtocol.h"
#include "VXCore/ImageProcessing/VXHistoryManager/VXHistoryManager.h"
#include "VXCore/ImageProcessing/VXHistoryManager/VXHistoryManagerProtocol.h"
#include "VXCore/ImageProcessing/VXIPLayer.h"
#include "VXCore/ImageProcessing/VXLayerMask.h"

namespace {

// Decides the form on reading: a name with this extension is uncompressed by the library, and
// another name is read as the older raw form.
constexpr const char* kMaskExtension = "vexacompressedmaskdata";
// Older raw files: a side beyond this, or more values than this, is not a mask we wrote.
constexpr int64_t kMaxOldSide = 1 << 16;
// Applies on top of the side limit: 65536 x 4096 is exactly 2^28 and passes, 65536 x 4097 does
// not.
constexpr int64_t kMaxOldValues = int64_t(1) << 28;

// The older form: width and height (32-bit, little-endian), then width × height floats. A short
// payload leaves the missing values 0.
std::shared_ptr<const vexa::MaskImage> decodeOldMask(const ns::Data& bytes) {
    if (bytes.size() < 8) return nullptr;
    auto read32 = [&](size_t at) {
        return int32_t(uint32_t(bytes[at]) | uint32_t(bytes[at + 1]) << 8 | uint32_t(bytes[at + 2]) << 16 |
                       uint32_t(bytes[at + 3]) << 24);
    };
    const int64_t w = read32(0), h = read32(4);
    if (w <= 0 || h <= 0 || w > kMaxOldSide || h > kMaxOldSide || w * h > kMaxOldValues) {
        VXSLOG("Mask file with sizes %lld x %lld ignored.", (long long)w, (long long)h);
        return nullptr;
    }
    std::vector<float> values(size_t(w * h), 0.0f);
    // Only whole floats are copied: a 4 x 2 mask needs 32 bytes, and a payload of 22 gives 5
    // values and leaves 3 at 0.
    const size_t available = std::min(values.size(), (bytes.size() - 8) / sizeof(float));
    std::memcpy(values.data(), bytes.data() + 8, available * sizeof(float));
    return std::make_shared<const vexa::MaskImage>(values.data(), vexa::Size{int32_t(w), int32_t(h)});
}

}  // namespace

// Does nothing without a history manager, while a brush controller exists, or when the mask
// already has a saved name and ignoreHistoryMaskName is false. With force the file is written
// before the call returns; otherwise a background queue writes it and nobody waits for it here.
void VXLayerMask::saveMaskForce(bool force, const std::optional<std::string>& uuid, bool ignoreHistoryMaskName) {
    auto p = parent();
    const auto manager = p ? p->historyManager() : nullptr;
    if (!manager) return;
    if (brushController_) return;
    if (!ignoreHistoryMaskName && historyMaskName_) return;

    std::shared_ptr<const vexa::MaskImage> copy;
    // The mask is copied on the processing queue, where the operations that change it run. Waiting
    // for the copy also keeps the locals captured by reference alive.
    auto take = [&] {
        const auto layer = p->cppLayer();
        const auto mask = layer ? layer->mask() : nullptr;
        if (mask) copy = std::make_shared<const vexa::MaskImage>(*mask);
    };
    if (auto q = queue()) q->performAndWait(ns::BlockOperation::create(take));
    else take();
    if (!copy) return;

    const std::string name = ns::path::appendingPathExtension(uuid.value_or(VXStringAdditions::stringWithUUID()), kMaskExtension);
    const std::string path = ns::path::appendingPathComponent(manager->resourcesPath(), name);
    // From here the saved mask is the base that setHistoryBrushStack replays onto, so the strokes
    // it already contains must go or they would be painted twice.
    historyBrushStack_.reset();
    historyMaskName_ = name;
    historyMaskPtr_ = copy;

    auto write = [copy, path] {
        vexa::ImageCompressorProxy::TArray blob;
        try {
            vexa::ImageCompressorProxy::compressMask(*copy, blob);
        } catch (const std::exception& e) {
            VXSLOG("compressMask: %s", e.what());
            return;
        }
        if (blob.empty()) {
            VXSLOG("maskImageCompressed.size(): %zu", blob.size());
            return;
        }
        if (!ns::FileManager::defaultManager().writeData(blob, path, true))
            VXSLOG("cannot write the mask file %s", path.c_str());
    };
    if (force) write();
    else ns::DispatchQueue::global().async(write);
}

void VXLayerMask::setHistoryMaskName(const std::optional<std::string>& name) {
    if (name == historyMaskName_) return;
    endStrokeIfNeeded();
    historyBrushStack_.reset();
    auto p = parent();
    const auto manager = p ? p->historyManager() : nullptr;
    const std::string resources = manager ? manager->resourcesPath() : std::string{};
    auto& files = ns::FileManager::defaultManager();

    // A current mask whose file is gone is written again, so the states naming it still restore.
    if (historyMaskName_ && ns::path::isPlainFileName(*historyMaskName_) && manager &&
        !files.fileExistsAtPath(ns::path::appendingPathComponent(resources, *historyMaskName_))) {
        // saveMaskForce adds the extension itself, so it gets the bare stem:
        // ab.vexacompressedmaskdata is passed as ab and comes out under the same name. With
        // historyMaskName_ cleared, its check for an existing name cannot stop the write.
        const std::string stem = ns::path::deletingPathExtension(*historyMaskName_);
        historyMaskName_.reset();
        saveMaskForce(true, stem);
    }
    historyMaskName_ = name;
    if (name && p)
        p->childWillChangeState(selfObject(), {{kVXChangeTypeStateInfoKey, VXLayerDidChangeStateNotification},
                                               {VXLayerDidChangeStateNeedProgress, true}});

    // Names come from stored states: only a plain file name is looked up in the resources.
    std::optional<ns::Data> bytes;
    if (name && manager && ns::path::isPlainFileName(*name))
        bytes = files.contentsAtPath(ns::path::appendingPathComponent(resources, *name));

    std::shared_ptr<const vexa::MaskImage> mask;
    if (bytes && !bytes->empty()) {
        if (ns::path::pathExtension(*name) == kMaskExtension) vexa::ImageCompressorProxy::uncompressMask(*bytes, mask);
        else mask = decodeOldMask(*bytes);
        if (mask && mask->width() > 0 && mask->height() > 0) {
            // p is set here: bytes are read only through a manager, and the manager comes from the
            // parent.
            const ns::Size canvas = p->canvasSize();
            const vexa::Size target{int32_t(std::lround(canvas.width)), int32_t(std::lround(canvas.height))};
            if (target.width > 0 && target.height > 0 &&
                (mask->width() != target.width || mask->height() != target.height)) {
                // A stored mask of another size is resampled over its whole area to the canvas
                // size. If the result has a different size after all, it counts as unreadable and
                // the mask is removed below.
                auto unit = std::make_shared<vexa::MaskComputeUnit>(std::make_shared<vexa::MaskImage>(*mask));
                vexa::ImageTransformSettings settings;
                settings.size = {mask->width(), mask->height()};
                settings.roi = {0, 0, float(mask->width()), float(mask->height())};
                settings.finalSize = target;
                settings.mode = 0;
                settings.crop = vexa::CropDescriptionNone;
                settings.orientation = 1;
                unit->setTransform(settings);
                const auto fitted = unit->workingImage();
                mask = fitted && fitted->width() == target.width && fitted->height() == target.height
                           ? std::make_shared<const vexa::MaskImage>(fitted->data(), target)
                           : nullptr;
            }
        } else {
            mask = nullptr;
        }
    }

    if (mask) {
        historyMaskPtr_ = mask;
        // Pending strokes are finished and the controller dropped before the new mask is queued,
        // so they belong to the old mask.
        finishDrawing();
        enqueue(ns::BlockOperation::create([p, mask] {
            if (const auto layer = p->cppLayer()) layer->setMask(mask);
        }));
        if (auto editor = p->mask()) editor->updateMask();
        return;
    }
    // No readable file: the mask is gone.
    historyMaskPtr_.reset();
    tellParent({{kVXLayerMaskDidChangeNotification, true}, {kVXLayerMaskDeleted, true}});
    ns::MainQueue::postNotification(kVXLayerMaskDidChangeNotification, selfObject());
    historyMaskName_.reset();
    if (brushController_) setBrushController(nullptr);
    // Waits, so that with a queue the layer has lost its mask before the last report goes out.
    // Unlike in the branch above, p may be null.
    enqueueAndWait(ns::BlockOperation::create([p] {
        if (const auto layer = p ? p->cppLayer() : nullptr) layer->removeMask();
    }));
    updateMaskDeleted(true);
}
