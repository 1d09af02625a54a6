// Keyframe evaluation, key reduction and the keyframe block.
#include "scene/KeyframeController.h"

#include "core/ByteReader.h"
#include "core/ByteWriter.h"
#include "core/MathRecordIO.h"
#include "core/MathUtil.h"

#include <algorithm>
#include <cmath>

namespace {

// Key k with time_k <= t < time_(k+1); the last key when t is at or past it. The caller handles t <= first.
template <class Key>
size_t FindKey(const std::vector<Key>& keys, float t)
{
    // The list must not be empty: size() - 1 would wrap around. With t past the first key, as
    // callers ensure, lo starts at or before t.
    size_t lo = 0, hi = keys.size() - 1;
    // Settles the single-key case too, and makes sure that the search below starts with key hi
    // later than t.
    if (t >= keys[hi].m_Time)
        return hi;
    // Keeps time[lo] <= t < time[hi]. For times 0, 1, 2, 3 and t = 1.5, mid 1 raises lo to 1, mid
    // 2 lowers hi to 2, and 1 is returned. Of several keys at the same time the last one wins.
    while (hi - lo > 1) {
        const size_t mid = (lo + hi) / 2;
        if (keys[mid].m_Time <= t)
            lo = mid;
        else
            hi = mid;
    }
    return lo;
}

template <class Key>
void RecomputeSpans(std::vector<Key>& keys)
{
    for (size_t i = 0; i < keys.size(); ++i) {
        // Keys 0.25 apart get 4. The last key, and a key at the same time as its successor, get 0
        // instead of a division by zero, so evaluation holds their value.
        const float span = i + 1 < keys.size() ? keys[i + 1].m_Time - keys[i].m_Time : 0.0f;
        keys[i].m_InverseSpan = span > 0.0f ? 1.0f / span : 0.0f;
    }
}

// Greedy thinning: indices of the keys kept, given a test of whether key k is predicted well enough on the span
// from anchor a to end j.
template <class Fits>
std::vector<size_t> ThinKeys(size_t count, Fits fits)
{
    std::vector<size_t> kept;
    if (count <= 2) {
        for (size_t i = 0; i < count; ++i)
            kept.push_back(i);
        return kept;
    }
    size_t anchor = 0;
    kept.push_back(0);
    // Stretches the span until a key inside it no longer fits. Values 0, 1, 2, 2, 2 at even times
    // with a small tolerance keep 0, 2 and 4: the span 0 to 3 misses key 1, so key 2 becomes the
    // anchor, and key 4 ends the list.
    for (size_t j = anchor + 2; j < count; ++j) {
        bool ok = true;
        for (size_t k = anchor + 1; k < j && ok; ++k)
            ok = fits(anchor, j, k);
        if (!ok) {
            // The span to j - 1 was the last that passed, or has no key inside. The loop's
            // increment then puts j at the new anchor + 2, the next span with a key to test.
            anchor = j - 1;
            kept.push_back(anchor);
        }
    }
    // Keeping the final key preserves the time and value at which the track ends.
    if (kept.back() != count - 1)
        kept.push_back(count - 1);
    return kept;
}

float Fraction(float t, float t0, float t1) { return t1 > t0 ? (t - t0) / (t1 - t0) : 0.0f; }

} // namespace

void CKeyframeController::Evaluate(float t, COrientation& out) const
{
    // A controller without position or rotation keys leaves that part of the pose at identity.
    out.SetIdentity();
    if (!m_PositionKeys.empty()) {
        const auto& keys = m_PositionKeys;
        if (t <= keys[0].m_Time) {
            out.m_Position = keys[0].m_Position;
        } else {
            const size_t k = FindKey(keys, t);
            // With keys at 1.0 and 1.5 the inverse span is 2, so t = 1.25 gives e = 0.5. Read
            // takes the inverse span as stored, so e can leave 0 .. 1 when it does not fit the key
            // times; the tests below then settle on one of the two keys.
            const float e = (t - keys[k].m_Time) * keys[k].m_InverseSpan;
            if (e <= 0.0f || k + 1 >= keys.size())
                out.m_Position = keys[k].m_Position;
            else if (e >= 1.0f)
                out.m_Position = keys[k + 1].m_Position;
            else
                out.m_Position = keys[k].m_Position + (keys[k + 1].m_Position - keys[k].m_Position) * e;
        }
    }
    if (!m_RotationKeys.empty()) {
        const auto& keys = m_RotationKeys;
        TQuaternion q;
        if (t <= keys[0].m_Time) {
            q = keys[0].m_Rotation;
        } else {
            const size_t k = FindKey(keys, t);
            // Clamped for the same reason as the position fraction; at either end the key's own
            // rotation is used without a Slerp.
            const float e = std::clamp((t - keys[k].m_Time) * keys[k].m_InverseSpan, 0.0f, 1.0f);
            if (e == 0.0f || k + 1 >= keys.size())
                q = keys[k].m_Rotation;
            else if (e >= 1.0f)
                q = keys[k + 1].m_Rotation;
            else
                q.Slerp(keys[k].m_Rotation, keys[k + 1].m_Rotation, e);
        }
        TMatrix m;
        out.SetMatrix(q.ToMatrix(m));
    }
}

