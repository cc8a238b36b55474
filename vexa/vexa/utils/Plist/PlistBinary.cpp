#include <vexa/utils/Plist/PlistBinary.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <ostream>

#include <boost/locale/encoding_errors.hpp>
#include <boost/locale/encoding_utf.hpp>

namespace Plist {
namespace {

// Every decoded object counts against this, so shared sub-trees cannot multiply into an
// endless expansion.
constexpr int64_t kMaxDecodedObjects = 1 << 22;
// The same for the bytes of strings and data: one long string referenced from every slot of an
// array would otherwise be copied once per reference.
constexpr int64_t kMaxDecodedBytes = int64_t(1) << 28;

[[noreturn]] void outOfBounds() { throw Error("Out of bounds getRange"); }

int significantBytes(uint64_t v) {
    int n = 1;
    while (n < 8 && (v >> (8 * n))) ++n;
    return n;
}

void putBigEndian(std::vector<unsigned char>& out, uint64_t v, int bytes) {
    for (int i = bytes - 1; i >= 0; --i) out.push_back(static_cast<unsigned char>(v >> (8 * i)));
}

// --- writing ---------------------------------------------------------------------------

class Writer {
public:
    Writer(int objects) : refSize_(significantBytes(uint64_t(objects - 1))) {}

    // Writes value (number `self`) and its descendants in file order.
    void write(const boost::any& value, int self) {
        if (int(offsets_.size()) != self) throw Error("Plist: object numbering mismatch");
        offsets_.push_back(uint64_t(bytes_.size()));
        const std::type_info& t = value.type();
        if (t == typeid(int)) return integer(int64_t(boost::any_cast<int>(value)));
        if (t == typeid(long long)) return integer(int64_t(boost::any_cast<long long>(value)));
        if (t == typeid(long)) return integer(int64_t(boost::any_cast<long>(value)));
        if (t == typeid(short)) return integer(int64_t(boost::any_cast<short>(value)));
        if (t == typeid(Dictionary)) return dictionary(boost::any_cast<const Dictionary&>(value), self);
        if (t == typeid(std::string)) return string(boost::any_cast<const std::string&>(value));
        if (t == typeid(Array)) return array(boost::any_cast<const Array&>(value), self);
        if (t == typeid(std::vector<char>)) {
            const auto& d = boost::any_cast<const std::vector<char>&>(value);
            marker(0x40, d.size());
            bytes_.insert(bytes_.end(), d.begin(), d.end());
            return;
        }
        if (t == typeid(double)) return real(boost::any_cast<double>(value));
        if (t == typeid(float)) return real(double(boost::any_cast<float>(value)));
        if (t == typeid(Date)) {
            bytes_.push_back(0x33);
            return doubleBits(boost::any_cast<const Date&>(value).timeAsAppleEpoch());
        }
        if (t == typeid(bool)) {
            bytes_.push_back(boost::any_cast<bool>(value) ? 0x09 : 0x08);
            return;
        }
        if (t == typeid(UID)) {
            const uint64_t v = boost::any_cast<UID>(value).value;
            const int n = significantBytes(v);
            bytes_.push_back(static_cast<unsigned char>(0x80 | (n - 1)));
            return putBigEndian(bytes_, v, n);
        }
        throw Error(std::string("Plist Error: Can't serialize type ") + value.type().name());
    }

    void finish(PlistHelperData& d) {
        const uint64_t n = offsets_.size();
        const uint64_t tablePos = bytes_.size();
        const uint64_t widest = std::max(tablePos - 8, offsets_.empty() ? 0 : offsets_.back());
        const int offsetSize = significantBytes(widest);
        for (uint64_t o : offsets_) putBigEndian(bytes_, o, offsetSize);
        bytes_.insert(bytes_.end(), 6, 0);
        bytes_.push_back(static_cast<unsigned char>(offsetSize));
        bytes_.push_back(static_cast<unsigned char>(refSize_));
        putBigEndian(bytes_, n, 8);
        putBigEndian(bytes_, 0, 8);
        putBigEndian(bytes_, tablePos, 8);
        d.offsets.assign(offsets_.begin(), offsets_.end());
        d.objectBytes = std::move(bytes_);
        d.offsetSize = offsetSize;
        d.offsetTablePos = int64_t(tablePos);
        d.refSize = refSize_;
        d.nextRef = -1;
    }

