#pragma once

#include <optional>
#include <string>
#include <vector>

// User-defaults keys of saving: write packages the Windows version reads too; the warning
// about a package saved without its history has been shown once; the save panel's "Save
// history" and (inverted) "Save original resources", which a package's Info.plist also records
// under these names.
inline constexpr const char* VXWinCompatibleDocumentKey = "VXWinCompatibleDocumentKey";
inline constexpr const char* VXSaveWarningWasShowKey = "VXSaveWarningWasShowKey";
inline constexpr const char* VXSaveHistoryToDocumentKey = "VXSaveHistoryToDocument";
inline constexpr const char* VXDeleteOrigResourcesKey = "VXdeleteOrigResources";

// The document types the application declares (its bundle's CFBundleDocumentTypes), for the
// panels that offer them without a document at hand.
class VXDocumentTypes {
public:
    // The type identifier of "vxcor2" packages.
    static constexpr const char* kPackageType = "com.quarnel.corvanehdr.vxcor2";
    // The extensions of the document types named so (every type when no name is given).
    static std::vector<std::string> allowedExtensions(const std::optional<std::string>& typeName);
};
