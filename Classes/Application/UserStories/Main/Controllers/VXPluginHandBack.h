#pragma once

#include <QAbstractButton>
#include <QPointer>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include <Platform/ImageIO/Image.h>
#include <Platform/ImageIO/Properties.h>

#include "Classes/Application/Document/VXEditorContext.h"

// The end of a host's edit in plug-in mode, for the top bar's Apply and Cancel: Apply renders the
// edited picture at full size and writes it over the file the host waits for, in the type, colour
// space and depth of the file the host handed over and with its metadata, then ends the edit and
// quits; Cancel ends the edit without a file. The top bar owns the buttons and their layout and
// calls these. Main thread only.
class VXPluginHandBack {
public:
    explicit VXPluginHandBack(VXEditorContext editor) : editor_(std::move(editor)) {}

    // The sender (none with automatic processing) is disabled while the result is made; it is
    // enabled again when the render gives no picture.
    void applyPlugin(QAbstractButton* sender);
    void cancelPlugin(QAbstractButton* sender);
    // Writes the picture at the host's save path: built beside it (and recompressed for
    // Lightroom's Deflate TIFFs) and moved over it only when complete, so a failure leaves the
    // host's file as it was. True when written; then, or without a failure block, the edit ends
    // as applied and the application quits; otherwise the failure block runs.
    bool applyImage(const imageio::ImageRef& image, const std::string& extension, const imageio::Dictionary& properties,
                    const std::string& metadataSourcePath, const std::function<void()>& failure);

    // The export colour space of the handed-over file's profile: 2 Adobe, 1 sRGB, 3 ProPhoto,
    // 4 DCI-P3 or Display P3, else 0 (the working space).
    static int64_t colorSpaceFromOrigImageProperties(const imageio::Dictionary& properties);
    // Its bits per component; 16 when it gives none.
    static uint64_t depthFromOrigImageProperties(const imageio::Dictionary& properties);
    // The type a result with the extension is written as; TIFF when the platform knows none or
    // the Lightroom hand-over asks for TIFF.
    static std::string typeForExtension(const std::string& extension);

    // How the application is asked to quit after a hand-back; the default is the normal quit
    // path. Tests record it instead (quitting stops every later event loop of the process).
    using Terminator = std::function<void()>;
    static Terminator setTerminator(Terminator terminator);

private:
    VXEditorContext editor_;
};
