#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Platform/ImageIO/Image.h"

// Runs a Photoshop filter plug-in on an image, in this process, on the calling thread, one
// filter at a time: loads the bundle's module, fills the filter record, calls the selectors
// parameters, prepare, start, continue and finish, serves the callbacks and gathers what the
// plug-in writes into a new image (8 bits, sRGB, the input's size; white where nothing came).
// Only ELF shared objects of this machine are loaded; filters built for other systems are
// refused before loading. Tests may install a launcher of their own.
class VXPSFilterLauncher {
public:
    virtual ~VXPSFilterLauncher();
    static std::shared_ptr<VXPSFilterLauncher> sharedLauncher();
    // Returns the previous one; empty restores the real host.
    static std::shared_ptr<VXPSFilterLauncher> setSharedLauncher(std::shared_ptr<VXPSFilterLauncher> launcher);

    // The filtered image; nothing when the image cannot be loaded (empty, or a side beyond 32767
    // pixels, which the record's 16-bit size cannot carry), the bundle is no filter or cannot be
    // loaded, a selector fails or is cancelled, or the plug-in throws.
    virtual imageio::ImageRef filterImage(const imageio::ImageRef& image, const std::string& pluginPath,
                                          const std::string& originalName);
    // Why the last run gave nothing, in the user's words; empty after a result and after a run
    // the user cancelled in the filter's own dialog.
    const std::string& lastFailure() const { return lastFailure_; }

    // An image of 4 bytes a pixel (R, G, B, unused), rows of 4 × width, with the profile; null
    // when the bytes are too few or a side is 0.
    static imageio::ImageRef imageForImageData(std::vector<uint8_t> data, size_t width, size_t height,
                                               std::vector<uint8_t> iccProfile);
    // True when the file is an ELF shared object built for this machine.
    static bool isLoadableModule(const std::string& path);
    // The bundle's module: "Contents/MacOS/<CFBundleExecutable>"; empty when the bundle names none.
    static std::string executablePathForBundle(const std::string& bundlePath);

    // The buffers of the last run.
    const std::vector<uint8_t>& inR() const { return inR_; }
    const std::vector<uint8_t>& inG() const { return inG_; }
    const std::vector<uint8_t>& inB() const { return inB_; }
    const std::vector<uint8_t>& resImageData() const { return resImageData_; }

    struct Run;

private:
    bool loadImage(const imageio::ImageRef& image);

protected:
    std::string lastFailure_;

private:
    std::vector<uint8_t> inR_, inG_, inB_, iccProfile_, resImageData_;
    size_t width_ = 0, height_ = 0;
};
