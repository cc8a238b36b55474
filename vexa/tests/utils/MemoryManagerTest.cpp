#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <vexa/utils/MemoryManager/MemoryManager.h>

#include <sys/mman.h>
#include <unistd.h>

using vexa::MemoryManager;

namespace {
// A buffer of `size` made idle in the pool.
uint8_t* idleBuffer(MemoryManager& mm, size_t size) {
    uint8_t* p = mm.allocate(size, false);
    mm.free(p);
    return p;
}
}  // namespace

TEST(MemoryManager, FitRuleForARequestOf100Bytes) {
    struct Case {
        size_t idle;
        bool reused;
    };
    for (const Case c : {Case{100, true}, Case{199, true}, Case{200, false}, Case{99, false}, Case{150, true}}) {
        MemoryManager mm;
        uint8_t* idle = idleBuffer(mm, c.idle);
        uint8_t* got = mm.allocate(100, false);
        EXPECT_EQ(got == idle, c.reused) << "idle buffer of " << c.idle;
        mm.free(got);
    }
}

TEST(MemoryManager, PassedOverIdleBufferDiesOnTheFifthRequest) {
    MemoryManager mm;
    idleBuffer(mm, 900);
    std::vector<uint8_t*> busy;
    for (int i = 0; i < 4; ++i) busy.push_back(mm.allocate(10, false));
    EXPECT_EQ(mm.occupiedMemory(), "MM: 40bytes used | 900bytes idle | 940bytes total");
    busy.push_back(mm.allocate(10, false));
    EXPECT_EQ(mm.occupiedMemory(), "MM: 50bytes used | 0bytes idle | 50bytes total");
    for (uint8_t* p : busy) mm.free(p);
}

TEST(MemoryManager, ZeroRequestNeverReuses) {
    MemoryManager mm;
    uint8_t* idle = idleBuffer(mm, 10);
    uint8_t* empty = mm.allocate(0, false);
    EXPECT_NE(empty, idle);
    mm.free(empty);
}

TEST(MemoryManager, ZeroFillClearsOnlyTheRequestedBytes) {
    MemoryManager mm;
    uint8_t* p = mm.allocate(150, false);
    std::memset(p, 0xAB, 150);
    mm.free(p);
    uint8_t* q = mm.allocate(100, true);
    ASSERT_EQ(p, q);
    for (int i = 0; i < 100; ++i) ASSERT_EQ(q[i], 0) << i;
    for (int i = 100; i < 150; ++i) ASSERT_EQ(q[i], 0xAB) << i;
    mm.free(q);

    uint8_t* fresh = mm.allocate(4096, true);
    for (int i = 0; i < 4096; ++i) ASSERT_EQ(fresh[i], 0);
    mm.free(fresh);
}

TEST(MemoryManager, DisablingPoolingCleansAndStopsPoolingNewBuffers) {
    MemoryManager mm;
    idleBuffer(mm, 64);
    uint8_t* busyBefore = mm.allocate(500, false);
    mm.setEnable(false);
    EXPECT_EQ(mm.occupiedMemory(), "MM: 500bytes used | 0bytes idle | 500bytes total");
    mm.free(busyBefore);  // was pooled when created: stays idle
    EXPECT_EQ(mm.occupiedMemory(), "MM: 0bytes used | 500bytes idle | 500bytes total");
    uint8_t* after = mm.allocate(2000, false);
    mm.free(after);  // created while off: deleted
    EXPECT_EQ(mm.occupiedMemory(), "MM: 0bytes used | 500bytes idle | 500bytes total");
    mm.clean();
    EXPECT_EQ(mm.occupiedMemory(), "MM: 0bytes used | 0bytes idle | 0bytes total");
}

