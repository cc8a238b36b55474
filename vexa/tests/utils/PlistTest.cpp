/*
 * Checks the property-list library's XML and binary output against exact text and bytes, feeds its
 * readers well-formed, foreign and damaged input, and tests the arithmetic of its dates. Small
 * helpers encode a value, decode a document, wrap a fragment in a minimal file and turn an
 * exception into text, so that many tests are tables of named cases run through one loop. Several
 * damaged files are made by encoding a good value and overwriting one byte; their indexes rely on
 * the binary layout that ExactLayouts spells out. Tests share no state and can run in any order.
 */
#include <vexa/utils/Plist/Plist.h>
#include <vexa/utils/Plist/PlistBinary.h>

#include <fstream>
#include <limits>
#include <sstream>

#include <boost/locale/encoding_errors.hpp>
#include <gtest/gtest.h>

#include "support/TestData.h"

using Plist::Array;
using Plist::Dictionary;
using Bytes = std::vector<unsigned char>;

namespace {

std::string xml(const boost::any& v) {
    std::vector<char> out;
    Plist::writePlistXML(out, v);
    return std::string(out.begin(), out.end());
}

// The lines between the opening and closing "plist" tags.
std::string body(const boost::any& v) {
    // The opening tag with its line break is 22 characters long, which is where the 22 comes from.
    // The result keeps the indentation and the last line break, so the value true gives "\t<true
    // />\n".
    const std::string s = xml(v);
    const size_t a = s.find("<plist version=\"1.0\">\n") + 22;
    return s.substr(a, s.rfind("</plist>") - a);
}

boost::any read(const std::string& text) {
    boost::any v;
    Plist::readPlist(text.data(), (long long)text.size(), v);
    return v;
}

boost::any readBytes(const Bytes& b) {
    boost::any v;
    Plist::readPlist(reinterpret_cast<const char*>(b.data()), (long long)b.size(), v);
    return v;
}

Bytes binary(const boost::any& v) {
    std::vector<char> out;
    Plist::writePlistBinary(out, v);
    return Bytes(out.begin(), out.end());
}

std::string plistXml(const std::string& inner) { return "<?xml version=\"1.0\"?><plist version=\"1.0\">" + inner + "</plist>"; }

// A file of one object after the header, with a valid trailer.
Bytes singleObject(const Bytes& object, int offsetSize = 1, int refSize = 1) {
    Bytes f = {'b', 'p', 'l', 'i', 's', 't', '0', '0'};
    f.insert(f.end(), object.begin(), object.end());
    // The offset table follows the object directly. For the one-byte object 0x09 it stands at 9,
    // and the file has 9 + 1 + 32 = 42 bytes.
    const size_t table = f.size();
    // Writes the only offset, 8, big-endian: the object comes right after the eight header bytes.
    // An offsetSize of 2 gives the bytes 0, 8.
    for (int i = offsetSize - 1; i >= 0; --i) f.push_back(i == 0 ? 8 : 0);
    Bytes trailer(32, 0);
    // Trailer fields: byte 6 is the width of an offset, byte 7 the width of a reference, bytes 8
    // to 15 the object count, 16 to 23 the top object and 24 to 31 the table position, all
    // big-endian. Only the low two bytes of the position are filled, so the table must start below
    // 65536.
    trailer[6] = uint8_t(offsetSize);
    trailer[7] = uint8_t(refSize);
    trailer[15] = 1;
    trailer[31] = uint8_t(table);
    trailer[30] = uint8_t(table >> 8);
    f.insert(f.end(), trailer.begin(), trailer.end());
    return f;
}

// Returns the message of a library error, or of a failed text conversion with a prefix that tells
// the two apart. Other exceptions pass through and fail the test.
std::string errorOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const Plist::Error& e) {
        return e.what();
    } catch (const boost::locale::conv::conversion_error& e) {
        return std::string("conversion: ") + e.what();
    }
    return "no error";
}

}  // namespace

TEST(PlistXml, DocumentFrame) {
    EXPECT_EQ(xml(true),
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
              "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" \"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
              "<plist version=\"1.0\">\n\t<true />\n</plist>\n");
}

