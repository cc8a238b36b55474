/*
 * Compares a set of image files before they are merged and stops at the first mismatch, which it
 * reports in a modal alert. The public tests run in sequence: readability comes first, then one
 * walk over the set per property, each comparing a value taken from every file's first image with
 * that of the first file. No state is kept here between tests; the image sources come from
 * VXImageUtils. The value readers replace missing metadata with fixed defaults, so a file lacking
 * a property is still comparable. The alert helpers build their text from localized formats whose
 * placeholders are filled by position.
 */
#include "Classes/Common/VXCorValidateURLs.h"

#include <cmath>
#include <functional>
#include <map>
#include <optional>
#include <utility>

#include "Platform/AppKit/Qt/Alert.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/ImageIO/ImageSource.h"
#include "Platform/VXServices/VXSLocalization.h"
#include "VXCore/Utils/VXImageUtils.h"

namespace {

// Fills the "%@" and "%d" placeholders of a localized format in order.
std::string fill(const std::string& format, const std::vector<std::string>& args) {
    // One pass over the format, so inserted text is never scanned again: a file named "a%@b"
    // appears as it is. For example, "%dx%d" with {"40", "30"} gives "40x30". Once the arguments
    // run out, further placeholders stay in the text literally, and surplus arguments are ignored.
    // Arguments have no position numbers, so a translation must keep them in the order of the
    // original format.
    std::string out;
    size_t next = 0;
    for (size_t i = 0; i < format.size(); ++i) {
        if (format[i] == '%' && i + 1 < format.size() && (format[i + 1] == '@' || format[i + 1] == 'd') &&
            next < args.size()) {
            out += args[next++];
            // Skips the placeholder's second character; the loop's own increment passes the
            // percent sign.
            ++i;
        } else {
            out += format[i];
        }
    }
    return out;
}

// Every check asks the file's kept source: the merge dialog's bracket set is checked four times
// over, before Create and again as the document loads.
std::shared_ptr<imageio::ImageSource> sourceFor(const ns::URL& url) {
    const std::string path = url.path();
    return path.empty() ? nullptr : VXImageUtils::imageSourceForImageAtPath(path);
}

std::optional<imageio::Dictionary> firstImageProperties(const std::shared_ptr<imageio::ImageSource>& source) {
    if (!source) return std::nullopt;
    return source->copyProperties(0);
}

// Walks the set with a source per file; the first file's value is the reference and the first
// file that differs fails the test (its 0-based index and value go to the alert).
template <typename T>
bool allEqual(const VXCorValidateURLs::URLs& urls,
              const std::function<T(const std::shared_ptr<imageio::ImageSource>&)>& valueOf,
              const std::function<void(size_t, const T&, const T&)>& onDifference) {
    // Optional rather than a default-built T, because an empty string, a zero size or 0 bits is a
    // legitimate reference value here. An empty set never sets it and passes, and so does a single
    // file.
    std::optional<T> reference;
    for (size_t i = 0; i < urls.size(); ++i) {
        const T value = valueOf(sourceFor(urls[i]));
        if (!reference) {
            reference = value;
            continue;
        }
        if (!(value == *reference)) {
            // The index is that of the differing file: with widths 10, 10, 20 the call gets index
            // 2, reference 10 and value 20. Later files are not looked at, so at most one alert
            // appears per test.
            onDifference(i, *reference, value);
            return false;
        }
    }
    return true;
}

}  // namespace

bool VXCorValidateURLs::validateURLs(const URLs& urls) {
    // The short-circuit && is what keeps a failed set to one alert. Readability has to stay ahead
    // of the comparisons, since these turn an unreadable file into default values and would then
    // blame the format or size instead of the file.
    return validateURLsCount(urls) && validateCanOpenURLs(urls) && validateImageFormats(urls) &&
           validateImageSizes(urls) && validateImageOrientations(urls) && validateBitsPerComponent(urls);
}

bool VXCorValidateURLs::validateURLsCount(const URLs&) { return true; }

bool VXCorValidateURLs::validateCanOpenURLs(const URLs& urls) {
    for (const ns::URL& url : urls) {
        // A file without a source does not count as cut short, so it goes on to the reader's test,
        // which decides alone.
        if (isCutShort(sourceFor(url)) || !VXImageUtils::canOpenImageAtURL(url.path())) {
            showAlertFileCouldNotBeOpened(url);
            return false;
        }
    }
    return true;
}

bool VXCorValidateURLs::validateImageFormats(const URLs& urls) {
    // Compares the type reported by the image source, not the extension in the path. A file
    // without a source yields an empty type and so differs from one that has a type.
    return allEqual<std::string>(
        urls, [](const auto& source) { return source ? source->type() : std::string(); },
        [](size_t, const std::string&, const std::string&) { showAlertDifferentFileFormats(); });
}

