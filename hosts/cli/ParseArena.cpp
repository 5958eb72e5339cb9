#include "hosts/cli/ParseArena.h"

#include <algorithm>
#include <cstdlib>

ParseArena::ParseArena(Clock::time_point deadline, size_t maxBytes) : m_deadline(deadline), m_maxBytes(maxBytes)
{
    m_large.previous = m_large.next = &m_large;
}

ParseArena::~ParseArena()
{
    for (Block* block = m_large.next; block != &m_large;) {
        Block* next = block->next;
        std::free(block);
        block = next;
    }
    while (Chunk* chunk = m_chunks) {
        m_chunks = chunk->next;
        std::free(chunk);
    }
}

void* ParseArena::allocate(size_t size)
{
    // The clock is read now and then: gumbo allocates at least once a tag,
    // and its slow paths do work proportional to the depth between.
    if (++m_allocations % 64 == 0 && Clock::now() > m_deadline)
        std::longjmp(abandon, 1);
    m_bytes += size;
    if (m_bytes > m_maxBytes)
        std::longjmp(abandon, 1);
    Block* block = size <= kLargestSmall ? smallBlock(size) : largeBlock(size);
    block->size = size;
    return block + 1;
}

void ParseArena::deallocate(void* pointer)
{
    if (!pointer)
        return;
    Block* block = static_cast<Block*>(pointer) - 1;
    m_bytes -= block->size;
    if (block->size <= kLargestSmall) {
        Block*& released = m_released[classOf(block->size)];
        block->next = released;
        released = block;
        return;
    }
    m_held -= sizeof(Block) + block->size;
    block->previous->next = block->next;
    block->next->previous = block->previous;
    std::free(block);
}

ParseArena::Block* ParseArena::smallBlock(size_t size)
{
    size_t sizeClass = classOf(size);
    if (Block* block = m_released[sizeClass]) {
        m_released[sizeClass] = block->next;
        return block;
    }
    size_t bytes = sizeof(Block) + std::max(sizeClass, kSmallest) * kGrain;
    if (static_cast<size_t>(m_end - m_free) < bytes) {
        auto* chunk = static_cast<Chunk*>(heldOrAbandon(kChunkBytes));
        chunk->next = m_chunks;
        m_chunks = chunk;
        m_free = reinterpret_cast<char*>(chunk + 1);
        m_end = reinterpret_cast<char*>(chunk) + kChunkBytes;
    }
    auto* block = reinterpret_cast<Block*>(m_free);
    m_free += bytes;
    return block;
}

ParseArena::Block* ParseArena::largeBlock(size_t size)
{
    auto* block = static_cast<Block*>(heldOrAbandon(sizeof(Block) + size));
    block->next = m_large.next;
    block->previous = &m_large;
    m_large.next->previous = block;
    m_large.next = block;
    return block;
}

// Memory that sits in free lists of one size while gumbo wants another still
// counts: the arena never holds more than twice the parse's bound.
void* ParseArena::heldOrAbandon(size_t size)
{
    m_held += size;
    void* memory = m_held > 2 * m_maxBytes ? nullptr : std::malloc(size);
    if (!memory)
        std::longjmp(abandon, 1);
    return memory;
}
