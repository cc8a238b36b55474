#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

// The application's files: its helper program, the sample pictures and the texture a user picks.
namespace KLCommon {

std::string tiffHelperLaunchPath();
std::string sampleImageFolderPath();
// An image file the user picks, when it passes the check of a set of one; else nothing.
std::optional<std::string> selectCustomTexture();
bool isRawImage(const std::string& path);

// What the application does for these by default, replaceable (tests):
// the open panel: start location and allowed extensions → the chosen file;
using OpenPanelRunner =
    std::function<std::optional<std::string>(const std::string& startPath, const std::vector<std::string>& extensions)>;
void setOpenPanelRunner(OpenPanelRunner runner);
// the check of the chosen texture file (empty restores the bracket-set check).
using TextureValidator = std::function<bool(const std::string& path)>;
void setTextureValidator(TextureValidator validator);

inline constexpr const char* kCustomTextureDirURLKey = "VXCustomTextureDirURL";

}  // namespace KLCommon
