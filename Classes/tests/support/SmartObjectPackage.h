#pragma once

#include <string>

#include "Platform/AppKit/FileWrapper.h"
#include "Platform/Foundation/PropertyList.h"

namespace apptest {

// A plug-in host's smart-object document as the hand-back stores it: a document package made
// from `original`, with no history.
inline ns::Data smartObjectPackage(const std::string& original) {
    auto package = ns::FileWrapper::directory();
    auto contents = ns::FileWrapper::directory();
    contents->setPreferredFilename("Contents");
    const ns::Dictionary info{{"VXOriginalImagePath", original}, {"VXHistoryDict", ns::Dictionary{}}};
    contents->addRegularFile(*ns::PropertyListSerialization::dataWithPropertyList(info), "Info.plist");
    package->addFileWrapper(contents);
    return package->serializedRepresentation();
}

}  // namespace apptest
