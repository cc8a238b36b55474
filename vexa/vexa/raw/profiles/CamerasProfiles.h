#pragma once

#include <list>
#include <string>

namespace vexa {

// The process-wide registry of camera profiles and per-camera tuning values, keyed by the
// canonical camera name.
class CamerasProfiles {
public:
    // Canonical form of a camera name, in place: lower case (classic locale), without spaces,
    // double quotes or slashes. "Canon EOS 5D Mark III" becomes "canoneos5dmarkiii". Profiles,
    // profile-cache files, noise profiles and lens data are matched on this form.
    static void canonizeName(std::string& name);

    // Every name the camera is also sold under, as the cameras report them, in a fixed order;
    // `name` must be canonical. A camera without synonyms gives `name` alone.
    static std::list<std::string> getAlsoKnownAsNames(std::string name);
};

}  // namespace vexa
