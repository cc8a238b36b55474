/*
 * Renames the property lists in one folder to ".vrws" files called after the "Name" stored inside
 * them. Contents are not changed, and a second run passes over files already renamed.
 */
#include "VXCore/Services/Workspaces/VXWorkspaceMigrator.h"

#include <algorithm>
#include <cctype>

#include "Platform/Foundation/FileManager.h"
#include "Platform/Foundation/Path.h"
#include "Platform/Foundation/PropertyList.h"
#include "Platform/VXClasses/NSString+VXAdditions.h"


std::shared_ptr<VXWorkspaceMigrator> VXWorkspaceMigrator::migrateWithPath(const std::string& path) {
    auto migrator = std::make_shared<VXWorkspaceMigrator>();
    migrator->setPath(path);
    migrator->migrate();
    return migrator;
}

void VXWorkspaceMigrator::migrate() const {
    auto& fm = ns::FileManager::defaultManager();
    const auto entries = fm.contentsOfDirectoryAtPath(path_);
    // A folder that cannot be listed is left without any report.
    if (!entries) return;
    for (const std::string& entry : *entries) {
        if (VXStringAdditions::lowercased(ns::path::pathExtension(entry)) != "plist") continue;
        const std::string from = ns::path::appendingPathComponent(path_, entry);
        const auto value = ns::PropertyListSerialization::propertyListWithContentsOfFile(from);
        const ns::Dictionary* d = value ? value->asDictionary() : nullptr;
        const ns::Value* name = d ? ns::find(*d, "Name") : nullptr;
        // Without a readable "Name" the old file name serves, so "Trip.plist" becomes "Trip.vrws".
        std::string target = name && name->asString() ? *name->asString() : ns::path::deletingPathExtension(entry);
        // A slash would be read as a folder separator: "A/B" becomes "A_B".
        std::replace(target.begin(), target.end(), '/', '_');
        std::string to = ns::path::appendingPathComponent(path_, target + ".vrws");
        // Counts up to a free name: "Trip.vrws", then "Trip 1.vrws", then "Trip 2.vrws".
        for (long n = 1; fm.fileExistsAtPath(to); ++n)
            to = path_ + "/" + target + " " + std::to_string(n) + ".vrws";
        fm.moveItemAtPath(from, to);
    }
}
