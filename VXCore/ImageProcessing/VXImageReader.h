#pragma once

#include <atomic>
#include <memory>
#include <string>

#include "Platform/VXClasses/VXComputeUnitsManager.h"
#include "VXCore/Services/VXExifInfo.h"

namespace vexa {
class Image;
struct QuarnelExifData;
}

// The framework's one entry for decoding image files: turns its switches into the library
// reader's open flags. One shared object per process, registered with the compute-units
// registry at creation; the switches may be read from any thread.
class VXImageReader : public VXComputeUnitProtocol {
public:
    static VXImageReader& sharedReader();

    bool isUseNewOpenMethod() const { return useNewOpenMethod_; }
    void setUseNewOpenMethod(bool v) { useNewOpenMethod_ = v; }
    bool isApplyRawDevelop() const { return applyRawDevelop_; }
    void setApplyRawDevelop(bool v) { applyRawDevelop_ = v; }
    bool isFineDenoise() const { return fineDenoise_; }
    void setFineDenoise(bool v) { fineDenoise_ = v; }
    bool isFastRawPreview() const { return fastRawPreview_; }
    void setFastRawPreview(bool v) { fastRawPreview_ = v; }

    // The library's open flags for a read with these arguments and the current switches.
    uint32_t openFlags(bool applyRawDevelop, bool fastRawPreview) const;
    // Empty when the file cannot be read.
    std::shared_ptr<vexa::Image> readImageWithPath(const std::string& path, bool applyRawDevelop, bool fastRawPreview);
    std::shared_ptr<vexa::Image> readImageWithPath(const std::string& path, bool fastRawPreview) {
        return readImageWithPath(path, isApplyRawDevelop(), fastRawPreview);
    }
    std::shared_ptr<vexa::Image> readImageWithPath(const std::string& path) {
        return readImageWithPath(path, isFastRawPreview());
    }
    // Cancels every pending read of the library's reader.
    void cancelAll();
    void cancelReadImage() { cancelAll(); }
    // Cancels every pending read, waits until the library's read tasks have ended, then calls
    // the handler with this reader on the caller's thread.
    void cancelWithCompletionHandler(std::function<void(VXComputeUnitProtocol&)> handler) override;

    // The file's camera record, read without decoding pixels; the default record when the file
    // has no metadata.
    static vexa::QuarnelExifData readQuarnelExif(const std::string& path);
    static VXExifInfo exifInfoFromQuarnelExif(const vexa::QuarnelExifData& exif);
    static VXExifInfo exifInfoForImageAtPath(const std::string& path);

private:
    std::atomic<bool> useNewOpenMethod_{true};
    std::atomic<bool> applyRawDevelop_{true};
    std::atomic<bool> fineDenoise_{true};
    std::atomic<bool> fastRawPreview_{true};
};
