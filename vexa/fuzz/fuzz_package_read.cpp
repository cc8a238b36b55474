// Input: a document package, as records of a name (one byte: which file of the package) and
// contents (two bytes of length, then the bytes), written out as a folder and read back as the
// document reader reads it: the package within its budget, then its Info.plist as a property
// list and every file's contents.
#include <cstdint>
#include <fstream>
#include <functional>

#include "FuzzFolder.h"
#include "Platform/AppKit/FileWrapper.h"
#include "Platform/Foundation/PropertyList.h"

namespace {

const char* const kNames[] = {"Contents/Info.plist", "Contents/PkgInfo", "Contents/Thumbnail",
                              "Contents/History/a.state", "Contents/History/resources/orig.tif",
                              "Contents/History/resources/camera.dcp", "Contents/Info.plist/inner", "Contents"};

void visit(const ns::FileWrapper& w, int depth) {
    if (depth > 80) __builtin_trap();  // the reader bounds its depth
    if (w.isRegularFile()) {
        (void)w.regularFileContents().size();
        return;
    }
    for (const auto& [name, child] : w.fileWrappers()) visit(*child, depth + 1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1 << 16)) return 0;
    const std::filesystem::path package = freshFuzzFolder("package") / "Doc.vxcor2";
    std::error_code ec;
    std::filesystem::create_directories(package, ec);
    for (size_t at = 0; at + 3 <= size;) {
        const char* name = kNames[data[at] % (sizeof kNames / sizeof *kNames)];
        const size_t length = std::min<size_t>(size - at - 3, size_t(data[at + 1]) << 8 | data[at + 2]);
        const std::filesystem::path file = package / name;
        std::filesystem::create_directories(file.parent_path(), ec);
        if (!ec) std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(data + at + 3), std::streamsize(length));
        ec.clear();
        at += 3 + length;
    }
    const auto wrapper = ns::FileWrapper::withPath(package.string(), uint64_t(1) << 20);
    if (!wrapper) return 0;
    visit(*wrapper, 0);
    if (auto contents = wrapper->child("Contents"))
        if (auto info = contents->child("Info.plist"); info && info->isRegularFile())
            ns::PropertyListSerialization::propertyListWithData(info->regularFileContents());
    return 0;
}
