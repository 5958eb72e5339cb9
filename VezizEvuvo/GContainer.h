#pragma once

#include "VezizEvuvo/GException.h"
#include "VezizEvuvo/GString.h"

#include <algorithm>
#include <cstdint>
#include <list>
#include <new>
#include <sanitizer/asan_interface.h>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

// Ordered lists and hash maps with explicit positions. Neither is locked: an
// object used by several threads is guarded by the lock of its owner.

namespace GContainerDetail {
[[noreturn]] void invalidPosition(const char* detail, const char* file, int line);

// Freed map nodes of one size, kept by each thread for its next ones: maps
// come and go in bursts (the attributes of a parsed document), and a node
// from here costs less than a round trip through the allocator. Bounded, so
// a thread that only frees keeps little.
template<size_t Size>
class NodeCache {
public:
    static void* take()
    {
        Kept* kept = thisThread();
        if (!kept || !kept->head)
            return ::operator new(Size);
        Link* node = kept->head;
        ASAN_UNPOISON_MEMORY_REGION(node + 1, Size - sizeof(Link));
        kept->head = node->next;
        --kept->count;
        return node;
    }

    static void give(void* memory)
    {
        Kept* kept = thisThread();
        if (!kept || kept->count == kKept) {
            ::operator delete(memory);
            return;
        }
        auto* node = static_cast<Link*>(memory);
        node->next = kept->head;
        kept->head = node;
        ++kept->count;
        // The link stays readable, so the leak checker follows the list.
        ASAN_POISON_MEMORY_REGION(node + 1, Size - sizeof(Link));
    }

private:
    static constexpr int kKept = 1024;
    struct Link {
        Link* next;
    };
    struct Kept {
        Link* head { nullptr };
        int count { 0 };
        ~Kept()
        {
            closed() = true;
            while (head) {
                Link* node = head;
                ASAN_UNPOISON_MEMORY_REGION(node + 1, Size - sizeof(Link));
                head = node->next;
                ::operator delete(node);
            }
        }
    };
    // Null once the thread's cache is gone, as the thread ends: nodes freed
    // after that go straight back.
    static Kept* thisThread()
    {
        if (closed())
            return nullptr;
        thread_local Kept kept;
        return &kept;
    }
    static bool& closed()
    {
        thread_local bool gone = false;
        return gone;
    }
};
}

// A position names one element of one container; the default one is empty.
template<class Node>
struct GPosition {
    Node node {};
    const void* owner { nullptr };
    explicit operator bool() const { return owner != nullptr; }
};

// Doubly linked list holding its elements by value.
template<class T>
class GList {
    using Storage = std::list<T>;

public:
    using Position = GPosition<typename Storage::iterator>;

    GList() = default;
    GList(const GList& other) : m_items(other.m_items) { }
    GList& operator=(const GList& other)
    {
        m_items = other.m_items;
        return *this;
    }

    void append(T value) { m_items.push_back(std::move(value)); }
    void removeAt(Position position) { m_items.erase(validated(position)); }
    void removeAll() { m_items.clear(); }
    int count() const { return static_cast<int>(m_items.size()); }

    Position firstPosition() { return positionOf(m_items.begin()); }
    Position nextPosition(Position position) { return positionOf(std::next(validated(position))); }
    // Raises "Invalid position ..." for an empty position or one of another list.
    T& at(Position position) { return *validated(position); }

    auto begin() { return m_items.begin(); }
    auto end() { return m_items.end(); }
    auto begin() const { return m_items.begin(); }
    auto end() const { return m_items.end(); }

private:
    Position positionOf(typename Storage::iterator it)
    {
        if (it == m_items.end())
            return {};
        return { it, this };
    }

    typename Storage::iterator validated(Position position)
    {
        if (!position.owner)
            GContainerDetail::invalidPosition("Invalid position (null pointer)", __FILE__, __LINE__);
        if (position.owner != this)
            GContainerDetail::invalidPosition("Invalid position (points into another container)", __FILE__, __LINE__);
        if (position.node == m_items.end())
            GContainerDetail::invalidPosition("Invalid position", __FILE__, __LINE__);
        return position.node;
    }

    Storage m_items;
};

// How keys hash: strings by GString::hash, integers and pointers by value.
inline uint32_t hashKey(const GString& key) { return key.hash(); }
template<class K>
    requires std::is_integral_v<K> || std::is_enum_v<K>
uint32_t hashKey(K key) { return static_cast<uint32_t>(key); }
template<class K>
uint32_t hashKey(K* key) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(key)); }

