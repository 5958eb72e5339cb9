#pragma once

#include "VezizEvuvo/GException.h"

#include <algorithm>
#include <memory>
#include <vector>

namespace ArraysDetail {
[[noreturn]] void raise(const char* message, const char* file, int line);
}

// Dynamic array whose valid indices run from a lower to an upper bound
// (normally 0 to n-1). Copies share the elements until one of them changes.
// The allocation grows by its own span, clipped to 8..32768 elements, until
// the bounds fit; new elements are value-initialised; shrinking keeps it.
template<class T>
class DArray {
public:
    DArray() = default;
    explicit DArray(int high) { resize(0, high); }

    int lowBound() const { return m_low; }
    int highBound() const { return m_high; }
    int size() const { return m_high - m_low + 1; }
    int allocation() const { return m_storage ? static_cast<int>(m_storage->size()) : 0; }

    // Elements keep their indices; those outside the new bounds are dropped.
    // Raises "Invalid low and high bounds in DArray resize" when high < low - 1.
    void resize(int low, int high)
    {
        if (high < low - 1)
            ArraysDetail::raise("Invalid low and high bounds in DArray resize", __FILE__, __LINE__);
        if (m_storage && m_storage.use_count() == 1 && low == m_low && high - low + 1 <= allocation()) {
            for (int i = m_high + 1; i <= high; ++i)
                (*m_storage)[i - low] = T {};
            m_high = high;
            return;
        }
        auto storage = std::make_shared<std::vector<T>>(grownAllocation(high - low + 1));
        for (int i = std::max(low, m_low); i <= std::min(high, m_high); ++i)
            (*storage)[i - low] = element(i);
        m_storage = std::move(storage);
        m_low = low;
        m_high = high;
    }

    // Raises "Illegal DArray subscript" outside the bounds.
    const T& operator[](int index) const { return element(checked(index)); }
    T& at(int index)
    {
        checked(index);
        detach();
        return (*m_storage)[index - m_low];
    }

    void append(T value)
    {
        resize(m_low, m_high + 1);
        (*m_storage)[m_high - m_low] = std::move(value);
    }

private:
    const T& element(int index) const { return (*m_storage)[index - m_low]; }

    int checked(int index) const
    {
        if (index < m_low || index > m_high)
            ArraysDetail::raise("Illegal DArray subscript", __FILE__, __LINE__);
        return index;
    }

    size_t grownAllocation(int needed) const
    {
        int size = allocation();
        while (size < needed)
            size += std::clamp(size, 8, 32768);
        return static_cast<size_t>(size);
    }

    void detach()
    {
        if (m_storage.use_count() > 1)
            m_storage = std::make_shared<std::vector<T>>(*m_storage);
    }

    std::shared_ptr<std::vector<T>> m_storage;
    int m_low { 0 };
    int m_high { -1 };
};
