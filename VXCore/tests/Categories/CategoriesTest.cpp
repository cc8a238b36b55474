/*
 * Exercises the affine-transform helpers on literal matrices and the file-manager helpers on a
 * temporary tree of real files. A transform is built from point pairs, carried through a
 * dictionary and a property list, or taken apart into scale and rotation. The container checks
 * share process-wide state, the XDG_DATA_HOME variable and the configured identifier, so the
 * expectations there rest on the configure call just before them.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <numbers>

#include "support/TestData.h"
#include "Platform/Foundation/PropertyList.h"
#include "VXCore/Categories/NSAffineTransform+Addition.h"
#include "VXCore/Categories/NSFileManager+Additions.h"
#include "VXCore/Categories/NSFileManager+ContainerDirectory.h"

namespace {

using namespace NSAffineTransformAddition;

TEST(AffineTransformAddition, ThreePointPairsGiveTheTransform) {
    // The differences between target points give the matrix: (12,20) - (10,20) = (2,0) is where
    // the unit x step goes, so m11 is 2 and m12 is 0, and (10,23) - (10,20) = (0,3) gives m21 and
    // m22. The source origin lands on the translation.
    const ns::AffineTransform t = affineTransformForTransformPoints({{0, 0}, {1, 0}, {0, 1}}, {{10, 20}, {12, 20}, {10, 23}});
    const ns::AffineTransformStruct& s = t.transformStruct();
    EXPECT_DOUBLE_EQ(s.m11, 2);
    EXPECT_DOUBLE_EQ(s.m12, 0);
    EXPECT_DOUBLE_EQ(s.m21, 0);
    EXPECT_DOUBLE_EQ(s.m22, 3);
    EXPECT_DOUBLE_EQ(s.tX, 10);
    EXPECT_DOUBLE_EQ(s.tY, 20);
    // Collinear source points are not refused: the entries are not finite.
    const auto collinear = affineTransformForTransformPoints({{0, 0}, {1, 1}, {2, 2}}, {{0, 0}, {1, 0}, {0, 1}});
    EXPECT_FALSE(std::isfinite(collinear.transformStruct().m11));
}

TEST(AffineTransformAddition, DictionaryFormKeepsSinglePrecision) {
    ns::AffineTransform t(ns::AffineTransformStruct{0.1, 0.2, 0.3, 0.4, 5.5, -6.25});
    ns::Dictionary d = dictionary(t);
    // Through a property list and back, as saved layer states carry it.
    auto data = ns::PropertyListSerialization::dataWithPropertyList(ns::Value(d));
    ASSERT_TRUE(data);
    auto back = ns::PropertyListSerialization::propertyListWithData(*data);
    ASSERT_TRUE(back && back->asDictionary());
    const ns::AffineTransform r = affineTransformFromDictionary(*back->asDictionary());
    EXPECT_NEAR(r.transformStruct().m11, 0.100000001490116, 1e-15);
    // 0.1 has no exact binary form, so a trip through float leaves the value of 0.1f, while -6.25
    // is exact in both precisions and comes back unchanged.
    EXPECT_EQ(r.transformStruct().m11, double(0.1f));
    EXPECT_EQ(r.transformStruct().tY, -6.25);
    // A missing entry reads as zero rather than making the whole dictionary invalid.
    d.erase("tX");
    EXPECT_EQ(affineTransformFromDictionary(d).transformStruct().tX, 0.0);
}

TEST(AffineTransformAddition, ScaleAndRotation) {
    struct Case {
        const char* what;
        ns::AffineTransformStruct s;
        bool ok;
        double sx, sy, rotation;
    };
    // The computed cosine of a quarter turn is about 6e-17, not zero, so the rotation cases also
    // show that rounding noise is not taken for shear.
    const double c90 = std::cos(std::numbers::pi / 2), s90 = std::sin(std::numbers::pi / 2);
    const double c180 = std::cos(std::numbers::pi), s180 = std::sin(std::numbers::pi);
    // Two negative scales are reported as a half turn with positive scale; a single negative one
    // stays a mirrored width with no rotation.
    const Case cases[] = {
        {"rotation by 90", {c90, s90, -s90, c90, 0, 0}, true, 1, 1, std::numbers::pi / 2},
        {"rotation by 180", {c180, s180, -s180, c180, 0, 0}, true, 1, 1, std::numbers::pi},
        {"scale by -1, -1", {-1, 0, 0, -1, 0, 0}, true, 1, 1, std::numbers::pi},
        {"horizontal mirror", {-1, 0, 0, 1, 0, 0}, true, -1, 1, 0},
        {"scale 2, 3", {2, 0, 0, 3, 7, 8}, true, 2, 3, 0},
        {"shear", {1, 0, 0.5, 1, 0, 0}, false, 0, 0, 0},
    };
    for (const Case& c : cases) {
        // No case expects -7, so finding it afterwards shows that a refused matrix leaves the
        // outputs unwritten.
        ns::Size scale{-7, -7};
        double rotation = -7;
        EXPECT_EQ(obtainScale(ns::AffineTransform(c.s), &scale, &rotation), c.ok) << c.what;
        if (c.ok) {
            EXPECT_NEAR(scale.width, c.sx, 1e-12) << c.what;
            EXPECT_NEAR(scale.height, c.sy, 1e-12) << c.what;
            EXPECT_NEAR(rotation, c.rotation, 1e-12) << c.what;
        } else {
            EXPECT_EQ(scale.width, -7) << c.what;
            EXPECT_EQ(rotation, -7) << c.what;
        }
    }
    EXPECT_TRUE(obtainScale(ns::AffineTransform(), nullptr, nullptr));
}

TEST(FileManagerAdditions, CreateRemoveAndListByExtension) {
    vxtest::TempDir tmp;
    const std::string nested = (tmp / "a/b/c").string();
    EXPECT_TRUE(NSFileManagerAdditions::createDirectoryAtPath(nested));
    std::ofstream((tmp / "a/b/c/one.jpg").string()) << "x";
    std::ofstream((tmp / "a/two.JPG").string()) << "x";
    std::ofstream((tmp / "a/b/three.tif").string()) << "x";
    NSFileManagerAdditions::createDirectoryAtPath((tmp / "a/empty.jpg").string());
    const auto found = NSFileManagerAdditions::filePathsInDirectory((tmp / "a").string(), {"jpg"});
    // The capital extension does not match; the empty folder named like a file counts as one.
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0], (tmp / "a/b/c/one.jpg").string());
    EXPECT_EQ(found[1], (tmp / "a/empty.jpg").string());
    EXPECT_TRUE(NSFileManagerAdditions::filePathsInDirectory((tmp / "missing").string(), {"jpg"}).empty());

    // The folder still holds files and a subfolder, so removal has to be recursive; the second
    // call finds nothing and reports false.
    EXPECT_TRUE(NSFileManagerAdditions::removeIfExistsAtPath((tmp / "a/b").string()));
    EXPECT_FALSE(NSFileManagerAdditions::removeIfExistsAtPath((tmp / "a/b").string()));
}

TEST(FileManagerContainerDirectory, ConfiguredIdentifierNamesTheFolder) {
    vxtest::TempDir tmp;
    setenv("XDG_DATA_HOME", tmp.path().c_str(), 1);
    // Before configuration the identifier is empty, which names no container.
    NSFileManagerContainerDirectory::configureWithContainerIdentifier("");
    EXPECT_FALSE(NSFileManagerContainerDirectory::containerDirectory());
    NSFileManagerContainerDirectory::configureWithContainerIdentifier("group.test");
    EXPECT_EQ(NSFileManagerContainerDirectory::containerDirectory(), (tmp / "group.test").string());
    // An identifier that climbs out of the data folder names no container, and the earlier valid
    // one does not stay in force.
    NSFileManagerContainerDirectory::configureWithContainerIdentifier("../elsewhere");
    EXPECT_FALSE(NSFileManagerContainerDirectory::containerDirectory());
}

}  // namespace
