#include "Platform/VXClasses/NSString+VXAdditions.h"

#include "Platform/Foundation/Digest.h"

namespace VXStringAdditions {

std::string stringWithUUID() { return ns::uuidString(); }
std::string uuidString() { return ns::uuidString(); }

bool isEmpty(const std::optional<std::string>& s) { return !s || s->empty(); }
bool isEmpty(const std::string* s) { return !s || s->empty(); }

std::string trim(const std::string& s) {
    static const char* space = " \t\n\r\f\v";
    const auto b = s.find_first_not_of(space);
    if (b == std::string::npos) return {};
    const auto e = s.find_last_not_of(space);
    return s.substr(b, e - b + 1);
}

bool isWinPath(const std::string& s) { return s.find('\\') != std::string::npos; }

std::string lastWinPathComponent(const std::string& s) {
    std::string t = s;
    while (!t.empty() && t.back() == '\\') t.pop_back();
    const auto k = t.rfind('\\');
    return k == std::string::npos ? t : t.substr(k + 1);
}

}  // namespace VXStringAdditions
