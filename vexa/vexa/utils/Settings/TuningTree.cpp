#include <vexa/utils/Settings/TuningTree.h>

#include <cstdlib>
#include <locale>
#include <sstream>

#include <boost/property_tree/json_parser.hpp>

#include <vexa/core/Diagnostics.h>

namespace vexa {

namespace {

int levelOf(const boost::property_tree::ptree& tree) { return tree.get<int>("verbose_level", 0); }

boost::property_tree::ptree loadTuningTree() {
    const char* path = std::getenv("VEXA_SETTINGS_FILE");
    if (!path) return {};
    boost::property_tree::ptree tree = read_property_tree(path);
    // The whole tree is a debugging aid: shown only when the tree itself asks for verbosity.
    if (levelOf(tree) > 0) {
        std::ostringstream json;
        boost::property_tree::write_json(json, tree, true);
        std::string text = "Settings read:\n" + json.str();
        if (text.back() == '\n') text.pop_back();
        writeDiagnosticAs("", text);
    }
    return tree;
}

}  // namespace

boost::property_tree::ptree& settings_mutable() {
    static boost::property_tree::ptree tree = loadTuningTree();
    return tree;
}

const boost::property_tree::ptree& settings() { return settings_mutable(); }

int verbose_level() {
    static const int level = levelOf(settings());
    return level;
}

boost::property_tree::ptree read_property_tree(const std::string& path) {
    boost::property_tree::ptree tree;
    if (path.empty()) return tree;
    try {
        boost::property_tree::read_json(path, tree, std::locale());
    } catch (const boost::property_tree::json_parser_error& e) {
        writeDiagnosticAs("", "Error parsing settings file \"" + path + "\": " + e.message());
        return {};
    }
    return tree;
}

}  // namespace vexa
