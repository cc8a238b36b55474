/*
 * Stores a layer's settings as a preset and puts a preset's layers onto a picture. Creation runs
 * from the naming sheet through a completion that serializes the layer and hands the dictionary to
 * the preset service; the result travels back and decides whether the sheet closes. Installation
 * serializes the preset on the caller's thread, builds the layers on a background queue and
 * applies them on the main thread. Two shared numbers tell which request is the newest and whether
 * one is still open. They and the list of waiting blocks have no lock, so they belong to the main
 * thread.
 */
#include "Classes/Application/UserStories/Presets/VXPresetHelpers.h"

#include <QApplication>
#include <QLabel>
#include <QPixmap>
#include <QPointer>
#include <QWidget>
#include <cctype>
#include <vector>

#include "Classes/Application/Document/VXEditorContext.h"
#include "Classes/Application/UserStories/Presets/VXLayerManager.h"
#include "Classes/Application/UserStories/Presets/VXPresetCreationWindow.h"
#include "Classes/Common/VXPlatformAdditions.h"
#include "Classes/Common/Views/VXBundleImage.h"
#include "Classes/Service/Services/VXTrackUserAction.h"
#include "Platform/Foundation/DispatchQueue.h"
#include "Platform/Foundation/Path.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/Foundation/MainQueue.h"
#include "Platform/VXServices/Qt/VXAbstractButton.h"
#include "Platform/VXServices/VXSLocalization.h"
#include "VXCore/ImageProcessing/VXEffectsProvider/VXIPEffectsProvider.h"
#include "VXCore/ImageProcessing/VXHistoryManager/VXHistoryManagerProtocol.h"
#include "VXCore/ImageProcessing/VXIPLayer.h"
#include "VXCore/ImageProcessing/VXImageProcessorProtocol.h"
#include "VXCore/ImageProcessing/VXTarsel18Processor/VXIPImageLayer.h"
#include "VXCore/ImageProcessing/VXImageProcessorProtocol.h"
#include "VXCore/Model/Entities/VXPreset.h"
#include "VXCore/Model/Entities/VXPresetGroup.h"
#include "VXCore/Services/Presets/VXPresetConstants.h"
#include "VXCore/Services/Presets/VXPresetService.h"
#include <Platform/Text/Text.h>

const char* const VXPresetShouldSaveDCPFlagKey = "VXPresetShouldSaveDCPFlagKey";

namespace {

// The latest install request; 0 when none was made. Main thread only.
uint64_t gLatestInstall = 0;
// Token of the request still to be applied, 0 when there is none.
uint64_t gPendingInstall = 0;
std::vector<std::function<void()>>& waitingForInstalls() {
    static std::vector<std::function<void()>> blocks;
    return blocks;
}

// The pending mark is cleared before the blocks run, so hasPendingInstall answers false to the
// first of them. The list is moved out because a block may start another install and queue a new
// block, which must not change the vector being walked.
void installsFinished() {
    gPendingInstall = 0;
    auto blocks = std::move(waitingForInstalls());
    waitingForInstalls().clear();
    for (auto& block : blocks)
        if (block) block();
}

// Owner for the sheet when no button gives one; null when there is neither an active window nor a
// visible QMainWindow.
QWidget* mainWindow() {
    if (QWidget* w = QApplication::activeWindow()) return w->window();
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && w->inherits("QMainWindow")) return w;
    return nullptr;
}

void applyLayers(const VXLayerManager::Layers& layers, const std::shared_ptr<VXPreset>& preset,
                 const std::shared_ptr<VXImageProcessorProtocol>& processor) {
    auto* engine = (processor).get();
    if (!engine) return;
    engine->applyPresetWithLayers(layers, preset->uuid(), processor->activeLayer());
}

// A raw layer counts unless it is an image layer that reports the default profile; a raw layer of
// another type counts too.
bool isRawWithOwnProfile(const std::shared_ptr<VXIPLayer>& layer) {
    if (!layer || !layer->isRaw()) return false;
    auto* image = dynamic_cast<VXIPImageLayer*>(layer.get());
    return !(image && image->hasVelmoraDefaultDCP());
}

}  // namespace

// ---- creating ----

