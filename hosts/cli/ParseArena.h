#pragma once

#include <chrono>
#include <csetjmp>
#include <cstddef>

// The memory of one HTML parse. Gumbo's own teardown walks the tree by
// recursion, which a deep page turns into a stack overflow; freeing the arena
// needs no walk. When the parse passes its deadline or memory bound, the
// arena jumps back out of gumbo (plain C that keeps its state only in these
// blocks) and the abandoned parse leaves nothing behind.
//
// Gumbo asks for a small block for nearly every character run, token and
// attribute: those come from a few large chunks and go back to a free list
// of their size, so a page costs a few mallocs instead of one a block.
class ParseArena {
public:
    using Clock = std::chrono::steady_clock;

    // `maxBytes` bounds what the parse holds at once, as gumbo counts it.
    ParseArena(Clock::time_point deadline, size_t maxBytes);
    ~ParseArena();
    ParseArena(const ParseArena&) = delete;
    ParseArena& operator=(const ParseArena&) = delete;

    // Jumps to `abandon` past the deadline or the bound.
    void* allocate(size_t size);
    void deallocate(void* pointer);

    std::jmp_buf abandon;

private:
    struct alignas(std::max_align_t) Block {
        Block* previous;
        Block* next;
        size_t size;
    };
    struct alignas(std::max_align_t) Chunk {
        Chunk* next;
    };

    static constexpr size_t kGrain = alignof(std::max_align_t);
    static constexpr size_t kSmallest = 1;
    static constexpr size_t kLargestSmall = 512;
    static constexpr size_t kClasses = kLargestSmall / kGrain + 1;
    static constexpr size_t kChunkBytes = 64 * 1024;

    static size_t classOf(size_t size) { return (size + kGrain - 1) / kGrain; }
    Block* smallBlock(size_t size);
    Block* largeBlock(size_t size);
    void* heldOrAbandon(size_t size);

    Block m_large;
    Chunk* m_chunks { nullptr };
    char* m_free { nullptr };
    char* m_end { nullptr };
    Block* m_released[kClasses] {};
    Clock::time_point m_deadline;
    size_t m_maxBytes;
    size_t m_bytes { 0 };
    // What the arena took from malloc, free lists and chunks included.
    size_t m_held { 0 };
    unsigned m_allocations { 0 };
};
