#pragma once

#include <string>
#include <vector>

// Where the previous version kept its presets: the folder "Presets" of each of its three
// application-group containers (the group identifier of its setting, then that with "na" and
// with "basic" appended). The identifier is the Info.plist's "VXDeveloperTeamIdentifier", a dot
// and its "VXPreviousVersionBundleIdentifier".
namespace NSFileManagerCor2017Presets {

// Every previous-version preset file of the three folders, folder by folder.
std::vector<std::string> cor2017PresetsPaths();
// The files with the extension "map" under the folder, at any depth.
std::vector<std::string> cor2017PresetsPathsInDirectory(const std::string& folder);
// The folders whose container exists, in order.
std::vector<std::string> allCorvane2017PresetsFolderPaths();
// Empty when the container does not exist.
std::string corvane2017PresetsFolderPathWithGroupID(const std::string& groupIdentifier);
std::string cor2017ApplicationGroupIdentifier();

}  // namespace NSFileManagerCor2017Presets