    std::vector<unsigned char> bytes_ = {'b', 'p', 'l', 'i', 's', 't', '0', '0'};

private:
    void integerBytes(uint64_t v, unsigned char kind) {
        const int n = significantBytes(v);
        const int width = n <= 1 ? 1 : n <= 2 ? 2 : n <= 4 ? 4 : 8;
        const int log2 = width == 1 ? 0 : width == 2 ? 1 : width == 4 ? 2 : 3;
        bytes_.push_back(static_cast<unsigned char>(kind | log2));
        putBigEndian(bytes_, v, width);
    }
    void integer(int64_t v) { integerBytes(uint64_t(v), 0x10); }
    void marker(unsigned char kind, uint64_t count) {
        if (count < 15) {
            bytes_.push_back(static_cast<unsigned char>(kind | count));
        } else {
            bytes_.push_back(static_cast<unsigned char>(kind | 0x0F));
            integerBytes(count, 0x10);
        }
    }
    // The one-byte form is ASCII to other readers, so any other text goes out as UTF-16.
    // Bytes that are not UTF-8 have no UTF-16 form; they keep the one-byte form, which our
    // reader takes byte for byte, rather than being lost.
    void string(const std::string& s) {
        const bool ascii = std::all_of(s.begin(), s.end(), [](char c) { return (unsigned char)c < 0x80; });
        if (!ascii) {
            std::u16string units;
            try {
                units = boost::locale::conv::utf_to_utf<char16_t>(s.data(), s.data() + s.size(), boost::locale::conv::stop);
            } catch (const boost::locale::conv::conversion_error&) {
                units.clear();
            }
            if (!units.empty()) {
                marker(0x60, units.size());
                for (char16_t u : units) putBigEndian(bytes_, uint64_t(u), 2);
                return;
            }
        }
        marker(0x50, s.size());
        bytes_.insert(bytes_.end(), s.begin(), s.end());
    }
    void doubleBits(double v) {
        uint64_t bits;
        std::memcpy(&bits, &v, 8);
        putBigEndian(bytes_, bits, 8);
    }
    void real(double v) {
        uint64_t bits;
        std::memcpy(&bits, &v, 8);
        if (bits == 0) {  // +0.0 only: -0.0 keeps its sign in the 8-byte form
            bytes_.insert(bytes_.end(), {0x22, 0, 0, 0, 0});
            return;
        }
        bytes_.push_back(0x23);
        doubleBits(v);
    }
    void refs(const std::vector<int>& numbers) {
        for (int r : numbers) putBigEndian(bytes_, uint64_t(r), refSize_);
    }
    void array(const Array& a, int self) {
        std::vector<int> numbers;
        int next = self + 1;
        for (const auto& v : a) {
            numbers.push_back(next);
            next += countAny(v);
        }
        marker(0xA0, a.size());
        refs(numbers);
        for (size_t i = 0; i < a.size(); ++i) write(a[i], numbers[i]);
    }
    void dictionary(const Dictionary& d, int self) {
        std::vector<int> numbers;
        int next = self + 1;
        for (size_t i = 0; i < d.size(); ++i) numbers.push_back(next++);
        for (const auto& [key, v] : d) {
            numbers.push_back(next);
            next += countAny(v);
        }
        marker(0xD0, d.size());
        refs(numbers);
        size_t i = 0;
        for (const auto& entry : d) write(std::string(entry.first), numbers[i++]);
        for (const auto& entry : d) write(entry.second, numbers[i++]);
    }

    int refSize_;
    std::vector<uint64_t> offsets_;
};

// --- reading ---------------------------------------------------------------------------

class Reader {
public:
    Reader(const unsigned char* data, long long size, bool uids = false) : data_(data), size_(size), uids_(uids) {
        if (size_ < 8 + 32) outOfBounds();
        const unsigned char* trailer = data_ + size_ - 32;
        offsetSize_ = trailer[6];
        refSize_ = trailer[7];
        const uint64_t tablePos = bigEndian(trailer + 24, 8);
        if (tablePos > uint64_t(size_ - 32)) outOfBounds();
        tableEnd_ = int64_t(tablePos);
        if (offsetSize_ == 0) throw Error("Plist: offset entry size 0");
        const int64_t tableBytes = size_ - 32 - tableEnd_;
        if (tableBytes % offsetSize_ != 0) outOfBounds();
        const int64_t entries = tableBytes / offsetSize_;
        offsets_.reserve(size_t(entries));
        for (int64_t i = 0; i < entries; ++i) offsets_.push_back(bigEndian(data_ + tableEnd_ + i * offsetSize_, offsetSize_));
        onPath_.assign(offsets_.size(), false);
    }