TEST(MemoryManager, FreeOfAForeignAddressIsReportedAndIgnored) {
    MemoryManager mm;
    uint8_t* p = mm.allocate(32, false);
    uint8_t foreign[4];
    testing::internal::CaptureStderr();
    mm.free(foreign);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("free"), std::string::npos);
    EXPECT_NE(err.find(" Buffer isn't managed by MemoryManager\n"), std::string::npos);
    EXPECT_EQ(mm.occupiedMemory(), "MM: 32bytes used | 0bytes idle | 32bytes total");
    mm.free(p);
}

TEST(MemoryManager, OccupationUnits) {
    MemoryManager mm;
    EXPECT_EQ(mm.occupiedMemory(), "MM: 0bytes used | 0bytes idle | 0bytes total");
    uint8_t* a = mm.allocate(1023, false);
    EXPECT_EQ(mm.occupiedMemory(), "MM: 1023bytes used | 0bytes idle | 1023bytes total");
    uint8_t* b = mm.allocate(513, false);
    EXPECT_EQ(mm.occupiedMemory(), "MM: 1KB used | 0bytes idle | 1KB total");
    mm.free(a);
    EXPECT_EQ(mm.occupiedMemory(), "MM: 513bytes used | 1023bytes idle | 1KB total");
    mm.free(b);
}

TEST(MemoryManager, ConcurrentAllocateAndFree) {
    MemoryManager mm;
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&mm, t] {
            for (int i = 0; i < 2000; ++i) {
                uint8_t* p = mm.allocate(64 + (i % 7) * 16 + t, i % 3 == 0);
                p[0] = uint8_t(i);
                mm.free(p);
            }
        });
    for (auto& th : threads) th.join();
    EXPECT_NE(mm.occupiedMemory().find("0bytes used"), std::string::npos);
}

TEST(MemoryManager, ManagedBufferGivesItsMemoryBack) {
    MemoryManager* mm = MemoryManager::instance();
    EXPECT_EQ(mm, MemoryManager::instance());
    float* address;
    {
        vexa::ManagedBuffer<float> scratch(1 << 20, true);
        address = scratch.data();
        EXPECT_EQ(scratch[12345], 0.0f);
    }
    vexa::ManagedBuffer<float> again(1 << 20);
    EXPECT_EQ(again.data(), address);  // the idle buffer is reused
}

// Pictures are mapped a huge page longer and trimmed to start on one; what is trimmed and what is
// kept must both go back, or each picture would leave up to 2 MiB mapped behind.
TEST(MemoryManager, LargeBuffersStartOnAHugePageAndGoBackWhole) {
    MemoryManager mm;
    const size_t page = size_t(sysconf(_SC_PAGESIZE));
    const size_t size = (size_t(5) << 20) + 123;  // not a whole number of pages
    const size_t length = (size + page - 1) / page * page;
    unsigned char residency[1];
    uint8_t* p = mm.allocate(size, true);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % (size_t(2) << 20), 0u);
    EXPECT_EQ(p[0], 0);
    EXPECT_EQ(p[size - 1], 0);
    p[size - 1] = 1;
    errno = 0;
    EXPECT_EQ(mincore(p + length, page, residency), -1) << "the trimmed tail is still mapped";
    EXPECT_EQ(errno, ENOMEM);
    mm.free(p);
    mm.clean();
    std::vector<unsigned char> pages(length / page);
    errno = 0;
    EXPECT_EQ(mincore(p, length, pages.data()), -1) << "the buffer is still mapped";
    EXPECT_EQ(errno, ENOMEM);
}

