#pragma once

#include <cstdint>
#include <iosfwd>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include <boost/any.hpp>
#include <pugixml.hpp>

// Property lists in the XML form and the binary form "bplist00". A value is a boost::any
// holding one of: Dictionary, Array, std::string, an integer (int, long long, long, short;
// read back as long long), a real (double, float; read back as double), bool, Plist::Date,
// or std::vector<char> (data). All failures are exceptions.
namespace Plist {

using Dictionary = std::map<std::string, boost::any>;
using Array = std::vector<boost::any>;

class Error : public std::runtime_error {
public:
    explicit Error(const char* message) : std::runtime_error(message) {}
    explicit Error(const std::string& message) : std::runtime_error(message) {}
};

// Whole seconds since 1970-01-01T00:00:00 UTC.
class Date {
public:
    Date();  // now
    Date(int month, int day, int year, int hour, int minute, int second, bool utc);

    void setToCurrentTime();
    // Fields outside their ranges carry over as the C library's mktime does (month 13 is
    // January of the next year). Throws Error when the moment cannot be represented.
    void set(int month, int day, int year, int hour, int minute, int second, bool utc);

    int64_t timeAsEpoch() const { return time_; }
    int64_t secondsSinceDate(const Date& other) const { return time_ - other.time_; }
    static int compare(const Date& a, const Date& b) { return a.time_ < b.time_ ? -1 : a.time_ > b.time_ ? 1 : 0; }
    bool operator<(const Date& o) const { return time_ < o.time_; }
    bool operator>(const Date& o) const { return time_ > o.time_; }
    bool operator==(const Date& o) const { return time_ == o.time_; }

    // "YYYY-MM-DDTHH:MM:SSZ" in UTC.
    std::string timeAsXMLConvention() const;
    void setTimeFromXMLConvention(const std::string& text);
    // Seconds since 2001-01-01T00:00:00 UTC.
    double timeAsAppleEpoch() const;
    void setTimeFromAppleEpoch(double seconds);

private:
    int64_t time_ = 0;
};

// Reading: either form; on failure result keeps its previous value.
void readPlist(const char* data, long long size, boost::any& result);
// The same, the XML form parsed inside the given bytes, which it overwrites: a large file is not
// held twice.
void readPlistInPlace(char* data, long long size, boost::any& result);
void readPlist(std::istream& stream, boost::any& result);

// Writing the XML form. A value that cannot be written throws before anything is written;
// a file that cannot be created throws Error.
void writePlistXML(std::ostream& stream, const boost::any& value);
void writePlistXML(std::vector<char>& out, const boost::any& value);
void writePlistXML(const char* fileName, const boost::any& value);
void writePlistXML(pugi::xml_document& document, const boost::any& value);

void writeXMLNode(pugi::xml_node& parent, const boost::any& value);
void writeXMLDictionary(pugi::xml_node& parent, const Dictionary& dictionary);
void writeXMLArray(pugi::xml_node& parent, const Array& array);

boost::any parse(pugi::xml_node& node);
Dictionary parseDictionary(pugi::xml_node& node);
Array parseArray(pugi::xml_node& node);
Date parseDate(pugi::xml_node& node);

// RFC 4648 base64 with a line feed after every 72 characters.
void base64Encode(std::string& out, const std::vector<char>& data);
// Skips characters outside the alphabet; stops at "=".
std::vector<char> base64Decode(const char* text);

// Binary form.
void writePlistBinary(std::ostream& stream, const boost::any& value);
void writePlistBinary(std::vector<char>& out, const boost::any& value);
void writePlistBinary(const char* fileName, const boost::any& value);

// Deepest nesting of containers the readers accept.
constexpr int kMaxDepth = 512;

}  // namespace Plist
