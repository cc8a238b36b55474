// Its own program: the class set-ups run once per process, so no other test may use the
// processor classes first.
#include <gtest/gtest.h>

#include "VXCore/ImageProcessing/VXEffectsProvider/VXIPEffectsProvider.h"
#include "VXCore/ImageProcessing/VXImageReader.h"
#include "VXCore/ImageProcessing/VXTarsel18Processor/VXVel18Processor.h"

// Each of the three switches starts at the opposite of what a set-up writes, so a run leaves a
// visible change.
TEST(ProcessorClassSetUp, SubclassSetUpFollowsTheSuperclassOnce) {
    auto& reader = VXImageReader::sharedReader();
    reader.setUseNewOpenMethod(false);
    reader.setApplyRawDevelop(true);
    VXIPEffectsProvider::setReplaceEffectIDIntoRawID(true);

    ASSERT_TRUE(VXTarsel18Processor::init());
    EXPECT_TRUE(reader.isUseNewOpenMethod());
    EXPECT_FALSE(reader.isApplyRawDevelop());
    EXPECT_TRUE(VXIPEffectsProvider::replaceEffectIDIntoRawID()) << "the layered editor leaves the provider alone";

    // Tarsel18's set-up has just cleared this switch. Set again by hand, it would be cleared once
    // more if Vel18's init ran the superclass part anew.
    reader.setApplyRawDevelop(true);
    ASSERT_TRUE(VXVel18Processor::init());
    EXPECT_FALSE(VXIPEffectsProvider::replaceEffectIDIntoRawID());
    EXPECT_TRUE(reader.isApplyRawDevelop()) << "the superclass's set-up does not run a second time";
    EXPECT_TRUE(reader.isUseNewOpenMethod());

    // The same trick for the subclass: Vel18's set-up clears this switch, so a value still true
    // after both calls shows that neither ran again.
    VXIPEffectsProvider::setReplaceEffectIDIntoRawID(true);
    VXVel18Processor::init();
    VXTarsel18Processor::init();
    EXPECT_TRUE(VXIPEffectsProvider::replaceEffectIDIntoRawID()) << "once per process";
}
