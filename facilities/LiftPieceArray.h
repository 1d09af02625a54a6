// The pieces of one kind that a lift has (its poles, its chairs). A lift makes them all at once, hundreds of chairs
// for a long one, so they are made together in one block; and they never move, since cells hold them by address.
#pragma once

#include <cstddef>
#include <iterator>
#include <memory>

template <typename T>
class CLiftPieceArray
{
public:
    CLiftPieceArray() = default;
    CLiftPieceArray(const CLiftPieceArray&) = delete;
    CLiftPieceArray& operator=(const CLiftPieceArray&) = delete;
    ~CLiftPieceArray() { Clear(); }

    // The pieces are replaced by count new ones.
    void Reset(size_t count)
    {
        Clear();
        if (count == 0)
            return;
        m_Pieces = std::allocator<T>().allocate(count);
        m_Room = count;
        for (; m_Count < count; ++m_Count)
            std::construct_at(m_Pieces + m_Count);
    }
    void Clear()
    {
        while (m_Count > 0)
            std::destroy_at(m_Pieces + --m_Count);
        if (m_Pieces)
            std::allocator<T>().deallocate(m_Pieces, m_Room);
        m_Pieces = nullptr;
        m_Room = 0;
    }

    size_t size() const { return m_Count; }
    bool empty() const { return m_Count == 0; }
    T& operator[](size_t k) { return m_Pieces[k]; }
    const T& operator[](size_t k) const { return m_Pieces[k]; }
    T& back() { return m_Pieces[m_Count - 1]; }
    const T& back() const { return m_Pieces[m_Count - 1]; }
    T* begin() { return m_Pieces; }
    T* end() { return m_Pieces + m_Count; }
    const T* begin() const { return m_Pieces; }
    const T* end() const { return m_Pieces + m_Count; }
    std::reverse_iterator<T*> rbegin() { return std::reverse_iterator<T*>(end()); }
    std::reverse_iterator<T*> rend() { return std::reverse_iterator<T*>(begin()); }
    std::reverse_iterator<const T*> rbegin() const { return std::reverse_iterator<const T*>(end()); }
    std::reverse_iterator<const T*> rend() const { return std::reverse_iterator<const T*>(begin()); }

private:
    T* m_Pieces = nullptr;
    size_t m_Count = 0;
    size_t m_Room = 0;
};
