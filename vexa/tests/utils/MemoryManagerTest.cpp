#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <vexa/utils/MemoryManager/LargeMats.h>
#include <vexa/utils/MemoryManager/MemoryManager.h>

#include <sys/mman.h>
#include <sys/resource.h>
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

// Pictures are mapped a huge page longer and trimmed to start on one; what is trimmed goes back at
// once, what is kept goes to the reserve and from there back whole, or each picture would leave up
// to 2 MiB mapped behind.
TEST(MemoryManager, LargeBuffersStartOnAHugePageAndGoBackWhole) {
    blocks::Reserve reserve(size_t(1) << 30, std::chrono::hours(1), false);
    MemoryManager mm(reserve);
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
    std::memset(p, 2, size);  // written whole: worth keeping
    mm.free(p);
    mm.clean();
    EXPECT_EQ(reserve.counts().kept, length);
    mm.trim();
    EXPECT_EQ(reserve.counts().kept, 0u);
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
// its own pages instead of going back: the smallest at least as long (its tail stays in the
// reserve, from the next huge page on), else the longest ones joined, every page of theirs moved
// into the new block, with fresh pages only for the rest. Kept pages keep what they held, as a
// reused buffer does, or are cleared when zeros are asked for; the others still leave the pool
// first.
TEST(MemoryManager, ALargeRequestTakesAnIdlePictureOfAnotherSizeOnItsOwnPages) {
    constexpr size_t MiB = size_t(1) << 20;
    const size_t page = size_t(sysconf(_SC_PAGESIZE));
    struct Case {
        size_t idle[2];  // idle pictures, in the order they were made
        size_t request;
        int taken;  // which of them the request takes (-1: both)
        bool zeroFill;
        size_t kept;  // what the reserve keeps then: never more than the pictures held before
    };
    const Case cases[] = {
        {{12 * MiB, 30 * MiB}, 4 * MiB, 0, false, 38 * MiB},  // shorter: the smallest that holds it
        {{30 * MiB, 12 * MiB}, 4 * MiB, 1, true, 38 * MiB},
        {{3 * MiB, 5 * MiB}, 40 * MiB, -1, false, 0},  // longer than both: both joined, then new pages
        {{5 * MiB, 3 * MiB}, 40 * MiB, -1, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "request " << c.request / MiB << " MiB, zero fill " << c.zeroFill);
        blocks::Reserve reserve(size_t(1) << 30, std::chrono::hours(1), false);
        MemoryManager mm(reserve);
        uint8_t* idle[2];
        for (int i = 0; i < 2; ++i) {
            idle[i] = mm.allocate(c.idle[i], false);
            std::memset(idle[i], 0x40 + i, c.idle[i]);
        }
        for (uint8_t* p : idle) mm.free(p);
        uint8_t* got = mm.allocate(c.request, c.zeroFill);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(got) % (2 * MiB), 0u);
        if (c.taken >= 0) {
            const size_t kept = std::min(c.request, c.idle[c.taken]);
            const uint8_t was = c.zeroFill ? 0 : uint8_t(0x40 + c.taken);
            EXPECT_EQ(got[0], was);
            EXPECT_EQ(got[kept - 1], was);
            EXPECT_EQ(got[c.request - 1], c.request > kept ? 0 : was);
        } else {
            // Every byte of both pictures is there (their pages, not copies: nothing else wrote
            // them), the rest is zero; or all zero.
            EXPECT_EQ(reserve.counts().joinedMappings, 1u);
            for (int i = 0; i < 2; ++i)
                EXPECT_EQ(size_t(std::count(got, got + c.request, uint8_t(0x40 + i))), c.zeroFill ? 0 : c.idle[i]) << i;
            EXPECT_EQ(size_t(std::count(got, got + c.request, uint8_t(0))),
                      c.request - (c.zeroFill ? 0 : c.idle[0] + c.idle[1]));
        }
        got[c.request - 1] = 1;
        const std::string used = std::to_string(c.request / MiB) + "MB";
        EXPECT_EQ(mm.occupiedMemory(), "MM: " + used + " used | 0bytes idle | " + used + " total");
        EXPECT_EQ(reserve.counts().freshMappings, 2u) << "the request was given new memory";
        // The reserve keeps the other picture and what the taken one had past the request, as
        // far as the pictures' memory before reaches.
        EXPECT_EQ(reserve.counts().kept, c.kept);
        // Once the reserve has let its blocks go, nothing of the taken picture is mapped past the
        // request.
        reserve.release();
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
    blocks::reserve().release();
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

// An array asked to be zero is zero whether it came from the C allocator, from a new mapping or
// from one the reserve kept, on either side of the huge-page size; its mapping goes back once the
// reserve lets its blocks go.
TEST(LargeBlocks, ArrayIsZeroOnBothSidesOfTheHugePageSize) {
    for (const size_t bytes : {size_t(64), blocks::kLargeBlockBytes - 2, blocks::kLargeBlockBytes,
                               blocks::kLargeBlockBytes * 3 + 10}) {
        const size_t count = bytes / sizeof(uint16_t);
        {
            // Dirty memory of that size freed first, for the C allocator or the reserve to hand
            // out again.
            std::vector<uint16_t> dirty(count, 0xABCD);
            ASSERT_EQ(dirty[count - 1], 0xABCD);
            vexa::LargeArray<uint16_t> dirtyBlock = vexa::makeLargeArray<uint16_t>(count, false);
            std::fill(dirtyBlock.get(), dirtyBlock.get() + count, uint16_t(0xABCD));
        }
        vexa::LargeArray<uint16_t> a = vexa::makeLargeArray<uint16_t>(count, true);
        ASSERT_NE(a.get(), nullptr);
        EXPECT_TRUE(std::all_of(a.get(), a.get() + count, [](uint16_t v) { return v == 0; })) << bytes << " bytes";
        a[count - 1] = 9;
        const uint16_t* p = a.get();
        a.reset();
        blocks::reserve().release();
        if (bytes >= blocks::kLargeBlockBytes) {
            EXPECT_FALSE(mapped(p, bytes)) << bytes << " bytes still mapped";
        }
    }
}

// ---- the reserve of large blocks -------------------------------------------------------------

namespace {
constexpr size_t MiB = size_t(1) << 20;
constexpr auto kNeverIdle = std::chrono::hours(1);
}  // namespace

// A block let go of stays mapped and comes back for the next request without new memory: whole
// for one of its size, its head for a shorter one (the rest kept from the next huge page on, the
// pages between unmapped), grown by new pages for a longer one. Zeros asked for are zeros though
// the block held other bytes.
TEST(Reserve, ABlockLetGoOfComesBackWithoutANewMapping) {
    blocks::Reserve reserve(size_t(1) << 30, kNeverIdle, false);
    auto* p = static_cast<uint8_t*>(reserve.map(6 * MiB, false));
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % blocks::kHugePageBytes, 0u);
    std::memset(p, 0x5A, 6 * MiB);
    reserve.unmap(p, 6 * MiB);
    EXPECT_EQ(reserve.counts().live, 0u);
    EXPECT_EQ(reserve.counts().kept, 6 * MiB);
    EXPECT_TRUE(mapped(p, 6 * MiB)) << "a kept block was unmapped";

    auto* same = static_cast<uint8_t*>(reserve.map(6 * MiB, true));
    EXPECT_EQ(same, p);
    EXPECT_TRUE(std::all_of(same, same + 6 * MiB, [](uint8_t v) { return v == 0; }));
    std::memset(same, 0x5A, 6 * MiB);
    reserve.unmap(same, 6 * MiB);

    auto* head = static_cast<uint8_t*>(reserve.map(3 * MiB, true));
    EXPECT_EQ(head, p);
    EXPECT_TRUE(std::all_of(head, head + 3 * MiB, [](uint8_t v) { return v == 0; }));
    EXPECT_EQ(reserve.counts().kept, 2 * MiB);  // from 4 MiB on
    EXPECT_FALSE(mapped(p + 3 * MiB, MiB)) << "the pages between the head and the kept rest are still mapped";
    EXPECT_TRUE(mapped(p + 4 * MiB, 2 * MiB));

    // Longer than any kept block: the longest kept one grows.
    auto* grown = static_cast<uint8_t*>(reserve.map(10 * MiB, true));
    EXPECT_EQ(reinterpret_cast<uintptr_t>(grown) % blocks::kHugePageBytes, 0u);
    EXPECT_TRUE(std::all_of(grown, grown + 10 * MiB, [](uint8_t v) { return v == 0; }));
    EXPECT_EQ(reserve.counts().kept, 0u);
    EXPECT_EQ(reserve.counts().grownMappings, 1u);
    EXPECT_EQ(reserve.counts().freshMappings, 1u) << "a request was given new memory";
    EXPECT_EQ(reserve.counts().live, 13 * MiB);

    EXPECT_THROW(reserve.map(SIZE_MAX - MiB, false), std::bad_alloc);
    EXPECT_EQ(reserve.counts().live, 13 * MiB);
    reserve.unmap(head, 3 * MiB);
    reserve.unmap(grown, 10 * MiB);
    reserve.release();
    EXPECT_FALSE(mapped(grown, 10 * MiB));
    EXPECT_FALSE(mapped(head, 3 * MiB));
}

// What is kept never passes the cap, and what is in use and kept together never passes the most
// that was in use at once: a request no kept block holds takes the longest ones first, and
// what it needs of new pages lets the others go, oldest first. What the reserve lets go of is
// unmapped.
TEST(Reserve, KeepsNoMoreThanItsCapOrThePeakInUse) {
    struct Case {
        const char* what;
        size_t cap;
        std::vector<size_t> blocks;  // mapped at once, then all let go of, in this order
        size_t request;              // then mapped (0: none)
        size_t kept, keptBlocks;     // what is kept at the end
    };
    const Case cases[] = {
        {"cap of 10 MiB, three blocks of 6", 10 * MiB, {6 * MiB, 6 * MiB, 6 * MiB}, 0, 6 * MiB, 1},
        {"cap of 0", 0, {4 * MiB, 4 * MiB}, 0, 0, 0},
        {"block past the cap", 4 * MiB, {6 * MiB}, 0, 0, 0},
        {"request held by a kept block", size_t(1) << 30, {10 * MiB, 10 * MiB, 10 * MiB}, 8 * MiB, 22 * MiB, 3},
        // The longest two joined; of the second, what the request leaves from the next huge page.
        {"request past every kept block", size_t(1) << 30, {10 * MiB, 4 * MiB, 4 * MiB}, 12 * MiB, 6 * MiB, 2},
        {"request past all kept together", size_t(1) << 30, {4 * MiB, 6 * MiB}, 40 * MiB, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        blocks::Reserve reserve(c.cap, kNeverIdle, false);
        std::vector<uint8_t*> blocks;
        size_t most = 0;
        for (size_t bytes : c.blocks) {
            blocks.push_back(static_cast<uint8_t*>(reserve.map(bytes, false)));
            std::memset(blocks.back(), 1, bytes);
            most += bytes;
        }
        for (size_t i = 0; i < blocks.size(); ++i) {
            reserve.unmap(blocks[i], c.blocks[i]);
            const blocks::Reserve::Counts n = reserve.counts();
            EXPECT_LE(n.kept, c.cap);
            EXPECT_LE(n.live + n.kept, most);
        }
        uint8_t* request = c.request ? static_cast<uint8_t*>(reserve.map(c.request, false)) : nullptr;
        const blocks::Reserve::Counts n = reserve.counts();
        EXPECT_EQ(n.kept, c.kept);
        EXPECT_EQ(n.keptBlocks, c.keptBlocks);
        EXPECT_LE(n.live + n.kept, std::max(most, c.request));
        EXPECT_EQ(n.freshMappings, c.blocks.size()) << "a request was given new memory";
        // Every block is either in use, kept or unmapped: nothing is left mapped past those.
        size_t stillMapped = 0;
        for (size_t i = 0; i < blocks.size(); ++i)
            if (blocks[i] != request && mapped(blocks[i], c.blocks[i])) stillMapped += c.blocks[i];
        EXPECT_LE(stillMapped, n.kept);
        if (request) reserve.unmap(request, c.request);
    }
}

// A block that comes back while a block in use is not yet written through puts the blocks just
// past the bound: only as much of it goes back as that, from its end in whole huge pages, and the
// rest serves the next request.
TEST(Reserve, PastTheBoundOnlyTheExcessOfABlockGoesBack) {
    blocks::Reserve reserve(size_t(1) << 30, kNeverIdle, false);
    auto* full = static_cast<uint8_t*>(reserve.map(8 * MiB, false));
    auto* half = static_cast<uint8_t*>(reserve.map(8 * MiB, false));
    std::memset(full, 1, 8 * MiB);
    std::memset(half, 1, 4 * MiB);  // resident: 12 MiB, in use counted whole: 16
    reserve.unmap(full, 8 * MiB);
    const blocks::Reserve::Counts n = reserve.counts();
    EXPECT_EQ(n.highWater, 12 * MiB);
    EXPECT_EQ(n.kept, 4 * MiB) << "the block came back past the bound";
    EXPECT_LE(n.live + n.kept, n.highWater);
    EXPECT_TRUE(mapped(full, 4 * MiB));
    EXPECT_FALSE(mapped(full + 4 * MiB, 4 * MiB)) << "the excess is still mapped";
    auto* again = static_cast<uint8_t*>(reserve.map(4 * MiB, true));
    EXPECT_EQ(again, full);
    EXPECT_TRUE(std::all_of(again, again + 4 * MiB, [](uint8_t v) { return v == 0; }));
    EXPECT_EQ(reserve.counts().freshMappings, 2u) << "the request was given new memory";
    reserve.unmap(again, 4 * MiB);
    reserve.unmap(half, 8 * MiB);
    reserve.release();
}

// Once no block has come or gone for the idle time, the kept blocks go back to the system and the
// bound comes down to what is then held.
TEST(Reserve, IdleBlocksGoBackAndTheBoundComesDown) {
    constexpr auto idle = std::chrono::seconds(10);
    blocks::Reserve reserve(size_t(1) << 30, idle, false);
    void* a = reserve.map(4 * MiB, false);
    void* b = reserve.map(6 * MiB, false);
    std::memset(a, 1, 4 * MiB);
    std::memset(b, 1, 6 * MiB);
    const auto before = blocks::Reserve::Clock::now();
    reserve.unmap(a, 4 * MiB);
    EXPECT_EQ(reserve.releaseIdle(before + idle / 2), 0u);
    EXPECT_TRUE(mapped(a, 4 * MiB));
    EXPECT_EQ(reserve.counts().highWater, 10 * MiB);

    EXPECT_EQ(reserve.releaseIdle(blocks::Reserve::Clock::now() + idle), 4 * MiB);
    EXPECT_FALSE(mapped(a, 4 * MiB));
    EXPECT_EQ(reserve.counts().kept, 0u);
    EXPECT_EQ(reserve.counts().highWater, 6 * MiB);

    // Kept now, b waits its own idle time.
    reserve.unmap(b, 6 * MiB);
    EXPECT_EQ(reserve.releaseIdle(blocks::Reserve::Clock::now() + idle / 2), 0u);
    EXPECT_EQ(reserve.counts().kept, 6 * MiB);
    EXPECT_EQ(reserve.releaseIdle(blocks::Reserve::Clock::now() + idle), 6 * MiB);
    EXPECT_FALSE(mapped(b, 6 * MiB));
    EXPECT_EQ(reserve.counts().highWater, 0u);
}

// While blocks come and go, a kept block waits four idle times before it goes back; a younger one
// stays.
TEST(Reserve, WhileBlocksComeAndGoOnlyLongKeptOnesGoBack) {
    constexpr auto idle = std::chrono::milliseconds(1);
    blocks::Reserve reserve(size_t(1) << 30, idle, false);
    void* a = reserve.map(4 * MiB, false);
    void* c = reserve.map(4 * MiB, false);
    std::memset(a, 1, 4 * MiB);
    std::memset(c, 1, 4 * MiB);
    reserve.unmap(a, 4 * MiB);
    std::this_thread::sleep_for(20 * idle);  // longer on a loaded machine, never shorter
    const auto later = blocks::Reserve::Clock::now();
    reserve.unmap(c, 4 * MiB);  // kept now: the reserve is not quiet at `later`
    EXPECT_EQ(reserve.releaseIdle(later), 4 * MiB);
    EXPECT_FALSE(mapped(a, 4 * MiB));
    EXPECT_TRUE(mapped(c, 4 * MiB));
    EXPECT_EQ(reserve.counts().kept, 4 * MiB);
}

// The reserve's own thread lets an idle block go without being asked.
TEST(Reserve, ItsThreadLetsIdleBlocksGoUnasked) {
    blocks::Reserve reserve(size_t(1) << 30, std::chrono::milliseconds(1), true);
    auto* p = static_cast<uint8_t*>(reserve.map(4 * MiB, false));
    std::memset(p, 1, 4 * MiB);
    reserve.unmap(p, 4 * MiB);
    EXPECT_EQ(reserve.counts().keptMappings, 1u);
    // No time is asserted: the thread runs when the machine lets it.
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::minutes(5);
    while (reserve.counts().kept != 0 && std::chrono::steady_clock::now() < giveUp)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(reserve.counts().kept, 0u);
    EXPECT_FALSE(mapped(p, 4 * MiB));
}

// A request no kept block holds is made of the longest kept ones, their pages moved (each byte
// they held is there, nothing copied them), then new pages; a block so made is several mappings,
// and it too moves whole into a later one. The sparse kind takes new pages only beside kept ones.
TEST(Reserve, KeptBlocksAreJoinedForALongerRequest) {
    struct Case {
        const char* what;
        std::vector<size_t> kept;  // let go of in this order, each filled with 0x11 + its index
        size_t request;
        bool sparse;
        bool null;              // the sparse kind with nothing kept
        size_t keptAfter;       // what stays kept
        uint64_t joinedAfter;   // blocks joined, all told
        size_t used;            // bytes of the kept blocks in the request
    };
    const size_t page = size_t(sysconf(_SC_PAGESIZE));
    const Case cases[] = {
        {"two blocks and new pages", {6 * MiB, 3 * MiB + page}, 16 * MiB, false, false, 0, 1, 9 * MiB + page},
        {"the longest two of three, the second's rest kept", {2 * MiB, 8 * MiB, 6 * MiB}, 10 * MiB, false, false,
         4 * MiB + 2 * MiB, 1, 10 * MiB},
        {"sparse, beside new small pages", {4 * MiB, 2 * MiB}, 64 * MiB, true, false, 0, 1, 6 * MiB},
        {"sparse, held by one", {2 * MiB, 12 * MiB}, 10 * MiB, true, false, 2 * MiB + 2 * MiB, 0, 10 * MiB},
        {"sparse, nothing kept", {}, 8 * MiB, true, true, 0, 0, 0},
    };
    for (const Case& c : cases) {
        for (const bool zero : {false, true}) {
            SCOPED_TRACE(testing::Message() << c.what << ", zero " << zero);
            blocks::Reserve reserve(size_t(1) << 30, kNeverIdle, false);
            std::vector<uint8_t*> blocks;
            for (size_t i = 0; i < c.kept.size(); ++i) {
                blocks.push_back(static_cast<uint8_t*>(reserve.map(c.kept[i], false)));
                std::memset(blocks.back(), 0x11 + int(i), c.kept[i]);
            }
            for (size_t i = 0; i < c.kept.size(); ++i) reserve.unmap(blocks[i], c.kept[i]);
            const uint64_t fresh = reserve.counts().freshMappings;
            auto* got = static_cast<uint8_t*>(c.sparse ? reserve.mapKept(c.request, zero) : reserve.map(c.request, zero));
            if (c.null) {
                EXPECT_EQ(got, nullptr);
                EXPECT_EQ(reserve.counts().live, 0u);
                continue;
            }
            ASSERT_NE(got, nullptr);
            EXPECT_EQ(reinterpret_cast<uintptr_t>(got) % blocks::kHugePageBytes, 0u);
            const blocks::Reserve::Counts n = reserve.counts();
            EXPECT_EQ(n.freshMappings, fresh) << "new memory where kept blocks were joined";
            EXPECT_EQ(n.joinedMappings, c.joinedAfter);
            EXPECT_EQ(n.kept, c.keptAfter);
            EXPECT_EQ(n.live, c.request);
            // The bytes of each kept block the request used are all there once.
            size_t used = 0;
            for (size_t i = 0; i < c.kept.size(); ++i) {
                const auto count = size_t(std::count(got, got + c.request, uint8_t(0x11 + i)));
                EXPECT_TRUE(zero ? count == 0 : count == 0 || count <= c.kept[i]) << "block " << i;
                used += count;
            }
            EXPECT_EQ(used, zero ? 0 : c.used);
            EXPECT_EQ(size_t(std::count(got, got + c.request, uint8_t(0))), c.request - (zero ? 0 : used));
            std::memset(got, 0x77, c.request);
            reserve.unmap(got, c.request);

            // The joined block (several mappings) moves whole into a longer request, no new memory
            // but for the rest.
            const size_t longer = c.request + 4 * MiB + page;
            const uint64_t freshBefore = reserve.counts().freshMappings;
            auto* again = static_cast<uint8_t*>(reserve.map(longer, false));
            EXPECT_EQ(reserve.counts().freshMappings, freshBefore);
            EXPECT_GE(size_t(std::count(again, again + longer, uint8_t(0x77))), c.request);
            reserve.unmap(again, longer);
            reserve.release();
        }
    }
}

// Kernels before 6.17 refuse (EFAULT) to move a range that spans mappings, such as a joined
// block: the move goes half by half until each part lies in one, and every byte arrives. A part
// refused for another reason leaves the whole source unmapped and says so.
namespace {
std::vector<uintptr_t> gMappingEnds;  // where the emulated older kernel's mappings meet
int gOtherRefusal = 0;                // errno for any part holding this address, or 0
uintptr_t gRefusedAt = 0;
void* olderKernelMove(void* from, size_t n, void* to) {
    const auto a = reinterpret_cast<uintptr_t>(from);
    for (const uintptr_t end : gMappingEnds)
        if (a < end && end < a + n) {
            errno = EFAULT;
            return MAP_FAILED;
        }
    if (gOtherRefusal && a <= gRefusedAt && gRefusedAt < a + n) {
        errno = gOtherRefusal;
        return MAP_FAILED;
    }
    return blocks::detail::moveCall(from, n, to);
}
}  // namespace

TEST(Reserve, ABlockOfSeveralMappingsMovesPartByPartWhereTheKernelRefusesItWhole) {
    const size_t page = size_t(sysconf(_SC_PAGESIZE));
    const size_t n = 12 * MiB + 3 * page;
    for (const int refusal : {0, ENOMEM}) {
        SCOPED_TRACE(testing::Message() << "other refusal " << refusal);
        auto* from = static_cast<uint8_t*>(mmap(nullptr, n, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
        auto* to = static_cast<uint8_t*>(mmap(nullptr, n, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0));
        ASSERT_NE(from, MAP_FAILED);
        ASSERT_NE(to, MAP_FAILED);
        for (size_t i = 0; i < n; i += sizeof(uint32_t)) {
            const auto v = uint32_t(i * 2654435761u);
            std::memcpy(from + i, &v, sizeof v);
        }
        const auto at = reinterpret_cast<uintptr_t>(from);
        gMappingEnds = {at + 3 * MiB + page, at + 5 * MiB, at + 11 * MiB + 2 * page};
        gOtherRefusal = refusal;
        gRefusedAt = at + 9 * MiB;
        const bool moved = blocks::detail::moveTo(from, n, to, olderKernelMove);
        gMappingEnds.clear();
        gOtherRefusal = 0;
        size_t left = 0;
        for (size_t i = 0; i < n; i += page) left += mapped(from + i, 1);
        EXPECT_EQ(left, 0u) << "source pages still mapped";
        if (refusal == 0) {
            ASSERT_TRUE(moved);
            size_t wrong = 0;
            for (size_t i = 0; i < n; i += sizeof(uint32_t)) {
                uint32_t v;
                std::memcpy(&v, to + i, sizeof v);
                wrong += v != uint32_t(i * 2654435761u);
            }
            EXPECT_EQ(wrong, 0u);
        } else {
            EXPECT_FALSE(moved);
        }
        munmap(to, n);
    }
}

// OpenCV matrices on the reserve's allocator: a large one is a block of the reserve, shared by its
// copies and views and given back whole with the last of them; a small one stays on OpenCV's own.
TEST(LargeBlocks, MatricesOnTheReserveGoBackWithTheirLastView) {
    blocks::Reserve& reserve = blocks::reserve();
    reserve.release();
    const size_t live = reserve.counts().live;
    struct Case {
        cv::Size size;
        int type;
        bool large;
    };
    for (const Case c : {Case{{1504, 1000}, CV_32FC3, true}, Case{{700, 1000}, CV_8UC3, true}, Case{{100, 80}, CV_32FC3, false}}) {
        SCOPED_TRACE(testing::Message() << c.size.width << "x" << c.size.height << " type " << c.type);
        cv::Mat m;
        m.allocator = vexa::largeBlockMatAllocator();
        m.create(c.size, c.type);
        const size_t bytes = m.total() * m.elemSize();
        EXPECT_EQ(reserve.counts().live, live + (c.large ? blocks::pageRounded(bytes) : 0));
        if (c.large) {
            EXPECT_EQ(reinterpret_cast<uintptr_t>(m.data) % blocks::kHugePageBytes, 0u);
        }
        std::memset(m.data, 0x3C, bytes);
        cv::Mat view = m.rowRange(c.size.height / 2, c.size.height);
        cv::Mat copy = m;
        m.release();
        copy.release();
        EXPECT_EQ(view.ptr<uint8_t>(0)[0], 0x3C);
        EXPECT_EQ(reserve.counts().live, live + (c.large ? blocks::pageRounded(bytes) : 0)) << "given back with a view left";
        view.release();
        EXPECT_EQ(reserve.counts().live, live);
    }
    reserve.release();
}

// Threads taking and letting go of blocks side by side each get memory no other thread holds,
// zero where asked, and the counts come back to nothing in use.
TEST(Reserve, ConcurrentMapsAndUnmapsKeepEachBlockTheirOwn) {
    blocks::Reserve reserve(size_t(1) << 30, kNeverIdle, false);
    const size_t page = size_t(sysconf(_SC_PAGESIZE));
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 6; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 150; ++i) {
                const size_t bytes = size_t(2 + (i + t) % 5) * MiB + size_t(i % 3) * page;
                const bool zero = i % 2 == 0;
                auto* p = static_cast<uint8_t*>(reserve.map(bytes, zero));
                const auto mark = uint8_t(1 + t * 31 + i);
                for (size_t at = 0; at < bytes; at += page) {
                    if (zero && p[at] != 0) wrong.fetch_add(1);
                    p[at] = mark;
                }
                std::this_thread::yield();
                for (size_t at = 0; at < bytes; at += page)
                    if (p[at] != mark) wrong.fetch_add(1);
                reserve.unmap(p, bytes);
            }
        });
    for (auto& th : threads) th.join();
    EXPECT_EQ(wrong.load(), 0);
    const blocks::Reserve::Counts n = reserve.counts();
    EXPECT_EQ(n.live, 0u);
    EXPECT_LE(n.kept, n.highWater);
}

// A picture the pool lets go of goes to the reserve, and a later request of its size takes it back
// without new memory; trimming the pool leaves nothing of it mapped.
TEST(MemoryManager, APictureLetGoOfComesBackFromTheReserve) {
    blocks::Reserve reserve(size_t(1) << 30, kNeverIdle, false);
    MemoryManager mm(reserve);
    uint8_t* p = mm.allocate(20 * MiB, false);
    std::memset(p, 0x33, 20 * MiB);
    mm.free(p);
    mm.clean();
    EXPECT_EQ(mm.occupiedMemory(), "MM: 0bytes used | 0bytes idle | 0bytes total");
    EXPECT_EQ(reserve.counts().kept, 20 * MiB);
    uint8_t* again = mm.allocate(20 * MiB, true);
    EXPECT_EQ(again, p);
    EXPECT_EQ(reserve.counts().freshMappings, 1u);
    EXPECT_TRUE(std::all_of(again, again + 20 * MiB, [](uint8_t v) { return v == 0; }));
    mm.free(again);
    mm.trim();
    EXPECT_EQ(reserve.counts().kept, 0u);
    EXPECT_FALSE(mapped(p, 20 * MiB));
}

// A process under a limit on its address space keeps nothing: the mappings it gives up are what
// its other memory (thread stacks, the C allocator's) would be refused for.
namespace {
[[noreturn]] void keepUnderAnAddressSpaceLimit() {
    std::ifstream statm("/proc/self/statm");
    size_t pages = 0;
    statm >> pages;
    const rlimit limit{pages * size_t(sysconf(_SC_PAGESIZE)) + (size_t(1) << 30), RLIM_INFINITY};
    if (setrlimit(RLIMIT_AS, &limit) != 0) std::_Exit(3);
    blocks::Reserve reserve(size_t(1) << 30, kNeverIdle, true);
    auto* p = static_cast<uint8_t*>(reserve.map(4 * MiB, false));
    std::memset(p, 1, 4 * MiB);
    reserve.unmap(p, 4 * MiB);
    std::_Exit(reserve.counts().kept == 0 && !mapped(p, 4 * MiB) ? 0 : 1);
}
}  // namespace

TEST(Reserve, UnderAnAddressSpaceLimitNothingIsKept) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(keepUnderAnAddressSpaceLimit(), testing::ExitedWithCode(0), "");
}