bool VXCorValidateURLs::validateImageSizes(const URLs& urls) {
    // Stored sizes are compared, without orientation. Two 6000x4000 files with orientations 1 and
    // 6 therefore pass here and are told apart by the orientation test.
    return allEqual<ns::Size>(
        urls, [](const auto& source) { return sizeForImageSource(source, false); },
        [](size_t index, const ns::Size& first, const ns::Size& other) {
            // The alert counts images from 1, so index 2 is shown as image #3.
            showAlertDifferentImage(int(index + 1), first, other);
        });
}

bool VXCorValidateURLs::validateImageOrientations(const URLs& urls) {
    return allEqual<int>(
        urls, [](const auto& source) { return orientationForImageSource(source); },
        [](size_t, const int&, const int&) { showAlertDifferentImageOrientation(); });
}

bool VXCorValidateURLs::validateBitsPerComponent(const URLs& urls) {
    return allEqual<int>(
        urls, [](const auto& source) { return bitsPerComponentForImageSource(source); },
        [](size_t, const int&, const int&) { showAlertDifferentBitsPerChannel(); });
}

bool VXCorValidateURLs::isCutShort(const std::shared_ptr<imageio::ImageSource>& source) {
    return source && source->status() == imageio::ImageSource::Status::Incomplete;
}

int VXCorValidateURLs::orientationForImageSource(const std::shared_ptr<imageio::ImageSource>& source) {
    const auto properties = firstImageProperties(source);
    const imageio::Value* value = properties ? properties->find(imageio::key::Orientation) : nullptr;
    // The default 1 is the upright orientation, so a file without the tag matches one that states
    // 1.
    return value && value->isNumber() ? int(value->integer()) : 1;
}

int VXCorValidateURLs::bitsPerComponentForImageSource(const std::shared_ptr<imageio::ImageSource>& source) {
    const auto properties = firstImageProperties(source);
    const imageio::Value* value = properties ? properties->find(imageio::key::Depth) : nullptr;
    // An unknown depth becomes 0, which differs from a stated depth such as 8, while two files
    // that both lack it match.
    return value && value->isNumber() ? int(value->integer()) : 0;
}

ns::Size VXCorValidateURLs::sizeForImageSource(const std::shared_ptr<imageio::ImageSource>& source,
                                                bool applyOrientation) {
    const auto properties = firstImageProperties(source);
    if (!properties) return {};
    ns::Size size{std::trunc(properties->number(imageio::key::PixelWidth)),
                  std::trunc(properties->number(imageio::key::PixelHeight))};
    // Orientations 5 to 8 turn the picture a quarter.
    if (applyOrientation && orientationForImageSource(source) >= 5 && orientationForImageSource(source) <= 8)
        std::swap(size.width, size.height);
    return size;
}

std::string VXCorValidateURLs::applicationName() {
    const ns::Dictionary info = ns::Bundle::mainBundle().infoDictionary();
    const ns::Value* name = ns::find(info, "CFBundleName");
    // Empty when the bundle has no textual name; the alert then simply lacks it.
    return name && name->asString() ? *name->asString() : std::string();
}

void VXCorValidateURLs::showAlertFileCouldNotBeOpened(const ns::URL& url) {
    showAlertWithMessageText(fill(vxLocalized("The file \"%@\" could not be opened."), {url.lastPathComponent()}),
                             fill(vxLocalized("It may be damaged or use a file format that %@ doesn\u2019t recognize."),
                                  {applicationName()}));
}

void VXCorValidateURLs::showAlertDifferentFileFormats() {
    showAlertWithMessageText(vxLocalized("Error"), vxLocalized("All images should have the same file extension."));
}

void VXCorValidateURLs::showAlertDifferentImage(int position, ns::Size firstSize, ns::Size secondSize) {
    // Goes through int because std::to_string on a double would print "6000.000000".
    const auto whole = [](double v) { return std::to_string(int(v)); };
    showAlertWithMessageText(fill(vxLocalized("First image is %dx%d but image #%d is %dx%d."),
                                  {whole(firstSize.width), whole(firstSize.height), std::to_string(position),
                                   whole(secondSize.width), whole(secondSize.height)}),
                             vxLocalized("Images do not have the same width and height."));
}

void VXCorValidateURLs::showAlertDifferentImageOrientation() {
    showAlertWithMessageText(vxLocalized("Error"), vxLocalized("Images do not have the same orientation"));
}

void VXCorValidateURLs::showAlertDifferentBitsPerChannel() {
    showAlertWithMessageText(vxLocalized("Error"), vxLocalized("Images do not have the same number of bits per channel."));
}

void VXCorValidateURLs::showAlertWithMessageText(const std::string& messageText, const std::string& informativeText) {
    ns::Alert alert;
    alert.messageText = messageText;
    alert.informativeText = informativeText;
    alert.buttons = {VXSLocalization::localizedStringForKey("OK", "Title for OK button")};
    // Modal, so a validator returns false only after the user has dismissed the alert. OK is the
    // sole button, which is why the result is not read.
    alert.runModal();
}
