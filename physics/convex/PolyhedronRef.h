// A counted handle on a convex polyhedron: copies share it, the last release destroys it.
#pragma once

#include "physics/convex/ConvexPolyhedron.h"

class PolyhedronRef
{
public:
    PolyhedronRef() = default;
    explicit PolyhedronRef(CConvexPolyhedron* polyhedron) { Assign(polyhedron); }
    PolyhedronRef(const PolyhedronRef& other) { Assign(other.m_Polyhedron); }
    PolyhedronRef& operator=(const PolyhedronRef& other)
    {
        Assign(other.m_Polyhedron);
        return *this;
    }
    ~PolyhedronRef() { Release(); }

    // Takes the new one before letting the old one go, so assigning the held polyhedron keeps it alive.
    void Assign(CConvexPolyhedron* polyhedron)
    {
        if (polyhedron)
            ++polyhedron->m_RefCount;
        Release();
        m_Polyhedron = polyhedron;
    }
    void Release()
    {
        if (m_Polyhedron && --m_Polyhedron->m_RefCount <= 0)
            delete m_Polyhedron;
        m_Polyhedron = nullptr;
    }
    CConvexPolyhedron* Get() const { return m_Polyhedron; }
    CConvexPolyhedron* operator->() const { return m_Polyhedron; }
    CConvexPolyhedron& operator*() const { return *m_Polyhedron; }
    explicit operator bool() const { return m_Polyhedron != nullptr; }

private:
    CConvexPolyhedron* m_Polyhedron = nullptr;
};