    boost::any object(uint64_t number, int depth) {
        if (number >= offsets_.size()) outOfBounds();
        if (depth > kMaxDepth) throw Error("Plist: nesting too deep");
        if (++decoded_ > kMaxDecodedObjects) throw Error("Plist: too many objects");
        const int64_t pos = position(number);
        const unsigned char marker = data_[pos];
        switch (marker >> 4) {
            case 0x0:
                if (marker == 0x08) return false;
                if (marker == 0x09) return true;
                if (marker == 0x00) throw Error("Plist: null byte encountered, unsure how to parse");
                if (marker == 0x0F) throw Error("Plist: fill byte encountered, unsure how to parse");
                throw Error(std::string("Plist: unknown header ") + char(marker));
            case 0x1: {
                int bytes = 0;
                return (long long)integerAt(pos, bytes);
            }
            case 0x2: {
                const int n = 1 << (marker & 15);
                if (n != 4 && n != 8) throw Error("This type is not supported");
                need(pos + 1, n);
                const uint64_t bits = bigEndian(data_ + pos + 1, n);
                if (n == 4) {
                    float f;
                    const uint32_t b32 = uint32_t(bits);
                    std::memcpy(&f, &b32, 4);
                    return double(f);
                }
                double d;
                std::memcpy(&d, &bits, 8);
                return d;
            }
            case 0x3: {
                need(pos + 1, 8);
                const uint64_t bits = bigEndian(data_ + pos + 1, 8);
                double seconds;
                std::memcpy(&seconds, &bits, 8);
                Date date(1, 1, 1970, 0, 0, 0, true);
                date.setTimeFromAppleEpoch(seconds);
                return date;
            }
            case 0x4: {
                int64_t start;
                const int64_t count = countAt(pos, start);
                need(start, count);
                spend(count);
                return std::vector<char>(data_ + start, data_ + start + count);
            }
            case 0x5: {
                int64_t start;
                const int64_t count = countAt(pos, start);
                need(start, count);
                spend(count);
                return std::string(reinterpret_cast<const char*>(data_ + start), size_t(count));
            }
            case 0x6: {
                int64_t start;
                const int64_t count = countAt(pos, start);
                if (count > size_) outOfBounds();
                need(start, 2 * count);
                spend(2 * count);
                std::u16string units(static_cast<size_t>(count), u'\0');
                for (int64_t i = 0; i < count; ++i) units[size_t(i)] = char16_t(bigEndian(data_ + start + 2 * i, 2));
                return boost::locale::conv::utf_to_utf<char>(units.data(), units.data() + units.size(),
                                                             boost::locale::conv::stop);
            }
            case 0x8: {
                const int n = (marker & 15) + 1;
                if (!uids_ || n > 8) throw Error("This type is not supported");
                need(pos + 1, n);
                return UID{bigEndian(data_ + pos + 1, n)};
            }
            case 0xA: {
                const std::vector<uint64_t> refs = references(number, pos, false);
                Guard guard(*this, number);
                Array out;
                out.reserve(refs.size());
                for (uint64_t r : refs) out.push_back(object(r, depth + 1));
                return out;
            }
            case 0xD: {
                const std::vector<uint64_t> refs = references(number, pos, true);
                Guard guard(*this, number);
                Dictionary out;
                const size_t pairs = refs.size() / 2;
                for (size_t i = 0; i < pairs; ++i) {
                    boost::any key = object(refs[i], depth + 1);
                    if (key.type() != typeid(std::string))
                        throw Error("Error parsing dictionary.  Key can't be parsed as a string");
                    out[boost::any_cast<const std::string&>(key)] = object(refs[pairs + i], depth + 1);
                }
                return out;
            }
            default:
                throw Error("This type is not supported");
        }
    }

private:
    void spend(int64_t bytes) {
        if ((decodedBytes_ += bytes) > kMaxDecodedBytes) throw Error("Plist: too much text and data");
    }

    // Marks a container as being decoded, so a reference back to it is refused.
    struct Guard {
        Guard(Reader& r, uint64_t n) : reader(r), number(n) {
            if (reader.onPath_[n]) throw Error("Plist: object refers to itself");
            reader.onPath_[n] = true;
        }
        ~Guard() { reader.onPath_[number] = false; }
        Reader& reader;
        uint64_t number;
    };

