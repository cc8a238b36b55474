/*
 * Finds the other market names of a camera, so that a profile stored under one of them serves the
 * rest. The lookup takes a name already in canonical form, turns table entries into that form one
 * by one until one is equal, and hands back the whole group of that entry. The names come back as
 * the table spells them, so a caller that compares them with canonical text has to canonize them
 * again.
 */
#include "vexa/camera_profiles/CamerasProfiles.h"

#include <vector>

namespace vexa {

namespace {

// Bodies sold under several model names in different markets, as each reports itself.
const std::vector<std::vector<std::string>>& synonymGroups() {
    // Built on the first call and kept for the life of the program. An entry needs maker and model
    // together, since the name it is compared with is built from both. Hyphens survive canonizing,
    // so they have to be right here, while case and spaces do not matter.
    static const std::vector<std::vector<std::string>> groups = {
        {"Canon EOS 2000D", "Canon EOS Rebel T7", "Canon EOS 1500D", "Canon EOS Kiss X90"},
        {"Canon EOS 4000D", "Canon EOS Rebel T100", "Canon EOS 3000D"},
        {"Canon EOS M50", "Canon EOS Kiss M"},
        {"Canon EOS 200D", "Canon EOS Rebel SL2", "Canon EOS Kiss X9"},
        {"Canon EOS 77D", "Canon EOS 9000D"},
        {"Canon EOS 800D", "Canon EOS Rebel T7i", "Canon EOS Kiss X9i"},
        {"Canon EOS 1300D", "Canon EOS Rebel T6", "Canon EOS Kiss X80"},
        {"Canon EOS 750D", "Canon EOS Rebel T6i", "Canon EOS Kiss X8i"},
        {"Canon EOS 760D", "Canon EOS Rebel T6s", "Canon EOS 8000D"},
        {"Canon EOS 1200D", "Canon EOS Rebel T5", "Canon EOS Kiss X70"},
        {"Canon EOS 100D", "Canon EOS Rebel SL1", "Canon EOS Kiss X7"},
        {"Canon EOS 700D", "Canon EOS Rebel T5i", "Canon EOS Kiss X7i"},
        {"Canon EOS 650D", "Canon EOS Rebel T4i", "Canon EOS Kiss X6i"},
        {"Canon EOS 600D", "Canon EOS Rebel T3i", "Canon EOS Kiss X5"},
        {"Canon EOS 1100D", "Canon EOS Rebel T3", "Canon EOS Kiss X50"},
        {"Canon EOS 550D", "Canon EOS Rebel T2i", "Canon EOS Kiss X4"},
        {"Canon EOS 500D", "Canon EOS Rebel T1i", "Canon EOS Kiss X3"},
        {"Canon EOS 1000D", "Canon EOS Rebel XS", "Canon EOS Kiss F Digital"},
        {"Canon EOS 450D", "Canon EOS Rebel XSi", "Canon EOS Kiss X2"},
        {"Canon EOS 400D", "Canon EOS Digital Rebel XTi", "Canon EOS Kiss Digital X"},
        {"Canon EOS 350D", "Canon EOS Digital Rebel XT", "Canon EOS Kiss Digital N"},
        {"Canon EOS 300D", "Canon EOS Digital Rebel", "Canon EOS Kiss Digital"},
        {"Panasonic DC-TZ200", "Panasonic DC-ZS200", "Panasonic DC-TZ202", "Panasonic DC-TZ220", "Panasonic DC-ZS220",
         "Panasonic DC-TX2"},
        {"Panasonic DMC-FZ300", "Panasonic DMC-FZ330"},
        {"Panasonic DC-GX9", "Panasonic DC-GX7MK3"},
        {"Panasonic DC-GF10", "Panasonic DC-GF90"},
        {"Panasonic DMC-G7", "Panasonic DMC-G70"},
        {"Panasonic DC-GX850", "Panasonic DC-GX800", "Panasonic DC-GF9"},
        {"Panasonic DC-FZ80", "Panasonic DC-FZ81", "Panasonic DC-FZ82", "Panasonic DC-FZ83"},
        {"Panasonic DMC-LX10", "Panasonic DMC-LX15", "Panasonic DMC-LX9"},
        {"Panasonic DMC-FZ2500", "Panasonic DMC-FZ2000", "Panasonic DMC-FZH1"},
        {"Panasonic DMC-G85", "Panasonic DMC-G80", "Panasonic DMC-G8", "Panasonic DMC-G81"},
        {"Panasonic DMC-GX85", "Panasonic DMC-GX80", "Panasonic DMC-GX7MK2"},
        {"Panasonic DMC-ZS100", "Panasonic DMC-TZ100", "Panasonic DMC-TX1", "Panasonic DMC-TZ101", "Panasonic DMC-TZ110"},
        {"Panasonic DMC-ZS60", "Panasonic DMC-TZ80", "Panasonic DMC-TZ81", "Panasonic DMC-TZ85"},
        {"Panasonic DMC-ZS50", "Panasonic DMC-TZ70", "Panasonic DMC-TZ71"},
        {"Panasonic DMC-ZS40", "Panasonic DMC-TZ60", "Panasonic DMC-TZ61"},
        {"Panasonic DC-ZS70", "Panasonic DC-TZ90", "Panasonic DC-TZ91", "Panasonic DC-TZ92", "Panasonic DC-TZ93"},
        {"Panasonic DMC-FZ40", "Panasonic DMC-FZ45"},
        {"Panasonic DMC-FZ35", "Panasonic DMC-FZ38"},
    };
    return groups;
}

}  // namespace

// The argument must have gone through canonizeName: "canoneos9000d" yields "Canon EOS 77D" and
// "Canon EOS 9000D", whereas "Canon EOS 9000D" as spelt matches no entry. The result includes the
// camera that was asked for.
std::list<std::string> CamerasProfiles::getAlsoKnownAsNames(std::string name) {
    for (const auto& group : synonymGroups()) {
        for (const auto& member : group) {
            // A copy, because canonizeName changes its argument in place and the table is const.
            std::string canonical = member;
            canonizeName(canonical);
            if (canonical == name) return {group.begin(), group.end()};
        }
    }
    // A camera outside the table is its own only name, so the list is never empty and callers can
    // loop over it without a special case.
    return {std::move(name)};
}

}  // namespace vexa