TEST(PlistXml, ValueForms) {
    struct Case { const char* name; boost::any value; std::string text; };
    // Reals get only the digits needed to read back the same double, so 0.1 + 0.2 takes seventeen
    // while 3.14159265358979 stays as it is. The float 0.1f is widened first and shows its own
    // rounding. NaN loses its sign, minus zero and minus infinity keep theirs. Keys are sorted by
    // byte value, so "B" (0x42) comes before "a" (0x61).
    const Case cases[] = {
        {"Int", 3, "\t<integer>3</integer>\n"},
        {"NegativeLongLong", -42LL, "\t<integer>-42</integer>\n"},
        {"Short", short(7), "\t<integer>7</integer>\n"},
        {"FloatAsItsDouble", 0.1f, "\t<real>0.10000000149011612</real>\n"},
        {"AllDigitsKept", 3.14159265358979, "\t<real>3.14159265358979</real>\n"},
        {"SumOfTenths", 0.1 + 0.2, "\t<real>0.30000000000000004</real>\n"},
        {"Exponent", 1e21, "\t<real>1e+21</real>\n"},
        {"BigReal", 1234567.0, "\t<real>1234567</real>\n"},
        {"Subnormal", 5e-324, "\t<real>5e-324</real>\n"},
        {"MinusZeroReal", -0.0, "\t<real>-0</real>\n"},
        {"MinusInfinity", -std::numeric_limits<double>::infinity(), "\t<real>-inf</real>\n"},
        {"NaN", -std::numeric_limits<double>::quiet_NaN(), "\t<real>nan</real>\n"},
        {"SmallReal", 0.00001, "\t<real>1e-05</real>\n"},
        {"WholeReal", 1.0, "\t<real>1</real>\n"},
        {"False", false, "\t<false />\n"},
        {"EmptyString", std::string(), "\t<string></string>\n"},
        {"BlankString", std::string(" \t"), "\t<string> \t</string>\n"},
        {"Escaped", std::string("a<b&c"), "\t<string>a&lt;b&amp;c</string>\n"},
        {"ZeroByteEndsString", std::string("ab\0cd", 5), "\t<string>ab</string>\n"},
        {"EmptyDict", Dictionary{}, "\t<dict />\n"},
        {"EmptyArray", Array{}, "\t<array />\n"},
        {"EmptyData", std::vector<char>{}, "\t<data></data>\n"},
        {"Date", Plist::Date(3, 1, 2016, 8, 5, 9, true), "\t<date>2016-03-01T08:05:09Z</date>\n"},
        {"KeyOrder", Dictionary{{"b", 1}, {"a", 2}, {"B", 3}},
         "\t<dict>\n\t\t<key>B</key>\n\t\t<integer>3</integer>\n\t\t<key>a</key>\n\t\t<integer>2</integer>\n"
         "\t\t<key>b</key>\n\t\t<integer>1</integer>\n\t</dict>\n"},
        {"Nested", Array{Array{true}}, "\t<array>\n\t\t<array>\n\t\t\t<true />\n\t\t</array>\n\t</array>\n"},
    };
    for (const Case& c : cases) EXPECT_EQ(body(c.value), c.text) << c.name;
}

TEST(PlistXml, Base64LineLength) {
    struct Case { size_t bytes; std::string expectedTail; size_t length; };
    // A full line takes 54 bytes, which become 72 characters and a line break: 73, and 146 for 108
    // bytes. An unfinished last line gets no break, so 55 bytes give 73 + 4 = 77.
    const Case cases[] = {{54, "\n", 73}, {55, "==", 72 + 1 + 4}, {1, "==", 4}, {2, "=", 4}, {108, "\n", 146}};
    for (const Case& c : cases) {
        std::string out;
        Plist::base64Encode(out, std::vector<char>(c.bytes, 'x'));
        EXPECT_EQ(out.size(), c.length) << c.bytes;
        EXPECT_EQ(out.substr(out.size() - c.expectedTail.size()), c.expectedTail) << c.bytes;
        EXPECT_EQ(Plist::base64Decode(out.c_str()), std::vector<char>(c.bytes, 'x')) << c.bytes;
    }
}

TEST(PlistXml, Base64Decoding) {
    struct Case { const char* text; std::string bytes; };
    // White space is skipped and decoding ends at the first "=", so "QUI=QUJD" stops after "AB". A
    // last group that is neither complete nor padded is dropped: "QUJDRA" gives "ABC" without a
    // fourth byte.
    const Case cases[] = {{"QUJD\nREVG", "ABCDEF"}, {"QUI=QUJD", "AB"}, {"QUJDRA", "ABC"},
                          {" Q U J D ", "ABC"},     {"QQ==", "A"},     {"=QUJD", ""}, {"", ""}};
    for (const Case& c : cases) {
        const std::vector<char> out = Plist::base64Decode(c.text);
        EXPECT_EQ(std::string(out.begin(), out.end()), c.bytes) << c.text;
    }
}

