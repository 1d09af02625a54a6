// The particle module base: the operations every generator, initialiser, updater and renderer offers, the stage
// flags, the shared particle record with its size tiers, and the helpers modules share to compile and write their
// parameter blocks.
#pragma once

#include "core/Vector3.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

class CBoundedObject;
class CMeshRenderer;
class COrientation;
class CParticleSystem;

// Stage flags.
constexpr int32_t PARTICLE_STAGE_INIT = 0x1;
constexpr int32_t PARTICLE_STAGE_UPDATE = 0x2;
constexpr int32_t PARTICLE_STAGE_RENDER = 0x4;
constexpr int32_t PARTICLE_STAGE_GENERATOR = 0x8;
constexpr int32_t PARTICLE_STAGE_INSTANCE = 0x10;

// Record size tiers: each adds the fields after the previous tier.
constexpr int32_t PARTICLE_RECORD_BASE = 32;
constexpr int32_t PARTICLE_RECORD_VELOCITY = 44;
constexpr int32_t PARTICLE_RECORD_MASS = 48;
constexpr int32_t PARTICLE_RECORD_STRETCH = 52;
constexpr int32_t PARTICLE_RECORD_ANGLE = 60;
constexpr int32_t PARTICLE_RECORD_ORIENTATION = 108;

constexpr int32_t GEOMETRY_TYPE_COUNT = 9;
constexpr int32_t UNIT_VECTOR_TABLE_SIZE = 5120;

// One particle. A system stores its particles at its record size, so only the fields of that tier exist.
struct TParticle
{
    int32_t m_Next;
    float m_Life;
    float m_LifeRate;
    TVector3 m_Position;
    float m_Size;
    uint32_t m_Color; // 0xAARRGGBB: bytes blue, green, red, alpha
    TVector3 m_Velocity;
    float m_InverseMass;
    float m_Stretch;
    float m_Angle;
    float m_AngularVelocity;
    float m_Orientation[9]; // three rows: the particle's axes
    TVector3 m_SpinAxis;
};
static_assert(sizeof(TVector3) == 12, "vectors are three packed floats in particle records");
static_assert(sizeof(TParticle) == PARTICLE_RECORD_ORIENTATION, "the largest record tier");

class CParticleModule
{
public:
    virtual ~CParticleModule() = default;
    virtual const char* GetName() const = 0;
    virtual int32_t GetStageFlags() const = 0;
    virtual CParticleModule* CreateInstance() const { return nullptr; }
    virtual int32_t GetParticleRecordSize() const = 0;
    // Appends the parameter block compiled from the block's text.
    virtual void CompileParams(const char* text, std::vector<uint8_t>& block) const = 0;
    // Appends the block as text that CompileParams reads back.
    virtual void WriteParams(const uint8_t* block, std::string& text) const = 0;
    virtual void InitInstance(const uint8_t* /*block*/, CParticleSystem* /*system*/) {}
    virtual void InitParticle(CParticleSystem* /*system*/, const uint8_t* /*block*/, TParticle* /*record*/,
                              int32_t /*index*/, const COrientation& /*frame*/, const TVector3& /*velocity*/,
                              CBoundedObject* /*tag*/)
    {}
    virtual void Update(CParticleSystem* /*system*/, const uint8_t* /*block*/, float /*dt*/) {}
    virtual void Render(CParticleSystem* /*system*/, const uint8_t* /*block*/, CMeshRenderer* /*context*/) {}
    virtual void DebugDraw(CMeshRenderer* /*context*/, CParticleSystem* /*system*/, const uint8_t* /*block*/) {}

    // The bytes of the block before any timing function; blocks that arrive inside mesh files are checked
    // against it (and their timing function against its rules) before a system reads them.
    virtual size_t GetFixedParamSize() const = 0;
    virtual bool HasTimingParams() const { return false; }
};

// The effects' own generator: the classic 15-bit step (results 0..32767) on a state of its own, so that what is
// emitted (which depends on the view) never moves the simulation's generator.
int ParticleRand();
void ParticleSeedRand(uint32_t seed);
// Random fractions 0..1 (both included) and directions from the unit-vector table.
float RandomFraction();
TVector3 ParticleUnitVector();
// A point of the unit box for a geometry type; (0, 0, 0) for an unknown type.
TVector3 RandomPointInGeometry(int32_t type);
int32_t GeometryTypeFromWord(const char* word);
const char* GeometryTypeName(int32_t type);

// Colour channels of 0xAARRGGBB: index 0 blue, 1 green, 2 red, 3 alpha (the byte order in records).
inline int32_t ColorChannel(uint32_t color, int channel)
{
    return static_cast<int32_t>((color >> (8 * channel)) & 0xFF);
}
inline uint32_t WithChannel(uint32_t color, int channel, int32_t value)
{
    const uint32_t v = static_cast<uint32_t>(value < 0 ? 0 : value > 255 ? 255 : value);
    return (color & ~(0xFFu << (8 * channel))) | (v << (8 * channel));
}

// Key reading for parameter blocks.
int32_t ReadKeyInt(const char* text, const char* key);
uint32_t ReadKeyArgb(const char* text, const char* key);
// The single word after the key, cut to capacity - 1 characters and zero-padded to capacity bytes.
void ReadKeyWord(const char* text, const char* key, char* out, size_t capacity);
// The timing function of a nested block ("key = { ... }"); the constant 0 when the block is missing.
void CompileTimingBlock(const char* text, const char* key, std::vector<uint8_t>& block);

template <class T>
void AppendParam(std::vector<uint8_t>& block, const T& value)
{
    const auto* bytes = reinterpret_cast<const uint8_t*>(&value);
    block.insert(block.end(), bytes, bytes + sizeof(T));
}
// The fixed part of a parameter block, copied out of the (unaligned) block bytes.
template <class T>
T ReadParams(const uint8_t* block)
{
    T out;
    std::memcpy(&out, block, sizeof(T));
    return out;
}

// Text lines of WriteParams.
void WriteParamLine(std::string& text, const char* key, const std::string& value, const char* comment);
void WriteFlagLine(std::string& text, const char* name, bool on, const char* comment);
void WriteTimingLine(std::string& text, const char* key, const char* comment);
std::string FloatText(float v);
std::string VectorText(const TVector3& v);
std::string ColorText(uint32_t argb);

// The block of the modules whose whole block text is one timing expression of the particle's remaining life.
void CompileWholeTiming(const char* text, std::vector<uint8_t>& block);
void WriteLifeTimingComment(std::string& text, const char* const* lines, int count);

// The whole part of v clamped to a byte; NaN gives 0.
inline int32_t ClampByte(float v) { return v > 0.0f ? (v < 255.0f ? static_cast<int32_t>(v) : 255) : 0; }
// A renderer's gate: a particle of a tag-render system is drawn only in frames in which its tag object was drawn.
bool IsParticleVisible(const CParticleSystem* system, int32_t index, uint32_t frameCounter);
