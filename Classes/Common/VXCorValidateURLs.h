#pragma once

#include <memory>
#include <string>
#include <vector>

#include "Platform/Foundation/Geometry.h"
#include "Platform/Foundation/URL.h"

namespace imageio {
class ImageSource;
}

// Checks that a set of files can be merged with each other before the merge dialog is made for
// it: every file opens, and all share the container type, stored pixel size, orientation and
// depth. The first failed test shows one modal alert and the answer is NO. Only headers and
// properties are read, except for the readability test, which asks the image reader. Main thread.
class VXCorValidateURLs {
public:
    using URLs = std::vector<ns::URL>;

    static bool validateURLs(const URLs& urls);

    static bool validateURLsCount(const URLs& urls);
    static bool validateCanOpenURLs(const URLs& urls);
    static bool validateImageFormats(const URLs& urls);
    static bool validateImageSizes(const URLs& urls);
    static bool validateImageOrientations(const URLs& urls);
    static bool validateBitsPerComponent(const URLs& urls);

    // A copy cut short still decodes, its missing part filled in grey: every road that reads a
    // picture (the merge dialog, a host's automatic run, the document load, the batch) refuses
    // it as damaged through this one test. False without a source.
    static bool isCutShort(const std::shared_ptr<imageio::ImageSource>& source);

    // The first image's orientation; 1 without a source, properties or orientation.
    static int orientationForImageSource(const std::shared_ptr<imageio::ImageSource>& source);
    // The first image's bits per channel (truncated); 0 without a source, properties or depth.
    static int bitsPerComponentForImageSource(const std::shared_ptr<imageio::ImageSource>& source);
    // The first image's pixel size, as stored unless asked to apply its orientation; zero
    // without a source or a size.
    static ns::Size sizeForImageSource(const std::shared_ptr<imageio::ImageSource>& source, bool applyOrientation);

    static std::string applicationName();

    static void showAlertFileCouldNotBeOpened(const ns::URL& url);
    static void showAlertDifferentFileFormats();
    static void showAlertDifferentImage(int position, ns::Size firstSize, ns::Size secondSize);
    static void showAlertDifferentImageOrientation();
    static void showAlertDifferentBitsPerChannel();
    static void showAlertWithMessageText(const std::string& messageText, const std::string& informativeText);
};