TEST(PlistXml, ReadsValues) {
    // Leading white space is skipped and reading stops at the first character that isn't a digit.
    // An empty element counts as 0.
    EXPECT_EQ(boost::any_cast<long long>(read(plistXml("<integer> 42abc</integer>"))), 42);
    EXPECT_EQ(boost::any_cast<long long>(read(plistXml("<integer/>"))), 0);
    EXPECT_EQ(boost::any_cast<double>(read(plistXml("<real>0.1</real>"))), 0.1);
    EXPECT_EQ(boost::any_cast<std::string>(read(plistXml("<string/>"))), "");
    // A string or key made only of white space is content and must come back unchanged, although
    // the same characters between elements are dropped.
    for (const std::string blank : {" ", "\t", "\n", " \n\t "}) {
        EXPECT_EQ(boost::any_cast<std::string>(read(plistXml("<string>" + blank + "</string>"))), blank);
        const auto keyed = boost::any_cast<Dictionary>(read(plistXml("<dict><key>" + blank + "</key><true/></dict>")));
        EXPECT_EQ(keyed.count(blank), 1u) << "key of white space";
    }
    // White space between elements is layout, also inside containers that hold nothing else.
    EXPECT_TRUE(boost::any_cast<Dictionary>(read(plistXml("<dict>\n\t</dict>"))).empty());
    EXPECT_TRUE(boost::any_cast<Array>(read(plistXml("<array> </array>"))).empty());
    const auto spaced = boost::any_cast<Array>(read(plistXml("\n<array>\n <string> </string>\n <true/> </array>\n")));
    ASSERT_EQ(spaced.size(), 2u);
    EXPECT_EQ(boost::any_cast<std::string>(spaced[0]), " ");
    EXPECT_EQ(boost::any_cast<double>(read(plistXml("<real>-1e-7</real>"))), -1e-7);
    const auto dict = boost::any_cast<Dictionary>(read(plistXml("<dict><key>a</key><true/><key>a</key><false/></dict>")));
    EXPECT_FALSE(boost::any_cast<bool>(dict.at("a")));  // the repeated key keeps its second value
    const auto date = boost::any_cast<Plist::Date>(read(plistXml("<date>2001-01-01T00:00:00Z</date>")));
    EXPECT_EQ(date.timeAsAppleEpoch(), 0.0);
    // The Apple epoch starts 11323 days after 1970-01-01, and 11323 * 86400 = 978307200.
    EXPECT_EQ(date.timeAsEpoch(), 978307200);
    EXPECT_EQ(date.timeAsXMLConvention(), "2001-01-01T00:00:00Z");
}

TEST(PlistXml, RoundTripKeepsEveryKind) {
    // The "utf8" literal is split before its final e because a hex escape takes every hex digit
    // that follows; unsplit, \x9F and e would form one escape.
    const Dictionary value = {{"array", Array{1, std::string("two"), 3.5}}, {"data", std::vector<char>(100, '\x7f')},
                              {"date", Plist::Date(6, 15, 1999, 12, 0, 0, true)}, {"dict", Dictionary{{"x", false}}},
                              {"utf8", std::string("Gr\xC3\xBC\xC3\x9F" "e")}};
    for (bool asBinary : {false, true}) {
        std::vector<char> out;
        if (asBinary)
            Plist::writePlistBinary(out, value);
        else
            Plist::writePlistXML(out, value);
        boost::any back;
        Plist::readPlist(out.data(), (long long)out.size(), back);
        std::vector<char> again;
        if (asBinary)
            Plist::writePlistBinary(again, back);
        else
            Plist::writePlistXML(again, back);
        // The second output is compared instead of the values, since the int 1 comes back as a
        // long long and a strict comparison of types would fail.
        EXPECT_EQ(again, out) << (asBinary ? "binary" : "xml");
        const auto d = boost::any_cast<Dictionary>(back);
        EXPECT_EQ(boost::any_cast<long long>(boost::any_cast<Array>(d.at("array"))[0]), 1);
        EXPECT_EQ(boost::any_cast<std::vector<char>>(d.at("data")), std::vector<char>(100, '\x7f'));
    }
}

