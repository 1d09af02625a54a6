// Keyframe controllers: position, rotation and scalar keys sampled at a time; the keyframe set of a mesh.
#pragma once

#include "core/Orientation.h"
#include "core/Quaternion.h"
#include "core/Vector3.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CByteReader;
class CByteWriter;

constexpr uint32_t MAX_KEYFRAME_CONTROLLERS = 1024;
constexpr uint32_t MAX_KEYFRAME_KEYS = 1 << 20;
constexpr size_t KEYFRAME_NAME_BYTES = 64;

struct TPositionKey
{
    float m_Time = 0.0f;
    float m_InverseSpan = 0.0f;
    TVector3 m_Position;
};
struct TRotationKey
{
    float m_Time = 0.0f;
    float m_InverseSpan = 0.0f;
    TQuaternion m_Rotation;
};
// Kept as read; nothing evaluates them.
struct TRawKey36
{
    uint8_t m_Bytes[36] = {};
};
struct TScalarKey
{
    float m_Time = 0.0f;
    float m_InverseSpan = 0.0f;
    float m_Value = 0.0f;
    float m_EndValue = 0.0f;
};

// What drives a transform node's pose.
class CNodeAnimController
{
public:
    virtual ~CNodeAnimController() = default;
    virtual float GetSecondValue() const = 0;
    virtual float GetKeyTimePerFrame() const = 0;
    virtual float GetFirstValue() const = 0;
    virtual void Evaluate(float time, COrientation& out) const = 0;
    virtual float EvaluateScalar(float time) const = 0;
    virtual void ReduceKeys(float positionTolerance, float rotationTolerance) = 0;
};

class CKeyframeController : public CNodeAnimController
{
public:
    std::string m_Name;
    // The frame rate and the length in seconds as the authoring tool wrote them.
    float m_FirstValue = 30.0f;
    float m_SecondValue = 0.0f;
    float m_KeyTimePerFrame = 1.0f / 30.0f;
    std::vector<TPositionKey> m_PositionKeys;
    std::vector<TRotationKey> m_RotationKeys;
    std::vector<TRawKey36> m_RawKeys;
    std::vector<TScalarKey> m_ScalarKeys;

    float GetSecondValue() const override { return m_SecondValue; }
    float GetKeyTimePerFrame() const override { return m_KeyTimePerFrame; }
    float GetFirstValue() const override { return m_FirstValue; }
    void Evaluate(float time, COrientation& out) const override;
    float EvaluateScalar(float time) const override;
    void ReduceKeys(float positionTolerance, float rotationTolerance) override;

    // Recomputes every key's inverse span from its successor (0 on the last key), for authoring tools.
    void ComputeInverseSpans();

    // Keys must come in increasing time; a record that breaks that or runs past the block fails.
    bool Read(CByteReader& reader);
    void Write(CByteWriter& writer) const;
    size_t Length() const;
};

// The mesh's keyframe block: a set word and the controllers.
class CKeyframeSet
{
public:
    uint32_t m_SetWord = 1;
    std::vector<std::unique_ptr<CKeyframeController>> m_Controllers;

    bool Parse(CByteReader& reader);
    void Write(CByteWriter& writer) const;
    size_t Length() const;
    uint32_t GetCount() const { return static_cast<uint32_t>(m_Controllers.size()); }
    CKeyframeController* FindByName(const std::string& name) const;
};
