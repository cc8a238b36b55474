#pragma once

#include <memory>
#include <string>

#include "Platform/ImageIO/Image.h"

// Runs a Photoshop filter plug-in on an image, on the calling thread, one filter at a time.
// The plug-in host is not in this build yet, so the shared launcher runs nothing and answers
// nothing; the host (and tests) install theirs.
class VXPSFilterLauncher {
public:
    virtual ~VXPSFilterLauncher() = default;
    static std::shared_ptr<VXPSFilterLauncher> sharedLauncher();
    // Returns the previous one; empty restores the launcher that runs nothing.
    static std::shared_ptr<VXPSFilterLauncher> setSharedLauncher(std::shared_ptr<VXPSFilterLauncher> launcher);

    // The filtered image; nothing when the image cannot be loaded, the bundle is no filter, the
    // filter fails or is cancelled.
    virtual imageio::ImageRef filterImage(const imageio::ImageRef& image, const std::string& pluginPath,
                                          const std::string& originalName);
};