TEST(PlistXml, Errors) {
    struct Case { const char* name; std::string text; std::string error; };
    // Expected texts are prefixes, because some messages go on with details. "bplist0" lacks the
    // last byte of the binary header and is therefore parsed as XML.
    const Case cases[] = {
        {"NotXml", "<plist><dict>", "Plist: XML parsed with error "},
        {"NoPlist", "<other/>", "Plist: XML unknown node type "},
        {"EmptyPlist", plistXml(""), "Plist: XML unknown node type "},
        {"UnknownElement", plistXml("<integr>1</integr>"), "Plist: XML unknown node type integr"},
        {"KeyExpected", plistXml("<dict><string>a</string><true/></dict>"), "Plist: XML dictionary key expected but not found"},
        {"StrayTextInDict", plistXml("<dict> x <key>a</key><true/></dict>"), "Plist: XML dictionary key expected but not found"},
        {"StrayTextInArray", plistXml("<array> x </array>"), "Plist: XML unknown node type "},
        {"StrayTextAsValue", plistXml("<dict><key>a</key> x </dict>"), "Plist: XML unknown node type "},
        {"BlankPlist", plistXml(" \n "), "Plist: XML unknown node type "},
        {"ValueMissing", plistXml("<dict><key>k</key></dict>"), "Plist: XML dictionary value expected for key kbut not found"},
        {"TwoKeys", plistXml("<dict><key>k</key><key>l</key></dict>"),
         "Plist: XML dictionary value expected for key kbut found another key node"},
        {"ShortBinaryMagic", "bplist0", "Plist: XML parsed with error "},
    };
    for (const Case& c : cases) {
        // The reader returns integers as long long, so an int that is still there after the call
        // can only be this one.
        boost::any result = 7;
        const std::string e = errorOf([&] { Plist::readPlist(c.text.data(), (long long)c.text.size(), result); });
        EXPECT_EQ(e.substr(0, c.error.size()), c.error) << c.name << ": " << e;
        EXPECT_EQ(boost::any_cast<int>(result), 7) << c.name << ": a failed read keeps the result";
    }
    // The limit on nesting also holds for XML, where 1000 open arrays are refused with an error.
    std::string deep;
    for (int i = 0; i < 1000; ++i) deep += "<array>";
    for (int i = 0; i < 1000; ++i) deep += "</array>";
    boost::any result;
    EXPECT_EQ(errorOf([&] { result = read(plistXml(deep)); }), "Plist: nesting too deep");
    // The memory and stream entry points each have their own message for empty input.
    EXPECT_EQ(errorOf([&] { Plist::readPlist(nullptr, 0, result); }), "Plist: Empty plist data");
    std::istringstream empty;
    EXPECT_EQ(errorOf([&] { Plist::readPlist(empty, result); }), "Can't read zero length data");
}

TEST(PlistWriters, UnserializableTypes) {
    EXPECT_EQ(errorOf([] { xml(1u); }), std::string("Plist Error: Can't serialize type ") + typeid(unsigned).name());
    // An empty any reports the type void, whose typeid name is "v" under the Itanium C++ ABI.
    EXPECT_EQ(errorOf([] { xml(boost::any()); }), "Plist Error: Can't serialize type v");
    EXPECT_EQ(errorOf([] { binary(Array{'c'}); }), std::string("Plist Error: Can't serialize type ") + typeid(char).name());
    std::ostringstream stream;
    // The 1 could be written and only 2u fails, so a writer that sent its text out piece by piece
    // would leave a beginning in the stream.
    EXPECT_NE(errorOf([&] { Plist::writePlistXML(stream, Array{1, 2u}); }), "no error");
    EXPECT_TRUE(stream.str().empty());  // nothing reaches the stream
}

TEST(PlistWriters, FilesAndFailures) {
    vxtest::TempDir dir;
    const std::string xmlPath = (dir / "a.plist").string(), binPath = (dir / "b.plist").string();
    Plist::writePlistXML(xmlPath.c_str(), Dictionary{{"k", 1}});
    Plist::writePlistBinary(binPath.c_str(), Dictionary{{"k", 1}});
    for (const std::string& path : {xmlPath, binPath}) {
        std::ifstream in(path, std::ios::binary);
        boost::any v;
        Plist::readPlist(in, v);
        EXPECT_EQ(boost::any_cast<long long>(boost::any_cast<Dictionary>(v).at("k")), 1);
    }
    // A value that can't be written leaves an existing file as it was.
    EXPECT_NE(errorOf([&] { Plist::writePlistXML(xmlPath.c_str(), 1u); }), "no error");
    EXPECT_GT(std::filesystem::file_size(xmlPath), 0u);
    // The directory "missing" is never created, so the file can't be opened for writing.
    const std::string blocked = (dir / "missing" / "x.plist").string();
    EXPECT_EQ(errorOf([&] { Plist::writePlistXML(blocked.c_str(), 1); }), "Plist: can't create file " + blocked);
    EXPECT_EQ(errorOf([&] { Plist::writePlistBinary(blocked.c_str(), 1); }), "Plist: can't create file " + blocked);
}

TEST(PlistDate, Calendar) {
    // Fields out of range carry over: month 13 of 2016 is January 2017, and day 0 of March is the
    // last day of February, the 29th in a leap year.
    EXPECT_EQ(Plist::Date(13, 1, 2016, 0, 0, 0, true).timeAsXMLConvention(), "2017-01-01T00:00:00Z");
    EXPECT_EQ(Plist::Date(3, 0, 2016, 0, 0, 0, true).timeAsXMLConvention(), "2016-02-29T00:00:00Z");
    EXPECT_EQ(Plist::Date(1, 1, 1960, 0, 0, 0, true).timeAsXMLConvention(), "1960-01-01T00:00:00Z");
    const Plist::Date a(1, 1, 2000, 0, 0, 0, true), b(1, 1, 2000, 0, 0, 1, true);
    EXPECT_EQ(Plist::Date::compare(a, a), 0);
    EXPECT_EQ(Plist::Date::compare(a, b), -1);
    EXPECT_EQ(Plist::Date::compare(b, a), 1);
    // Counts from the argument to the object it is called on, so the later date gives the positive
    // result.
    EXPECT_EQ(b.secondsSinceDate(a), 1);
    Plist::Date d = a;
    d.setTimeFromAppleEpoch(-0.5);
    // -0.5 + 978307200 = 978307199.5, which is cut to 978307199. Cutting -0.5 first would have
    // given 978307200.
    EXPECT_EQ(d.timeAsEpoch(), 978307199);  // truncated toward zero after the shift
    EXPECT_NE(errorOf([&] { d.setTimeFromAppleEpoch(std::numeric_limits<double>::quiet_NaN()); }), "no error");
}