void VXPresetHelpers::create(QWidget* sender, const std::shared_ptr<VXIPLayer>& layer,
                             const std::shared_ptr<VXImageProcessorProtocol>&) {
    uint64_t option = 0;
    if (isRawWithOwnProfile(layer))
        option = ns::UserDefaults::standardUserDefaults().boolForKey(VXPresetShouldSaveDCPFlagKey) ? 1 : 2;
    showPresetCreationWindowFromView(sender, option, [layer](const std::string& name, uint64_t chosen) {
        VXTrackUserAction::fire(VXEditImageScreenAction::presetCreation());
        std::optional<ns::Dictionary> options;
        if (chosen != 0) {
            options = ns::Dictionary{{kVXSerializationOptionsSaveDCPKey, chosen == 1}};
            // Remembered before the preset is created, so the choice persists even when the name
            // is then refused.
            ns::UserDefaults::standardUserDefaults().setBool(VXPresetShouldSaveDCPFlagKey, chosen == 1);
        }
        return createPresetWithName(name, layer, options);
    });
}

void VXPresetHelpers::showPresetCreationWindowFromView(QWidget* view, uint64_t option,
                                                       std::function<bool(const std::string&, uint64_t)> completion) {
    auto* button = dynamic_cast<VXAbstractButton*>(view);
    QWidget* owner = button && button->window() ? button->window() : mainWindow();
    // The sheet can outlive the button, hence the guarded pointer.
    QPointer<VXAbstractButton> weakButton = button;
    VXPresetCreationWindow::executeForWindow(
        owner, VXSLocalization::localizedStringForKey("New preset name:"), VXSLocalization::localizedStringForKey("Untitled"),
        VXSLocalization::localizedStringForKey("Create New Preset"), option,
        [weakButton, completion = std::move(completion)](bool, const std::string& name, uint64_t chosen) {
            if (weakButton) weakButton->setPushed(false);
            return completion ? completion(name, chosen) : true;
        });
}

bool VXPresetHelpers::createPresetWithName(const std::string& name, const std::optional<std::string>& group,
                                           const std::shared_ptr<VXIPLayer>& layer,
                                           const std::optional<ns::Dictionary>& options, bool addIndexToNameIfNeeded,
                                           const std::optional<std::string>& atPath) {
    if (!layer) return false;
    ns::Dictionary d = layer->serializeWithOptions(options);
    std::string chosen = name;
    // With "Warm" and "Warm 2" taken, the loop tries "Warm 2", then "Warm 3", and stops there. A
    // free name stays as it is.
    if (addIndexToNameIfNeeded && VXPresetService::isPresetNameAlreadyTaken(chosen))
        for (int i = 2; VXPresetService::isPresetNameAlreadyTaken(chosen); ++i) chosen = name + " " + std::to_string(i);
    d[kVXPresetIdentifierKey] = chosen + "." + VXPresetConstants::presetFileExtension().value_or("vrp");
    if (group) d[kVXPresetGroupIdentifierKey] = *group;
    const auto uuid = atPath ? VXPresetService::createPresetWithDic(d, *atPath) : VXPresetService::createPresetWithDic(d);
    // The layer is linked to the new preset only when nothing was left out: one listed adjustment
    // layer without a true "Serialize" breaks the link. Without options, or without such a list,
    // the link is made.
    bool linked = true;
    if (options)
        if (const ns::Value* entries = ns::find(*options, kVXAdjustmentLayersKey); entries && entries->asArray())
            for (const ns::Value& entry : *entries->asArray()) {
                const ns::Dictionary* e = entry.asDictionary();
                const ns::Value* serialize = e ? ns::find(*e, "Serialize") : nullptr;
                if (!serialize || !serialize->boolValue()) linked = false;
            }
    if (linked && uuid && !uuid->empty()) layer->setPresetUUID(*uuid);
    // An empty identifier still counts as success; it is just not written to the layer.
    return uuid.has_value();
}

// ---- installing ----

void VXPresetHelpers::installLayersCreatedWithPreset(const std::shared_ptr<VXPreset>& preset,
                                                     const std::shared_ptr<VXImageProcessorProtocol>& processor) {
    installLayersCreatedWithPreset(preset, processor ? processor->activeLayer() : nullptr, processor);
}