    static uint64_t bigEndian(const unsigned char* p, int bytes) {
        uint64_t v = 0;
        for (int i = 0; i < bytes; ++i) v = (v << 8) | p[i];
        return v;
    }
    // The range must lie in the object table.
    void need(int64_t start, int64_t length) const {
        if (start < 0 || length < 0 || start > tableEnd_ || length > tableEnd_ - start) outOfBounds();
    }
    int64_t position(uint64_t number) const {
        const uint64_t pos = offsets_[number];
        if (pos >= uint64_t(tableEnd_)) outOfBounds();
        return int64_t(pos);
    }
    // Integer at pos: 2^n bytes big-endian, of a longer one the low 8 bytes.
    uint64_t integerAt(int64_t pos, int& bytes) const {
        need(pos, 1);
        const int n = data_[pos] & 15;
        const int64_t length = int64_t(1) << n;
        need(pos + 1, length);
        bytes = int(length);
        const int take = length > 8 ? 8 : int(length);
        return bigEndian(data_ + pos + 1 + length - take, take);
    }
    int64_t countAt(int64_t pos, int64_t& payload) const {
        const int low = data_[pos] & 15;
        if (low < 15) {
            payload = pos + 1;
            return low;
        }
        int bytes = 0;
        const uint64_t count = integerAt(pos + 1, bytes);
        payload = pos + 2 + bytes;
        if (count > uint64_t(size_)) outOfBounds();  // also catches negative 8-byte counts
        return int64_t(count);
    }
    std::vector<uint64_t> references(uint64_t, int64_t pos, bool dictionary) const {
        int64_t start;
        int64_t count = countAt(pos, start);
        if (dictionary) count *= 2;
        if (count == 0 || refSize_ == 0) return {};
        if (refSize_ > 8) throw Error("This type is not supported");
        need(start, count * refSize_);
        std::vector<uint64_t> refs(static_cast<size_t>(count));
        for (int64_t i = 0; i < count; ++i) refs[size_t(i)] = bigEndian(data_ + start + i * refSize_, refSize_);
        return refs;
    }

    const unsigned char* data_;
    int64_t size_;
    int64_t tableEnd_ = 0;
    int offsetSize_ = 0;
    int refSize_ = 0;
    std::vector<uint64_t> offsets_;
    std::vector<bool> onPath_;
    int64_t decoded_ = 0;
    int64_t decodedBytes_ = 0;
    bool uids_ = false;
};

std::vector<unsigned char> encode(const boost::any& value) {
    PlistHelperData d;
    writePlistBinary(d, value);
    return std::move(d.objectBytes);
}

}  // namespace

int countAny(const boost::any& value) {
    if (value.type() == typeid(Dictionary)) {
        int n = 1;
        for (const auto& [key, v] : boost::any_cast<const Dictionary&>(value)) n += 1 + countAny(v);
        return n;
    }
    if (value.type() == typeid(Array)) {
        int n = 1;
        for (const auto& v : boost::any_cast<const Array&>(value)) n += countAny(v);
        return n;
    }
    return 1;
}

void writePlistBinary(PlistHelperData& data, const boost::any& value) {
    Writer w(countAny(value));
    w.write(value, 0);
    data = PlistHelperData{};
    w.finish(data);
}

void writePlistBinary(std::ostream& stream, const boost::any& value) {
    const std::vector<unsigned char> bytes = encode(value);
    stream.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

void writePlistBinary(std::vector<char>& out, const boost::any& value) {
    const std::vector<unsigned char> bytes = encode(value);
    out.assign(bytes.begin(), bytes.end());
}

void writePlistBinary(const char* fileName, const boost::any& value) {
    const std::vector<unsigned char> bytes = encode(value);  // before the file is touched
    std::ofstream file(fileName ? fileName : "", std::ios::binary | std::ios::trunc);
    if (!file) throw Error(std::string("Plist: can't create file ") + (fileName ? fileName : ""));
    file.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    file.close();
    if (!file) throw Error(std::string("Plist: can't write file ") + fileName);
}

boost::any parseBinaryPlist(const unsigned char* data, long long size) {
    Reader reader(data, size);
    return reader.object(0, 0);
}

boost::any parseBinaryPlistWithUIDs(const unsigned char* data, long long size) {
    Reader reader(data, size, true);
    return reader.object(0, 0);
}

}  // namespace Plist
