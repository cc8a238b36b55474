#include <vexa/io/FileProbe.h>

#include <sys/stat.h>

#include <atomic>
#include <list>
#include <unordered_map>
#include <utility>

#include <Magick++.h>

#include <vexa/image/model/ImageMetadata.h>
#include <vexa/io/MagickAdapter.h>

namespace vexa {

namespace {

// A version of a file as stat tells it, without opening it: a rewrite in place moves the change
// time, a replacement brings another inode.
struct Version {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    int64_t modified = 0, changed = 0;
    bool operator==(const Version&) const = default;
};

std::optional<Version> versionOf(const std::string& path) {
    struct stat st {};
    if (path.empty() || ::stat(path.c_str(), &st) != 0) return std::nullopt;
    return Version{st.st_dev, st.st_ino, st.st_size, int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec,
                   int64_t(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec};
}

// A source may hold a decoder's context (HEIF), so only the files of the last few roads are kept:
// a batch's group, a bracket, the open document's photos.
constexpr size_t kKept = 64;

struct Kept {
    Version version;
    std::shared_ptr<FileProbe> probe;
    std::list<std::string>::iterator age;
};

struct Store {
    std::mutex lock;
    std::unordered_map<std::string, Kept> byPath;
    std::list<std::string> oldestFirst;
};

Store& store() {
    static Store* s = new Store;  // asked from worker threads until the very end
    return *s;
}

std::atomic<uint64_t> gMade{0};

std::shared_ptr<FileProbe> make(const std::string& path) {
    gMade.fetch_add(1, std::memory_order_relaxed);
    return std::make_shared<FileProbe>(path);
}

}  // namespace

std::shared_ptr<FileProbe> FileProbe::of(const std::string& path) {
    const std::optional<Version> version = versionOf(path);
    if (!version) return make(path);
    Store& s = store();
    std::lock_guard guard(s.lock);
    if (auto it = s.byPath.find(path); it != s.byPath.end()) {
        if (it->second.version == *version) {
            s.oldestFirst.splice(s.oldestFirst.end(), s.oldestFirst, it->second.age);
            return it->second.probe;
        }
        s.oldestFirst.erase(it->second.age);
        s.byPath.erase(it);
    }
    if (s.byPath.size() >= kKept) {
        s.byPath.erase(s.oldestFirst.front());
        s.oldestFirst.pop_front();
    }
    std::shared_ptr<FileProbe> probe = make(path);
    s.oldestFirst.push_back(path);
    s.byPath.emplace(path, Kept{*version, probe, std::prev(s.oldestFirst.end())});
    return probe;
}

std::shared_ptr<imageio::ImageSource> FileProbe::source() {
    std::call_once(sourceOnce_, [&] { source_ = imageio::ImageSource::createWithPath(path_); });
    return source_;
}

std::optional<imageio::Dictionary> FileProbe::properties() {
    const std::shared_ptr<imageio::ImageSource> s = source();
    return s ? s->copyProperties(0) : std::nullopt;
}

std::shared_ptr<ImageMetadata> FileProbe::metadata(const std::function<std::shared_ptr<ImageMetadata>()>& read) {
    std::call_once(metadataOnce_, [&] { metadata_ = read(); });
    return metadata_ ? std::make_shared<ImageMetadata>(*metadata_) : nullptr;
}

std::shared_ptr<const Exiv2::ExifData> FileProbe::exif(const std::function<std::shared_ptr<const Exiv2::ExifData>()>& read) {
    std::call_once(exifOnce_, [&] { exif_ = read(); });
    return exif_;
}

bool FileProbe::rawByContent(const std::function<bool()>& read) {
    std::call_once(rawOnce_, [&] { raw_ = read(); });
    return raw_;
}

Size FileProbe::imageSize(const std::function<Size()>& read) {
    std::call_once(sizeOnce_, [&] { size_ = read(); });
    return size_;
}

const FileProbe::Ping& FileProbe::ping() {
    std::call_once(pingOnce_, [&] {
        magick::initialize();
        Magick::Image image;
        ping_.ok = magick::ping(image, path_, ping_.error);
        if (!ping_.ok) return;
        ping_.width = int(image.columns());
        ping_.height = int(image.rows());
        ping_.orientation = int(image.orientation());
    });
    return ping_;
}

uint64_t FileProbe::made() { return gMade.load(std::memory_order_relaxed); }

void FileProbe::forgetAll() {
    Store& s = store();
    std::lock_guard guard(s.lock);
    s.byPath.clear();
    s.oldestFirst.clear();
}

}  // namespace vexa
