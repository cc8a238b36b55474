#include "Platform/Foundation/KeyedUnarchiver.h"

#include <algorithm>
#include <cstdio>
#include <new>
#include <vector>

#include "Platform/Foundation/PropertyList.h"

namespace ns {

namespace {

constexpr int kCannotRead = 4864;  // the platform's "cannot decode" error
constexpr int kMaxDepth = 64;
// What reading one archive may take in memory, in bytes. Objects are decoded once and kept for
// the next reference, but every reference to a shared one still copies it into the result, so
// an archive of a few hundred bytes could otherwise stand for gigabytes: every value made, the
// kept ones and each copy, counts here at what it really takes, not only what the result holds
// (a cap on the result alone let an 832-byte preset take 0.7 GB). A preset decodes to kilobytes.
constexpr uint64_t kMaxDecodedBytes = uint64_t(64) << 20;
// A value in its array or dictionary: the value itself and, for a dictionary, its node and key.
constexpr uint64_t kValueCost = sizeof(Value) + sizeof(std::string) + 4 * sizeof(void*);

const std::set<std::string>& foundationClasses() {
    static const std::set<std::string> names = {"NSArray", "NSMutableArray", "NSDictionary", "NSMutableDictionary",
                                                "NSString", "NSMutableString", "NSNumber", "NSValue", "NSNull"};
    return names;
}

struct Refused {
    std::string why;
};

class Decoder {
public:
    Decoder(const Array& objects, const std::set<std::string>& allowed) : objects_(objects), allowed_(allowed) {
        onPath_.assign(objects.size(), false);
        done_.resize(objects.size());
    }

    // What a value costs and how many objects deep it goes.
    struct Tally {
        uint64_t cost = 0;
        int height = 0;
    };

    // The value a reference (or a plain value) stands for; `tally` grows by what it adds.
    Value decode(const Value& v, int depth, Tally& tally) {
        if (const auto uid = uidOf(v)) {
            const Decoded& d = object(*uid, depth);
            // A shared object met first near the top may be met again further down.
            if (depth + d.tally.height - 1 > kMaxDepth) throw Refused{"objects nested too deep"};
            charge(tally, d.tally.cost);
            tally.height = std::max(tally.height, d.tally.height);
            return d.value;
        }
        charge(tally, costOf(v));
        return v;
    }

private:
    struct Decoded {
        Value value;
        Tally tally;
    };

    // Adds to what a value costs and to what the whole read has taken so far.
    void charge(Tally& tally, uint64_t more) {
        tally.cost += more;
        spent_ += more;
        if (spent_ > kMaxDecodedBytes) throw Refused{"more objects than an archive may expand to"};
    }

    // For a value stored in place; its size is bounded by the archive's own.
    static uint64_t costOf(const Value& v) {
        uint64_t cost = kValueCost;
        if (const std::string* s = v.asString()) cost += s->size();
        if (const Data* d = v.asData()) cost += d->size();
        if (const Array* a = v.asArray())
            for (const auto& e : *a) cost += costOf(e);
        if (const Dictionary* d = v.asDictionary())
            for (const auto& [key, e] : *d) cost += key.size() + costOf(e);
        return cost;
    }

    static std::optional<uint64_t> uidOf(const Value& v) {
        const Dictionary* d = v.asDictionary();
        if (!d || d->size() != 1) return std::nullopt;
        const Value* n = find(*d, PropertyListSerialization::kUIDKey);
        if (!n || !n->asInteger() || *n->asInteger() < 0) return std::nullopt;
        return uint64_t(*n->asInteger());
    }

    const Value& at(uint64_t uid) const {
        if (uid >= objects_.size()) throw Refused{"a reference to object " + std::to_string(uid) + " of " + std::to_string(objects_.size())};
        return objects_[uid];
    }

    // Each object is decoded once; a shared one is handed out again from here.
    const Decoded& object(uint64_t uid, int depth) {
        if (depth > kMaxDepth) throw Refused{"objects nested too deep"};
        const Value& raw = at(uid);
        if (done_[uid]) return *done_[uid];
        Decoded out;
        if (const std::string* s = raw.asString(); s && *s == "$null") {
            charge(out.tally, kValueCost);
        } else if (const Dictionary* fields = raw.asDictionary()) {
            const Value* classRef = find(*fields, "$class");
            if (!classRef) throw Refused{"an object without a class"};
            if (onPath_[uid]) throw Refused{"an object that contains itself"};
            onPath_[uid] = true;
            Tally inner;
            out.value = instance(*fields, className(*classRef), depth, inner);
            charge(inner, kValueCost);
            out.tally = inner;
            onPath_[uid] = false;
        } else {
            out.value = raw;
            charge(out.tally, costOf(raw));
        }
        ++out.tally.height;
        done_[uid] = std::move(out);
        return *done_[uid];
    }

