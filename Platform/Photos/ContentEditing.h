#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <Platform/ImageIO/Image.h>

#include "Platform/Foundation/URL.h"

namespace ph {

// What marks a photo as edited by one extension: who wrote it, in which version, and the
// extension's own bytes. The host keeps it beside the rendered picture.
struct AdjustmentData {
    std::string formatIdentifier;
    std::string formatVersion;
    std::vector<uint8_t> data;
    bool operator==(const AdjustmentData&) const = default;
};

// What the host hands over when an edit starts: the full-size file to edit, the adjustment data
// of an earlier edit (when the extension said it can read them) and where the host wants the
// rendered result.
class ContentEditingInput {
public:
    ContentEditingInput(ns::URL fullSizeImageURL, ns::URL renderedContentURL,
                        std::optional<AdjustmentData> adjustmentData = std::nullopt)
        : fullSizeImageURL_(std::move(fullSizeImageURL)),
          renderedContentURL_(std::move(renderedContentURL)),
          adjustmentData_(std::move(adjustmentData)) {}

    const ns::URL& fullSizeImageURL() const { return fullSizeImageURL_; }
    const std::optional<AdjustmentData>& adjustmentData() const { return adjustmentData_; }
    // The file an output made from this input is written to.
    const ns::URL& renderedContentURL() const { return renderedContentURL_; }

private:
    ns::URL fullSizeImageURL_;
    ns::URL renderedContentURL_;
    std::optional<AdjustmentData> adjustmentData_;
};

// What the extension hands back: the rendered picture at renderedContentURL and the adjustment
// data. Safe to fill on any thread, one at a time.
class ContentEditingOutput {
public:
    explicit ContentEditingOutput(const ContentEditingInput& input) : renderedContentURL_(input.renderedContentURL()) {}

    const ns::URL& renderedContentURL() const { return renderedContentURL_; }
    const std::optional<AdjustmentData>& adjustmentData() const { return adjustmentData_; }
    void setAdjustmentData(AdjustmentData data) { adjustmentData_ = std::move(data); }

private:
    ns::URL renderedContentURL_;
    std::optional<AdjustmentData> adjustmentData_;
};

// The editing contract an extension's principal class keeps with the host. The host asks
// canHandleAdjustmentData before it picks the input's picture, starts the edit once, then either
// finishes it (the completion is called exactly once; an empty output means the edit failed
// and the host keeps the photo as it was) or cancels it.
class ContentEditingController {
public:
    using Completion = std::function<void(std::shared_ptr<ContentEditingOutput>)>;
    virtual ~ContentEditingController() = default;

    virtual bool canHandleAdjustmentData(const AdjustmentData& data) = 0;
    virtual void startContentEditingWithInput(std::shared_ptr<ContentEditingInput> input,
                                              imageio::ImageRef placeholderImage) = 0;
    virtual void finishContentEditingWithCompletionHandler(Completion completion) = 0;
    virtual void cancelContentEditing() = 0;
    virtual bool shouldShowCancelConfirmation() const = 0;
};

}  // namespace ph
