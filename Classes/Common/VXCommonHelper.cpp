/*
 * Looks up file extensions in the document types of the bundle's information dictionary and keeps
 * the answers in function statics. Both lookups walk the same array in its declared order and step
 * over entries without a matching name or role. They differ in what they keep when nothing is
 * found.
 */
#include "Classes/Common/VXCommonHelper.h"

#include <mutex>
#include <optional>

#include "Platform/VXClasses/NSBundle+VXAdditions.h"

namespace {

// The pointer leads into info, so the dictionary must outlive it; callers hold theirs in a local.
const ns::Array* documentTypes(const ns::Dictionary& info) {
    const ns::Value* v = ns::find(info, "CFBundleDocumentTypes");
    return v ? v->asArray() : nullptr;
}

std::optional<std::vector<std::string>> extensionsOfTypeNamed(const ns::Dictionary& info, const std::string& name) {
    const ns::Array* types = documentTypes(info);
    if (!types) return std::nullopt;
    for (const auto& t : *types) {
        const ns::Dictionary* d = t.asDictionary();
        const ns::Value* n = d ? ns::find(*d, "CFBundleTypeName") : nullptr;
        if (!n || !n->asString() || *n->asString() != name) continue;
        const ns::Value* e = ns::find(*d, "CFBundleTypeExtensions");
        // The first type with this name decides: when it has no usable extensions, a later one of
        // the same name is not tried.
        if (!e || !e->asArray()) return std::nullopt;
        std::vector<std::string> out;
        for (const auto& x : *e->asArray())
            if (x.asString()) out.push_back(*x.asString());
        if (out.empty()) return std::nullopt;
        return out;
    }
    return std::nullopt;
}

}  // namespace

std::vector<std::string> VXCommonHelper::imageExtensions() {
    static std::optional<std::vector<std::string>> cached;
    if (cached) return *cached;
    const ns::Dictionary info = VXBundleAdditions::appBundle().infoDictionary();
    auto found = extensionsOfTypeNamed(info, "ImageType");
    if (!found) found = extensionsOfTypeNamed(info, "DocumentType");
    // Only a successful lookup is stored, so after an empty answer the next call searches again.
    if (found) cached = found;
    return found.value_or(std::vector<std::string>{});
}

std::string VXCommonHelper::documentExtension() {
    static std::once_flag once;
    static std::string extension;
    std::call_once(once, [] {
        const ns::Dictionary info = VXBundleAdditions::appBundle().infoDictionary();
        const ns::Array* types = documentTypes(info);
        if (!types) return;
        for (const auto& t : *types) {
            const ns::Dictionary* d = t.asDictionary();
            const ns::Value* role = d ? ns::find(*d, "CFBundleTypeRole") : nullptr;
            if (!role || !role->asString() || *role->asString() != "Editor") continue;
            const ns::Value* e = ns::find(*d, "CFBundleTypeExtensions");
            if (e && e->asArray() && !e->asArray()->empty() && e->asArray()->front().asString())
                extension = *e->asArray()->front().asString();
            // The first "Editor" type ends the search even if it gave no extension; the empty text
            // is then kept, as call_once does not run the block again.
            return;
        }
    });
    return extension;
}