// A picture-sized request that no idle buffer fits lets the idle large buffers go before new
// memory comes, so a render's let-go planes of other sizes are not resident beside it; a
// request an idle buffer fits, or a small one, leaves the others idle.
TEST(MemoryManager, ALargeRequestNothingFitsLetsIdleLargeBuffersGoFirst) {
    constexpr size_t MiB = size_t(1) << 20;
    MemoryManager mm;
    uint8_t* fitting = mm.allocate(12 * MiB, false);
    uint8_t* other = mm.allocate(3 * MiB, false);
    mm.free(fitting);
    mm.free(other);
    idleBuffer(mm, 1000);
    uint8_t* small = mm.allocate(500, false);
    EXPECT_EQ(mm.occupiedMemory(), "MM: 500bytes used | 15MB idle | 15MB total");
    uint8_t* reused = mm.allocate(10 * MiB, false);
    EXPECT_EQ(reused, fitting);
    EXPECT_EQ(mm.occupiedMemory(), "MM: 12MB used | 3MB idle | 15MB total");
    uint8_t* fresh = mm.allocate(40 * MiB, false);
    EXPECT_EQ(mm.occupiedMemory(), "MM: 52MB used | 1000bytes idle | 52MB total");
    for (uint8_t* p : {small, reused, fresh}) mm.free(p);
}

// Of the idle pictures a picture-sized request fits none of, one is made the request's size on
// its own pages instead of going back: the smallest at least as long (its tail goes back at once),
// else the longest (grown by fresh pages only). Kept pages keep what they held, as a reused buffer
// does, or are cleared when zeros are asked for; the others still go back first.
TEST(MemoryManager, ALargeRequestTakesAnIdlePictureOfAnotherSizeOnItsOwnPages) {
    constexpr size_t MiB = size_t(1) << 20;
    const size_t page = size_t(sysconf(_SC_PAGESIZE));
    struct Case {
        size_t idle[2];  // idle pictures, in the order they were made
        size_t request;
        int taken;  // which of them the request takes
        bool zeroFill;
    };
    const Case cases[] = {
        {{12 * MiB, 30 * MiB}, 4 * MiB, 0, false},  // shorter: the smallest that holds it
        {{30 * MiB, 12 * MiB}, 4 * MiB, 1, true},
        {{3 * MiB, 5 * MiB}, 40 * MiB, 1, false},   // longer: the longest, grown
        {{5 * MiB, 3 * MiB}, 40 * MiB, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "request " << c.request / MiB << " MiB, zero fill " << c.zeroFill);
        MemoryManager mm;
        uint8_t* idle[2];
        for (int i = 0; i < 2; ++i) {
            idle[i] = mm.allocate(c.idle[i], false);
            std::memset(idle[i], 0x40 + i, c.idle[i]);
        }
        for (uint8_t* p : idle) mm.free(p);
        const size_t kept = std::min(c.request, c.idle[c.taken]);
        uint8_t* got = mm.allocate(c.request, c.zeroFill);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(got) % (2 * MiB), 0u);
        const uint8_t was = c.zeroFill ? 0 : uint8_t(0x40 + c.taken);
        EXPECT_EQ(got[0], was);
        EXPECT_EQ(got[kept - 1], was);
        EXPECT_EQ(got[c.request - 1], c.request > kept ? 0 : was);
        got[c.request - 1] = 1;
        const std::string used = std::to_string(c.request / MiB) + "MB";
        EXPECT_EQ(mm.occupiedMemory(), "MM: " + used + " used | 0bytes idle | " + used + " total");
        // Nothing of the taken picture is mapped past the request.
        unsigned char residency[1];
        errno = 0;
        EXPECT_EQ(mincore(got + (c.request + page - 1) / page * page, page, residency), -1);
        EXPECT_EQ(errno, ENOMEM);
        mm.free(got);
        mm.clean();
    }
}

TEST(MemoryManager, AScopeLetsGoOfItsOwnIdleBuffersOnly) {
    MemoryManager& mm = *MemoryManager::instance();
    mm.clean();
    auto pooled = [&](const void* p) {
        const std::vector<const void*> all = mm.buffers();
        return std::find(all.begin(), all.end(), p) != all.end();
    };
    uint8_t* before = idleBuffer(mm, 3000);
    uint8_t *busy = nullptr, *scratch = nullptr;
    {
        const vexa::PoolScope scope;
        busy = mm.allocate(50000, false);
        scratch = idleBuffer(mm, 100000);
        EXPECT_TRUE(pooled(scratch));
    }
    EXPECT_TRUE(pooled(before));
    EXPECT_TRUE(pooled(busy));
    EXPECT_FALSE(pooled(scratch));
    mm.free(busy);
    mm.clean();
}

