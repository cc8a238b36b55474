/*
 * Turns a noise-profile JSON file into C++ source text for a table of cameras, ISOs and
 * coefficients. Reading fills a sorted map and writing walks that map, so the text is ordered by
 * camera and then by ISO whatever the order in the file. The text is printed only after the whole
 * file has been read, so an input that throws leaves no partial output. Coefficients and camera
 * keys pass through formatting helpers, since both end up as C++ literals.
 */
#include <vexa/noise/NoiseProfileConverter.h>

#include <cmath>
#include <cstdio>
#include <stdexcept>

#include <boost/lexical_cast.hpp>
#include <boost/property_tree/json_parser.hpp>
#include <boost/property_tree/ptree.hpp>

#include <vexa/core/Diagnostics.h>
#include <vexa/imaging/ZazeCout.h>

namespace vexa {

namespace {

namespace pt = boost::property_tree;

// Fills `out` from the first three numbers of a JSON array. Later values are dropped, but they are
// still parsed and checked, so a bad fifth value throws as well. Camera, ISO and member serve only
// the error text.
void takeThree(const pt::ptree& list, float (&out)[3], const std::string& camera, int iso, const char* member) {
    int n = 0;
    for (const auto& [key, element] : list) {
        const float v = boost::lexical_cast<float>(element.data());
        if (!std::isfinite(v))
            throw std::invalid_argument("noise profile '" + camera + "' ISO " + std::to_string(iso) + ": \"" + member +
                                        "\" holds a value that is not finite");
        if (n < 3) out[n] = v;
        ++n;
    }
    if (n < 3)
        throw std::invalid_argument("noise profile '" + camera + "' ISO " + std::to_string(iso) + ": \"" + member +
                                    "\" holds " + std::to_string(n) + " values, 3 needed");
}

// Six significant digits, as a float literal that compiles: "f" after a fraction or an
// exponent, ".0f" after plain digits.
std::string literal(float v) {
    char text[32];
    // %g drops trailing zeros, so 100 prints as "100" and needs the ".0f", while 0.25 becomes
    // "0.25f" and 0.00001 becomes "1e-05f".
    std::snprintf(text, sizeof text, "%g", double(v));
    std::string s = text;
    const bool integral = s.find_first_of(".e") == std::string::npos;
    return s + (integral ? ".0f" : "f");
}

// Keys are data: quotes, backslashes and control characters are escaped so that any key
// gives a string literal of the same bytes.
std::string quoted(const std::string& key) {
    std::string s = "\"";
    // Unsigned, so that bytes above 0x7f do not compare as negative: UTF-8 names pass through
    // unchanged.
    for (const unsigned char c : key) {
        if (c == '"' || c == '\\') {
            s += '\\';
            s += char(c);
        } else if (c < 0x20 || c == 0x7f) {
            char esc[8];
            // Three octal digits are the most an escape can take, so a digit that follows in the
            // key stays separate: a tab before "5" gives \0115, which reads back as the same two
            // characters.
            std::snprintf(esc, sizeof esc, "\\%03o", unsigned(c));
            s += esc;
        } else {
            s += char(c);
        }
    }
    return s + "\"";
}

const char* const kOpening = "static const std::map<std::string, std::map<int, noiseprofile_data_t>> noiseprofiles = \n{\n";

}  // namespace

noiseprofile_table_t readNoiseProfiles(const std::string& path) {
    noiseprofile_table_t table;
    if (path.empty()) return table;
    pt::ptree tree;
    pt::read_json(path, tree);
    for (const auto& [unusedMaker, makerElement] : tree.get_child("noiseprofiles")) {
        const std::string maker = makerElement.get<std::string>("maker");
        for (const auto& [unusedModel, modelElement] : makerElement.get_child("models")) {
            const std::string camera = maker + " " + modelElement.get<std::string>("model");
            std::map<int, noiseprofile_data_t> entries;
            for (const auto& [unusedProfile, profile] : modelElement.get_child("profiles")) {
                const int iso = boost::lexical_cast<int>(profile.get<std::string>("iso"));
                noiseprofile_data_t data{};
                takeThree(profile.get_child("a"), data.a, camera, iso, "a");
                takeThree(profile.get_child("b"), data.b, camera, iso, "b");
                entries[iso] = data;
            }
            // The whole map is replaced, not merged: a camera listed twice keeps only the ISOs of
            // its later listing. A repeated ISO within one listing likewise keeps its last entry.
            table[camera] = std::move(entries);
        }
    }
    return table;
}

std::string noiseProfileTableSource(const noiseprofile_table_t& table) {
    std::string s = kOpening;
    for (const auto& [camera, entries] : table) {
        s += "\t{\n\t\t" + quoted(camera) + ",\n\t\t{\n";
        for (const auto& [iso, e] : entries) {
            s += "\t\t\t{\n\t\t\t\t" + std::to_string(iso) + ", // iso\n\t\t\t\t{\n";
            s += "\t\t\t\t\t{ " + literal(e.a[0]) + ", " + literal(e.a[1]) + ", " + literal(e.a[2]) + " }, // a\n";
            s += "\t\t\t\t\t{ " + literal(e.b[0]) + ", " + literal(e.b[1]) + ", " + literal(e.b[2]) + " }, // b\n";
            s += "\t\t\t\t},\n\t\t\t},\n";
        }
        s += "\t\t},\n\t},\n";
    }
    return s + "}\n";
}

}  // namespace vexa

void devReadNoiseprofile(const std::string& path) {
    noiseprofile_table_t table;
    try {
        table = vexa::readNoiseProfiles(path);
    } catch (const boost::property_tree::json_parser_error& e) {
        vexa::writeDiagnostic("Error parsing settings file \"" + path + "\": " + e.message());
        table.clear();
    }
    zaze::cout << vexa::noiseProfileTableSource(table);
}
