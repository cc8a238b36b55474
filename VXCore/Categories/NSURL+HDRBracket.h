#pragma once

#include <optional>
#include <string>

#include <Platform/ImageIO/Image.h>
#include <Platform/ImageIO/Properties.h>

// Whether two files belong to one exposure bracket (by camera settings when both carry EXIF,
// else by the edge maps of small thumbnails), exposure comparisons and values. Files are given
// by path. Any thread: the properties store they share is guarded.
namespace NSURLHDRBracket {

enum class Ordering { Ascending = -1, Same = 0, Descending = 1 };

bool isBracketWithURL(const std::string& url, const std::string& other);
// The camera-settings road of the test above, for two files' properties.
bool isBracketWithMetadata(const imageio::Dictionary& properties, const imageio::Dictionary& other);
bool isBracketByEdgesWithURL(const std::string& url, const std::string& other);
Ordering compareByExpWithURL(const std::string& url, const std::string& other);
Ordering compareByDatestampWithURL(const std::string& url, const std::string& other);
bool isEqualExposure(const std::string& url, const std::string& other);
bool isEqualExposure(const std::string& url, const std::string& other, bool isEVsCorrect);
// 2·log2(N) − log2(t); a missing value makes it infinite.
double evValue(const std::string& url);
double biasValue(const std::string& url);
// The properties of the file's first image, read anew each time; empty when the platform
// decoder cannot open the file or it has none.
std::optional<imageio::Dictionary> metadata(const std::string& url);
void clearMetadataCache();

// At most 640 pixels on the longer side.
imageio::ImageRef createThumb(const std::string& url);
bool imageHasEqualSizeTo(const imageio::ImageRef& image, const imageio::ImageRef& other);
// Width·height pixels of alpha, red, green, blue floats in sRGB, alpha premultiplied.
std::vector<float> argbDataForImage(const imageio::ImageRef& image);
std::vector<float> edgesDataForData(const float* data, int width, int height);
// Sum of the edge masks' difference after matching the target's exposure to the reference;
// changes the target's colours.
float edgeDiffForImgData(const float* reference, float* target, int width, int height);
// The edge threshold of a w × h thumbnail pair.
float edgeThreshold(size_t width, size_t height);
bool isImageSimilarByEdgesTo(const imageio::ImageRef& image, const imageio::ImageRef& other);

}  // namespace NSURLHDRBracket
