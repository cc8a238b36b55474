#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "Platform/Foundation/Value.h"

class QImage;
class QWidget;
class VXIPLayer;
class VXPresetGroup;
class VXImageProcessorProtocol;
class VXPreset;

// The user default that remembers the last camera-profile choice of the naming sheet.
extern const char* const VXPresetShouldSaveDCPFlagKey;  // "VXPresetShouldSaveDCPFlagKey"

// The application's preset operations: creating a preset from a layer (through the naming sheet
// or directly) and installing a preset's layers on a processor's active layer.
class VXPresetHelpers {
public:
    // ---- creating ----
    // The interactive entry: the naming sheet from the sender (a button, else the main window),
    // then the preset on OK. The processor is not used.
    static void create(QWidget* sender, const std::shared_ptr<VXIPLayer>& layer,
                       const std::shared_ptr<VXImageProcessorProtocol>& processor);
    // The completion takes (name, option) and answers whether the name was accepted.
    static void showPresetCreationWindowFromView(QWidget* view, uint64_t option,
                                                 std::function<bool(const std::string&, uint64_t)> completion);

    static bool createPresetWithName(const std::string& name, const std::shared_ptr<VXIPLayer>& layer) {
        return createPresetWithName(name, std::nullopt, layer, std::nullopt, false, std::nullopt);
    }
    static bool createPresetWithName(const std::string& name, const std::shared_ptr<VXIPLayer>& layer,
                                     const std::optional<ns::Dictionary>& options) {
        return createPresetWithName(name, std::nullopt, layer, options, false, std::nullopt);
    }
    static bool createPresetWithName(const std::string& name, const std::shared_ptr<VXIPLayer>& layer,
                                     bool addIndexToNameIfNeeded) {
        return createPresetWithName(name, std::nullopt, layer, std::nullopt, addIndexToNameIfNeeded, std::nullopt);
    }
    static bool createPresetWithName(const std::string& name, const std::shared_ptr<VXIPLayer>& layer,
                                     const std::optional<ns::Dictionary>& options, bool addIndexToNameIfNeeded) {
        return createPresetWithName(name, std::nullopt, layer, options, addIndexToNameIfNeeded, std::nullopt);
    }
    // True when the preset service stored a preset. With numbering a taken name becomes "Name 2",
    // "Name 3", ...; without it a taken name is refused by the service.
    static bool createPresetWithName(const std::string& name, const std::optional<std::string>& group,
                                     const std::shared_ptr<VXIPLayer>& layer, const std::optional<ns::Dictionary>& options,
                                     bool addIndexToNameIfNeeded, const std::optional<std::string>& atPath);

    // ---- installing ----
    // On the processor's active layer: the layers are built on a background queue and applied on
    // the main thread as one history step "Preset <name>: Activated"; of quick requests only the
    // latest is applied.
    static void installLayersCreatedWithPreset(const std::shared_ptr<VXPreset>& preset,
                                               const std::shared_ptr<VXImageProcessorProtocol>& processor);
    // The layer is not used: the processor's active layer is the target.
    static void installLayersCreatedWithPreset(const std::shared_ptr<VXPreset>& preset,
                                               const std::shared_ptr<VXIPLayer>& onLayer,
                                               const std::shared_ptr<VXImageProcessorProtocol>& processor);
    // At once on the caller's thread, without a history step.
    static void installBatchLayersCreatedWithPreset(const std::shared_ptr<VXPreset>& preset,
                                                    const std::shared_ptr<VXIPLayer>& onLayer,
                                                    const std::shared_ptr<VXImageProcessorProtocol>& processor);
    // Whether an install request has not been applied or dropped yet (main thread).
    static bool hasPendingInstall();
    // Runs the block on the main thread once no install is pending: at once when none is.
    static void performWhenInstallsFinished(std::function<void()> block);

    // ---- group pictures ----
    // The group's picture: the bundle image named by the format filled with the group's
    // identifier (lower case, blanks as "_"), else "<customFormat>@2x.png" in the group's folder,
    // with rounded corners; null when neither exists. `stretch` says whether a folder picture of
    // exactly 13:9 is to fill the view on both axes.
    static QImage imageForGroup(const VXPresetGroup& group, const std::string& defaultFormat, const std::string& customFormat,
                                double cornerRadius, bool* stretch = nullptr);
};