// Without keys the result is 1. Before the first key and after the last, the value of that key is
// held.
float CKeyframeController::EvaluateScalar(float t) const
{
    const auto& keys = m_ScalarKeys;
    if (keys.empty())
        return 1.0f;
    if (t <= keys[0].m_Time)
        return keys[0].m_Value;
    const size_t k = FindKey(keys, t);
    if (k + 1 >= keys.size())
        return keys[k].m_Value;
    const float e = (t - keys[k].m_Time) * keys[k].m_InverseSpan;
    if (e < 0.0f)
        return keys[k].m_Value;
    if (e >= 1.0f)
        return keys[k + 1].m_Value;
    // The blend runs towards this key's own end value, not the next key's value: 0.2 with end
    // value 0.8 gives 0.5 halfway, whatever follows. The curve may therefore jump when the next
    // key takes over.
    if (e > 0.0f)
        return keys[k].m_Value + e * (keys[k].m_EndValue - keys[k].m_Value);
    return keys[k].m_Value;
}

// Drops position keys that linear interpolation reproduces within distance a, and rotation keys
// that Slerp reproduces within angle b, in the unit AngleBetween returns. Scalar and raw keys stay
// as they are.
void CKeyframeController::ReduceKeys(float a, float b)
{
    {
        const auto& keys = m_PositionKeys;
        const auto kept = ThinKeys(keys.size(), [&](size_t anchor, size_t j, size_t k) {
            const float f = Fraction(keys[k].m_Time, keys[anchor].m_Time, keys[j].m_Time);
            const TVector3 predicted = keys[anchor].m_Position + (keys[j].m_Position - keys[anchor].m_Position) * f;
            return (predicted - keys[k].m_Position).Length() <= a;
        });
        // When nothing was dropped, the inverse spans stay exactly as they were read or set.
        if (kept.size() < keys.size()) {
            std::vector<TPositionKey> reduced;
            for (size_t i : kept)
                reduced.push_back(keys[i]);
            m_PositionKeys = std::move(reduced);
            // A kept key may now have a later successor, so its old inverse span would run the
            // blend too fast.
            RecomputeSpans(m_PositionKeys);
        }
    }
    {
        const auto& keys = m_RotationKeys;
        const auto kept = ThinKeys(keys.size(), [&](size_t anchor, size_t j, size_t k) {
            const float f = Fraction(keys[k].m_Time, keys[anchor].m_Time, keys[j].m_Time);
            TQuaternion predicted;
            predicted.Slerp(keys[anchor].m_Rotation, keys[j].m_Rotation, f);
            TMatrix mp, ma;
            predicted.ToMatrix(mp);
            keys[k].m_Rotation.ToMatrix(ma);
            // Compares all three rows and takes the largest angle, since a rotation about one axis
            // leaves that axis's row where it was and would go unnoticed there.
            float worst = 0.0f;
            for (int row = 0; row < 3; ++row)
                worst = std::max(worst, AngleBetween(mp.GetRow(row), ma.GetRow(row)));
            return worst <= b;
        });
        if (kept.size() < keys.size()) {
            std::vector<TRotationKey> reduced;
            for (size_t i : kept)
                reduced.push_back(keys[i]);
            m_RotationKeys = std::move(reduced);
            RecomputeSpans(m_RotationKeys);
        }
    }
}

void CKeyframeController::ComputeInverseSpans()
{
    RecomputeSpans(m_PositionKeys);
    RecomputeSpans(m_RotationKeys);
    RecomputeSpans(m_ScalarKeys);
}

namespace {

template <class Key>
bool InIncreasingTime(const std::vector<Key>& keys)
{
    // NaN compares false with everything and would slip through the order test, hence the separate
    // finite test. Equal times are accepted.
    for (size_t i = 0; i < keys.size(); ++i) {
        if (!std::isfinite(keys[i].m_Time))
            return false;
        if (i > 0 && keys[i].m_Time < keys[i - 1].m_Time)
            return false;
    }
    return true;
}

} // namespace

