/*
 * Finds the colour profile and tuning values of a camera and caches them by canonical name. A
 * startup step calls init, which sets the two profile folders and loads the settings dictionary
 * that later lookups read. A query takes the profile from the DNG itself, or else from the
 * internal folder, the external folder or the given matrix in that order, then walks the nested
 * dictionary for the tuning values. Queries and saves share one mutex, because both touch the
 * dictionary; init does not take it, so it has to finish before other threads come in.
 */
#include "vexa/camera_profiles/CamerasProfiles.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <locale>
#include <set>

#include <vexa/core/Diagnostics.h>
#include <vexa/core/StartupRegistry.h>
#include <vexa/camera_profiles/DngCameraProfiles.h>
#include <vexa/core/VexaContext.h>
#include <vexa/imaging/ZazeCout.h>
#include <vexa/utils/Files/FileUtils.h>
#include <vexa/utils/Hash/FHash.h>
#include <vexa/utils/Log/Log.h>
#include <vexa/utils/Plist/Plist.h>
#include <Platform/Files/InputFile.h>
#include <Platform/Text/Text.h>

namespace vexa {

std::string CamerasProfiles::dcpExternalPath;
std::string CamerasProfiles::dcpInternalPath;

namespace {

namespace fs = std::filesystem;

// Constructing this object registers the step. If there is no context when the step runs, init is
// not called and the folders and dictionary stay empty.
const StartupStepRegistrar kRegistrar(StartupStep::CameraProfiles, [] {
    const auto context = getVexaContext();
    if (!context) return;
    const auto& p = context->cameraProfilesPaths;
    CamerasProfiles::instance().init({p.profilesListFile, p.externalProfilesFolder, p.internalProfilesFolder});
});

// Dictionary keys wrapped in quotes are pieces of a camera name, the others are settings. The
// length test demands at least one character between the quotes.
bool isFragment(const std::string& key) { return key.size() >= 3 && key.front() == '"' && key.back() == '"'; }

bool isDngPath(const std::string& path) { return getFileExtension(path) == "dng"; }

// A camera matrix (XYZ to camera) a profile can be made from: three by three, not all zero.
bool usableMatrix(const dng::Matrix& m) {
    // The size test comes first so that the loop below reads only elements that exist.
    if (m.rows() != 3 || m.cols() != 3) return false;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            if (m(r, c) != 0.0) return true;
    return false;
}

// The pointer form of any_cast matches the exact type and gives null instead of throwing. Hence
// both number types are tried, and a missing key or a value of another type, such as a string,
// counts as not set.
std::optional<float> floatSetting(const std::map<std::string, boost::any>& values, const std::string& key) {
    const auto it = values.find(key);
    if (it == values.end()) return std::nullopt;
    if (const double* d = boost::any_cast<double>(&it->second)) return float(*d);
    if (const long long* i = boost::any_cast<long long>(&it->second)) return float(*i);
    return std::nullopt;
}

// Puts & before each inner quote or ampersand: a"b becomes "a&"b".
std::string quoted(const std::string& s) {
    std::string out = "\"";
    for (char c : s) {
        if (c == '"' || c == '&') out += '&';
        out += c;
    }
    return out + "\"";
}

}  // namespace

CamerasProfiles& CamerasProfiles::instance() {
    static CamerasProfiles registry;
    return registry;
}

// Works in place: "Canon EOS 77D" becomes canoneos77d. Cache keys, dictionary fragments and
// profile file names are compared in this form, so a change here affects all three.
void CamerasProfiles::canonizeName(std::string& name) {
    name = text::lowerCase(std::move(name));
    std::erase_if(name, [](char c) { return c == ' ' || c == '"' || c == '/'; });
}

void CamerasProfiles::init(const CameraProfilesPaths& paths) {
    dcpExternalPath = paths.dcpExternalPath;
    dcpInternalPath = paths.dcpInternalPath;
    std::ifstream in;
    files::openRegularFile(in, paths.plistPath, std::ios::binary);
    if (!in) throw Plist::Error("Can't open file.");
    boost::any root;
    Plist::readPlist(in, root);
    // Throws bad_any_cast if the root is not a dictionary. The assignment comes last, so a failed
    // read leaves the previous dictionary in place.
    profilesDictionary = boost::any_cast<Plist::Dictionary>(root);
}

std::shared_ptr<CamerasProfiles::profile_t> CamerasProfiles::query(std::string maker, std::string model, std::string path,
                                                                   const dng::Matrix& matrix) {
    // Held through the loading as well, so two threads asking for the same camera do not build its
    // record twice.
    std::lock_guard lock(*profilesMutex);
    std::string key = maker + " " + model;
    canonizeName(key);
    // A camera cached without a profile is asked again when this query brings what could make
    // one (a DNG of its own, or the decoder's camera matrix), and one whose profile only stands
    // in for a real one is asked again for a DNG; a query without either (a render asking for
    // its tuning values) takes the cached record.
    if (const auto it = profilesCache.find(key); it != profilesCache.end()) {
        const auto& cached = it->second->dcp;
        const bool retry = cached ? cached->emulated && isDngPath(path) : isDngPath(path) || usableMatrix(matrix);
        if (!retry) return it->second;
    }

    // A retry builds a new record rather than changing the cached one, which callers may still
    // hold.
    auto record = std::make_shared<profile_t>();
    // A DNG that yields no profile does not fall back to the profile folders: dcp stays null and
    // the tuning values are still filled in.
    if (isDngPath(path)) {
        zaze::cout << "Get profile from DNG for: '" << key << "'\n";
        try {
            record->dcp = dcpDataProfileForDngAtPath(path);
        } catch (const dng::Exception& e) {
            writeDiagnosticf(std::source_location::current(), "%s: %s", path.c_str(), e.what());
        }
    } else {
        record->dcp = getDCPProfile(key, record, matrix);
    }
    if (!record->dcp) zaze::cout << "Cannot load profile for: '" << key << "'\n";

    // Walks down the nested dictionaries, using up the key from the left. For canoneos77d, a
    // fragment "Canon" moves position from 0 to 5, and "EOS 77D" inside it moves it to 11.
    // Settings are copied at each level, so a model's value replaces its maker's.
    std::map<std::string, boost::any> values;
    const Plist::Dictionary* dictionary = &profilesDictionary;
    size_t position = 0;
    for (;;) {
        for (const auto& [k, v] : *dictionary)
            if (!isFragment(k)) values[k] = v;
        const Plist::Dictionary* winner = nullptr;
        size_t winnerLength = 0;
        for (const auto& [k, v] : *dictionary) {
            if (!isFragment(k)) continue;
            std::string c = k;
            canonizeName(c);
            const size_t h = c.size();
            // The longest match wins: with "EOS 7" and "EOS 77D" both present, the second takes 6
            // characters against 4. A fragment that canonizes to nothing has length 0 and is
            // dropped here, so each descent advances position and the loop ends.
            if (h <= winnerLength || position + h > key.size() || key.compare(position, h, c) != 0) continue;
            // A fragment whose value is not a dictionary cannot be descended into.
            if (const auto* d = boost::any_cast<Plist::Dictionary>(&v)) {
                winner = d;
                winnerLength = h;
            }
        }
        if (!winner) break;
        dictionary = winner;
        position += winnerLength;
    }
    record->sharpenLevel = floatSetting(values, "sharpenLevel");
    record->sharpenRadius = floatSetting(values, "sharpenRadius");
    record->sharpenMask = floatSetting(values, "sharpenMask");
    record->structureLevel = floatSetting(values, "structureLevel");
    record->structureRadius = floatSetting(values, "structureRadius");
    record->structureEps = floatSetting(values, "structureEps");
    record->saturationLevel = floatSetting(values, "saturationLevel");
    // Stored even without a profile, so the folders are not searched again until a query passes
    // the retry test above.
    profilesCache[key] = record;
    return record;
}

// A file that is found but fails to load does not end the search; the next source is tried. The
// name must be canonical, as the synonym lookup requires.
std::shared_ptr<const DCPData::profile_t> CamerasProfiles::getDCPProfile(std::string name, std::shared_ptr<profile_t>,
                                                                         const dng::Matrix& matrix) {
    if (const std::string path = getDCPProfilePath(name, false); !path.empty()) {
        auto profile = std::make_shared<DCPData::profile_t>();
        if (profile->load(path)) {
            LogComment("[Raw opening] Internal QCP Profile loaded: %s", path.c_str());
            return profile;
        }
    }
    if (const std::string path = getDCPProfilePath(name, true); !path.empty()) {
        auto profile = std::make_shared<DCPData::profile_t>();
        if (profile->load(path)) {
            LogComment("[Raw opening] Camera profile loaded: %s", path.c_str());
            return profile;
        }
    }
    // Without a profile file the decoder's own matrix for the camera still gives its colours.
    if (!usableMatrix(matrix)) return nullptr;
    auto profile = std::make_shared<DCPData::profile_t>();
    profile->emulate(matrix);
    return profile;
}

// Returns the first matching file in directory order, which the standard leaves unspecified, or an
// empty string if there is none.
std::string CamerasProfiles::getDCPProfilePath(std::string name, bool external) {
    std::set<std::string> wanted;
    std::string folder;
    if (external) {
        folder = dcpExternalPath;
        // The outside folder holds profiles named after the camera alone too (as other raw
        // converters ship them), under any of its names.
        for (std::string n : getAlsoKnownAsNames(name)) {
            canonizeName(n);
            // File names are canonized too, so "Canon EOS 77D Adobe Standard.dcp" is met as
            // canoneos77dadobestandard.dcp.
            wanted.insert(n + "adobestandard.dcp");
            wanted.insert(n + ".dcp");
        }
    } else {
        folder = dcpInternalPath;
        for (std::string n : getAlsoKnownAsNames(name)) wanted.insert(DCPData::profile_t::cacheFileName(n));
    }
    try {
        for (const auto& entry : fs::recursive_directory_iterator(folder)) {
            std::string file = entry.path().filename().string();
            canonizeName(file);
            if (wanted.count(file)) return entry.path().string();
        }
    } catch (const fs::filesystem_error& e) {
        // A missing or unreadable folder ends up as an empty path, which lets getDCPProfile go on
        // to its next source.
        writeDiagnostic(e.what());
    } catch (...) {
        zaze::cout << "Exception: recursive directory iteration\n";
    }
    return {};
}

// Updates the dictionary in memory and writes the whole of it to the downloads folder. Records
// already cached are not touched.
void CamerasProfiles::save(std::shared_ptr<profile_t> record, std::string maker, std::string model) {
    const std::string path = getDownloadsFolder() + "CamerasProfiles.plist";
    // The quotes make these keys name fragments, which the walk in query can descend into.
    maker = "\"" + maker + "\"";
    model = "\"" + model + "\"";
    std::lock_guard lock(*profilesMutex);
    auto& makerValue = profilesDictionary[maker];
    // A new key starts as an empty any, and the pointer cast then gives null. Putting a dictionary
    // there first makes the dereference below valid; a value of another type is replaced.
    if (!boost::any_cast<Plist::Dictionary>(&makerValue)) makerValue = Plist::Dictionary();
    auto& makerDictionary = *boost::any_cast<Plist::Dictionary>(&makerValue);
    auto& modelValue = makerDictionary[model];
    if (!boost::any_cast<Plist::Dictionary>(&modelValue)) modelValue = Plist::Dictionary();
    auto& settings = *boost::any_cast<Plist::Dictionary>(&modelValue);
    const std::pair<const char*, const std::optional<float>*> fields[] = {
        {"sharpenLevel", &record->sharpenLevel},     {"sharpenRadius", &record->sharpenRadius},
        {"sharpenMask", &record->sharpenMask},       {"structureLevel", &record->structureLevel},
        {"structureRadius", &record->structureRadius}, {"structureEps", &record->structureEps}};
    for (const auto& [k, v] : fields) {
        const float value = v->value_or(0.0f);
        // Stored as double, a type floatSetting reads back. An unset field is written as 0 and so
        // reads back as a set value.
        settings[k] = double(value);
        zaze::cout << k << " " << value << "\n";
    }
    try {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        if (!out) throw Plist::Error("Can't open file.");
        Plist::writePlistXML(out, boost::any(profilesDictionary));
        // Closing flushes the buffer, so a write that fails late shows up only in the test after
        // it.
        out.close();
        if (!out) throw Plist::Error("write failed");
    } catch (const std::exception&) {
        writeDiagnostic("Cannot write file " + path);
    }
}

void CamerasProfiles::devBuildDCPDatabase(const std::string& outputPrefix, const std::string& folder,
                                          const std::string& stemSuffix) {
    const std::string source = folder.empty() ? dcpExternalPath : folder;
    zaze::cout << "Profiles dir: '" << quoted(source) << "'\n";
    // Paths are gathered before anything is written, so output placed in the source folder does
    // not join the walk.
    std::map<std::string, std::string> pairs;
    try {
        for (const auto& entry : fs::recursive_directory_iterator(source)) {
            const std::string extension = getFileExtension(entry.path().string());
            if (extension != "dcp" && extension != "dng" && extension != "qdcp") continue;
            std::string camera = entry.path().stem().string();
            if (!stemSuffix.empty()) {
                // Files without the suffix are skipped. With " Adobe Standard" as suffix, "Canon
                // EOS 77D Adobe Standard" gives "Canon EOS 77D".
                const size_t at = camera.find(stemSuffix);
                if (at == std::string::npos) continue;
                camera.erase(at, stemSuffix.size());
            }
            pairs.emplace(fs::absolute(entry.path()).string(), camera);
        }
    } catch (const fs::filesystem_error& e) {
        writeDiagnostic(e.what());
    } catch (...) {
        zaze::cout << "Exception: recursive directory iteration\n";
    }
    zaze::cout << "devBuildDCPDatabase: " << pairs.size() << " files found\n";
    for (const auto& [path, camera] : pairs) {
        // The prefix is joined as it is, so a folder given here needs its trailing separator.
        const std::string output = outputPrefix + camera + ".qdcp";
        DCPData::profile_t profile;
        bool stored = false;
        if (isDngPath(path)) {
            // Caught per file, so one unreadable DNG is reported and the rest are still converted.
            try {
                if (auto embedded = dcpDataProfileForDngAtPath(path)) stored = embedded->save(output);
            } catch (const dng::Exception& e) {
                writeDiagnosticf(std::source_location::current(), "%s: %s", path.c_str(), e.what());
            }
        } else {
            profile.load(path);
            stored = profile.save(output);
        }
        zaze::cout << (stored ? "devBuildDCPDatabase: file stored '" : "devBuildDCPDatabase: file skipped '") << output << "'\n";
    }
}

}  // namespace vexa
