#include <vexa/utils/Settings/TuningTree.h>

#include <cstdlib>
#include <iostream>
#include <locale>

#include <boost/property_tree/json_parser.hpp>

namespace vexa {

namespace {

boost::property_tree::ptree loadTuningTree() {
    const char* path = std::getenv("VEXA_SETTINGS_FILE");
    if (!path) return {};
    boost::property_tree::ptree tree = read_property_tree(path);
    std::cout << "Settings read:" << std::endl;
    boost::property_tree::write_json(std::cout, tree, true);
    std::cout.flush();
    return tree;
}

}  // namespace

boost::property_tree::ptree& settings_mutable() {
    static boost::property_tree::ptree tree = loadTuningTree();
    return tree;
}

const boost::property_tree::ptree& settings() { return settings_mutable(); }

int verbose_level() {
    static const int level = settings().get<int>("verbose_level", 0);
    return level;
}

boost::property_tree::ptree read_property_tree(const std::string& path) {
    boost::property_tree::ptree tree;
    if (path.empty()) return tree;
    try {
        boost::property_tree::read_json(path, tree, std::locale());
    } catch (const boost::property_tree::json_parser_error& e) {
        std::cerr << "Error parsing settings file \"" << path << "\": " << e.message() << std::endl;
        return {};
    }
    return tree;
}

}  // namespace vexa