// Chained hash map whose iteration order is part of the file formats that are
// written from it: a new map has 17 buckets; before an insertion that would
// make 3 * count exceed 2 * buckets it is rebuilt with 2 * buckets - 1 buckets
// by reinserting in iteration order; a new element goes right after the most
// recent element of its bucket in the iteration list, or to the front when
// its bucket is empty; removal changes nothing else.
template<class K, class V>
class GMap {
public:
    struct Node {
        K key;
        V value;
        uint32_t hash;
        Node* previous { nullptr };
        Node* next { nullptr };
        Node* bucketNext { nullptr }; // towards older elements of the bucket

        static void* operator new(size_t) { return GContainerDetail::NodeCache<sizeof(Node)>::take(); }
        static void operator delete(void* node) { GContainerDetail::NodeCache<sizeof(Node)>::give(node); }
    };
    using Position = GPosition<Node*>;

    static constexpr int kInitialBuckets = 17;
    // Up to this many elements a new map has no bucket array: a lookup walks
    // the iteration list, which holds each bucket's elements together, oldest
    // first, so the list alone tells where a new element goes.
    static constexpr int kListedOnly = 8;

    GMap() = default;
    GMap(const GMap& other) { copyFrom(other); }
    GMap(GMap&& other) noexcept { swap(other); }
    GMap& operator=(GMap other) noexcept
    {
        swap(other);
        return *this;
    }
    ~GMap() { removeAll(); }

    int count() const { return m_count; }
    int bucketCount() const { return m_buckets.empty() ? kInitialBuckets : static_cast<int>(m_buckets.size()); }

    Position find(const K& key) const
    {
        Node* node = findNode(key, hashKey(key));
        return node ? Position { node, this } : Position {};
    }
    bool contains(const K& key) const { return findNode(key, hashKey(key)) != nullptr; }
    // The value for a key; a missing key is inserted with a default value.
    V& operator[](const K& key)
    {
        uint32_t hash = hashKey(key);
        if (Node* node = findNode(key, hash))
            return node->value;
        return insertNew(key, hash)->value;
    }
    // The value for a key, or `fallback` when it is absent; never inserts.
    const V& valueOr(const K& key, const V& fallback) const
    {
        Node* node = findNode(key, hashKey(key));
        return node ? node->value : fallback;
    }

    void removeAt(Position position)
    {
        Node* node = validated(position);
        if (!m_buckets.empty())
            unlinkFromBucket(node);
        unlinkFromIteration(node);
        delete node;
        --m_count;
    }
    bool remove(const K& key)
    {
        Position position = find(key);
        if (position)
            removeAt(position);
        return static_cast<bool>(position);
    }
    void removeAll()
    {
        for (Node* node = m_front; node;)
            delete std::exchange(node, node->next);
        m_front = m_back = nullptr;
        m_count = 0;
        m_buckets.clear();
    }

    Position firstPosition() const { return m_front ? Position { m_front, this } : Position {}; }
    Position nextPosition(Position position) const
    {
        Node* next = validated(position)->next;
        return next ? Position { next, this } : Position {};
    }
    const K& keyAt(Position position) const { return validated(position)->key; }
    V& valueAt(Position position) const { return validated(position)->value; }

    class Iterator {
    public:
        explicit Iterator(Node* node) : m_node(node) { }
        Node& operator*() const { return *m_node; }
        Node* operator->() const { return m_node; }
        Iterator& operator++()
        {
            m_node = m_node->next;
            return *this;
        }
        bool operator==(const Iterator& other) const { return m_node == other.m_node; }

    private:
        Node* m_node;
    };
    Iterator begin() const { return Iterator(m_front); }
    Iterator end() const { return Iterator(nullptr); }

    void swap(GMap& other) noexcept
    {
        std::swap(m_buckets, other.m_buckets);
        std::swap(m_front, other.m_front);
        std::swap(m_back, other.m_back);
        std::swap(m_count, other.m_count);
    }

private:
    Node* validated(Position position) const
    {
        if (!position.owner || !position.node)
            GContainerDetail::invalidPosition("Invalid position (null pointer)", __FILE__, __LINE__);
        if (position.owner != this)
            GContainerDetail::invalidPosition("Invalid position (points into another container)", __FILE__, __LINE__);
        return position.node;
    }

    Node* findNode(const K& key, uint32_t hash) const
    {
        if (m_buckets.empty()) {
            for (Node* node = m_front; node; node = node->next) {
                if (node->hash == hash && node->key == key)
                    return node;
            }
            return nullptr;
        }
        for (Node* node = m_buckets[hash % m_buckets.size()]; node; node = node->bucketNext) {
            if (node->hash == hash && node->key == key)
                return node;
        }
        return nullptr;
    }