// Populating keeps every byte and makes the pages resident, over huge-page boundaries and for
// ranges that start and end inside a page; empty and null ranges are left alone.
TEST(MemoryManager, PopulatingKeepsTheBytesAndMakesThePagesResident) {
    const size_t page = size_t(sysconf(_SC_PAGESIZE));
    const size_t huge = size_t(2) << 20;
    const size_t length = 3 * huge + 5 * page;
    void* mapped = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(mapped, MAP_FAILED);
    auto* p = static_cast<uint8_t*>(mapped);
    for (size_t i = 0; i < length; i += page / 2) p[i] = uint8_t(1 + i / page);  // half the pages hold data
    // The second half's pages go back: untouched again until populated.
    const size_t half = length / 2 / page * page;
    ASSERT_EQ(madvise(p + half, length - half, MADV_DONTNEED), 0);

    vexa::populateInParallel(nullptr, length);
    vexa::populateInParallel(p, 0);
    const size_t from = 123, bytes = length - from - 77;
    vexa::populateInParallel(p + from, bytes);

    for (size_t i = 0; i < half; i += page / 2) ASSERT_EQ(p[i], uint8_t(1 + i / page)) << i;
    std::vector<unsigned char> after(length / page);
    ASSERT_EQ(mincore(p, length, after.data()), 0);
#if defined(MADV_POPULATE_WRITE)
    errno = 0;
    if (madvise(p, page, MADV_POPULATE_WRITE) != 0 && errno == EINVAL) {
        munmap(p, length);
        GTEST_SKIP() << "the kernel cannot populate ranges";
    }
    for (size_t i = 0; i < after.size(); ++i) EXPECT_TRUE(after[i] & 1) << "page " << i << " not resident";
#endif
    for (size_t i = half; i < length; ++i) ASSERT_EQ(p[i], 0) << i;
    munmap(p, length);
}
