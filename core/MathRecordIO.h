// The math records as files store them, in f32 fields: a vector x, y, z; a frame its X, Y and Z axes then its
// position; a box its minimum corner then its maximum.
#pragma once

#include "core/Box.h"
#include "core/ByteReader.h"
#include "core/ByteWriter.h"
#include "core/Orientation.h"
#include "core/Vector3.h"

inline void ReadVector(CByteReader& r, TVector3& v)
{
    v.x = r.ReadF32();
    v.y = r.ReadF32();
    v.z = r.ReadF32();
}

inline void WriteVector(CByteWriter& w, const TVector3& v)
{
    w.WriteF32(v.x);
    w.WriteF32(v.y);
    w.WriteF32(v.z);
}

inline void ReadFrame(CByteReader& r, COrientation& o)
{
    ReadVector(r, o.m_XAxis);
    ReadVector(r, o.m_YAxis);
    ReadVector(r, o.m_ZAxis);
    ReadVector(r, o.m_Position);
}

inline void WriteFrame(CByteWriter& w, const COrientation& o)
{
    WriteVector(w, o.m_XAxis);
    WriteVector(w, o.m_YAxis);
    WriteVector(w, o.m_ZAxis);
    WriteVector(w, o.m_Position);
}

inline void ReadBox(CByteReader& r, TBox& b)
{
    ReadVector(r, b.min);
    ReadVector(r, b.max);
}

inline void WriteBox(CByteWriter& w, const TBox& b)
{
    WriteVector(w, b.min);
    WriteVector(w, b.max);
}
