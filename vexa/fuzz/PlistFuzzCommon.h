#pragma once

#include <vexa/utils/Plist/Plist.h>

#include <cstdlib>
#include <vector>

#include <boost/locale/encoding_errors.hpp>

// Reads the bytes; what reads must write back, and the binary form must be stable.
inline void fuzzPlist(const char* bytes, size_t size) {
    boost::any value;
    try {
        Plist::readPlist(bytes, (long long)size, value);
    } catch (const Plist::Error&) {
        return;
    } catch (const boost::locale::conv::conversion_error&) {
        return;
    }
    std::vector<char> xml, first, second;
    Plist::writePlistXML(xml, value);
    Plist::writePlistBinary(first, value);
    boost::any again;
    Plist::readPlist(first.data(), (long long)first.size(), again);
    Plist::writePlistBinary(second, again);
    if (first != second) std::abort();
}