TEST(PlistBinary, ExactLayouts) {
    const Bytes header = {'b', 'p', 'l', 'i', 's', 't', '0', '0'};
    Bytes a = header;
    // Object 0 at 8 is a dictionary of one entry (D1) with key reference 1 and value reference 2.
    // At 11 follows the string "a" (51 61), at 13 the integer 1 (10 01), and at 15 the offsets 8,
    // 11 and 13. The trailer gives one-byte offsets and references, 3 objects, top object 0 and
    // the table at 15.
    a.insert(a.end(), {0xD1, 0x01, 0x02, 0x51, 0x61, 0x10, 0x01, 0x08, 0x0B, 0x0D, 0, 0, 0, 0, 0, 0, 1, 1,
                       0, 0, 0, 0, 0, 0, 0, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x0F});
    EXPECT_EQ(binary(Dictionary{{"a", 1}}), a);
    Bytes empty = header;
    empty.insert(empty.end(), {0xD0, 0x08, 0, 0, 0, 0, 0, 0, 1, 1, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0,
                               0, 0, 0, 0, 0, 0, 0, 9});
    EXPECT_EQ(binary(Dictionary{}), empty);

    Plist::PlistHelperData d;
    // Objects are numbered level by level: the dictionary is 0, its sorted keys "a" and "b" are 1
    // and 2, their values 3 and 4, and only then come the array's elements, 5 and 6. A dictionary
    // stores its key references first, then its value references. The seven objects end at 32, and
    // 32 + 7 + 32 = 71 bytes.
    Plist::writePlistBinary(d, Dictionary{{"b", Array{true, std::string("x")}}, {"a", 1.5}});
    EXPECT_EQ(d.objectBytes.size(), 71u);
    EXPECT_EQ(d.offsets, (std::vector<int32_t>{8, 13, 15, 17, 26, 29, 30}));
    EXPECT_EQ(d.offsetTablePos, 32);
    EXPECT_EQ(Bytes(d.objectBytes.begin() + 8, d.objectBytes.begin() + 13), (Bytes{0xD2, 0x01, 0x02, 0x03, 0x04}));
    EXPECT_EQ(Bytes(d.objectBytes.begin() + 26, d.objectBytes.begin() + 29), (Bytes{0xA2, 0x05, 0x06}));

    // Filling the same helper again starts afresh. The array takes bytes 8 to 10, and the string 3
    // + 242 bytes from 11, so `true` lands at 256, the first offset that needs two bytes.
    Plist::writePlistBinary(d, Array{std::string(242, 's'), true});
    EXPECT_EQ(d.offsetTablePos, 257);
    EXPECT_EQ(d.offsets.back(), 256);
    EXPECT_EQ(d.offsetSize, 2);
}

