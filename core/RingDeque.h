// A double-ended queue in one ring buffer whose room is given up front: for lists with a known usual length that
// keep shifting (the resort's news and histories), where std::deque allocates and frees a block every few dozen
// entries. Unlike TFixedDeque it never drops a value: a push into a full ring moves the values into a ring of twice
// the room, as the container it stands in for would grow, so a list kept under its room never allocates.
#pragma once

#include <algorithm>
#include <cassert>
#include <concepts>
#include <cstddef>
#include <initializer_list>
#include <iterator>
#include <type_traits>
#include <utility>
#include <vector>

template <typename T>
class TRingDeque
{
    template <bool Const>
    class TIterator
    {
    public:
        using Ring = std::conditional_t<Const, const TRingDeque, TRingDeque>;
        using iterator_category = std::random_access_iterator_tag;
        using value_type = T;
        using difference_type = std::ptrdiff_t;
        using pointer = std::conditional_t<Const, const T*, T*>;
        using reference = std::conditional_t<Const, const T&, T&>;

        TIterator() = default;
        TIterator(Ring* ring, size_t index) : m_Ring(ring), m_Index(index) {}
        // A mutable iterator converts to a const one.
        operator TIterator<true>() const { return TIterator<true>(m_Ring, m_Index); }

        reference operator*() const { return (*m_Ring)[m_Index]; }
        pointer operator->() const { return &(*m_Ring)[m_Index]; }
        reference operator[](difference_type n) const { return (*m_Ring)[Offset(n)]; }
        TIterator& operator++()
        {
            ++m_Index;
            return *this;
        }
        TIterator operator++(int)
        {
            TIterator was = *this;
            ++m_Index;
            return was;
        }
        TIterator& operator--()
        {
            --m_Index;
            return *this;
        }
        TIterator operator--(int)
        {
            TIterator was = *this;
            --m_Index;
            return was;
        }
        TIterator& operator+=(difference_type n)
        {
            m_Index = Offset(n);
            return *this;
        }
        TIterator& operator-=(difference_type n)
        {
            m_Index = Offset(-n);
            return *this;
        }
        friend TIterator operator+(TIterator it, difference_type n) { return it += n; }
        friend TIterator operator+(difference_type n, TIterator it) { return it += n; }
        friend TIterator operator-(TIterator it, difference_type n) { return it -= n; }
        friend difference_type operator-(const TIterator& a, const TIterator& b)
        {
            return static_cast<difference_type>(a.m_Index) - static_cast<difference_type>(b.m_Index);
        }
        friend bool operator==(const TIterator& a, const TIterator& b) { return a.m_Index == b.m_Index; }
        friend auto operator<=>(const TIterator& a, const TIterator& b) { return a.m_Index <=> b.m_Index; }

    private:
        size_t Offset(difference_type n) const
        {
            return static_cast<size_t>(static_cast<difference_type>(m_Index) + n);
        }

        Ring* m_Ring = nullptr;
        size_t m_Index = 0;
    };

public:
    using value_type = T;
    using size_type = size_t;
    using difference_type = std::ptrdiff_t;
    using reference = T&;
    using const_reference = const T&;
    using iterator = TIterator<false>;
    using const_iterator = TIterator<true>;
    using reverse_iterator = std::reverse_iterator<iterator>;
    using const_reverse_iterator = std::reverse_iterator<const_iterator>;

    // Room for this many values before the first allocation of a push.
    explicit TRingDeque(size_t room = 0) : m_Slots(room) {}
    TRingDeque(const TRingDeque&) = default;
    TRingDeque& operator=(const TRingDeque&) = default;
    TRingDeque(TRingDeque&& other) noexcept
        : m_Slots(std::move(other.m_Slots)), m_First(std::exchange(other.m_First, 0)),
          m_Size(std::exchange(other.m_Size, 0))
    {
        other.m_Slots.clear();
    }
    TRingDeque& operator=(TRingDeque&& other) noexcept
    {
        if (this != &other) {
            m_Slots = std::move(other.m_Slots);
            other.m_Slots.clear();
            m_First = std::exchange(other.m_First, 0);
            m_Size = std::exchange(other.m_Size, 0);
        }
        return *this;
    }
    TRingDeque& operator=(std::initializer_list<T> values)
    {
        assign(values.begin(), values.end());
        return *this;
    }

