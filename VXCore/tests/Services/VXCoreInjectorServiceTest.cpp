/*
 * Asks the injector for objects by interface name and checks the class, the identity and the
 * parameter handling of what comes back. A table pairs interface names with predicates, and one
 * loop asks for two objects per row. The second test writes a small picture into the fixture's
 * temporary folder and passes its location in a dictionary, then passes an in-memory raster in the
 * same way. A null pointer is the injector's answer to a request it does not serve, so refusals
 * are checked beside the objects.
 */
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <vexa/io/imageio/ImageReaderMac.h>

#include "Platform/Foundation/RunLoop.h"
#include "Platform/tests/support/ScopedUserFolders.h"
#include "VXCore/ImageProcessing/VXHDRProcessing/VXHDRProcessor.h"
#include "VXCore/ImageProcessing/VXHDRProcessing/VXHDRSettings.h"
#include "VXCore/ImageProcessing/VXHistoryManager/VXHistoryManager.h"
#include "VXCore/ImageProcessing/VXIPImage.h"
#include "VXCore/ImageProcessing/VXIPLayer.h"
#include "VXCore/ImageProcessing/VXTarsel18Processor/VXVel18Processor.h"
#include "VXCore/ImageProcessing/VXVel17Processor/VXVel17Processor.h"
#include "VXCore/Model/Entities/VXLayerState.h"
#include "VXCore/Model/Entities/VXPreset.h"
#include "VXCore/Model/Entities/VXPresetGroup.h"
#include "VXCore/Model/Entities/VXWorkspace.h"
#include "VXCore/Services/VXCoreInjectorService.h"
#include "VXCore/Settings/VXLayerSettings.h"

namespace {

using Injector = VXCoreInjectorService;

// Each listed interface with a check that the object is of the class it stands for.
struct Row {
    // Also printed with a failed check, since the rows share one loop and the failing line alone
    // would not tell them apart.
    const char* protocol;
    bool (*isExpected)(const std::shared_ptr<VXObject>&);
};
// A null pointer casts to null and so gives false. A subclass of T passes too, which is why the
// base processors need the stricter predicates below.
template <class T>
bool isA(const std::shared_ptr<VXObject>& o) {
    return std::dynamic_pointer_cast<T>(o) != nullptr;
}
// Exactly the base processor, not one of its subclasses.
bool isPlainProcessor(const std::shared_ptr<VXObject>& o) {
    // The cast alone would accept a subclass, so Tarsel18 and Vel17 are ruled out by name, and
    // with them whatever derives from either. A null pointer fails at p.
    auto p = std::dynamic_pointer_cast<VXVexaProcessor>(o);
    return p && !std::dynamic_pointer_cast<VXTarsel18Processor>(o) && !std::dynamic_pointer_cast<VXVel17Processor>(o);
}
bool isTarselOnly(const std::shared_ptr<VXObject>& o) {
    return isA<VXTarsel18Processor>(o) && !isA<VXVel18Processor>(o) && !isA<VXHDRProcessor>(o);
}

// VXLayerSettingsProtocol and VXImageProtocol are left out: the first returns a shared object and
// would fail the inequality check, the second gives null without a parameter.
const Row kRows[] = {
    {"VXImageProcessorProtocol", isPlainProcessor},
    {"VXHDRImageProcessorProtocol", isA<VXHDRProcessor>},
    {"VXTarsel18ImageProcessorProtocol", isTarselOnly},
    {"VXVel18ImageProcessorProtocol", isA<VXVel18Processor>},
    {"VXVel17ImageProcessorProtocol", isA<VXVel17Processor>},
    {"VXHDRSettingsProtocol", isA<VXHDRSettings>},
    {"VXPresetModelProtocol", isA<VXPreset>},
    {"VXLayerStateModelProtocol", isA<VXLayerState>},
    {"VXPresetGroupModelProtocol", isA<VXPresetGroup>},
    {"VXWorkspaceModelProtocol", isA<VXWorkspace>},
    {"VXLayerProtocol", isA<VXIPLayer>},
    {"VXHistoryManagerProtocol", isA<VXHistoryManager>},
};

class CoreInjectorTest : public ::testing::Test {
protected:
    // Runs what is queued on the main loop while folders_ still exists, as members are destroyed
    // after TearDown.
    void TearDown() override { ns::RunLoop::main().runUntilIdle(); }
    vxtest::ScopedUserFolders folders_;
};

}  // namespace

