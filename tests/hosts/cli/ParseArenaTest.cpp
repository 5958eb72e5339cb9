// The parser's memory: blocks that come back are handed out again without
// overlapping live ones, and both what the parse holds and what the arena
// keeps for it stay bounded.
#include "hosts/cli/ParseArena.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csetjmp>
#include <cstdint>
#include <cstring>

namespace {

constexpr size_t kBound = 1 << 20;

ParseArena::Clock::time_point later()
{
    return ParseArena::Clock::now() + std::chrono::minutes(5);
}

// False when the arena abandoned the work. Nothing in `work` may need a
// destructor: the jump passes over it.
template <typename Work>
bool completes(ParseArena& arena, Work work)
{
    if (setjmp(arena.abandon))
        return false;
    work();
    return true;
}

}

TEST(ParseArenaTest, ReusedBlocksNeverOverlapLiveOnes)
{
    ParseArena arena(later(), 4 * kBound);
    constexpr int kBlocks = 2000;
    static unsigned char* blocks[kBlocks];
    static size_t sizes[kBlocks];
    auto fill = [&](int i, size_t size) {
        sizes[i] = size;
        blocks[i] = static_cast<unsigned char*>(arena.allocate(size));
        std::memset(blocks[i], i % 251, size);
    };
    bool done = completes(arena, [&] {
        for (int i = 0; i < kBlocks; ++i)
            fill(i, static_cast<size_t>(i * 37 % 700));
        // Every third block goes back and comes again in another size, small
        // ones taken from what was released.
        for (int round = 1; round <= 3; ++round) {
            for (int i = round % 3; i < kBlocks; i += 3) {
                arena.deallocate(blocks[i]);
                fill(i, static_cast<size_t>((i * 53 + round * 11) % 600));
            }
        }
    });
    ASSERT_TRUE(done);
    for (int i = 0; i < kBlocks; ++i) {
        EXPECT_EQ(reinterpret_cast<uintptr_t>(blocks[i]) % alignof(std::max_align_t), 0u) << i;
        for (size_t at = 0; at < sizes[i]; ++at)
            ASSERT_EQ(blocks[i][at], i % 251) << "block " << i << " of " << sizes[i] << " bytes, at " << at;
    }
}

namespace {

// Half the bound in small blocks of `size` bytes, all released again.
void churn(ParseArena& arena, size_t size)
{
    static void* taken[kBound / 2 / 16];
    size_t count = kBound / 2 / size;
    for (size_t i = 0; i < count; ++i)
        taken[i] = arena.allocate(size);
    for (size_t i = 0; i < count; ++i)
        arena.deallocate(taken[i]);
}

}

TEST(ParseArenaTest, MemoryStaysBounded)
{
    struct Case {
        const char* name;
        // The work of the n-th call.
        void (*call)(ParseArena&, size_t n);
        // The arena abandons the work by this call; never when 0.
        size_t within;
    } cases[] = {
        { "small blocks kept", [](ParseArena& arena, size_t) { arena.allocate(256); }, kBound / 256 + 1 },
        { "large blocks kept", [](ParseArena& arena, size_t) { arena.allocate(100000); }, kBound / 100000 + 1 },
        { "large blocks released", [](ParseArena& arena, size_t) { arena.deallocate(arena.allocate(900000)); }, 0 },
        { "small blocks released, wanted again in their size", [](ParseArena& arena, size_t) { churn(arena, 64); }, 0 },
        { "small blocks released, wanted in ever other sizes", [](ParseArena& arena, size_t n) { churn(arena, 16 * (n % 32 + 1)); }, 8 },
    };
    for (const Case& c : cases) {
        ParseArena arena(later(), kBound);
        size_t calls = 0;
        bool done = completes(arena, [&] {
            while (++calls <= 5000)
                c.call(arena, calls);
        });
        if (c.within == 0) {
            EXPECT_TRUE(done) << c.name;
        } else {
            EXPECT_FALSE(done) << c.name;
            EXPECT_LE(calls, c.within) << c.name;
        }
    }
}

TEST(ParseArenaTest, APastDeadlineAbandons)
{
    ParseArena arena(ParseArena::Clock::now() - std::chrono::seconds(1), kBound);
    EXPECT_FALSE(completes(arena, [&] {
        for (int i = 0; i < 1000; ++i)
            arena.allocate(16);
    }));
}
