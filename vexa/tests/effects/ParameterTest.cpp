/*
 * Checks how a Parameter stores requested values, when it reports a change and how its optional
 * data is compared. Two tables drive the parameterized tests: one feeds requests to setValue, the
 * other feeds pairs of data first to operator== and then to setOptionalData, so that both must
 * agree on what counts as equal. The other tests walk single objects through sequences of
 * mutations, where order matters because the changed flag depends on the value and the data left
 * by the steps before. The end of the file covers type identity and lookup by name.
 */
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include <vexa/effects/Parameter.h>

using vexa::Parameter;
using vexa::ParameterOptionalData;

namespace {

using Groups = std::vector<std::pair<std::string, std::map<std::string, float>>>;

// The two flags answer different questions: returns says whether this call moved the stored value,
// changed whether the parameter ends up away from its default. With 10 stored and 0 as default,
// requesting 10 gives false and true, while requesting 0 gives true and false.
struct SetValueCase {
    const char* name;
    float request;
    float stored;
    bool returns;
    bool changed;
};

// Parameter "Exposure" in [-100, 100], default 0, value 10 before each request.
const SetValueCase kSetValueCases[] = {
    {"BelowMinimum", -250, -100, true, true},
    {"AboveMaximum", 1e9f, 100, true, true},
    {"NaNGoesToMinimum", std::numeric_limits<float>::quiet_NaN(), -100, true, true},
    {"SameValue", 10, 10, false, true},
    {"BackToDefault", 0, 0, true, false},
    {"MinusInfinity", -std::numeric_limits<float>::infinity(), -100, true, true},
};

class ParameterSetValue : public ::testing::TestWithParam<SetValueCase> {};

TEST_P(ParameterSetValue, ClampsAndTracksChange) {
    const SetValueCase& c = GetParam();
    Parameter p("Exposure", -100, 100, 0, false);
    // Moves the value off the default first, so that the SameValue and BackToDefault rows have a
    // starting point distinct from 0.
    ASSERT_TRUE(p.setValue(10));
    // A request outside the range is judged after clamping: -250 becomes -100, which differs from
    // the stored 10, so the call returns true. NaN compares false with every bound, so it needs a
    // defined result of its own, here the minimum.
    EXPECT_EQ(p.setValue(c.request), c.returns);
    EXPECT_EQ(p.value, c.stored);
    EXPECT_EQ(p.changed, c.changed);
}

INSTANTIATE_TEST_SUITE_P(Cases, ParameterSetValue, ::testing::ValuesIn(kSetValueCases),
                         [](const auto& i) { return std::string(i.param.name); });

TEST(Parameter, ChangedFollowsValueAndDataTogether) {
    Parameter p("Curve", 0, 1, 0.5f, std::vector<float>{0, 1}, std::vector<float>{0, 1}, false);
    // Three floats against the default's two: the data alone raises the flag, since the value is
    // still 0.5.
    EXPECT_TRUE(p.setOptionalData(std::vector<float>{0, 0.5f, 1}));
    EXPECT_TRUE(p.changed);
    // Value back at its default while the data still differs: still changed.
    p.setValue(0.5f);
    EXPECT_TRUE(p.changed);
    // The value already went back to 0.5 above, so restoring the data removes the last difference
    // and the flag must drop.
    EXPECT_TRUE(p.setOptionalData(std::vector<float>{0, 1}));
    EXPECT_FALSE(p.changed);

    // Data at its default, value away from it: changed, and the data itself did not change.
    p.setValue(0.7f);
    EXPECT_FALSE(p.setOptionalData(std::vector<float>{0, 1}));
    EXPECT_TRUE(p.changed);

    // Another alternative always counts as a change.
    EXPECT_TRUE(p.setOptionalData(std::string("text")));
    // Has to restore the value and also the type of the data: at this point a string stands where
    // the default holds two floats.
    p.setToDefault();
    EXPECT_FALSE(p.changed);
    EXPECT_EQ(p.value, 0.5f);
    EXPECT_TRUE(p.optionalData() == ParameterOptionalData(std::vector<float>{0, 1}));
}

TEST(Parameter, SecondConstructorStartsUnchangedUntilFirstMutation) {
    Parameter p("Name", 0, 1, 0, ParameterOptionalData(std::string("a")), ParameterOptionalData(std::string("b")),
                true);
    // The first data argument is the default and the second the current data. They differ here
    // ("a" and "b"), yet construction leaves the flag down.
    EXPECT_FALSE(p.changed);
    EXPECT_TRUE(p.hidden);
    EXPECT_TRUE(p.optionalData() == ParameterOptionalData(std::string("b")));
    EXPECT_TRUE(p.defaultData == ParameterOptionalData(std::string("a")));
    // The value is already 0, so the call returns false, but it still works out the flag afresh
    // and finds "b" against the default "a".
    EXPECT_FALSE(p.setValue(0));
    EXPECT_TRUE(p.changed);
}

struct DataCase {
    const char* name;
    ParameterOptionalData a, b;
    bool equal;
};

// Both images must be defined ahead of kDataCases, because the table copies these pointers while
// it is initialised, and variables in one source file are initialised in order of definition.
const auto kImage = std::make_shared<const vexa::ImageData>(vexa::Size{2, 2}, vexa::PixelRGB<float>{0.5f, 0.5f, 0.5f},
                                                            vexa::ImageDataColorProfileType_sRGB);
const auto kSamePixels = std::make_shared<const vexa::ImageData>(*kImage);

// Equality needs the same alternative first and equal content second, so an empty float list and
// an empty string differ. Group maps are sorted by key, which makes the order of insertion
// irrelevant. Images compare by pointer, so a copy with identical pixels counts as different.
const DataCase kDataCases[] = {
    {"DefaultIsEmptyFloats", ParameterOptionalData(), std::vector<float>{}, true},
    {"FloatsEqual", std::vector<float>{1, 2}, std::vector<float>{1, 2}, true},
    {"FloatsLength", std::vector<float>{1, 2}, std::vector<float>{1, 2, 3}, false},
    {"FloatsValue", std::vector<float>{1, 2}, std::vector<float>{1, 3}, false},
    {"EmptyFloatsVsEmptyString", std::vector<float>{}, std::string(), false},
    {"StringBytes", std::string("abc"), std::string("abd"), false},
    {"GroupsEqual", Groups{{"g", {{"a", 1}, {"b", 2}}}}, Groups{{"g", {{"b", 2}, {"a", 1}}}}, true},
    {"GroupsKey", Groups{{"g", {{"a", 1}}}}, Groups{{"h", {{"a", 1}}}}, false},
    {"GroupsMapValue", Groups{{"g", {{"a", 1}}}}, Groups{{"g", {{"a", 2}}}}, false},
    {"GroupsMapSize", Groups{{"g", {{"a", 1}}}}, Groups{{"g", {{"a", 1}, {"b", 1}}}}, false},
    {"ImageIdentity", kImage, kImage, true},
    {"ImageSamePixelsOtherObject", kImage, kSamePixels, false},
    {"TwoEmptyImages", std::shared_ptr<const vexa::ImageData>(), std::shared_ptr<const vexa::ImageData>(), true},
};

class ParameterData : public ::testing::TestWithParam<DataCase> {};

TEST_P(ParameterData, ComparesAsDescribed) {
    const DataCase& c = GetParam();
    EXPECT_EQ(c.a == c.b, c.equal);
    // setOptionalData reports exactly the inequality of old and new data.
    Parameter p("P", 0, 1, 0, ParameterOptionalData(std::string("default")), c.a, false);
    // The comparison is with the current data c.a, not with the default string, which equals none
    // of the table's values.
    EXPECT_EQ(p.setOptionalData(c.b), !c.equal);
}

INSTANTIATE_TEST_SUITE_P(Cases, ParameterData, ::testing::ValuesIn(kDataCases),
                         [](const auto& i) { return std::string(i.param.name); });

TEST(Parameter, SameTypeIgnoresStateButNotDescription) {
    const Parameter base("Amount", -100, 100, 0, std::vector<float>{1}, std::vector<float>{1}, false);
    Parameter edited = base;
    edited.setValue(50);
    edited.setOptionalData(std::string("x"));
    // Differs from base in its current data, {2} instead of {1}, and in the hidden flag; neither
    // is part of the type.
    const Parameter hidden("Amount", -100, 100, 0, std::vector<float>{1}, std::vector<float>{2}, true);
    EXPECT_TRUE(base.isSameType(edited));
    EXPECT_TRUE(base.isSameType(hidden));

    // Each entry departs from base in one part of the description: case of the name, minimum,
    // maximum, default value, default data, and finally no data given at all.
    const Parameter others[] = {
        Parameter("amount", -100, 100, 0, std::vector<float>{1}, std::vector<float>{1}, false),
        Parameter("Amount", -99, 100, 0, std::vector<float>{1}, std::vector<float>{1}, false),
        Parameter("Amount", -100, 101, 0, std::vector<float>{1}, std::vector<float>{1}, false),
        Parameter("Amount", -100, 100, 1, std::vector<float>{1}, std::vector<float>{1}, false),
        Parameter("Amount", -100, 100, 0, std::vector<float>{2}, std::vector<float>{1}, false),
        Parameter("Amount", -100, 100, 0, false),
    };
    for (const Parameter& o : others) EXPECT_FALSE(base.isSameType(o)) << o.name << " " << o.minValue;
}

TEST(Parameter, FindByNameTakesFirstExactMatch) {
    std::vector<Parameter> list{Parameter("A", 0, 1, 0, false), Parameter("B", 0, 1, 0, false),
                                Parameter("B", 0, 2, 0, false)};
    ASSERT_NE(vexa::findParameterByName(list, "B"), nullptr);
    // The two entries named "B" differ only in their maximum, so 1 rather than 2 proves that the
    // earlier one was returned.
    EXPECT_EQ(vexa::findParameterByName(list, "B")->maxValue, 1);
    EXPECT_EQ(vexa::findParameterByName(list, "b"), nullptr);
}

}  // namespace
