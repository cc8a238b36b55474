#include <vexa/utils/Plist/Plist.h>
#include <vexa/utils/Plist/PlistBinary.h>

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <limits>
#include <sstream>

namespace Plist {
namespace {

const char kBase64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

[[noreturn]] void cannotSerialize(const boost::any& value) {
    throw Error(std::string("Plist Error: Can't serialize type ") + value.type().name());
}

template <typename T> std::string numberText(T v) {
    std::ostringstream s;
    s.imbue(std::locale::classic());
    s << v;
    return s.str();
}

// The shortest text that reads back as the same double, so a value survives any number of
// saves. Every NaN is written alike: readers of the form know only "nan".
std::string realText(double v) {
    if (std::isnan(v)) return "nan";
    char text[32];
    const auto r = std::to_chars(text, text + sizeof text, v);
    return std::string(text, r.ptr);
}

void appendText(pugi::xml_node& parent, const char* name, const std::string& text) {
    pugi::xml_node n = parent.append_child(name);
    n.append_child(pugi::node_pcdata).set_value(text.c_str());
}

const char* firstText(pugi::xml_node& node) { return node.first_child().value(); }

// White space between the elements of a container is layout, not content.
bool isLayout(const pugi::xml_node& node) {
    if (node.type() != pugi::node_pcdata) return false;
    for (const char* p = node.value(); *p; ++p)
        if (*p != ' ' && *p != '\t' && *p != '\n' && *p != '\r') return false;
    return true;
}

pugi::xml_node nextItem(pugi::xml_node node) {
    while (node && isLayout(node)) node = node.next_sibling();
    return node;
}

pugi::xml_node firstItem(const pugi::xml_node& parent) { return nextItem(parent.first_child()); }

// As the C library's atof, without its dependence on the process locale.
double textToReal(const char* s) {
    while (*s == ' ' || (*s >= '\t' && *s <= '\r')) ++s;
    if (*s == '+') ++s;
    double v = 0.0;
    const auto r = std::from_chars(s, s + std::strlen(s), v);
    return r.ec == std::errc() ? v : 0.0;
}

long long textToInteger(const char* s) { return std::strtoll(s, nullptr, 10); }

boost::any parseAt(pugi::xml_node& node, int depth);

Dictionary parseDictionaryAt(pugi::xml_node& node, int depth) {
    Dictionary out;
    for (pugi::xml_node key = firstItem(node); key; key = nextItem(key.next_sibling())) {
        if (key.type() != pugi::node_element || std::strcmp(key.name(), "key") != 0)
            throw Error("Plist: XML dictionary key expected but not found");
        const std::string name = firstText(key);
        pugi::xml_node value = nextItem(key.next_sibling());
        if (!value) throw Error("Plist: XML dictionary value expected for key " + name + "but not found");
        if (value.type() == pugi::node_element && std::strcmp(value.name(), "key") == 0)
            throw Error("Plist: XML dictionary value expected for key " + name + "but found another key node");
        out[name] = parseAt(value, depth + 1);
        key = value;
    }
    return out;
}

Array parseArrayAt(pugi::xml_node& node, int depth) {
    Array out;
    for (pugi::xml_node child = firstItem(node); child; child = nextItem(child.next_sibling()))
        out.push_back(parseAt(child, depth + 1));
    return out;
}

boost::any parseAt(pugi::xml_node& node, int depth) {
    if (depth > kMaxDepth) throw Error("Plist: nesting too deep");
    const char* name = node.type() == pugi::node_element ? node.name() : "";
    if (!std::strcmp(name, "dict")) return parseDictionaryAt(node, depth);
    if (!std::strcmp(name, "array")) return parseArrayAt(node, depth);
    if (!std::strcmp(name, "string")) return std::string(firstText(node));
    if (!std::strcmp(name, "integer")) return textToInteger(firstText(node));
    if (!std::strcmp(name, "real")) return textToReal(firstText(node));
    if (!std::strcmp(name, "true")) return true;
    if (!std::strcmp(name, "false")) return false;
    if (!std::strcmp(name, "data")) return base64Decode(firstText(node));
    if (!std::strcmp(name, "date")) return parseDate(node);
    throw Error(std::string("Plist: XML unknown node type ") + name);
}

void saveDocument(const boost::any& value, std::ostream& out) {
    pugi::xml_document doc;
    writePlistXML(doc, value);
    doc.save(out, "\t", pugi::format_indent, pugi::encoding_auto);
}

}  // namespace

void writeXMLNode(pugi::xml_node& parent, const boost::any& value) {
    const std::type_info& t = value.type();
    if (t == typeid(int)) return appendText(parent, "integer", numberText(boost::any_cast<int>(value)));
    if (t == typeid(long long)) return appendText(parent, "integer", numberText(boost::any_cast<long long>(value)));
    if (t == typeid(long)) return appendText(parent, "integer", numberText(boost::any_cast<long>(value)));
    if (t == typeid(short)) return appendText(parent, "integer", numberText(boost::any_cast<short>(value)));
    if (t == typeid(Dictionary)) return writeXMLDictionary(parent, boost::any_cast<const Dictionary&>(value));
    if (t == typeid(std::string)) return appendText(parent, "string", boost::any_cast<const std::string&>(value));
    if (t == typeid(Array)) return writeXMLArray(parent, boost::any_cast<const Array&>(value));
    if (t == typeid(std::vector<char>)) {
        std::string text;
        base64Encode(text, boost::any_cast<const std::vector<char>&>(value));
        return appendText(parent, "data", text);
    }
    if (t == typeid(double)) return appendText(parent, "real", realText(boost::any_cast<double>(value)));
    if (t == typeid(float)) return appendText(parent, "real", realText(double(boost::any_cast<float>(value))));
    if (t == typeid(Date)) return appendText(parent, "date", boost::any_cast<const Date&>(value).timeAsXMLConvention());
    if (t == typeid(bool)) {
        parent.append_child(boost::any_cast<bool>(value) ? "true" : "false");
        return;
    }
    cannotSerialize(value);
}

void writeXMLDictionary(pugi::xml_node& parent, const Dictionary& dictionary) {
    pugi::xml_node dict = parent.append_child("dict");
    for (const auto& [key, value] : dictionary) {
        appendText(dict, "key", key);
        writeXMLNode(dict, value);
    }
}

void writeXMLArray(pugi::xml_node& parent, const Array& array) {
    pugi::xml_node node = parent.append_child("array");
    for (const auto& value : array) writeXMLNode(node, value);
}

void writePlistXML(pugi::xml_document& document, const boost::any& value) {
    pugi::xml_node decl = document.append_child(pugi::node_declaration);
    decl.append_attribute("version") = "1.0";
    decl.append_attribute("encoding") = "UTF-8";
    document.append_child(pugi::node_doctype)
        .set_value("plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" \"http://www.apple.com/DTDs/PropertyList-1.0.dtd\"");
    pugi::xml_node plist = document.append_child("plist");
    plist.append_attribute("version") = "1.0";
    writeXMLNode(plist, value);
}

void writePlistXML(std::ostream& stream, const boost::any& value) {
    std::ostringstream text;  // build completely first: a value that can't be written leaves the stream alone
    saveDocument(value, text);
    stream << text.str();
}

void writePlistXML(std::vector<char>& out, const boost::any& value) {
    std::ostringstream text;
    saveDocument(value, text);
    const std::string s = text.str();
    out.assign(s.begin(), s.end());
}

void writePlistXML(const char* fileName, const boost::any& value) {
    std::ostringstream text;  // encoded before the file is touched, so a failure keeps the old file
    saveDocument(value, text);
    std::ofstream file(fileName ? fileName : "", std::ios::binary | std::ios::trunc);
    if (!file) throw Error(std::string("Plist: can't create file ") + (fileName ? fileName : ""));
    file << text.str();
    file.close();
    if (!file) throw Error(std::string("Plist: can't write file ") + fileName);
}

boost::any parse(pugi::xml_node& node) { return parseAt(node, 0); }
Dictionary parseDictionary(pugi::xml_node& node) { return parseDictionaryAt(node, 0); }
Array parseArray(pugi::xml_node& node) { return parseArrayAt(node, 0); }

Date parseDate(pugi::xml_node& node) {
    Date d(1, 1, 1970, 0, 0, 0, true);
    d.setTimeFromXMLConvention(firstText(node));
    return d;
}

void base64Encode(std::string& out, const std::vector<char>& data) {
    out.clear();
    const size_t n = data.size();
    out.reserve(n / 3 * 4 + n / 54 + 4);
    size_t groups = 0, i = 0;
    for (; i + 3 <= n; i += 3) {
        const uint32_t v = uint32_t(uint8_t(data[i])) << 16 | uint32_t(uint8_t(data[i + 1])) << 8 | uint8_t(data[i + 2]);
        out += kBase64[v >> 18];
        out += kBase64[(v >> 12) & 63];
        out += kBase64[(v >> 6) & 63];
        out += kBase64[v & 63];
        if (++groups % 18 == 0) out += '\n';
    }
    if (n - i == 1) {
        const uint32_t v = uint32_t(uint8_t(data[i])) << 16;
        out += kBase64[v >> 18];
        out += kBase64[(v >> 12) & 63];
        out += "==";
    } else if (n - i == 2) {
        const uint32_t v = uint32_t(uint8_t(data[i])) << 16 | uint32_t(uint8_t(data[i + 1])) << 8;
        out += kBase64[v >> 18];
        out += kBase64[(v >> 12) & 63];
        out += kBase64[(v >> 6) & 63];
        out += '=';
    }
}

std::vector<char> base64Decode(const char* text) {
    std::vector<char> out;
    if (!text) return out;
    // Sized once: grown by doubling, a large datum would be held one and a half times over.
    out.reserve(std::strlen(text) / 4 * 3 + 3);
    int group[4], have = 0;
    for (const char* p = text; *p; ++p) {
        const char c = *p;
        int v;
        if (c == '=')
            v = -1;
        else if (const char* hit = std::strchr(kBase64, c); hit && c)
            v = int(hit - kBase64);
        else
            continue;
        group[have++] = v;
        if (have < 4) continue;
        have = 0;
        if (group[0] < 0 || group[1] < 0) break;
        out.push_back(char(group[0] << 2 | group[1] >> 4));
        if (group[2] < 0) break;
        out.push_back(char((group[1] & 15) << 4 | group[2] >> 2));
        if (group[3] < 0) break;
        out.push_back(char((group[2] & 3) << 6 | group[3]));
    }
    return out;
}

namespace {

// With `writable`, the XML is parsed inside the caller's buffer instead of a copy of it.
void readPlistFrom(const char* data, char* writable, long long size, boost::any& result) {
    if (!data || size <= 0) throw Error("Plist: Empty plist data");
    if (size >= 8 && std::memcmp(data, "bplist00", 8) == 0) {
        boost::any value = parseBinaryPlist(reinterpret_cast<const unsigned char*>(data), size);
        result.swap(value);
        return;
    }
    pugi::xml_document doc;
    // A string or key of white space alone is content: its text node is kept.
    constexpr unsigned options = pugi::parse_default | pugi::parse_ws_pcdata_single;
    const pugi::xml_parse_result r = writable
                                         ? doc.load_buffer_inplace(writable, size_t(size), options, pugi::encoding_auto)
                                         : doc.load_buffer(data, size_t(size), options, pugi::encoding_auto);
    if (!r) throw Error(std::string("Plist: XML parsed with error ") + r.description());
    pugi::xml_node root = firstItem(doc.child("plist"));
    boost::any value = parse(root);
    result.swap(value);
}

}  // namespace

void readPlist(const char* data, long long size, boost::any& result) { readPlistFrom(data, nullptr, size, result); }

void readPlistInPlace(char* data, long long size, boost::any& result) { readPlistFrom(data, data, size, result); }

void readPlist(std::istream& stream, boost::any& result) {
    const std::istream::pos_type start = stream.tellg();
    stream.seekg(0, std::ios::end);
    const std::istream::pos_type end = stream.tellg();
    if (start < 0 || end < 0 || end <= start) throw Error("Can't read zero length data");
    const long long length = (long long)(end - start);
    if (length > std::numeric_limits<int32_t>::max()) throw Error("Plist: data too large");
    stream.seekg(start);
    std::vector<char> buffer(size_t(length), 0);  // a short read leaves zeros
    stream.read(buffer.data(), length);
    readPlist(buffer.data(), length, result);
}

}  // namespace Plist
