#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <Platform/ImageIO/NSImage.h>
#include <Platform/ImageIO/Properties.h>

#include "Platform/Foundation/Geometry.h"
#include "Platform/VXClasses/VXObject.h"

class QWidget;
class VXAppStateService;

// What the share model reads of a document: its mode, the picture it renders for export, the
// file it came from and that file's properties, and its window. The document implements it.
class VXShareMainModelProtocol : public virtual VXObject {
public:
    static constexpr const char* protocolName = "VXShareMainModelProtocol";
    virtual std::shared_ptr<VXAppStateService> appState() = 0;
    virtual std::string originalImagePath() const = 0;
    virtual std::string displayName() const = 0;
    virtual const std::optional<imageio::Dictionary>& imageProperties() = 0;
    // The finished picture at a size, colour-space code and bit depth; the completion gets
    // nothing when the render fails.
    virtual void generateImageForExport(std::function<void(imageio::ImageRef)> completion, ns::Size newSize,
                                        int64_t colorSpace, uint64_t depth) = 0;
    // The full size of the picture as the processor renders it.
    virtual ns::Size exportImageSize() = 0;
    // The history's cached copy of the original file (its metadata source), or the file itself.
    virtual std::string cachedOriginalImagePath() = 0;
    virtual void exportToImage() = 0;
    virtual QWidget* exportWindow() = 0;
};