namespace {
// Whether every page of [p, p + bytes) is mapped (mincore fails with ENOMEM on an unmapped one).
bool mapped(const void* p, size_t bytes) {
    const size_t page = size_t(sysconf(_SC_PAGESIZE));
    const auto start = reinterpret_cast<uintptr_t>(p) / page * page;
    const size_t length = (reinterpret_cast<uintptr_t>(p) + bytes - start + page - 1) / page * page;
    std::vector<unsigned char> pages(length / page);
    return mincore(reinterpret_cast<void*>(start), length, pages.data()) == 0;
}
}  // namespace

// A large vector starts on a huge page, keeps its values as it grows past the huge-page size
// and shrinks below it (from the C allocator's memory to a mapping and back), and each mapping
// it leaves goes back to the system whole.
TEST(LargeBlocks, VectorKeepsItsValuesAcrossTheHugePageSizeAndGivesMappingsBack) {
    const size_t small = 1000, large = (blocks::kLargeBlockBytes / sizeof(uint32_t)) + 4097;
    vexa::LargeVector<uint32_t> v(small);
    for (size_t i = 0; i < small; ++i) v[i] = uint32_t(i * 7 + 1);
    v.resize(large);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(v.data()) % blocks::kHugePageBytes, 0u);
    for (size_t i = 0; i < small; ++i) ASSERT_EQ(v[i], uint32_t(i * 7 + 1)) << i;
    for (size_t i = small; i < large; ++i) ASSERT_EQ(v[i], 0u) << i;
    v[large - 1] = 5;
    const uint32_t* mappedData = v.data();
    const size_t mappedBytes = v.capacity() * sizeof(uint32_t);
    v.resize(small);
    v.shrink_to_fit();
    for (size_t i = 0; i < small; ++i) ASSERT_EQ(v[i], uint32_t(i * 7 + 1)) << i;
    EXPECT_FALSE(mapped(mappedData, mappedBytes)) << "the large block is still mapped";
    // Copies and moves keep their blocks apart.
    vexa::LargeVector<uint32_t> a(large, 3u), b = a;
    EXPECT_NE(a.data(), b.data());
    b[0] = 4;
    EXPECT_EQ(a[0], 3u);
    const uint32_t* moved = b.data();
    vexa::LargeVector<uint32_t> c = std::move(b);
    EXPECT_EQ(c.data(), moved);
    EXPECT_EQ(c[large - 1], 3u);
}

// An array asked to be zero is zero whether it came from the C allocator or from a mapping, on
// either side of the huge-page size; its mapping goes back when it is let go of.
TEST(LargeBlocks, ArrayIsZeroOnBothSidesOfTheHugePageSize) {
    for (const size_t bytes : {size_t(64), blocks::kLargeBlockBytes - 2, blocks::kLargeBlockBytes,
                               blocks::kLargeBlockBytes * 3 + 10}) {
        const size_t count = bytes / sizeof(uint16_t);
        {
            // Dirty memory of that size freed first, for the C allocator to hand out again.
            std::vector<uint16_t> dirty(count, 0xABCD);
            ASSERT_EQ(dirty[count - 1], 0xABCD);
        }
        vexa::LargeArray<uint16_t> a = vexa::makeLargeArray<uint16_t>(count, true);
        ASSERT_NE(a.get(), nullptr);
        EXPECT_TRUE(std::all_of(a.get(), a.get() + count, [](uint16_t v) { return v == 0; })) << bytes << " bytes";
        a[count - 1] = 9;
        const uint16_t* p = a.get();
        a.reset();
        if (bytes >= blocks::kLargeBlockBytes) EXPECT_FALSE(mapped(p, bytes)) << bytes << " bytes still mapped";
    }
}
