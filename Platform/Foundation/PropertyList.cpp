/*
 * Converts Value trees to property-list bytes and back, with boost::any trees as the form in
 * between that the Plist library writes and parses. Writing goes through serialised, which builds
 * the any tree with toAny and hands it to the encoder it was given. Reading goes through
 * converted, which lets the given reader fill an any and then turns that into a Value with
 * fromAny. Trouble on the way travels as exceptions; these two functions catch Unsupported and
 * std::exception and answer with an Error and an empty optional. The two file methods put
 * FileManager before or after the same paths.
 */
#include "Platform/Foundation/PropertyList.h"

#include <cmath>

#include <vexa/utils/Plist/Plist.h>
#include <vexa/utils/Plist/PlistBinary.h>

#include "Platform/Foundation/FileManager.h"

namespace ns {

namespace {

constexpr int kCannotWrite = 3851;  // the platform's property-list write error
constexpr int kCannotRead = 3840;   // the platform's property-list read error

// Thrown by toAny and fromAny. It does not derive from std::exception, so serialised and converted
// need a catch clause of its own for it. The text finishes their message, as in "Property list
// invalid: cannot store a null value".
struct Unsupported {
    std::string what;
};

// With `uids`, a dictionary of the one key "CF$UID" holding a number is written as a UID.
boost::any toAny(const Value& v, int depth, bool uids = false) {
    // The root has depth 0, so a value at depth kMaxDepth still passes and the next level down
    // throws. This bounds the recursion.
    if (depth > Plist::kMaxDepth) throw Unsupported{"nested too deeply"};
    switch (v.kind()) {
        case Value::Kind::Bool: return *v.asBool();
        // boost::any remembers the exact type it was given, so the cast settles on long long
        // whatever type int64_t is on the platform.
        case Value::Kind::Integer: return (long long)*v.asInteger();
        case Value::Kind::Real: return *v.asReal();
        case Value::Kind::String: return *v.asString();
        case Value::Kind::Data: {
            const Data& d = *v.asData();
            return std::vector<char>(d.begin(), d.end());
        }
        case Value::Kind::Date: {
            Plist::Date date;
            // floor rounds towards the past on both sides of the epoch: 12.9 becomes 12 and -0.5
            // becomes -1, where a plain cast would give 0.
            date.setTimeFromAppleEpoch(std::floor(v.asDate()->timeIntervalSinceReferenceDate()));
            return date;
        }
        case Value::Kind::Array: {
            Plist::Array out;
            out.reserve(v.asArray()->size());
            for (const auto& e : *v.asArray()) out.push_back(toAny(e, depth + 1, uids));
            return out;
        }
        case Value::Kind::Dictionary: {
            const Dictionary& d = *v.asDictionary();
            // With `uids` set, {"CF$UID": 5} becomes UID 5. A second key, a value that is not an
            // integer, or a negative number such as -1 makes it an ordinary dictionary, which is
            // then converted entry by entry below.
            if (const Value* uid = uids && d.size() == 1 ? find(d, PropertyListSerialization::kUIDKey) : nullptr;
                uid && uid->asInteger() && *uid->asInteger() >= 0)
                return Plist::UID{uint64_t(*uid->asInteger())};
            Plist::Dictionary out;
            for (const auto& [k, e] : d) out.emplace(k, toAny(e, depth + 1, uids));
            return out;
        }
        case Value::Kind::Null: throw Unsupported{"a null value"};
        case Value::Kind::Object: throw Unsupported{"an object reference"};
    }
    throw Unsupported{"an unknown value"};
}

// Takes the parsed values apart as it goes: a large datum is held twice only while it is copied,
// never beside the whole of the other form.
Value fromAny(boost::any& a) {
    const std::type_info& t = a.type();
    if (t == typeid(Plist::Dictionary)) {
        Dictionary out;
        for (auto& [k, e] : boost::any_cast<Plist::Dictionary&>(a)) {
            out.emplace(k, fromAny(e));
            // Empties each parsed child once it is converted, so the any tree shrinks while the
            // Value tree grows. The caller's any is therefore used up by the call.
            e = boost::any();
        }
        return out;
    }
    if (t == typeid(Plist::Array)) {
        Array out;
        for (auto& e : boost::any_cast<Plist::Array&>(a)) {
            out.push_back(fromAny(e));
            e = boost::any();
        }
        return out;
    }
    if (t == typeid(std::string)) return boost::any_cast<const std::string&>(a);
    if (t == typeid(long long)) return boost::any_cast<long long>(a);
    // boost::any_cast needs the exact stored type, so int, long and long long are tested apart
    // even where two of them have the same width.
    if (t == typeid(int)) return boost::any_cast<int>(a);
    if (t == typeid(long)) return boost::any_cast<long>(a);
    if (t == typeid(short)) return int(boost::any_cast<short>(a));
    if (t == typeid(double)) return boost::any_cast<double>(a);
    if (t == typeid(float)) return boost::any_cast<float>(a);
    if (t == typeid(bool)) return boost::any_cast<bool>(a);
    if (t == typeid(std::vector<char>)) {
        auto& d = boost::any_cast<std::vector<char>&>(a);
        Data out(d.begin(), d.end());
        // The swap gives the buffer to a temporary that dies on this line; clear() would keep the
        // capacity allocated.
        std::vector<char>().swap(d);
        return out;
    }
    if (t == typeid(Plist::Date))
        return Date::dateWithTimeIntervalSinceReferenceDate(boost::any_cast<const Plist::Date&>(a).timeAsAppleEpoch());
    // Only the keyed-archive reader lets these through.
    if (t == typeid(Plist::UID))
        return Dictionary{{PropertyListSerialization::kUIDKey, int64_t(boost::any_cast<Plist::UID>(a).value)}};
    throw Unsupported{std::string("a value of type ") + t.name()};
}

// Both encodings fail the same way: what cannot be stored, or what the writer threw.
template <typename Writer>
std::optional<Data> serialised(const Value& value, Error* error, Writer write, bool uids = false) {
    try {
        // The tree is built inside the try because toAny throws for values that cannot be stored;
        // the writer is not called in that case.
        const boost::any any = toAny(value, 0, uids);
        std::vector<char> out;
        write(out, any);
        return Data(out.begin(), out.end());
    } catch (const Unsupported& u) {
        setError(error, CocoaErrorDomain, kCannotWrite, "Property list invalid: cannot store " + u.what);
    } catch (const std::exception& e) {
        setError(error, CocoaErrorDomain, kCannotWrite, std::string("Property list invalid: ") + e.what());
    }
    return std::nullopt;
}

}  // namespace

std::optional<Data> PropertyListSerialization::dataWithPropertyList(const Value& value, Error* error) {
    return serialised(value, error,
                      [](std::vector<char>& out, const boost::any& any) { Plist::writePlistXML(out, any); });
}

std::optional<Data> PropertyListSerialization::binaryDataWithPropertyList(const Value& value, Error* error) {
    return serialised(value, error,
                      [](std::vector<char>& out, const boost::any& any) { Plist::writePlistBinary(out, any); });
}

std::optional<Data> PropertyListSerialization::binaryDataKeepingUIDsWithPropertyList(const Value& value, Error* error) {
    return serialised(
        value, error, [](std::vector<char>& out, const boost::any& any) { Plist::writePlistBinary(out, any); }, true);
}

namespace {

// Runs `read`, which fills the parsed form, then converts it; every failure said the same way.
template <typename Read>
std::optional<Value> converted(Error* error, Read read) {
    try {
        boost::any any;
        read(any);
        // Catches a reader that returned without throwing but left nothing behind. fromAny would
        // otherwise match no type and report an unsupported value instead.
        if (any.empty()) {
            setError(error, CocoaErrorDomain, kCannotRead, "The data is not a property list");
            return std::nullopt;
        }
        return fromAny(any);
    } catch (const Unsupported& u) {
        setError(error, CocoaErrorDomain, kCannotRead, "The property list holds " + u.what);
    } catch (const std::exception& e) {
        setError(error, CocoaErrorDomain, kCannotRead, std::string("The data is not a property list: ") + e.what());
    }
    return std::nullopt;
}

}  // namespace

std::optional<Value> PropertyListSerialization::binaryPropertyListKeepingUIDsWithData(const Data& data, Error* error) {
    // The size is tested first, so that begin() + 8 stays within the data. XML is turned down
    // here, unlike in propertyListWithData.
    if (data.size() < 8 || std::string(data.begin(), data.begin() + 8) != "bplist00") {
        setError(error, CocoaErrorDomain, kCannotRead, "The data is not a binary property list");
        return std::nullopt;
    }
    return converted(error, [&](boost::any& any) {
        any = Plist::parseBinaryPlistWithUIDs(data.data(), (long long)data.size());
    });
}

std::optional<Value> PropertyListSerialization::propertyListWithData(const Data& data, Error* error) {
    return converted(error, [&](boost::any& any) {
        Plist::readPlist(reinterpret_cast<const char*>(data.data()), (long long)data.size(), any);
    });
}

bool PropertyListSerialization::writePropertyList(const Value& value, const std::string& path, bool atomically,
                                                  Error* error) {
    auto data = dataWithPropertyList(value, error);
    // serialised has already filled in the error, and no file has been touched at this point.
    if (!data) return false;
    return FileManager::defaultManager().writeData(*data, path, atomically, error);
}

std::optional<Value> PropertyListSerialization::propertyListWithContentsOfFile(const std::string& path,
                                                                                Error* error, uint64_t maxBytes) {
    auto data = FileManager::defaultManager().contentsAtPath(path, error, maxBytes);
    if (!data) return std::nullopt;
    // Parsed inside the bytes read, which go before the values are converted: a file near its cap
    // is held about once, not three times over.
    return converted(error, [&](boost::any& any) {
        Plist::readPlistInPlace(reinterpret_cast<char*>(data->data()), (long long)data->size(), any);
        // Must come after the parse, which works inside these bytes, and before converted goes on
        // to fromAny.
        Data().swap(*data);
    });
}

}  // namespace ns
