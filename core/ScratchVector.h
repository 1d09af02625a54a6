// A temporary list for one scope, borrowed from a per-thread pool: the vector comes back empty but keeps its
// capacity, so a path that runs every tick stops allocating once its lists have grown. Scopes that nest (a
// search inside a choice) borrow different vectors, so no caller can clear another's list.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <memory>
#include <new>
#include <vector>

template <typename T>
class TScratchVector
{
public:
    TScratchVector()
    {
        TPool& pool = Pool();
        if (pool.free.empty()) {
            pool.owned.push_back(std::make_unique<std::vector<T>>());
            // Room for every vector to come back, so giving one back never allocates.
            pool.free.reserve(pool.owned.size());
            m_Vector = pool.owned.back().get();
        } else {
            m_Vector = pool.free.back();
            pool.free.pop_back();
        }
    }
    ~TScratchVector()
    {
        m_Vector->clear();
        Pool().free.push_back(m_Vector);
    }
    TScratchVector(const TScratchVector&) = delete;
    TScratchVector& operator=(const TScratchVector&) = delete;

    std::vector<T>& operator*() { return *m_Vector; }
    std::vector<T>* operator->() { return m_Vector; }

private:
    struct TPool
    {
        std::vector<std::unique_ptr<std::vector<T>>> owned;
        std::vector<std::vector<T>*> free;
    };
    static TPool& Pool()
    {
        thread_local TPool pool;
        return pool;
    }

    std::vector<T>* m_Vector = nullptr;
};

// Buffers whose owners come and go (a guest's path and route): a departing owner gives its vector back with its
// capacity and the next owner starts with it, so a steady flow of owners stops growing fresh buffers. Buffers of
// different uses (and so different sizes) are kept apart by Use. At most MaxKept are kept; past that a buffer is
// simply freed with its owner.
template <typename T, typename Use, size_t MaxKept = 4096>
class TVectorRecycler
{
public:
    // Hands the owner a kept buffer (empty, with its capacity), when one is kept and the owner has none yet.
    static void Take(std::vector<T>& buffer)
    {
        std::vector<std::vector<T>>& kept = Kept();
        if (kept.empty() || buffer.capacity() > 0)
            return;
        buffer.swap(kept.back());
        kept.pop_back();
        buffer.clear();
    }
    static void Give(std::vector<T>& buffer)
    {
        std::vector<std::vector<T>>& kept = Kept();
        if (buffer.capacity() == 0 || kept.size() >= MaxKept)
            return;
        buffer.clear();
        kept.push_back(std::move(buffer));
    }

private:
    // Never destroyed: owners that outlive static destruction (guests of a world torn down at exit) still give.
    static std::vector<std::vector<T>>& Kept()
    {
        static auto* kept = [] {
            auto* buffers = new std::vector<std::vector<T>>();
            buffers->reserve(MaxKept);
            return buffers;
        }();
        return *kept;
    }
};

// Lists that now and then run far past their usual length (the elements of a cell where a crowd gathers, a lift's
// line at its busiest, a guest's path across the whole map). A list that must grow trades its buffer for a kept one
// of the smallest room that fits, allocating only when none is kept, and leaves its old buffer for the next list
// that grows; a list back to half its usual room or less trades a larger buffer for a kept one of the usual room.
// So a crowd that forms somewhere new reuses the room an earlier one left, and the buffers made are bounded by how
// many lists are long at the same time, not by how many ever were. Rooms are BaseRoom << k for k < Classes, at
// most MaxKept buffers of each; a list longer than the largest room grows as a vector does. Main thread only.
template <typename T, typename Use, size_t BaseRoom, size_t Classes = 8, size_t MaxKept = 512>
class TRoomPool
{
    static_assert(BaseRoom > 0 && Classes > 0, "a room pool has at least one room of at least one value");

public:
    // Room for n values in the list, its values kept.
    static void Reserve(std::vector<T>& list, size_t n)
    {
        if (n <= list.capacity())
            return;
        size_t k = 0;
        while (k < Classes && (BaseRoom << k) < n)
            ++k;
        if (k == Classes) {
            list.reserve(std::bit_ceil(n));
            return;
        }
        Trade(list, k);
    }
    // Called as a list shrinks: a list of at most half the usual room in a larger buffer takes a kept buffer of the
    // usual room, when one is kept, and leaves its own.
    static void Settle(std::vector<T>& list)
    {
        if (list.capacity() <= BaseRoom || list.size() > BaseRoom / 2 || Kept().counts[0] == 0)
            return;
        Trade(list, 0);
    }
    // How many buffers of room BaseRoom << k are kept now.
    static size_t KeptCount(size_t k) { return k < Classes ? Kept().counts[k] : 0; }

private:
    // The kept buffers of each room, in static storage: keeping and handing out buffers never allocates, and the
    // pool takes no heap memory of its own.
    struct TKept
    {
        std::array<std::array<std::vector<T>, MaxKept>, Classes> buffers;
        std::array<size_t, Classes> counts{};
    };

    static void Trade(std::vector<T>& list, size_t k)
    {
        TKept& kept = Kept();
        std::vector<T> room;
        if (kept.counts[k] == 0)
            room.reserve(BaseRoom << k);
        else
            room.swap(kept.buffers[k][--kept.counts[k]]);
        room.assign(list.begin(), list.end());
        list.swap(room);
        Keep(room);
    }
    // Only buffers of exactly one of the rooms are kept; others are freed.
    static void Keep(std::vector<T>& buffer)
    {
        for (size_t k = 0; k < Classes; ++k) {
            if (buffer.capacity() != BaseRoom << k)
                continue;
            TKept& kept = Kept();
            if (kept.counts[k] < MaxKept) {
                buffer.clear();
                kept.buffers[k][kept.counts[k]++].swap(buffer);
            }
            return;
        }
    }
    // Never destroyed, like the recycler's: lists that outlive static destruction still settle.
    static TKept& Kept()
    {
        alignas(TKept) static unsigned char storage[sizeof(TKept)];
        static TKept* kept = new (storage) TKept();
        return *kept;
    }
};
