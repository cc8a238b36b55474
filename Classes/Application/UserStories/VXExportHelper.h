#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <Platform/ImageIO/Image.h>
#include <Platform/ImageIO/Properties.h>

#include "Classes/Application/UserStories/VXExportSheetInfo.h"
#include "Platform/Foundation/Geometry.h"

class VXExportOptionsView;

// The export options' interpretation and the writing of exported pictures; no state.
class VXExportHelper {
public:
    // Resize types of the options view.
    static constexpr uint64_t kResizeLongSide = 1;
    static constexpr uint64_t kResizeShortSide = 2;
    static constexpr uint64_t kResizeDimensions = 3;
    // What a side length may be, in pixels.
    static constexpr double kMinSide = 50;
    static constexpr double kMaxSide = 15000;

    // The export size of an image of `original` pixels; whole pixels, no side above 15000 in
    // the three resize modes (the original size otherwise).
    static ns::Size imageSizeFromOriginalSize(ns::Size original, ns::Size constrainedToSize, uint64_t resizeType,
                                              bool doNotEnlarge);
    // 0 sRGB, 1 Adobe RGB (1998), 2 ProPhoto RGB; anything else the working space (0).
    static int64_t colorSpaceForOptionsViewIndex(int64_t index);
    // A copy with its own "{TIFF}" dictionary and quality 0.85.
    static imageio::Dictionary mutableImagePropertiesForProperties(const imageio::Dictionary* properties);
    static std::shared_ptr<VXExportSheetInfo> sheetInfoWithOptionsView(VXExportOptionsView& view);

    // Writes the picture as a file of the type with the source photo's metadata (upright) and
    // the options' properties. False, after the alert "Image cannot be saved", when there is
    // no picture or no destination or the file cannot be written; the file that was there
    // before stays then. A Photoshop file is handed to the TIFF helper ("-cm") afterwards.
    static bool saveImage(const imageio::ImageRef& image, const std::string& path, const std::string& uti,
                          const imageio::Dictionary& properties, const std::string& originalImagePath);
    // Starts a helper program with an argument vector and waits for it; its exit status or -1.
    using HelperLauncher = std::function<int(const std::string& program, const std::vector<std::string>& arguments)>;
    // Replaceable (tests record the calls); empty restores the real one.
    static HelperLauncher setHelperLauncher(HelperLauncher launcher);
    static int launchHelper(const std::string& program, const std::vector<std::string>& arguments);

    using SheetCompletion = std::function<void(const std::string& path, std::shared_ptr<VXExportSheetInfo>)>;
    // A save panel over the application's window with the options below it; on OK the
    // completion runs on the main queue with the chosen path.
    static void showSingleExportSheetWithInfo(const std::shared_ptr<VXExportSheetInfo>& info, SheetCompletion completion);
    // The same, choosing one folder.
    static void showMultiExportSheetWithInfo(const std::shared_ptr<VXExportSheetInfo>& info, SheetCompletion completion);
};