TEST(PlistBinary, ObjectEncodings) {
    struct Case { const char* name; boost::any value; Bytes object; };
    // Integers from 0 up take the smallest of 1, 2, 4 or 8 bytes, read as unsigned, so 255 fits in
    // one. Negative ones always take eight, since a shorter form would read back as positive. Plus
    // zero has the four-byte form, while minus zero uses eight bytes and keeps its sign bit.
    const Case cases[] = {
        {"Zero", 0, {0x10, 0x00}},
        {"Byte", 255, {0x10, 0xFF}},
        {"TwoBytes", 256, {0x11, 0x01, 0x00}},
        {"FourBytes", 65536, {0x12, 0x00, 0x01, 0x00, 0x00}},
        {"EightBytes", 4294967296LL, {0x13, 0, 0, 0, 1, 0, 0, 0, 0}},
        {"MinusOne", -1, {0x13, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
        {"ShortMinusTwo", short(-2), {0x13, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFE}},
        {"Half", 0.5, {0x23, 0x3F, 0xE0, 0, 0, 0, 0, 0, 0}},
        {"PlusZero", 0.0, {0x22, 0, 0, 0, 0}},
        {"MinusZero", -0.0, {0x23, 0x80, 0, 0, 0, 0, 0, 0, 0}},
        {"AppleEpoch", Plist::Date(1, 1, 2001, 0, 0, 0, true), {0x33, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"True", true, {0x09}},
        {"Data", std::vector<char>{'\x01', '\x02'}, {0x42, 0x01, 0x02}},
        // Text beyond ASCII is UTF-16BE, counted in code units.
        {"Japanese", std::string("日本"), {0x62, 0x65, 0xE5, 0x67, 0x2C}},
        {"SurrogatePair", std::string("a\xF0\x9F\x98\x80"), {0x63, 0x00, 0x61, 0xD8, 0x3D, 0xDE, 0x00}},
        {"ZeroByteInUnicode", std::string("\xC3\xA9\0", 3), {0x62, 0x00, 0xE9, 0x00, 0x00}},
        // Bytes that are not UTF-8 have no UTF-16 form and keep the one-byte form.
        {"NotUtf8", std::string("\xFF\xC0\x80"), {0x53, 0xFF, 0xC0, 0x80}},
        {"EncodedSurrogate", std::string("\xED\xA0\x80"), {0x53, 0xED, 0xA0, 0x80}},
    };
    for (const Case& c : cases) {
        const Bytes file = binary(c.value);
        EXPECT_EQ(Bytes(file.begin() + 8, file.begin() + 8 + long(c.object.size())), c.object) << c.name;
        // Header, the object, one offset byte and the trailer: nothing else may be in the file.
        EXPECT_EQ(file.size(), 8 + c.object.size() + 1 + 32) << c.name;
    }
    // The low half of the marker holds counts up to 14. The value 15 (F) announces that the count
    // follows as an integer object, so a length of 15 is written as 5F 10 0F.
    EXPECT_EQ(binary(std::string(14, 'x'))[8], 0x5E);
    const Bytes string15 = binary(std::string(15, 'x')), array15 = binary(Array(15, true));
    EXPECT_EQ(Bytes(string15.begin() + 8, string15.begin() + 11), (Bytes{0x5F, 0x10, 0x0F}));
    EXPECT_EQ(Bytes(array15.begin() + 8, array15.begin() + 11), (Bytes{0xAF, 0x10, 0x0F}));
    std::string accents;
    // Each accent is two bytes in UTF-8 but one UTF-16 unit, so the count is 15 while the text
    // takes 30 bytes.
    for (int i = 0; i < 15; ++i) accents += "\xC3\xA9";
    const Bytes unicode15 = binary(accents);
    EXPECT_EQ(Bytes(unicode15.begin() + 8, unicode15.begin() + 13), (Bytes{0x6F, 0x10, 0x0F, 0x00, 0xE9}));
    EXPECT_EQ(unicode15.size(), 8u + 3 + 30 + 1 + 32);
    // Index -25 from the end is trailer byte 7, the reference width. The array is an object too,
    // and equal elements are not shared: 255 elements use the numbers 0 to 255, and one more needs
    // a second byte.
    EXPECT_EQ(binary(Array(255, true)).end()[-25], 1);  // 256 objects: one-byte references
    EXPECT_EQ(binary(Array(256, true)).end()[-25], 2);
}

TEST(PlistBinary, ReadsForeignForms) {
    EXPECT_EQ(boost::any_cast<double>(readBytes(singleObject({0x22, 0x3F, 0x80, 0x00, 0x00}))), 1.0);
    // One-byte integers have no sign: 0xFF is 255, not -1.
    EXPECT_EQ(boost::any_cast<long long>(readBytes(singleObject({0x10, 0xFF}))), 255);
    EXPECT_EQ(boost::any_cast<std::string>(readBytes(singleObject({0x63, 0xD8, 0x3D, 0xDE, 0x00, 0x00, 0x41}))),
              "\xF0\x9F\x98\x80" "A");
    Bytes topObject = singleObject({0x09});
    // Nine bytes from the end is trailer byte 23, the low byte of the top-object field. The file
    // has no object 5.
    topObject[topObject.size() - 9] = 5;  // top-object field: decoding still starts at object 0
    EXPECT_TRUE(boost::any_cast<bool>(readBytes(topObject)));
}

TEST(PlistBinary, DamagedFilesFailCleanly) {
    // Each file below starts as a valid one and gets one wrong byte. Objects start at byte 8, so
    // here byte 9 is the dictionary's key reference and object 2 is the integer.
    Bytes keyIsInteger = binary(Dictionary{{"a", 1}});
    keyIsInteger[9] = 0x02;  // key reference to the integer
    Bytes selfArray = binary(Array{Array{}});
    selfArray[9] = 0x00;  // the array's element is the array itself
    Bytes loop = binary(Array{Array{true}});
    // Bytes 8 and 9 are the outer array and its reference, 10 and 11 the inner one and its
    // reference.
    loop[11] = 0x00;  // the inner array points back at the outer one
    Bytes offsetZero = binary(true);
    // 26 bytes from the end is trailer byte 6, the width of an offset. Zero must be refused before
    // it is used to work out the number of entries or step through the table.
    offsetZero[offsetZero.size() - 26] = 0;
    Bytes offsetOutside = binary(true);
    // The last byte before the trailer is the only entry of the offset table. 0xF0 points to 240
    // in a file of 42 bytes.
    offsetOutside[offsetOutside.size() - 33] = 0xF0;
    Bytes shortTable = binary(Array{true, false});
    shortTable[shortTable.size() - 26] = 2;  // three offset bytes are no whole number of 2-byte entries
    Bytes tableBeyondTrailer = binary(true);
    tableBeyondTrailer.back() = 0xFF;
    // The string claims 2^63 - 1 bytes. Adding that to a position would overflow, so the bounds
    // check has to cope with the largest count there is.
    Bytes hugeString = singleObject({0x5F, 0x13, 0x7F, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF});
    Bytes refOutside = binary(Array{true});
    refOutside[9] = 0x07;

    struct Case { const char* name; Bytes file; std::string error; };
    // The two surrogate cases are a low half without a high one and a high half at the end of the
    // text. Both fail in the text conversion, hence the prefix from errorOf. "HeaderOnly" has no
    // room for a trailer.
    const Case cases[] = {
        {"KeyNotString", keyIsInteger, "Error parsing dictionary.  Key can't be parsed as a string"},
        {"SelfReference", selfArray, "Plist: object refers to itself"},
        {"Cycle", loop, "Plist: object refers to itself"},
        {"OffsetSizeZero", offsetZero, "Plist: offset entry size 0"},
        {"OffsetOutside", offsetOutside, "Out of bounds getRange"},
        {"PartialOffsetEntry", shortTable, "Out of bounds getRange"},
        {"TableBeyondTrailer", tableBeyondTrailer, "Out of bounds getRange"},
        {"CountBeyondData", hugeString, "Out of bounds getRange"},
        {"ReferenceOutside", refOutside, "Out of bounds getRange"},
        {"HeaderOnly", Bytes{'b', 'p', 'l', 'i', 's', 't', '0', '0'}, "Out of bounds getRange"},
        {"NullMarker", singleObject({0x00}), "Plist: null byte encountered, unsure how to parse"},
        {"FillMarker", singleObject({0x0F}), "Plist: fill byte encountered, unsure how to parse"},
        {"UnknownHeader", singleObject({0x01}), std::string("Plist: unknown header \x01")},
        {"Unsupported", singleObject({0x80}), "This type is not supported"},
        {"LoneSurrogate", singleObject({0x61, 0xDE, 0x00}), "conversion: Conversion failed"},
        {"HighSurrogateAtEnd", singleObject({0x61, 0xD8, 0x3D}), "conversion: Conversion failed"},
    };
    for (const Case& c : cases) {
        boost::any result = 7;
        EXPECT_EQ(errorOf([&] { Plist::readPlist(reinterpret_cast<const char*>(c.file.data()), (long long)c.file.size(), result); }),
                  c.error)
            << c.name;
        EXPECT_EQ(boost::any_cast<int>(result), 7) << c.name;
    }
}

TEST(PlistBinary, UIDsComeBackOnlyThroughTheirOwnEntryPoint) {
    const auto withUIDs = [](const Bytes& f) { return Plist::parseBinaryPlistWithUIDs(f.data(), (long long)f.size()); };
    // The low half of the marker is the number of bytes less one: 80 is followed by one byte, 81
    // by two, and 01 02 gives 1 * 256 + 2 = 258.
    EXPECT_EQ(boost::any_cast<Plist::UID>(withUIDs(singleObject({0x80, 0x05}))).value, 5u);
    EXPECT_EQ(boost::any_cast<Plist::UID>(withUIDs(singleObject({0x81, 0x01, 0x02}))).value, 258u);
    // Inside a container, beside other objects.
    Bytes array = {'b', 'p', 'l', 'i', 's', 't', '0', '0', 0xA2, 0x01, 0x02, 0x80, 0x09, 0x08, 0x08, 0x0B, 0x0D};
    // The array at 8 refers to objects 1 and 2: the UID 9 at 11 (80 09) and false at 13 (08). The
    // offsets 8, 11 and 13 follow at 14, which is the table position set below.
    Bytes trailer(32, 0);
    trailer[6] = trailer[7] = 1;
    trailer[15] = 3;
    trailer[31] = 14;
    array.insert(array.end(), trailer.begin(), trailer.end());
    const auto read = boost::any_cast<Array>(withUIDs(array));
    ASSERT_EQ(read.size(), 2u);
    EXPECT_EQ(boost::any_cast<Plist::UID>(read[0]).value, 9u);
    EXPECT_FALSE(boost::any_cast<bool>(read[1]));
    // The plain reader still refuses them; the other rules hold for both.
    EXPECT_EQ(errorOf([&] { readBytes(singleObject({0x80, 0x05})); }), "This type is not supported");
    // Marker 88 announces nine bytes. They are all present, but the width itself is refused.
    EXPECT_EQ(errorOf([&] { withUIDs(singleObject({0x88, 1, 2, 3, 4, 5, 6, 7, 8, 9})); }), "This type is not supported");
    // Marker 83 announces four bytes and the object has one. The offset table and trailer behind
    // it don't count as its data, so the read is out of bounds.
    EXPECT_EQ(errorOf([&] { withUIDs(singleObject({0x83, 0x01})); }), "Out of bounds getRange");
    Bytes loop = binary(Array{Array{true}});
    loop[11] = 0x00;
    EXPECT_EQ(errorOf([&] { withUIDs(loop); }), "Plist: object refers to itself");
}

TEST(PlistBinary, SharedSubtreesCannotExplode) {
    // 40 arrays, each holding the next one twice: 2^40 objects if expanded naively.
    Bytes f = {'b', 'p', 'l', 'i', 's', 't', '0', '0'};
    std::vector<int> offsets;
    for (int i = 0; i < 40; ++i) {
        offsets.push_back(int(f.size()));
        // Array i stands at 8 + 3 * i and names object i + 1 twice. The references only point
        // forward, so there is no cycle to detect, and 40 levels are within the depth limit; only
        // a count of decoded objects can stop this.
        f.insert(f.end(), {0xA2, uint8_t(i + 1), uint8_t(i + 1)});
    }
    offsets.push_back(int(f.size()));
    f.push_back(0x09);
    // The single `true` is at 8 + 40 * 3 = 128 and the table at 129, so one byte is enough for
    // each position.
    const size_t table = f.size();
    for (int o : offsets) f.push_back(uint8_t(o));
    Bytes trailer(32, 0);
    trailer[6] = 1;
    trailer[7] = 1;
    trailer[15] = uint8_t(offsets.size());
    trailer[31] = uint8_t(table);
    f.insert(f.end(), trailer.begin(), trailer.end());
    EXPECT_EQ(errorOf([&] { readBytes(f); }), "Plist: too many objects");
}

TEST(PlistBinary, OneLongStringCannotBeCopiedIntoEverySlot) {
    // An array of 255 references to one 2-MiB string: 510 MiB of text from a 2-MiB file.
    Bytes f = {'b', 'p', 'l', 'i', 's', 't', '0', '0'};
    const auto bigEndian = [&f](uint64_t v, int bytes) {
        for (int i = bytes - 1; i >= 0; --i) f.push_back(uint8_t(v >> (8 * i)));
    };
    const uint64_t arrayAt = f.size();
    // AF 10 FF is an array whose count, 255, follows as an integer. Its one-byte references all
    // name object 1.
    f.insert(f.end(), {0xAF, 0x10, 0xFF});
    f.insert(f.end(), 255, 0x01);
    const uint64_t stringAt = f.size();
    const uint32_t length = 2u << 20;
    // 5F 12 is a string whose length follows as a four-byte integer. It starts at 8 + 3 + 255 =
    // 266.
    f.insert(f.end(), {0x5F, 0x12});
    bigEndian(length, 4);
    f.insert(f.end(), length, 'x');
    const uint64_t table = f.size();
    bigEndian(arrayAt, 4);
    bigEndian(stringAt, 4);
    // The trailer: six unused bytes, offset width 4, reference width 1, then 2 objects, top object
    // 0 and the table position, eight bytes each. The offsets are four bytes wide because the
    // table position is above 2 MiB.
    f.insert(f.end(), 6, 0);
    f.insert(f.end(), {4, 1});
    bigEndian(2, 8);
    bigEndian(0, 8);
    bigEndian(table, 8);
    // Decoding would make just 256 objects, few enough to pass the object limit, so text and data
    // need a limit of their own.
    EXPECT_EQ(errorOf([&] { readBytes(f); }), "Plist: too much text and data");
}

TEST(PlistBinary, DeepNestingIsRefused) {
    boost::any deep = Array{};
    // Each round wraps the previous value in a new array of one element, so the depth grows by
    // one.
    for (int i = 0; i < Plist::kMaxDepth + 10; ++i) deep = Array{deep};
    // Encoding is outside errorOf because the writer has to accept this depth; the refusal tested
    // here is the reader's.
    const Bytes file = binary(deep);
    EXPECT_EQ(errorOf([&] { readBytes(file); }), "Plist: nesting too deep");
    boost::any shallow = Array{};
    for (int i = 0; i < 100; ++i) shallow = Array{shallow};
    // boost::any has no comparison of its own, so the encoded bytes are compared. A hundred
    // wrappings must still read back, which keeps the limit from being set too low.
    EXPECT_EQ(binary(readBytes(binary(shallow))), binary(shallow));
}
