#pragma once

#include <vexa/utils/Plist/Plist.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <boost/locale/encoding_errors.hpp>

// Whether the XML form carries the value unchanged: it ends a string at a zero byte, reads
// a raw carriage return as a line feed, and has room for the years 0 to 9999 only.
inline bool xmlKeepsExactly(const boost::any& value) {
    auto plainText = [](const std::string& s) { return s.find('\0') == s.npos && s.find('\r') == s.npos; };
    if (value.type() == typeid(std::string)) return plainText(boost::any_cast<const std::string&>(value));
    if (value.type() == typeid(Plist::Date)) {
        const int64_t t = boost::any_cast<const Plist::Date&>(value).timeAsEpoch();
        return t >= -62167219200LL && t <= 253402300799LL;
    }
    if (value.type() == typeid(Plist::Array)) {
        for (const auto& v : boost::any_cast<const Plist::Array&>(value))
            if (!xmlKeepsExactly(v)) return false;
    }
    if (value.type() == typeid(Plist::Dictionary)) {
        for (const auto& [key, v] : boost::any_cast<const Plist::Dictionary&>(value))
            if (!plainText(key) || !xmlKeepsExactly(v)) return false;
    }
    return true;
}

// Equal trees of the kinds the readers produce; reals bit for bit, except that all NaNs are
// alike (the XML form writes them as one word).
inline bool sameValue(const boost::any& a, const boost::any& b) {
    const std::type_info& t = a.type();
    if (t != b.type()) return false;
    if (t == typeid(Plist::Dictionary)) {
        const auto& x = boost::any_cast<const Plist::Dictionary&>(a);
        const auto& y = boost::any_cast<const Plist::Dictionary&>(b);
        if (x.size() != y.size()) return false;
        for (auto i = x.begin(), j = y.begin(); i != x.end(); ++i, ++j)
            if (i->first != j->first || !sameValue(i->second, j->second)) return false;
        return true;
    }
    if (t == typeid(Plist::Array)) {
        const auto& x = boost::any_cast<const Plist::Array&>(a);
        const auto& y = boost::any_cast<const Plist::Array&>(b);
        if (x.size() != y.size()) return false;
        for (size_t i = 0; i < x.size(); ++i)
            if (!sameValue(x[i], y[i])) return false;
        return true;
    }
    if (t == typeid(double)) {
        const double x = boost::any_cast<double>(a), y = boost::any_cast<double>(b);
        return (std::isnan(x) && std::isnan(y)) || std::memcmp(&x, &y, sizeof x) == 0;
    }
    if (t == typeid(long long)) return boost::any_cast<long long>(a) == boost::any_cast<long long>(b);
    if (t == typeid(bool)) return boost::any_cast<bool>(a) == boost::any_cast<bool>(b);
    if (t == typeid(std::string)) return boost::any_cast<const std::string&>(a) == boost::any_cast<const std::string&>(b);
    if (t == typeid(Plist::Date)) return boost::any_cast<const Plist::Date&>(a) == boost::any_cast<const Plist::Date&>(b);
    if (t == typeid(std::vector<char>))
        return boost::any_cast<const std::vector<char>&>(a) == boost::any_cast<const std::vector<char>&>(b);
    return false;
}

// Reads the bytes; what reads must write back, the binary form must be stable, and the XML
// form must read back to the same value wherever it can carry it. Read in place (inside a copy
// of the bytes, which the reading overwrites), they must give the same value or the same refusal.
inline void fuzzPlist(const char* bytes, size_t size) {
    const auto read = [size](auto reader, auto* from, boost::any& into) {
        try {
            reader(from, (long long)size, into);
        } catch (const Plist::Error&) {
            return false;
        } catch (const boost::locale::conv::conversion_error&) {
            return false;
        }
        return true;
    };
    boost::any value, inPlace;
    std::vector<char> copy(bytes, bytes + size);
    const bool readable = read([](const char* b, long long n, boost::any& v) { Plist::readPlist(b, n, v); }, bytes, value);
    const bool readableInPlace =
        read([](char* b, long long n, boost::any& v) { Plist::readPlistInPlace(b, n, v); }, copy.data(), inPlace);
    if (readable != readableInPlace) std::abort();
    if (!readable) return;
    if (!sameValue(value, inPlace)) std::abort();
    std::vector<char> xml, first, second;
    Plist::writePlistXML(xml, value);
    Plist::writePlistBinary(first, value);
    boost::any again;
    Plist::readPlist(first.data(), (long long)first.size(), again);
    Plist::writePlistBinary(second, again);
    if (first != second) std::abort();
    if (xmlKeepsExactly(value)) {
        boost::any fromXml;
        Plist::readPlist(xml.data(), (long long)xml.size(), fromXml);
        if (!sameValue(value, fromXml)) std::abort();
    }
}
