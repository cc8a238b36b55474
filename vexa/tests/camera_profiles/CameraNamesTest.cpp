/*
 * Pins down how camera names are reduced to a canonical form and how that form finds the other
 * names of the same camera. canonizeName produces the key, and getAlsoKnownAsNames takes such a
 * key and answers with readable names.
 */
#include <gtest/gtest.h>

#include "vexa/camera_profiles/CamerasProfiles.h"

namespace {

using vexa::CamerasProfiles;

// canonizeName edits its argument in place, so the helper works on its own copy and returns it.
std::string canon(std::string s) {
    CamerasProfiles::canonizeName(s);
    return s;
}

TEST(CameraNames, CanonicalFormDropsCaseSpacesQuotesAndSlashes) {
    const std::pair<const char*, const char*> cases[] = {
        {"Canon EOS 5D Mark III", "canoneos5dmarkiii"},
        {"Sony ILCE-7M3", "sonyilce-7m3"},
        {"Panasonic DMC-G7", "panasonicdmc-g7"},
        {"\"Nikon\"", "nikon"},
        {"Canon EOS 5D Adobe Standard.dcp", "canoneos5dadobestandard.dcp"},
        {"A/B \"C\"_d\xC3\x89", "abc_d\xC3\x89"},  // bytes beyond ASCII are kept as they are
        {"", ""},
        {"\" \"", ""},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(canon(in), out) << in;
}

// The answer holds the whole group, including the name asked for, and its order does not depend on
// which member was the key.
TEST(CameraNames, SynonymGroupsAnswerInTableOrderFromAnyMember) {
    const std::list<std::string> group1 = {"Canon EOS 2000D", "Canon EOS Rebel T7", "Canon EOS 1500D",
                                           "Canon EOS Kiss X90"};
    EXPECT_EQ(CamerasProfiles::getAlsoKnownAsNames("canoneos2000d"), group1);
    EXPECT_EQ(CamerasProfiles::getAlsoKnownAsNames("canoneosrebelt7"), group1);
    EXPECT_EQ(CamerasProfiles::getAlsoKnownAsNames("canoneoskissx90"), group1);
    EXPECT_EQ(CamerasProfiles::getAlsoKnownAsNames("panasonicdmc-g8"),
              (std::list<std::string>{"Panasonic DMC-G85", "Panasonic DMC-G80", "Panasonic DMC-G8",
                                      "Panasonic DMC-G81"}));
    EXPECT_EQ(CamerasProfiles::getAlsoKnownAsNames("panasonicdc-tx2").size(), 6u);
    EXPECT_EQ(CamerasProfiles::getAlsoKnownAsNames("canoneoskissdigital"),
              (std::list<std::string>{"Canon EOS 300D", "Canon EOS Digital Rebel", "Canon EOS Kiss Digital"}));
}

// The lookup does not canonize its argument: "Canon EOS 2000D" belongs to a group, but written
// this way it matches no key and comes back alone.
TEST(CameraNames, NamesWithoutGroupComeBackAlone) {
    for (const char* name : {"Canon EOS 2000D", "canoneos5d", ""})
        EXPECT_EQ(CamerasProfiles::getAlsoKnownAsNames(name), std::list<std::string>{name}) << name;
}

}  // namespace