    std::string className(const Value& ref) {
        const auto uid = uidOf(ref);
        if (!uid) throw Refused{"a class that is no reference"};
        const Dictionary* d = at(*uid).asDictionary();
        const Value* name = d ? find(*d, "$classname") : nullptr;
        if (!name || !name->asString()) throw Refused{"a class without a name"};
        return *name->asString();
    }

    Array list(const Dictionary& fields, const char* key, int depth, Tally& tally) {
        Array out;
        const Value* v = find(fields, key);
        if (!v) return out;
        const Array* a = v->asArray();
        if (!a) throw Refused{std::string("\"") + key + "\" that is no array"};
        for (const auto& e : *a) out.push_back(decode(e, depth + 1, tally));
        return out;
    }

    Value instance(const Dictionary& fields, const std::string& name, int depth, Tally& tally) {
        if (!foundationClasses().count(name) && !allowed_.count(name)) throw Refused{"an object of the class " + name};
        if (name == "NSArray" || name == "NSMutableArray") return list(fields, "NS.objects", depth, tally);
        if (name == "NSDictionary" || name == "NSMutableDictionary") {
            const Array keys = list(fields, "NS.keys", depth, tally), values = list(fields, "NS.objects", depth, tally);
            if (keys.size() != values.size()) throw Refused{"a dictionary whose keys and objects differ in number"};
            Dictionary out;
            for (size_t i = 0; i < keys.size(); ++i) {
                if (!keys[i].asString()) throw Refused{"a dictionary key that is no string"};
                out.insert_or_assign(*keys[i].asString(), values[i]);
            }
            return out;
        }
        if (name == "NSString" || name == "NSMutableString") {
            const Value* s = find(fields, "NS.string");
            if (!s || !s->asString()) throw Refused{"a string object without its text"};
            return *s;
        }
        if (name == "NSNull") return Value();
        if (name == "NSValue") {
            const Value* p = find(fields, "NS.pointval");
            double x = 0, y = 0;
            if (!p || !p->asString() || std::sscanf(p->asString()->c_str(), "{%lf, %lf}", &x, &y) != 2)
                throw Refused{"a value that is no point"};
            return Dictionary{{kClassNameKeyValue(), name}, {"x", x}, {"y", y}};
        }
        Dictionary out{{kClassNameKeyValue(), name}};
        for (const auto& [key, v] : fields)
            if (key != "$class") out.insert_or_assign(key, decode(v, depth + 1, tally));
        return out;
    }

    static const char* kClassNameKeyValue() { return KeyedUnarchiver::kClassNameKey; }

    const Array& objects_;
    const std::set<std::string>& allowed_;
    std::vector<bool> onPath_;
    std::vector<std::optional<Decoded>> done_;
    uint64_t spent_ = 0;
};

}  // namespace

std::optional<Value> KeyedUnarchiver::unarchivedObjectOfClasses(const std::set<std::string>& allowedClasses, const Data& data,
                                                                Error* error, const std::string& rootKey) {
    Error readError;
    const auto plist = PropertyListSerialization::binaryPropertyListKeepingUIDsWithData(data, &readError);
    if (!plist) {
        setError(error, CocoaErrorDomain, kCannotRead, "The archive cannot be read: " + readError.message);
        return std::nullopt;
    }
    try {
        const Dictionary* archive = plist->asDictionary();
        const Value* top = archive ? find(*archive, "$top") : nullptr;
        const Value* objects = archive ? find(*archive, "$objects") : nullptr;
        if (!top || !top->asDictionary() || !objects || !objects->asArray()) throw Refused{"no \"$top\" and \"$objects\""};
        const Value* root = find(*top->asDictionary(), rootKey);
        if (!root) throw Refused{"no \"" + rootKey + "\" object"};
        Decoder decoder(*objects->asArray(), allowedClasses);
        Decoder::Tally tally;
        return decoder.decode(*root, 0, tally);
    } catch (const Refused& r) {
        setError(error, CocoaErrorDomain, kCannotRead, "The archive holds " + r.why);
    } catch (const std::bad_alloc&) {
        setError(error, CocoaErrorDomain, kCannotRead, "The archive is too large to read");
    }
    return std::nullopt;
}

}  // namespace ns
