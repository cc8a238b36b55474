#pragma once

#include <optional>
#include <string>
#include <vector>

#include "Platform/Foundation/Value.h"

// Keys of a profile info: the ".dcp" file's full path and the name shown to the user.
extern const char* const VXDCPPathKey;
extern const char* const VXDCPNameKey;

// Camera profiles: those of the system-wide profile folder that fit a camera, the user's own in
// the container's "CameraProfiles" folder, and a default profile per camera. Class methods
// without locks: the user list and the defaults are changed from one thread at a time.
class VXDCPHelper {
public:
    using DcpInfo = ns::Dictionary;

    // "Adobe/CameraRaw/CameraProfiles" in the first system data folder ($XDG_DATA_DIRS) that
    // holds it; empty when none does.
    static std::optional<std::string> systemDCPsPath();
    // The container's "CameraProfiles" folder, created when missing; empty when the container is
    // not accessible or the folder cannot be made.
    static std::optional<std::string> userDCPsPath();
    static std::string defaultDCPsPath();

    // Empty when the system folder does not exist.
    static std::optional<std::vector<DcpInfo>> getSystemDCPsForCameraName(const std::string& cameraName,
                                                                        const std::string& model);
    static std::vector<DcpInfo> getUserDCPs();
    static const std::vector<DcpInfo>& userDCPs();
    static void reloadUserDCPs();
    // The copy's path; empty on failure or for a name that is not a plain file name.
    static std::optional<std::string> copyDcpAtPath(const std::string& sourcePath,
                                                    const std::string& toUserFolderWithName);
    // A name for copying the profile at the path into the user folder, from a name that came with
    // it (a preset's, maybe a path): its plain last component without ".dcp", numbered ("Name 2")
    // when the user folder holds a different profile of that name, so a copy never replaces one.
    static std::string freeUserDcpNameForProfile(const std::string& sourcePath, const std::string& fromName);
    // Whether the file name ends in ".dcp", in any case.
    static bool hasDcpExtension(const std::string& path);

    static void setAsDefaultDcpInfo(const std::optional<DcpInfo>& info, const std::string& forCameraName,
                                    const std::string& model);
    static std::optional<DcpInfo> getDefaultDcpInfoForCameraName(const std::string& cameraName,
                                                                 const std::string& model);
    // Camera name and model, canonical; empty for an empty camera name.
    static std::optional<std::string> canonizeCameraName(const std::string& cameraName, const std::string& model);
    static std::string dcpNameWithPrefix(const std::string& prefix, const std::string& fromFileName);
};