// Fills the members as it goes, so after a false return the controller may be partly read and
// should be discarded.
bool CKeyframeController::Read(CByteReader& r)
{
    m_Name = r.ReadFixedString(KEYFRAME_NAME_BYTES);
    m_FirstValue = r.ReadF32();
    m_SecondValue = r.ReadF32();
    m_KeyTimePerFrame = r.ReadF32();
    uint32_t n = r.ReadU32();
    // The count is checked against the 20-byte record size and the key limit before resize, so a
    // damaged count cannot ask for a huge allocation. The other three lists do the same with their
    // own sizes.
    if (!r.CanRead(n, 20, MAX_KEYFRAME_KEYS))
        return false;
    m_PositionKeys.resize(n);
    for (auto& k : m_PositionKeys) {
        k.m_Time = r.ReadF32();
        k.m_InverseSpan = r.ReadF32();
        ReadVector(r, k.m_Position);
    }
    n = r.ReadU32();
    if (!r.CanRead(n, 24, MAX_KEYFRAME_KEYS))
        return false;
    m_RotationKeys.resize(n);
    for (auto& k : m_RotationKeys) {
        k.m_Time = r.ReadF32();
        k.m_InverseSpan = r.ReadF32();
        k.m_Rotation.x = r.ReadF32();
        k.m_Rotation.y = r.ReadF32();
        k.m_Rotation.z = r.ReadF32();
        k.m_Rotation.w = r.ReadF32();
    }
    n = r.ReadU32();
    if (!r.CanRead(n, 36, MAX_KEYFRAME_KEYS))
        return false;
    m_RawKeys.resize(n);
    for (auto& k : m_RawKeys)
        r.ReadBytes(k.m_Bytes, sizeof k.m_Bytes);
    n = r.ReadU32();
    if (!r.CanRead(n, 16, MAX_KEYFRAME_KEYS))
        return false;
    m_ScalarKeys.resize(n);
    for (auto& k : m_ScalarKeys) {
        k.m_Time = r.ReadF32();
        k.m_InverseSpan = r.ReadF32();
        k.m_Value = r.ReadF32();
        k.m_EndValue = r.ReadF32();
    }
    // Unordered keys would make the binary search pick a wrong key; reject them rather than animate nonsense.
    return r.IsOk() && InIncreasingTime(m_PositionKeys) && InIncreasingTime(m_RotationKeys) &&
           InIncreasingTime(m_ScalarKeys);
}

// The order and widths must stay in step with Read and Length. Inverse spans are written as held,
// so edited key times need ComputeInverseSpans first.
void CKeyframeController::Write(CByteWriter& w) const
{
    w.WriteFixedString(m_Name, KEYFRAME_NAME_BYTES);
    w.WriteF32(m_FirstValue);
    w.WriteF32(m_SecondValue);
    w.WriteF32(m_KeyTimePerFrame);
    w.WriteU32(static_cast<uint32_t>(m_PositionKeys.size()));
    for (const auto& k : m_PositionKeys) {
        w.WriteF32(k.m_Time);
        w.WriteF32(k.m_InverseSpan);
        WriteVector(w, k.m_Position);
    }
    w.WriteU32(static_cast<uint32_t>(m_RotationKeys.size()));
    for (const auto& k : m_RotationKeys) {
        w.WriteF32(k.m_Time);
        w.WriteF32(k.m_InverseSpan);
        w.WriteF32(k.m_Rotation.x);
        w.WriteF32(k.m_Rotation.y);
        w.WriteF32(k.m_Rotation.z);
        w.WriteF32(k.m_Rotation.w);
    }
    w.WriteU32(static_cast<uint32_t>(m_RawKeys.size()));
    for (const auto& k : m_RawKeys)
        w.WriteBytes(k.m_Bytes, sizeof k.m_Bytes);
    w.WriteU32(static_cast<uint32_t>(m_ScalarKeys.size()));
    for (const auto& k : m_ScalarKeys) {
        w.WriteF32(k.m_Time);
        w.WriteF32(k.m_InverseSpan);
        w.WriteF32(k.m_Value);
        w.WriteF32(k.m_EndValue);
    }
}

size_t CKeyframeController::Length() const
{
    // 92 is the 64-byte name, three floats (12) and four key counts (16). Two position keys and
    // one scalar key make 92 + 40 + 16 = 148.
    return 92 + 20 * m_PositionKeys.size() + 24 * m_RotationKeys.size() + 36 * m_RawKeys.size() +
           16 * m_ScalarKeys.size();
}

// Replaces the current controllers. On failure, those read before the bad record remain in the
// set.
bool CKeyframeSet::Parse(CByteReader& r)
{
    m_Controllers.clear();
    m_SetWord = r.ReadU32();
    const uint32_t n = r.ReadU32();
    // Every record takes at least 92 bytes.
    if (!r.CanRead(n, 92, MAX_KEYFRAME_CONTROLLERS))
        return false;
    for (uint32_t i = 0; i < n; ++i) {
        auto c = std::make_unique<CKeyframeController>();
        if (!c->Read(r))
            return false;
        m_Controllers.push_back(std::move(c));
    }
    return r.IsOk();
}

void CKeyframeSet::Write(CByteWriter& w) const
{
    w.WriteU32(m_SetWord);
    w.WriteU32(GetCount());
    for (const auto& c : m_Controllers)
        c->Write(w);
}

size_t CKeyframeSet::Length() const
{
    // The set word and the controller count, four bytes each.
    size_t n = 8;
    for (const auto& c : m_Controllers)
        n += c->Length();
    return n;
}

// With duplicate names the first controller wins. The set keeps ownership; the pointer survives
// growth of the list, but not Parse or removal of the controller.
CKeyframeController* CKeyframeSet::FindByName(const std::string& name) const
{
    for (const auto& c : m_Controllers)
        if (c->m_Name == name)
            return c.get();
    return nullptr;
}
