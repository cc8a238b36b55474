/*
 * Reads the document types declared in the application bundle's Info.plist and gathers their file
 * extensions, for one type name or for every type. Entries that are missing or of another kind are
 * skipped, so a malformed plist gives a shorter list and no error.
 */
#include "Classes/Application/Document/VXDocumentTypes.h"

#include "Platform/Foundation/Value.h"
#include "Platform/VXClasses/NSBundle+VXAdditions.h"

std::vector<std::string> VXDocumentTypes::allowedExtensions(const std::optional<std::string>& typeName) {
    std::vector<std::string> out;
    const ns::Dictionary info = VXBundleAdditions::appBundle().infoDictionary();
    const ns::Value* types = ns::find(info, "CFBundleDocumentTypes");
    if (!types || !types->asArray()) return out;
    for (const ns::Value& entry : *types->asArray()) {
        const ns::Dictionary* d = entry.asDictionary();
        if (!d) continue;
        // The match is exact, and an entry without a name string is skipped only when a name was
        // asked for.
        if (typeName) {
            const ns::Value* name = ns::find(*d, "CFBundleTypeName");
            if (!name || !name->asString() || *name->asString() != *typeName) continue;
        }
        const ns::Value* extensions = ns::find(*d, "CFBundleTypeExtensions");
        if (!extensions || !extensions->asArray()) continue;
        for (const ns::Value& e : *extensions->asArray())
            if (e.asString()) out.push_back(*e.asString());
    }
    // In plist order and without merging: an extension that two matching types declare is listed
    // twice.
    return out;
}
