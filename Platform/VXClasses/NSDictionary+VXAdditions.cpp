#include "Platform/VXClasses/NSDictionary+VXAdditions.h"

#include "Platform/Foundation/Digest.h"
#include "Platform/Foundation/PropertyList.h"

namespace VXDictionaryAdditions {

std::optional<ns::Data> plistSerialization(const ns::Dictionary& dictionary) {
    return ns::PropertyListSerialization::dataWithPropertyList(dictionary);
}

}  // namespace VXDictionaryAdditions

namespace VXDataAdditions {

std::string md5(const ns::Data& data) { return ns::md5Hex(data); }

}  // namespace VXDataAdditions
