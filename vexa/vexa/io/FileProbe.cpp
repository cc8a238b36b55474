#include <vexa/io/FileProbe.h>

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <deque>
#include <list>
#include <unordered_map>
#include <utility>

#include <Magick++.h>

#include <vexa/image/model/ImageMetadata.h>
#include <vexa/io/MagickAdapter.h>
#include <vexa/io/ExifReader.h>
#include <vexa/utils/Files/FileUtils.h>
#include <Platform/Files/InputFile.h>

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
std::atomic<uint64_t> gBytesRead{0};

// The bytes of the last files read, newest last, within FileProbe::kKeptBytes (the newest one
// always): the questions about a file come in a burst, from several readers one after another,
// so a handful of files in hand is enough; probes hold theirs only weakly.
struct KeptBytes {
    std::mutex lock;
    std::deque<std::shared_ptr<const std::vector<uint8_t>>> newestLast;
    size_t total = 0;

    void keep(std::shared_ptr<const std::vector<uint8_t>> bytes) {
        std::lock_guard guard(lock);
        total += bytes->size();
        newestLast.push_back(std::move(bytes));
        while (newestLast.size() > 1 && total > FileProbe::kKeptBytes) {
            total -= newestLast.front()->size();
            newestLast.pop_front();
        }
    }
    void forget(const std::shared_ptr<const std::vector<uint8_t>>& bytes) {
        std::lock_guard guard(lock);
        if (auto it = std::find(newestLast.begin(), newestLast.end(), bytes); it != newestLast.end()) {
            total -= bytes->size();
            newestLast.erase(it);
        }
    }
    void clear() {
        std::lock_guard guard(lock);
        newestLast.clear();
        total = 0;
    }
};

KeptBytes& keptBytes() {
    static KeptBytes* k = new KeptBytes;  // asked from worker threads until the very end
    return *k;
}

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

std::shared_ptr<const std::vector<uint8_t>> FileProbe::bytes() {
    std::lock_guard guard(bytesLock_);
    if (auto held = bytes_.lock()) return held;
    if (readsThePath_) return nullptr;
    auto read = std::make_shared<std::vector<uint8_t>>();
    gBytesRead.fetch_add(1, std::memory_order_relaxed);
    // Without room for the copy (ENOMEM) the readers read the file as they would without a
    // probe, and a shortage is theirs to meet and report.
    if (!files::readRegularFile(path_, kMaxBytes, *read)) {
        // Each reader opens the path itself and says what is wrong in its own words.
        readsThePath_ = true;
        return nullptr;
    }
    std::shared_ptr<const std::vector<uint8_t>> bytes = std::move(read);
    bytes_ = bytes;
    keptBytes().keep(bytes);
    return bytes;
}

void FileProbe::forgoBytes() {
    std::shared_ptr<const std::vector<uint8_t>> held;
    {
        std::lock_guard guard(bytesLock_);
        held = bytes_.lock();
        bytes_.reset();
        readsThePath_ = true;
    }
    if (held) keptBytes().forget(held);
}

std::shared_ptr<const std::vector<uint8_t>> FileProbe::heldBytes() {
    std::lock_guard guard(bytesLock_);
    return bytes_.lock();
}

std::shared_ptr<const std::vector<uint8_t>> heldBytesOf(const std::string& path) {
    return FileProbe::of(path)->heldBytes();
}

std::shared_ptr<imageio::ImageSource> FileProbe::source() {
    std::call_once(sourceOnce_, [&] {
        if (auto b = bytes())
            source_ = imageio::ImageSource::createWithFile(path_, std::move(b));
        else
            source_ = imageio::ImageSource::createWithPath(path_);
    });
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
        // A raw is pinged by its name, as it always was: ImageMagick reads a NEF or a DNG file as
        // the TIFF it is, but sends the same bytes to its raw delegate (which this system lacks).
        const bool byName = supportedRAWFormats().count(getFileExtension(path_)) > 0;
        const std::shared_ptr<const std::vector<uint8_t>> b = byName ? nullptr : bytes();
        ping_.ok = b && !b->empty() ? magick::ping(image, path_, *b, ping_.error) : magick::ping(image, path_, ping_.error);
        if (!ping_.ok) return;
        ping_.width = int(image.columns());
        ping_.height = int(image.rows());
        ping_.orientation = int(image.orientation());
    });
    return ping_;
}

uint64_t FileProbe::made() { return gMade.load(std::memory_order_relaxed); }

uint64_t FileProbe::bytesRead() { return gBytesRead.load(std::memory_order_relaxed); }

void FileProbe::forgetAll() {
    Store& s = store();
    std::lock_guard guard(s.lock);
    s.byPath.clear();
    s.oldestFirst.clear();
    keptBytes().clear();
}

}  // namespace vexa
