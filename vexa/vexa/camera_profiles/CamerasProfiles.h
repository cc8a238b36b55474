#pragma once

#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include <boost/any.hpp>

#include <Platform/DNG/DngMatrix.h>
#include <vexa/camera_profiles/DCPData.h>

namespace vexa {

// Where the registry finds its data: the per-camera tuning list, the folder of outside ".dcp"
// profiles and the folder of the library's own profile caches.
struct CameraProfilesPaths {
    std::string plistPath;
    std::string dcpExternalPath;
    std::string dcpInternalPath;
};

// The process-wide registry of camera profiles and per-camera tuning values, keyed by the
// canonical camera name.
class CamerasProfiles {
public:
    struct profile_t {
        std::optional<float> sharpenLevel;
        std::optional<float> sharpenRadius;
        std::optional<float> sharpenMask;
        std::optional<float> structureLevel;
        std::optional<float> structureRadius;
        std::optional<float> structureEps;
        std::optional<float> noiseLevel;  // never filled here; users take 1 when unset
        std::optional<float> saturationLevel;
        std::shared_ptr<const DCPData::profile_t> dcp;  // empty when the camera has none
    };

    static CamerasProfiles& instance();

    // Sets the folders and reads the tuning list (XML or binary property list). Throws
    // Plist::Error when the list cannot be read, boost::bad_any_cast when its root is not a
    // dictionary.
    void init(const CameraProfilesPaths& paths);
    static bool isDevMode() { return false; }

    // Canonical form of a camera name, in place: lower case (classic locale), without spaces,
    // double quotes or slashes. "Canon EOS 5D Mark III" becomes "canoneos5dmarkiii". Profiles,
    // profile-cache files, noise profiles and lens data are matched on this form.
    static void canonizeName(std::string& name);

    // Every name the camera is also sold under, as the cameras report them, in a fixed order;
    // `name` must be canonical. A camera without synonyms gives `name` alone.
    static std::list<std::string> getAlsoKnownAsNames(std::string name);

    // The camera's record, made on the first query and kept for the process. `path` is the
    // file being opened (a DNG brings its own profile); `matrix` is the decoder's XYZ-to-camera
    // matrix, from which a camera without a profile file gets one (empty: none). A record
    // without a profile is made again by a query that brings a DNG or a matrix.
    std::shared_ptr<profile_t> query(std::string maker, std::string model, std::string path, const dng::Matrix& matrix);

    // The camera's profile: its file below the own folder, else its ".dcp" below the outside
    // folder, else one emulated from `matrix` (3 x 3, not all zero); empty when none of them.
    static std::shared_ptr<const DCPData::profile_t> getDCPProfile(std::string name, std::shared_ptr<profile_t> record,
                                                                   const dng::Matrix& matrix);
    // The camera's profile file below the own folder (by hashed name, synonyms included) or, with
    // `external`, its "<name> Adobe Standard.dcp" or "<name>.dcp" below the outside folder
    // (synonyms included); empty when none.
    static std::string getDCPProfilePath(std::string name, bool external);

    // Stores the record's sharpening and structure values for the camera and writes the whole
    // list to "CamerasProfiles.plist" in the Downloads folder.
    void save(std::shared_ptr<profile_t> record, std::string maker, std::string model);

    // Converts every ".dcp", ".dng" and ".qdcp" below `folder` (the outside folder when empty)
    // into a plain profile file "<outputPrefix><camera>.qdcp" and its compressed cache.
    static void devBuildDCPDatabase(const std::string& outputPrefix, const std::string& folder,
                                    const std::string& stemSuffix);

    static std::string dcpExternalPath;
    static std::string dcpInternalPath;

private:
    CamerasProfiles() = default;

    std::map<std::string, boost::any> profilesDictionary;
    std::map<std::string, std::shared_ptr<profile_t>> profilesCache;
    std::unique_ptr<std::mutex> profilesMutex = std::make_unique<std::mutex>();
};

}  // namespace vexa