    Node* insertNew(const K& key, uint32_t hash)
    {
        if (m_buckets.empty() && m_count == kListedOnly)
            makeBuckets();
        else if (3 * static_cast<long>(m_count) > 2 * static_cast<long>(bucketCount()))
            rebuild(2 * m_buckets.size() - 1);
        Node* node = new Node { key, V {}, hash };
        if (m_buckets.empty())
            linkListed(node);
        else
            link(node);
        ++m_count;
        return node;
    }

    void link(Node* node)
    {
        Node*& bucket = m_buckets[node->hash % m_buckets.size()];
        if (bucket)
            linkAfter(bucket, node);
        else
            linkAtFront(node);
        node->bucketNext = bucket;
        bucket = node;
    }

    void linkListed(Node* node)
    {
        auto bucketOf = [](const Node* element) { return element->hash % kInitialBuckets; };
        Node* anchor = m_front;
        while (anchor && bucketOf(anchor) != bucketOf(node))
            anchor = anchor->next;
        if (!anchor) {
            linkAtFront(node);
            return;
        }
        while (anchor->next && bucketOf(anchor->next) == bucketOf(node))
            anchor = anchor->next;
        linkAfter(anchor, node);
    }

    void makeBuckets()
    {
        m_buckets.assign(kInitialBuckets, nullptr);
        for (Node* node = m_front; node; node = node->next) {
            Node*& bucket = m_buckets[node->hash % kInitialBuckets];
            node->bucketNext = bucket;
            bucket = node;
        }
    }

    void linkAtFront(Node* node)
    {
        node->previous = nullptr;
        node->next = m_front;
        if (m_front)
            m_front->previous = node;
        else
            m_back = node;
        m_front = node;
    }

    void linkAfter(Node* anchor, Node* node)
    {
        node->previous = anchor;
        node->next = anchor->next;
        if (anchor->next)
            anchor->next->previous = node;
        else
            m_back = node;
        anchor->next = node;
    }

    void unlinkFromIteration(Node* node)
    {
        (node->previous ? node->previous->next : m_front) = node->next;
        (node->next ? node->next->previous : m_back) = node->previous;
    }

    void unlinkFromBucket(Node* node)
    {
        Node** link = &m_buckets[node->hash % m_buckets.size()];
        while (*link != node)
            link = &(*link)->bucketNext;
        *link = node->bucketNext;
    }

    void rebuild(size_t bucketCount)
    {
        std::vector<Node*> order;
        order.reserve(m_count);
        for (Node* node = m_front; node; node = node->next)
            order.push_back(node);
        m_buckets.assign(bucketCount, nullptr);
        m_front = m_back = nullptr;
        for (Node* node : order)
            link(node);
    }

    // A copy keeps the bucket count, the iteration order and each bucket's
    // order of recency, so it behaves exactly like the original afterwards.
    void copyFrom(const GMap& other)
    {
        // Originals and their copies, sorted by the original's address, so
        // that the bucket chains find their copies without a hash table.
        bool bucketed = !other.m_buckets.empty();
        std::vector<std::pair<const Node*, Node*>> copies;
        if (bucketed)
            copies.reserve(static_cast<size_t>(other.m_count));
        for (Node* node = other.m_front; node; node = node->next) {
            Node* copy = new Node { node->key, node->value, node->hash };
            copy->previous = m_back;
            (m_back ? m_back->next : m_front) = copy;
            m_back = copy;
            if (bucketed)
                copies.emplace_back(node, copy);
        }
        m_count = other.m_count;
        if (!bucketed)
            return;
        std::sort(copies.begin(), copies.end());
        auto copyOf = [&](const Node* node) {
            return std::lower_bound(copies.begin(), copies.end(), std::pair<const Node*, Node*>(node, nullptr))->second;
        };
        m_buckets.assign(other.m_buckets.size(), nullptr);
        for (size_t i = 0; i < m_buckets.size(); ++i) {
            Node** link = &m_buckets[i];
            for (Node* node = other.m_buckets[i]; node; node = node->bucketNext) {
                *link = copyOf(node);
                link = &(*link)->bucketNext;
            }
        }
    }

    std::vector<Node*> m_buckets; // newest element of each bucket; empty while the map is small
    Node* m_front { nullptr };
    Node* m_back { nullptr };
    int m_count { 0 };
};

using GStringMap = GMap<GString, GString>;
