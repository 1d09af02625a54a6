// A temporary list for one scope, borrowed from a per-thread pool: the vector comes back empty but keeps its
// capacity, so a path that runs every tick stops allocating once its lists have grown. Scopes that nest (a
// search inside a choice) borrow different vectors, so no caller can clear another's list.
#pragma once

#include <cstddef>
#include <memory>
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
