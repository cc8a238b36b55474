#include "Platform/AppKit/FileWrapper.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

#include "Platform/Foundation/PropertyList.h"
#include "Platform/Foundation/Path.h"
#include <Platform/Files/InputFile.h>

namespace fs = std::filesystem;

namespace ns {

namespace {

constexpr int kMaxDepth = 64;

std::optional<Data> readFile(const fs::path& path) {
    std::ifstream in;
    files::openRegularFile(in, path, std::ios::binary);
    if (!in) return std::nullopt;
    Data data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) return std::nullopt;
    return data;
}

bool writeFile(const fs::path& path, const Data& data) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data.data()), std::streamsize(data.size()));
    out.flush();
    return bool(out);
}

std::shared_ptr<FileWrapper> readTree(const fs::path& path, int depth) {
    std::error_code ec;
    const fs::file_status status = fs::symlink_status(path, ec);
    if (ec || depth > kMaxDepth) return nullptr;
    if (fs::is_regular_file(status)) {
        auto data = readFile(path);
        if (!data) return nullptr;
        auto wrapper = FileWrapper::regularFile(std::move(*data));
        wrapper->setPreferredFilename(path.filename().string());
        return wrapper;
    }
    if (!fs::is_directory(status)) return nullptr;
    auto wrapper = FileWrapper::directory();
    wrapper->setPreferredFilename(path.filename().string());
    for (fs::directory_iterator it(path, ec), end; !ec && it != end; it.increment(ec)) {
        if (fs::is_symlink(it->symlink_status(ec))) continue;
        auto child = readTree(it->path(), depth + 1);
        if (!child) return nullptr;
        wrapper->addFileWrapper(child);
    }
    return ec ? nullptr : wrapper;
}

// A fresh name beside `path` for building it.
std::string siblingName(const std::string& path, const char* tag) {
    const fs::path p(path);
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string name =
            "." + p.filename().string() + "." + tag + "." + std::to_string(getpid()) + "." + std::to_string(std::rand());
        const fs::path candidate = p.parent_path() / name;
        std::error_code ec;
        if (!fs::exists(fs::symlink_status(candidate, ec))) return candidate.string();
    }
    return {};
}

// Half-built copies of the path that a killed process left ("kill -9" during a write); those of
// a process still running may be in use and stay.
void removeStaleBuilds(const std::string& path) {
    const fs::path p(path);
    const std::string prefix = "." + p.filename().string() + ".new.";
    std::error_code ec;
    for (fs::directory_iterator it(p.parent_path().empty() ? fs::path(".") : p.parent_path(), ec), end; !ec && it != end;
         it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (!name.starts_with(prefix)) continue;
        const long pid = std::strtol(name.c_str() + prefix.size(), nullptr, 10);
        if (pid > 0 && (::kill(pid_t(pid), 0) == 0 || errno != ESRCH)) continue;
        std::error_code removeError;
        fs::remove_all(it->path(), removeError);
    }
}

}  // namespace

std::shared_ptr<FileWrapper> FileWrapper::directory() {
    auto wrapper = std::make_shared<FileWrapper>();
    wrapper->kind_ = Kind::Directory;
    return wrapper;
}

std::shared_ptr<FileWrapper> FileWrapper::regularFile(Data contents) {
    auto wrapper = std::make_shared<FileWrapper>();
    wrapper->kind_ = Kind::Regular;
    wrapper->contents_ = std::move(contents);
    return wrapper;
}

std::shared_ptr<FileWrapper> FileWrapper::withPath(const std::string& path) { return readTree(path, 0); }

std::shared_ptr<FileWrapper> FileWrapper::child(const std::string& name) const {
    auto it = children_.find(name);
    return it == children_.end() ? nullptr : it->second;
}

bool FileWrapper::addFileWrapper(const std::shared_ptr<FileWrapper>& wrapper) {
    if (!isDirectory() || !wrapper || !path::isPlainFileName(wrapper->preferredFilename())) return false;
    children_[wrapper->preferredFilename()] = wrapper;
    return true;
}

