#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>

#include "Platform/Foundation/Value.h"

namespace ns {

// A file or a folder of files held in memory: read from disk at once, changed, written back.
// Child names are single plain path components; anything else ("", ".", "..", a separator)
// is refused, so nothing a wrapper holds can be written outside the folder it is written to.
class FileWrapper {
public:
    enum class Kind { Directory, Regular };

    static std::shared_ptr<FileWrapper> directory();
    static std::shared_ptr<FileWrapper> regularFile(Data contents);
    // The file or folder at the path, read through; symbolic links inside are left out. Null
    // when the path cannot be read.
    static std::shared_ptr<FileWrapper> withPath(const std::string& path);
    // The form serializedRepresentation made; null for anything else.
    static std::shared_ptr<FileWrapper> withSerializedRepresentation(const Data& data);

    Kind kind() const { return kind_; }
    bool isDirectory() const { return kind_ == Kind::Directory; }
    bool isRegularFile() const { return kind_ == Kind::Regular; }
    const std::string& preferredFilename() const { return preferredFilename_; }
    void setPreferredFilename(std::string name) { preferredFilename_ = std::move(name); }

    // Regular files only (empty for a folder).
    const Data& regularFileContents() const { return contents_; }
    // Folders only: by name.
    const std::map<std::string, std::shared_ptr<FileWrapper>>& fileWrappers() const { return children_; }
    std::shared_ptr<FileWrapper> child(const std::string& name) const;
    // Under its preferred name, replacing one of that name; false for a bad name or a file.
    bool addFileWrapper(const std::shared_ptr<FileWrapper>& wrapper);
    bool addRegularFile(Data contents, const std::string& name);
    void removeFileWrapper(const std::string& name) { children_.erase(name); }

    // Written as `path`, built beside it and renamed into place: an old file or folder there is
    // replaced only once the new one is complete, and stays when writing fails.
    bool writeToPath(const std::string& path) const;
    // Every file of this folder written into the folder at `path` (made when missing), each
    // replaced whole; what the folder holds besides is kept.
    bool mergeToDirrectory(const std::string& path) const;
    // One binary property list of the whole tree.
    Data serializedRepresentation() const;

private:
    Value plist() const;
    static std::shared_ptr<FileWrapper> fromPlist(const Value& value, int depth);
    bool writeInto(const std::string& path) const;

    Kind kind_ = Kind::Regular;
    std::string preferredFilename_;
    Data contents_;
    std::map<std::string, std::shared_ptr<FileWrapper>> children_;
};

}  // namespace ns