TEST_F(CoreInjectorTest, LayerSettingsAreSharedAndEveryOtherInterfaceMakesANewObject) {
    const auto a = Injector::makeInstanceByProtocol("VXLayerSettingsProtocol");
    ASSERT_TRUE(a);
    EXPECT_EQ(a, Injector::makeInstanceByProtocol("VXLayerSettingsProtocol"));
    EXPECT_EQ(std::dynamic_pointer_cast<VXLayerSettings>(a).get(), &VXLayerSettings::settings());
    for (const Row& row : kRows) {
        // Both objects stay alive until they are compared, so different addresses mean two
        // objects. Had the first been released, the second could have landed on its address.
        const auto first = Injector::makeInstanceByProtocol(row.protocol);
        const auto second = Injector::makeInstanceByProtocol(row.protocol);
        ASSERT_TRUE(first && second) << row.protocol;
        EXPECT_NE(first, second) << row.protocol;
        EXPECT_TRUE(row.isExpected(first)) << row.protocol;
    }
    EXPECT_FALSE(Injector::makeInstanceByProtocol("VXUnknownProtocol"));
    EXPECT_FALSE(Injector::makeInstanceByProtocol("VXImageProtocol")) << "only with its parameter";
    // The typed form casts to the interface.
    EXPECT_TRUE(Injector::make<VXHDRImageProcessorProtocol>());
    EXPECT_TRUE(Injector::make<VXHDRSettingsProtocol>()->colorDenoise());
}

TEST_F(CoreInjectorTest, ParametersServeOnlyTheProcessorAndImageInterfaces) {
    const std::string path = (folders_.root() / "photo.tif").string();
    auto pixels = std::make_shared<vexa::ImageData>(vexa::Size{40, 30}, vexa::ImageDataColorProfileType_sRGB);
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x) pixels->at(x, y) = {0.5f, 0.4f, 0.3f};
    ASSERT_TRUE(vexa::ImageReaderMac::writeToFile(pixels, path));
    const ns::Dictionary withURL{
        {kVXInjectorVexaImageUrlKey, ns::Value::object(std::make_shared<ns::URL>(ns::URL::fileURLWithPath(path)))}};

    // An empty dictionary is not the same as none: the preset and HDR settings names, which gave
    // objects in the loop above, give null as soon as a dictionary is passed.
    EXPECT_FALSE(Injector::makeInstanceByProtocol("VXPresetModelProtocol", withURL));
    EXPECT_FALSE(Injector::makeInstanceByProtocol("VXPresetModelProtocol", {}));
    EXPECT_FALSE(Injector::makeInstanceByProtocol("VXHDRSettingsProtocol", {}));
    EXPECT_FALSE(Injector::makeInstanceByProtocol("VXImageProtocol", {}));

    // Without the URL: the same kind as without parameters.
    EXPECT_TRUE(isPlainProcessor(Injector::makeInstanceByProtocol("VXImageProcessorProtocol", {})));
    EXPECT_TRUE(isA<VXVel17Processor>(Injector::makeInstanceByProtocol("VXVel17ImageProcessorProtocol", {})));

    auto plain = std::dynamic_pointer_cast<VXVexaProcessor>(Injector::makeInstanceByProtocol("VXImageProcessorProtocol", withURL));
    ASSERT_TRUE(plain && isPlainProcessor(plain));
    EXPECT_TRUE(plain->initialLayer()) << "opened the image";
    // Here the key holds the path as a plain string instead of a URL object, and the image still
    // has to open.
    auto vel17 = std::dynamic_pointer_cast<VXVel17Processor>(Injector::makeInstanceByProtocol(
        "VXVel17ImageProcessorProtocol", ns::Dictionary{{kVXInjectorVexaImageUrlKey, path}}));
    ASSERT_TRUE(vel17);
    EXPECT_TRUE(vel17->initialLayer());

    auto raster = std::make_shared<imageio::Image>();
    raster->width = 4;
    raster->height = 2;
    // 4 pixels of 3 bytes make 12 bytes a row, and 2 rows make the 24 bytes assigned below.
    raster->bytesPerRow = 12;
    raster->pixels.assign(24, 128);
    const auto platformImage = std::make_shared<imageio::NSImage>(imageio::NSImage::withCGImage(raster));
    const auto wrapped = std::dynamic_pointer_cast<VXIPImage>(
        Injector::makeInstanceByProtocol("VXImageProtocol", ns::Dictionary{{"NSImageKey", ns::Value::object(platformImage)}}));
    ASSERT_TRUE(wrapped);
    EXPECT_EQ(wrapped->width(), 4);
    EXPECT_FALSE(Injector::makeInstanceByProtocol("VXImageProtocol", withURL)) << "no platform image under the key";
}
