/*
 * Mirrors the state of one image processor for the user interface and tells observers when a
 * mirrored value changes. Setting a processor subscribes to its notifications and then reads its
 * current state, and setting an active layer swaps the layer subscriptions in the same way.
 * Notifications and direct calls end in the same setters, which return early on an equal value and
 * store the new one before observers hear of it. A handler can therefore read the model, or set
 * the same value again, without starting a loop.
 */
#include "Classes/Application/ViewModels/VXImageProcessorViewModel.h"

#include <tuple>

#include "Classes/Common/VXNotificationNames.h"
#include "VXCore/ImageProcessing/VXIPLayer.h"
#include "VXCore/ImageProcessing/VXImageProcessorProtocol.h"

namespace {
// The tuple holds references, not copies, so it must not outlive the info it was made from.
// Comparing two of them compares field by field: a field missing from this list could change
// without observers being told.
auto fieldsOf(const VXExifInfo& i) {
    return std::tie(i.isoSpeed, i.shutterSpeed, i.fNumber, i.focaleLen, i.ev, i.minFocalLen, i.maxFocalLen, i.minShutter,
                    i.maxShutter, i.bitsPerSample, i.isRaw, i.isAppleCamera, i.isHDR, i.lcpAvailable, i.cameraName,
                    i.cameraModel, i.extension);
}
}  // namespace

VXImageProcessorViewModel::VXImageProcessorViewModel(std::shared_ptr<VXImageProcessorProtocol> processor) {
    setProcessor(processor);
}

// The callbacks hold a bare pointer to this model, so the observations go first, while the layer
// and processor they read still exist.
VXImageProcessorViewModel::~VXImageProcessorViewModel() {
    processorObservations_.clear();
    layerObservations_.clear();
}

std::optional<VXExifInfo> VXImageProcessorViewModel::processorExifInfo() const {
    return exifInfoOfProcessor(processor_.get());
}

std::optional<VXExifInfo> VXImageProcessorViewModel::exifInfoOfProcessor(const VXImageProcessorProtocol* processor) {
    if (!processor) return std::nullopt;
    // The engine answers from its initial layer too.
    auto initial = processor->initialLayer();
    // The cast gives null both for a missing initial layer and for one without lens data, so both
    // end in an empty result.
    if (auto* lens = dynamic_cast<const VXLayerWithLensProtocol*>(initial.get())) return lens->exifInfo();
    return std::nullopt;
}

void VXImageProcessorViewModel::setProcessor(const std::shared_ptr<VXImageProcessorProtocol>& processor) {
    // Setting the held processor again does nothing. Null on a model without observations passes
    // this test, as in the default constructor, and is harmless: the setters below find null equal
    // to null and tell nobody.
    if (processor == processor_ && (processor || !processorObservations_.empty())) return;
    processorObservations_.clear();
    processor_ = processor;
    if (processor_) {
        auto& center = ns::NotificationCenter::defaultCenter();
        const void* sender = vxIdentity(processor_.get());
        processorObservations_.push_back(center.addObserver(kVXImageProcessorActiveLayerDidChange, sender,
                                                            [this](const ns::Notification&) {
                                                                if (processor_) setActiveLayer(processor_->activeLayer());
                                                            }));
        for (const char* name : {kVXImageProcessorDidUpdate, kVXImageProcessorImageDidLoad})
            processorObservations_.push_back(
                center.addObserver(name, sender, [this](const ns::Notification&) { setExifInfo(processorExifInfo()); }));
    }
    // Notifications report only later changes, so the present state is read once here. The camera
    // info needs its own call, since setActiveLayer returns early when the old and new processors
    // both have no active layer.
    setActiveLayer(processor_ ? processor_->activeLayer() : nullptr);
    setExifInfo(processorExifInfo());
}

void VXImageProcessorViewModel::subscribeForLayer(const std::shared_ptr<VXIPLayer>& layer) {
    // Clearing comes before the null test, so that setting no layer also ends the subscriptions to
    // the former one.
    layerObservations_.clear();
    if (!layer) return;
    auto& center = ns::NotificationCenter::defaultCenter();
    const void* sender = static_cast<const VXIPLayer*>(layer.get());
    for (const char* name : {kVXLayerEffectDidChanged, VXLayerDidChangeSublayersNotification})
        layerObservations_.push_back(center.addObserver(name, sender, [this](const ns::Notification&) {
            if (activeLayer_) setVisibleLayers(activeLayer_->visibleLayers());
        }));
}

void VXImageProcessorViewModel::setActiveLayer(const std::shared_ptr<VXIPLayer>& layer) {
    if (layer == activeLayer_) return;
    // The layer is stored before the rest is refreshed, and didChangeActiveLayer goes out last.
    // Observers told of a new count or camera info on the way already find the new layer in
    // activeLayer().
    activeLayer_ = layer;
    subscribeForLayer(layer);
    setVisibleLayers(layer ? layer->visibleLayers() : Layers{});
    setExifInfo(processorExifInfo());
    tell(&VXImageProcessorViewModelObserving::didChangeActiveLayer);
}

void VXImageProcessorViewModel::setVisibleLayers(const Layers& layers) {
    if (layers == visibleLayers_) return;
    visibleLayers_.clear();
    for (const auto& l : layers)
        if (l && !l->hidden()) visibleLayers_.push_back(l);
    setFiltersCount(layers.size());
}

void VXImageProcessorViewModel::setFiltersCount(std::size_t count) {
    if (count == filtersCount_) return;
    filtersCount_ = count;
    tell(&VXImageProcessorViewModelObserving::didChangeFiltersCount);
}

void VXImageProcessorViewModel::setExifInfo(const std::optional<VXExifInfo>& info) {
    // The first test makes sure that both infos exist or neither does, so the dereferences after
    // it are reached only when both hold a value.
    if (info.has_value() == exifInfo_.has_value() && (!info || fieldsOf(*info) == fieldsOf(*exifInfo_))) return;
    exifInfo_ = info;
    tell(&VXImageProcessorViewModelObserving::didChangeExifInfo);
}

bool VXImageProcessorViewModel::rebind(std::shared_ptr<VXImageProcessorViewModel>& held,
                                       const std::shared_ptr<VXImageProcessorViewModel>& model,
                                       const std::shared_ptr<VXModelObserver>& observer) {
    // `held` is the caller's own pointer and is changed here. A null model detaches the observer
    // and still returns true, because the held model did change.
    if (model == held) return false;
    if (held) held->removeObserver(observer.get());
    held = model;
    if (held) held->addObserver(observer);
    return true;
}

std::shared_ptr<VXNotificationObserver> VXImageProcessorViewModel::replacementObserver(
    const std::shared_ptr<VXObject>& target, const std::shared_ptr<VXObject>& document, std::function<void()> rebind) {
    // The callback drops the notification, so `rebind` has to fetch the document's new model
    // itself. Passing the document limits the record to that document's replacements.
    return VXNotificationObserver::instanceWithTarget(
        target, [rebind = std::move(rebind)](const ns::Notification&) { rebind(); },
        VXDocumentNotification::didChangeImageProcessorWrapper(), document);
}