bool FileWrapper::addRegularFile(Data contents, const std::string& name) {
    auto file = regularFile(std::move(contents));
    file->setPreferredFilename(name);
    return addFileWrapper(file);
}

bool FileWrapper::writeInto(const std::string& path) const {
    if (isRegularFile()) return writeFile(path, contents_);
    std::error_code ec;
    if (!fs::create_directory(path, ec) || ec) return false;
    for (const auto& [name, wrapper] : children_)
        if (!path::isPlainFileName(name) || !wrapper->writeInto((fs::path(path) / name).string())) return false;
    return true;
}

bool FileWrapper::writeToPath(const std::string& path) const {
    removeStaleBuilds(path);
    const std::string building = siblingName(path, "new");
    if (building.empty()) return false;
    std::error_code ec;
    if (!writeInto(building)) {
        fs::remove_all(building, ec);
        return false;
    }
    if (fs::exists(fs::symlink_status(path, ec))) {
        // The old one steps aside first and comes back if the new one cannot take its place.
        const std::string old = siblingName(path, "old");
        if (old.empty() || std::rename(path.c_str(), old.c_str()) != 0) {
            fs::remove_all(building, ec);
            return false;
        }
        if (std::rename(building.c_str(), path.c_str()) != 0) {
            std::rename(old.c_str(), path.c_str());
            fs::remove_all(building, ec);
            return false;
        }
        fs::remove_all(old, ec);
        return true;
    }
    if (std::rename(building.c_str(), path.c_str()) != 0) {
        fs::remove_all(building, ec);
        return false;
    }
    return true;
}

bool FileWrapper::mergeToDirrectory(const std::string& path) const {
    if (!isDirectory()) return false;
    std::error_code ec;
    fs::create_directories(path, ec);
    if (!fs::is_directory(path, ec)) return false;
    bool ok = true;
    for (const auto& [name, wrapper] : children_) {
        if (!path::isPlainFileName(name)) {
            ok = false;
            continue;
        }
        const std::string target = (fs::path(path) / name).string();
        if (wrapper->isDirectory() && fs::is_directory(fs::symlink_status(target, ec)))
            ok = wrapper->mergeToDirrectory(target) && ok;
        else
            ok = wrapper->writeToPath(target) && ok;
    }
    return ok;
}

Value FileWrapper::plist() const {
    Dictionary d;
    d["name"] = preferredFilename_;
    if (isRegularFile()) {
        d["contents"] = contents_;
    } else {
        Array children;
        for (const auto& [name, wrapper] : children_) children.push_back(wrapper->plist());
        d["children"] = children;
    }
    return d;
}

std::shared_ptr<FileWrapper> FileWrapper::fromPlist(const Value& value, int depth) {
    const Dictionary* d = value.asDictionary();
    if (!d || depth > kMaxDepth) return nullptr;
    auto name = d->find("name");
    const std::string filename = name != d->end() && name->second.asString() ? *name->second.asString() : std::string();
    std::shared_ptr<FileWrapper> wrapper;
    if (auto contents = d->find("contents"); contents != d->end()) {
        if (!contents->second.asData()) return nullptr;
        wrapper = regularFile(*contents->second.asData());
    } else if (auto children = d->find("children"); children != d->end() && children->second.asArray()) {
        wrapper = directory();
        for (const Value& child : *children->second.asArray()) {
            auto c = fromPlist(child, depth + 1);
            if (!c || !wrapper->addFileWrapper(c)) return nullptr;
        }
    } else {
        return nullptr;
    }
    wrapper->setPreferredFilename(filename);
    return wrapper;
}

Data FileWrapper::serializedRepresentation() const {
    return PropertyListSerialization::binaryDataWithPropertyList(plist()).value_or(Data());
}

std::shared_ptr<FileWrapper> FileWrapper::withSerializedRepresentation(const Data& data) {
    auto value = PropertyListSerialization::propertyListWithData(data);
    return value ? fromPlist(*value, 0) : nullptr;
}

}  // namespace ns
