// A temporary list for one scope, borrowed from a per-thread pool: the vector comes back empty but keeps its
// capacity, so a path that runs every tick stops allocating once its lists have grown. Scopes that nest (a
// search inside a choice) borrow different vectors, so no caller can clear another's list.
#pragma once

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
