#pragma once

#include <atomic>
#include <cassert>
#include <utility>

// Base of every object shared through GSmartPointer. The count starts at 0;
// the object is deleted when the last smart pointer lets go of it.
//
// Counts change atomically, so pointers may be copied and dropped on any
// thread. While an object is being destroyed, a new smart pointer to it comes
// out empty, so a destructor that hands out `this` cannot resurrect it.
class GPEnabled {
public:
    GPEnabled() = default;
    // A copy is a new object: it starts without references.
    GPEnabled(const GPEnabled&) { }
    GPEnabled& operator=(const GPEnabled&) { return *this; }

    // Destroying an object that smart pointers still hold is a programming
    // error; it is reported and the process stops.
    virtual ~GPEnabled();

    int referenceCount() const { return m_count.load(std::memory_order_relaxed); }

private:
    template<class> friend class GSmartPointer;

    // False when the object is already being destroyed.
    bool acquireReference()
    {
        int old = m_count.load(std::memory_order_relaxed);
        do {
            if (old < 0)
                return false;
        } while (!m_count.compare_exchange_weak(old, old + 1, std::memory_order_relaxed));
        return true;
    }

    void releaseReference()
    {
        // The last reference goes in one step, straight to destroying, so
        // no other thread can take a reference in between.
        int last = 1;
        if (m_count.load(std::memory_order_relaxed) == last
            && m_count.compare_exchange_strong(last, kDestroying, std::memory_order_acq_rel)) {
            delete this;
            return;
        }
        if (m_count.fetch_sub(1, std::memory_order_acq_rel) != 1)
            return;
        int expected = 0;
        if (m_count.compare_exchange_strong(expected, kDestroying, std::memory_order_acquire))
            delete this;
    }

    static constexpr int kDestroying = -(1 << 30);
    std::atomic<int> m_count { 0 };
};

// Intrusive counted pointer to a GPEnabled object (T derives from GPEnabled).
template<class T>
class GSmartPointer {
public:
    GSmartPointer() = default;
    GSmartPointer(std::nullptr_t) { }
    GSmartPointer(T* object) { take(object); }
    GSmartPointer(const GSmartPointer& other) { take(other.m_object); }
    GSmartPointer(GSmartPointer&& other) noexcept : m_object(std::exchange(other.m_object, nullptr)) { }
    template<class U>
    GSmartPointer(const GSmartPointer<U>& other) { take(other.get()); }
    ~GSmartPointer() { reset(); }

    // The first reference to an object just made, which no other thread can
    // see yet: taken with a plain store. REQUIRES: nothing references it.
    static GSmartPointer adoptNew(T* object)
    {
        GSmartPointer pointer;
        if (object) {
            assert(object->referenceCount() == 0);
            object->m_count.store(1, std::memory_order_relaxed);
            pointer.m_object = object;
        }
        return pointer;
    }

    GSmartPointer& operator=(GSmartPointer other) noexcept
    {
        std::swap(m_object, other.m_object);
        return *this;
    }

    void reset()
    {
        if (T* object = std::exchange(m_object, nullptr))
            object->releaseReference();
    }


    T* get() const { return m_object; }
    T* operator->() const { return m_object; }
    T& operator*() const { return *m_object; }
    explicit operator bool() const { return m_object != nullptr; }
    bool operator==(const GSmartPointer& other) const { return m_object == other.m_object; }

private:
    void take(T* object)
    {
        if (object && object->acquireReference())
            m_object = object;
    }

    T* m_object { nullptr };
};

template<class T, class... Args>
GSmartPointer<T> makeShared(Args&&... args)
{
    return GSmartPointer<T>::adoptNew(new T(std::forward<Args>(args)...));
}