void VXPresetHelpers::installLayersCreatedWithPreset(const std::shared_ptr<VXPreset>& preset,
                                                     const std::shared_ptr<VXIPLayer>&,
                                                     const std::shared_ptr<VXImageProcessorProtocol>& processor) {
    if (!preset || !processor) return;
    // With requests 1 and 2 made quickly, gLatestInstall is 2 when the layers of 1 arrive, so they
    // are dropped. The pending mark stays at 2 until the layers of 2 are applied.
    const uint64_t token = ++gLatestInstall;
    gPendingInstall = token;
    const auto target = processor->activeLayer();
    // The catalogue's caches fill on the main thread; the background build only reads them.
    VXIPEffectsProvider::sharedEffectsProvider().adjustmentLayers();
    // Taken now, so that later edits of the preset do not reach the background build.
    auto dictionary = std::make_shared<ns::Dictionary>(preset->serialize());
    ns::DispatchQueue::global().async([token, preset, processor, target, dictionary] {
        auto layers = std::make_shared<VXLayerManager::Layers>(
            VXLayerManager::createLayersWithPresetDict(*dictionary, target, false));
        ns::MainQueue::async([token, preset, processor, layers] {
            // A later request supersedes this one.
            if (token != gLatestInstall) return;
            if (auto history = processor->historyManager()) {
                // The one step is registered before the change. Registration is then off while the
                // layers go in, so their own changes add no further steps, and it has to be
                // switched on again afterwards.
                history->registerHistoryWithActionName("Preset " + preset->name() + ": Activated");
                history->setDisableHistoryRegistration(true);
                applyLayers(*layers, preset, processor);
                history->setDisableHistoryRegistration(false);
            } else {
                applyLayers(*layers, preset, processor);
            }
            // Comes last, so that waiting blocks find the layers in place.
            installsFinished();
        });
    });
}

void VXPresetHelpers::installBatchLayersCreatedWithPreset(const std::shared_ptr<VXPreset>& preset,
                                                          const std::shared_ptr<VXIPLayer>&,
                                                          const std::shared_ptr<VXImageProcessorProtocol>& processor) {
    // Takes no token: this path neither supersedes a background install nor shows as pending.
    if (!preset || !processor) return;
    applyLayers(VXLayerManager::createLayersWithPreset(*preset, processor->activeLayer()), preset, processor);
}

bool VXPresetHelpers::hasPendingInstall() { return gPendingInstall != 0; }

void VXPresetHelpers::performWhenInstallsFinished(std::function<void()> block) {
    if (!block) return;
    if (!hasPendingInstall()) {
        block();
        return;
    }
    waitingForInstalls().push_back(std::move(block));
}

bool VXPresetHelpers::setImagesForGroup(const std::shared_ptr<VXPresetGroup>& group, QLabel* imageView,
                                        const std::string& defaultFormat, const std::string& customFormat,
                                        double cornerRadius) {
    if (!group || !imageView) return false;
    // The identifier "Black White" becomes "black_white" and replaces the first %@ of the format.
    std::string key = text::lowerCase(group->identifier());
    std::replace(key.begin(), key.end(), ' ', '_');
    std::string name = defaultFormat;
    if (const auto at = name.find("%@"); at != std::string::npos) name.replace(at, 2, key);
    QImage image = VXBundleImage::imageNamed(QString::fromStdString(name));
    bool fill = true;
    if (image.isNull() && group->path()) {
        const std::string file = ns::path::appendingPathComponent(*group->path(), customFormat + "@2x.png");
        image.load(QString::fromStdString(file));
        // Cross-multiplied to stay in whole numbers: 1300 by 900 gives 11700 on both sides and
        // fills the view, while 1200 by 900 does not match and keeps its shape.
        fill = !image.isNull() && image.width() * 9 == image.height() * 13;
    }
    if (image.isNull()) return false;
    const QPixmap rounded = QPixmap::fromImage(VXImageAdditions::imageWithCornerRadius(image, cornerRadius));
    imageView->setScaledContents(fill);
    // The unfilled picture is scaled to the label's current size, so the label needs its final
    // size before this call.
    imageView->setPixmap(fill ? rounded : rounded.scaled(imageView->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
    return true;
}
