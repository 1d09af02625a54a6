// A double-ended queue of at most N values in one fixed array: for short bounded lists that keep shifting (a
// guest's recent thoughts), where std::deque would allocate and free a block every few dozen pushes.
#pragma once

#include <array>
#include <cassert>
#include <cstddef>

template <typename T, size_t N>
class TFixedDeque
{
    static_assert(N > 0, "a fixed deque holds at least one value");

public:
    size_t size() const { return m_Size; }
    bool empty() const { return m_Size == 0; }
    bool full() const { return m_Size == N; }
    static constexpr size_t capacity() { return N; }
    void clear() { m_Size = 0; }

    // Index 0 is the front.
    T& operator[](size_t i)
    {
        assert(i < m_Size);
        return m_Values[(m_First + i) % N];
    }
    const T& operator[](size_t i) const
    {
        assert(i < m_Size);
        return m_Values[(m_First + i) % N];
    }
    T& front() { return (*this)[0]; }
    const T& front() const { return (*this)[0]; }
    T& back() { return (*this)[m_Size - 1]; }
    const T& back() const { return (*this)[m_Size - 1]; }

    // A full deque makes room by dropping the value at the other end, so it always keeps the newest N.
    void push_front(const T& value)
    {
        if (full())
            pop_back();
        m_First = (m_First + N - 1) % N;
        m_Values[m_First] = value;
        ++m_Size;
    }
    void push_back(const T& value)
    {
        if (full())
            pop_front();
        m_Values[(m_First + m_Size) % N] = value;
        ++m_Size;
    }
    void pop_front()
    {
        assert(!empty());
        m_First = (m_First + 1) % N;
        --m_Size;
    }
    void pop_back()
    {
        assert(!empty());
        --m_Size;
    }

private:
    std::array<T, N> m_Values{};
    size_t m_First = 0;
    size_t m_Size = 0;
};
