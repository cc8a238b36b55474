#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>

#include "Platform/Foundation/Error.h"
#include "Platform/Foundation/Value.h"

namespace ns {

// A file or a folder of files: read from disk, changed, written back. A file read from disk
// keeps only its path and size until its contents are asked for, so a package (its history
// above all) is copied file by file rather than held in memory. Child names are single plain
// path components; anything else ("", ".", "..", a separator) is refused, so nothing a
// wrapper holds can be written outside the folder it is written to.
class FileWrapper {
public:
    enum class Kind { Directory, Regular };
    // What one package may hold in all, as the zipped form may unpack.
    static constexpr uint64_t kMaxPackageBytes = uint64_t(4) << 30;
    // An "Info.plist" is read whole as a property list.
    static constexpr uint64_t kMaxInfoPlistBytes = uint64_t(64) << 20;

    static std::shared_ptr<FileWrapper> directory();
    static std::shared_ptr<FileWrapper> regularFile(Data contents);
    // The file at the path, read when its contents are first asked for.
    static std::shared_ptr<FileWrapper> regularFileAtPath(const std::string& path);
    // The file or folder at the path, read through; symbolic links inside are left out. Null
    // (errno EFBIG) when its files exceed `maxBytes` together or an "Info.plist" its cap, and
    // when the path cannot be read. An item a killed save set aside comes back first.
    static std::shared_ptr<FileWrapper> withPath(const std::string& path, uint64_t maxBytes = kMaxPackageBytes);
    // The form serializedRepresentation made; null for anything else.
    static std::shared_ptr<FileWrapper> withSerializedRepresentation(const Data& data);

    Kind kind() const { return kind_; }
    bool isDirectory() const { return kind_ == Kind::Directory; }
    bool isRegularFile() const { return kind_ == Kind::Regular; }
    const std::string& preferredFilename() const { return preferredFilename_; }
    void setPreferredFilename(std::string name) { preferredFilename_ = std::move(name); }

    // Regular files only (empty for a folder, and for a file read from disk that can no longer
    // be read).
    const Data& regularFileContents() const;
    // Folders only: by name.
    const std::map<std::string, std::shared_ptr<FileWrapper>>& fileWrappers() const { return children_; }
    std::shared_ptr<FileWrapper> child(const std::string& name) const;
    // Under its preferred name, replacing one of that name; false for a bad name or a file.
    bool addFileWrapper(const std::shared_ptr<FileWrapper>& wrapper);
    bool addRegularFile(Data contents, const std::string& name);
    void removeFileWrapper(const std::string& name) { children_.erase(name); }

    // Written as `path`, built beside it, synced to the disk and swapped into place in one
    // step: an old file or folder there is replaced only once the new one is complete, and stays
    // when writing fails (`error` says why).
    bool writeToPath(const std::string& path, Error* error = nullptr) const;
    // Every file of this folder written into the folder at `path` (made when missing), each
    // replaced whole; what the folder holds besides is kept.
    bool mergeToDirrectory(const std::string& path) const;
    // One binary property list of the whole tree.
    Data serializedRepresentation() const;

private:
    Value plist() const;
    static std::shared_ptr<FileWrapper> fromPlist(const Value& value, int depth);
    bool writeInto(const std::string& path, Error* error) const;

    Kind kind_ = Kind::Regular;
    std::string preferredFilename_;
    mutable Data contents_;
    // A file read from disk whose contents are not loaded yet.
    mutable std::string source_;
    std::map<std::string, std::shared_ptr<FileWrapper>> children_;
};

}  // namespace ns
