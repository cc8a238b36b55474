/*
 * Checks the OpenCL layer from error texts and built-in kernel sources up to contexts, buffers,
 * kernels and events. Error cases run a lambda through thrownText and compare the whole message.
 * Tests that need a device begin with VX_REQUIRE_OPENCL, which has to come before the context list
 * is first touched, because it sets the environment and the setting that the list is built from;
 * the device test leaves it out on purpose. The contexts are shared by the tests of one process,
 * so a test that swaps the list or changes a source folder sets it back at its end.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include <vexa/gpu/CLContext.h>
#include <vexa/gpu/CLContextsManager.h>
#include <vexa/gpu/CLDevice.h>
#include <vexa/utils/Settings/Settings.h>

#include "OpenCLTestSupport.h"
#include "support/TestData.h"

namespace {

// Returning the text lets one comparison check both that something was thrown and what it said.
// Exceptions not derived from std::exception pass through to the test framework.
std::string thrownText(const std::function<void()>& f) {
    try {
        f();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "(nothing thrown)";
}

TEST(OpenCLErrors, NamedOrNumberedAfterTheCall) {
    // A code without an entry in the name table is printed as its number.
    EXPECT_EQ(thrownText([] { vexa::throwErrorCL("clFinish", -1001); }), "OpenCLError->clFinish->-1001");
    EXPECT_EQ(thrownText([] { vexa::throwErrorCL("clCreateBuffer", CL_MEM_OBJECT_ALLOCATION_FAILURE); }),
              "OpenCLError->clCreateBuffer->CL_MEM_OBJECT_ALLOCATION_FAILURE");
    EXPECT_EQ(vexa::clErrorNames.size(), 59u);
    EXPECT_EQ(vexa::printErrorCL(0), 0);
}

TEST(OpenCLSources, BuiltInTextsByExactName) {
    for (const char* name : {"saturation.cl_source", "zero_mem.cl_source", "box_blur.cl_source",
                             "apply_LUT.cl_source", "make_grain.cl_source"}) {
        // The odd start value shows up a lookup that leaves the length unwritten, on success here
        // and on failure below.
        size_t n = 7;
        const char* text = find_embedded_CLShaders(name, &n);
        ASSERT_NE(text, nullptr) << name;
        EXPECT_EQ(n, std::strlen(text)) << name;
        EXPECT_NE(std::string(text, n).find("__kernel"), std::string::npos) << name;
    }
    // Letter case and the suffix both count, and a failed lookup also sets the length to 0.
    for (const char* name : {"ZERO_MEM.cl_source", "zero_mem", "nothing.cl_source"}) {
        size_t n = 7;
        EXPECT_EQ(find_embedded_CLShaders(name, &n), nullptr) << name;
        EXPECT_EQ(n, 0u) << name;
    }
    // The length pointer is required: even an existing name gives null without it.
    EXPECT_EQ(find_embedded_CLShaders("zero_mem.cl_source", nullptr), nullptr);
}

// Runs in a process whose list was built with the setting off (ctest runs each test alone).
TEST(OpenCLDevices, WithoutTheSettingOnlyGpusAreListedAndNoneGivesNoContext) {
    if (vexa::vexasettings()->get<bool>("OpenCLprocessing.allowCPUDevices", false))
        GTEST_SKIP() << "the device list of this process admits CPU devices";
    for (const auto& d : vexa::CLDevicesManager::instance().devices) {
        cl_device_type type = 0;
        clGetDeviceInfo(d->id, CL_DEVICE_TYPE, sizeof type, &type, nullptr);
        // The device type is a bit field, so the GPU bit is tested rather than the whole value.
        EXPECT_TRUE(type & CL_DEVICE_TYPE_GPU) << d->name;
    }
    auto& manager = vexa::CLContextsManager::instance();
    // The error texts below appear only with an empty context list, so a machine with a GPU stops
    // here, after its devices were checked.
    if (manager.contextsCount() > 0) GTEST_SKIP() << "this machine has an OpenCL GPU";
    const char* kNone = "CLContextsManager::getNextContext(): No context";
    EXPECT_EQ(thrownText([&] { manager.getNextContext(); }), kNone);
    EXPECT_EQ(thrownText([&] { manager.getNextContextPreferbleOnDedicatedGPU(); }), kNone);
}

TEST(OpenCLContexts, RoundRobinGivesEachContextInTurn) {
    VX_REQUIRE_OPENCL();
    auto& manager = vexa::CLContextsManager::instance();
    const auto& list = manager.contexts;
    ASSERT_FALSE(list.empty());
    // A context's id equals its position in the list.
    for (size_t i = 0; i < list.size(); ++i) EXPECT_EQ(list[i]->getId(), int(i));
    // Whatever the counter's start, calls follow the list order and wrap.
    const auto first = manager.getNextContext();
    size_t at = size_t(std::find(list.begin(), list.end(), first) - list.begin());
    // With three contexts and a start at index 1, the four calls give 2, 0, 1, 2.
    for (int k = 1; k <= 4; ++k) EXPECT_EQ(manager.getNextContext(), list[(at + size_t(k)) % list.size()]);
    // No pthread device is dedicated: the preference falls back to the round robin.
    const auto expected = list[(at + 5) % list.size()];
    // The calls above ended at at + 4, so the next turn is at + 5: index 0 for three contexts and
    // a start at 1.
    EXPECT_EQ(manager.getNextContextPreferbleOnDedicatedGPU(), expected);
    EXPECT_FALSE(expected->isDedicatedGPU());
}

TEST(OpenCLContexts, CounterWrapsInRangeAndADedicatedGpuIsPreferred) {
    VX_REQUIRE_OPENCL();
    auto& manager = vexa::CLContextsManager::instance();
    const auto saved = manager.contexts;
    ASSERT_FALSE(saved.empty());
    // The CPU driver's device reports global local memory: integrated. A second record of the
    // same device that says local memory stands in for a discrete GPU.
    auto dedicated = std::make_shared<vexa::CLDevice>(saved.front()->device->id, "dedicated", "test");
    dedicated->properties.localMemType = CL_LOCAL;
    auto integrated = saved.front();
    ASSERT_FALSE(integrated->isDedicatedGPU());
    // The id 7 differs from the list position 1, so the checks below recognise the dedicated
    // context by its id alone.
    manager.contexts = {integrated, std::make_shared<vexa::CLContext>(dedicated, 7)};
    manager.nextIndex = 0;
    for (int k = 0; k < 3; ++k) EXPECT_EQ(manager.getNextContextPreferbleOnDedicatedGPU()->getId(), 7);
    // The preferring calls leave the counter alone. Had each moved it, it would stand at 3, and 3
    // % 2 would pick the dedicated context.
    EXPECT_EQ(manager.getNextContext(), integrated);
    // Read as unsigned, the counter stays in range across the wrap: 2^31 - 1, then 2^31.
    manager.nextIndex = std::numeric_limits<int32_t>::max();
    EXPECT_EQ(manager.getNextContext()->getId(), 7);
    EXPECT_EQ(manager.getNextContext(), integrated);
    // The manager outlives this test, so the real list has to go back.
    manager.contexts = saved;
}

TEST(OpenCLContexts, KernelsBuildOncePerSourceAndFailuresLeaveTheCachesAsTheyWere) {
    VX_REQUIRE_OPENCL();
    auto ctx = vexa::CLContextsManager::instance().contexts.front();
    const auto a = ctx->cachedKernelFromSource("zero_mem.cl_source", "process");
    EXPECT_EQ(ctx->cachedKernelFromSource("zero_mem.cl_source", "process"), a);
    const cl_program program = ctx->programs.at("zero_mem.cl_source");
    // The uncached call makes a new kernel object each time, while the program under it stays the
    // same. Arguments belong to the kernel object, so two such kernels can hold different ones.
    const auto b = ctx->kernelFromSource("zero_mem.cl_source", "process");
    const auto c = ctx->kernelFromSource("zero_mem.cl_source", "process");
    EXPECT_NE(b, c);
    EXPECT_NE(b->kernel, c->kernel);
    EXPECT_EQ(ctx->programs.at("zero_mem.cl_source"), program);

    EXPECT_EQ(thrownText([&] { ctx->kernelFromSource("zero_mem.cl_source", "nope"); }),
              "OpenCLError->clCreateKernel->CL_INVALID_KERNEL_NAME");
    // Counted after the failure above, so the comparison covers just the two lookups of an unknown
    // source: they must not leave an empty entry behind.
    const size_t programs = ctx->programs.size(), kernels = ctx->kernels.size(), sources = ctx->sources.size();
    EXPECT_EQ(thrownText([&] { ctx->kernelFromSource("x", "k"); }),
              "CLContext::kernelFromSource error: Cannot find: ('x', 'k')");
    EXPECT_EQ(thrownText([&] { ctx->cachedKernelFromSource("x", "k"); }),
              "CLContext::kernelFromSource error: Cannot find: ('x', 'k')");
    EXPECT_EQ(ctx->programs.size(), programs);
    EXPECT_EQ(ctx->kernels.size(), kernels);
    EXPECT_EQ(ctx->sources.size(), sources);
}

TEST(OpenCLContexts, SourceFolderComesFirstAndAMissingFileFallsBackToTheBuiltInText) {
    VX_REQUIRE_OPENCL();
    auto& manager = vexa::CLContextsManager::instance();
    auto ctx = manager.contexts.back();
    vxtest::TempDir dir;
    {
        std::FILE* f = std::fopen((dir / "zero_mem.cl_source").c_str(), "wb");
        ASSERT_NE(f, nullptr);
        // The file shares its name with a built-in text but holds a kernel called "other", so
        // finding that kernel proves which of the two was built.
        std::fputs("__kernel void other(__global float* m) { m[0] = 1.0f; }", f);
        std::fclose(f);
    }
    const std::string folder = dir.path().string() + "/";
    // The reset has to drop the built programs too, or one built earlier under the same name would
    // hide the new file.
    ctx->reset(folder);
    EXPECT_TRUE(ctx->programs.empty());
    EXPECT_NO_THROW(ctx->kernelFromSource("zero_mem.cl_source", "other"));
    EXPECT_NO_THROW(ctx->kernelFromSource("box_blur.cl_source", "process"));  // not in the folder
    // An empty folder name means built-in texts only. The context is shared, so this also keeps
    // later tests away from the temporary folder.
    ctx->reset("");
    EXPECT_NO_THROW(ctx->kernelFromSource("zero_mem.cl_source", "process"));
}

TEST(OpenCLContexts, IncludedFilesAreSplicedInOnceAndAMissingOneIsNamed) {
    VX_REQUIRE_OPENCL();
    auto ctx = vexa::CLContextsManager::instance().contexts.back();
    vxtest::TempDir dir;
    // A fatal assertion in here leaves only the lambda, not the test.
    auto put = [&](const char* name, const char* text) {
        std::FILE* f = std::fopen((dir / name).c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fputs(text, f);
        std::fclose(f);
    };
    // A second copy of the function would not build.
    put("twice.cl_source", "#include \"half.cl\"\n  #  include \"half.cl\"\n"
                           "__kernel void k(__global float* m) { m[0] = halfOf(m[0]); }\n");
    // Includes name "half.cl" while the file is "half.cl_source": the loader adds the ending. The
    // text has no final newline, so the splice has to supply one.
    put("half.cl_source", "float halfOf(float v) { return v * 0.5f; }");
    put("lost.cl_source", "#include \"nowhere.cl\"\n__kernel void k(__global float* m) { m[0] = 0.0f; }\n");
    ctx->reset(dir.path().string() + "/");
    EXPECT_NO_THROW(ctx->kernelFromSource("twice.cl_source", "k"));
    // The first include becomes the file's text and a newline. The second, recognised despite the
    // blanks around its hash sign, vanishes with its line.
    EXPECT_EQ(ctx->sources.at("twice.cl_source"),
              "float halfOf(float v) { return v * 0.5f; }\n__kernel void k(__global float* m) { m[0] = halfOf(m[0]); }\n");
    // The message names the missing include, not the file that asked for it, next to the requested
    // kernel.
    EXPECT_EQ(thrownText([&] { ctx->kernelFromSource("lost.cl_source", "k"); }),
              "CLContext::kernelFromSource error: Cannot find: ('nowhere.cl_source', 'k')");
    EXPECT_EQ(ctx->sources.count("lost.cl_source"), 0u);
    EXPECT_EQ(ctx->programs.count("lost.cl_source"), 0u);

    // The built-in matchers and group filters take their shared steps from built-in files.
    ctx->reset("");
    for (const char* name : {"blocks_match_wht.cl_source", "blocks_match_wht_fast8.cl_source",
                             "denoise_stack_wht.cl_source", "denoise_stack_wht_fast.cl_source"}) {
        EXPECT_NO_THROW(ctx->kernelFromSource(name, "process")) << name;
        EXPECT_EQ(ctx->sources.at(name).find("#include"), std::string::npos) << name;
    }
}

TEST(OpenCLContexts, BuffersKernelsAndEventsRoundTrip) {
    VX_REQUIRE_OPENCL();
    auto ctx = vexa::CLContextsManager::instance().contexts.front();
    const int w = 37, h = 11;
    // The two fills differ, so a read that copies nothing cannot pass.
    std::vector<float> host(size_t(w) * h, 3.5f), back(host.size(), -1.0f);
    vexa::CLContext::mem_t m(ctx.get(), host.size() * 4, CL_MEM_READ_WRITE);
    ctx->writeBuffer(host.data(), host.size() * 4, m, true);
    ctx->readBuffer(back.data(), back.size() * 4, m);
    EXPECT_EQ(back, host);

    // The zero kernel over a range rounded up past the plane.
    auto k = ctx->cachedKernelFromSource("zero_mem.cl_source", "process");
    // Pushes write to a running index, and this cached kernel may have been used before, so the
    // index has to start again at 0.
    k->resetArgumentIndex();
    k->pushInt(w);
    k->pushInt(h);
    k->pushMemObject(m.mem);
    EXPECT_EQ(k->argIndex, 3);
    // The range of 64 by 16 covers the plane of 37 by 11. The returned event passes to the list,
    // which is handed to the read below.
    vexa::CLContext::event_list_t done(ctx->enqueueKernelEvRet(k.get(), {64, 16}));
    EXPECT_EQ(done.getWaitSize(), 1u);
    ctx->readBuffer(back.data(), back.size() * 4, m, done);
    EXPECT_EQ(back, std::vector<float>(host.size(), 0.0f));
    EXPECT_EQ(done.getDuration(), 0.0);
    done.waitNrelease();
    // OpenCL wants a null list when there are no events to wait for, so an emptied list must not
    // return a pointer.
    EXPECT_EQ(done.getWaitList(), nullptr);

    // One range has one dimension and the other two, which the call refuses with an exception.
    EXPECT_THROW(ctx->enqueueKernel(k.get(), {8}, {64, 16}), std::runtime_error);
    // A failed push still uses up its index.
    EXPECT_THROW(k->pushFloat(1.0f), std::runtime_error);
    EXPECT_EQ(k->argIndex, 4);

    vexa::CLContext::mem_t moved = std::move(m);
    EXPECT_EQ(m.mem, nullptr);
    EXPECT_EQ(ctx->zeroing(moved), CL_SUCCESS);
    // The moved-from buffer holds a null handle. Zeroing reports that through its return code and
    // does not throw.
    EXPECT_NE(ctx->zeroing(m), CL_SUCCESS);
}

}  // namespace