    size_t size() const { return m_Size; }
    bool empty() const { return m_Size == 0; }
    // How many values fit before a push allocates.
    size_t capacity() const { return m_Slots.size(); }
    void clear()
    {
        m_First = 0;
        m_Size = 0;
    }

    // Index 0 is the front.
    T& operator[](size_t i)
    {
        assert(i < m_Size);
        return m_Slots[Slot(i)];
    }
    const T& operator[](size_t i) const
    {
        assert(i < m_Size);
        return m_Slots[Slot(i)];
    }
    T& front() { return (*this)[0]; }
    const T& front() const { return (*this)[0]; }
    T& back() { return (*this)[m_Size - 1]; }
    const T& back() const { return (*this)[m_Size - 1]; }

    void push_front(const T& value)
    {
        if (m_Size == m_Slots.size())
            Grow(m_Size + 1);
        m_First = m_First == 0 ? m_Slots.size() - 1 : m_First - 1;
        m_Slots[m_First] = value;
        ++m_Size;
    }
    void push_back(const T& value)
    {
        if (m_Size == m_Slots.size())
            Grow(m_Size + 1);
        m_Slots[Slot(m_Size)] = value;
        ++m_Size;
    }
    void pop_front()
    {
        assert(!empty());
        m_First = Slot(1);
        --m_Size;
    }
    void pop_back()
    {
        assert(!empty());
        --m_Size;
    }

    // Values added at the back are value-initialised, as a container's resize makes them.
    void resize(size_t n)
    {
        if (n > m_Slots.size())
            Grow(n);
        for (size_t i = m_Size; i < n; ++i)
            m_Slots[Slot(i)] = T();
        m_Size = n;
    }
    void assign(size_t n, const T& value)
    {
        clear();
        if (n > m_Slots.size())
            Grow(n);
        std::fill_n(m_Slots.begin(), n, value);
        m_Size = n;
    }
    template <std::input_iterator TInput>
    void assign(TInput first, TInput last)
    {
        clear();
        for (; first != last; ++first)
            push_back(*first);
    }
    // Removes the values the predicate picks, keeping the others in order; returns how many went.
    template <typename TPredicate>
    size_t EraseIf(TPredicate picks)
    {
        size_t kept = 0;
        for (size_t i = 0; i < m_Size; ++i) {
            if (picks(std::as_const((*this)[i])))
                continue;
            if (kept != i)
                (*this)[kept] = std::move((*this)[i]);
            ++kept;
        }
        const size_t erased = m_Size - kept;
        m_Size = kept;
        return erased;
    }

    iterator begin() { return iterator(this, 0); }
    iterator end() { return iterator(this, m_Size); }
    const_iterator begin() const { return const_iterator(this, 0); }
    const_iterator end() const { return const_iterator(this, m_Size); }
    const_iterator cbegin() const { return begin(); }
    const_iterator cend() const { return end(); }
    reverse_iterator rbegin() { return reverse_iterator(end()); }
    reverse_iterator rend() { return reverse_iterator(begin()); }
    const_reverse_iterator rbegin() const { return const_reverse_iterator(end()); }
    const_reverse_iterator rend() const { return const_reverse_iterator(begin()); }

    friend bool operator==(const TRingDeque& a, const TRingDeque& b)
    {
        return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin());
    }
    // Against any other list of the same values (a std::deque or std::vector of them), front to back.
    template <typename TList>
    requires(!std::same_as<TList, TRingDeque> &&
             requires(const TList& list) {
                 {
                     list.size()
                     } -> std::convertible_to<size_t>;
                 {
                     *std::begin(list) == std::declval<const T&>()
                     } -> std::convertible_to<bool>;
             }) friend bool
    operator==(const TRingDeque& a, const TList& b)
    {
        return a.size() == static_cast<size_t>(b.size()) && std::equal(a.begin(), a.end(), std::begin(b));
    }

private:
    size_t Slot(size_t i) const
    {
        const size_t at = m_First + i;
        return at >= m_Slots.size() ? at - m_Slots.size() : at;
    }
    // The values move to the front of a ring with room for at least n, twice the old room if that is more.
    void Grow(size_t n)
    {
        std::vector<T> slots(std::max(n, 2 * m_Slots.size()));
        for (size_t i = 0; i < m_Size; ++i)
            slots[i] = std::move(m_Slots[Slot(i)]);
        m_Slots.swap(slots);
        m_First = 0;
    }

    std::vector<T> m_Slots;
    size_t m_First = 0;
    size_t m_Size = 0;
};
