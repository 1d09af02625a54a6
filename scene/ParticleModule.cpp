// Helpers shared by the particle modules.
#include "scene/ParticleModule.h"

#include "core/StringUtil.h"
#include "core/TextScanner.h"
#include "scene/NormalTable.h"
#include "scene/ParticleSystem.h"
#include "scene/TimingFunction.h"

#include <cmath>
#include <cstdio>

namespace {
// Gives the particle modules their random numbers and points, and turns parameter text into block
// bytes and back. The random helpers draw from one shared state, so an extra draw anywhere shifts
// what later callers get. The compile helpers append to the caller's block, so the order of calls
// is the layout of the block. A name's place in the geometry table is the number that blocks store
// and RandomPointInGeometry switches on, so the two must keep the same order.
constexpr const char* GEOMETRY_NAMES[GEOMETRY_TYPE_COUNT] = {
    "POINT", "BOX", "SPHERE", "PYRAMID", "CONE", "CYLINDER", "CYLINDER_SHELL", "SPHERICAL_SHELL", "SPHERE_CW"};
constexpr float TWO_PI = 6.28318530718f;
} // namespace

namespace {
uint32_t g_ParticleRandState = 1;
} // namespace

int ParticleRand()
{
    // The unsigned state wraps modulo 2^32; from state 1 it becomes 2745024, whose bits 16 to 30
    // give 41.
    g_ParticleRandState = g_ParticleRandState * 214013u + 2531011u;
    return static_cast<int>((g_ParticleRandState >> 16) & 0x7FFF);
}

void ParticleSeedRand(uint32_t seed) { g_ParticleRandState = seed; }

TVector3 ParticleUnitVector()
{
    return NormalTableEntry(static_cast<uint32_t>(ParticleRand()) % static_cast<uint32_t>(UNIT_VECTOR_TABLE_SIZE));
}

float RandomFraction() { return static_cast<float>(ParticleRand()) * (1.0f / 32767.0f); }

TVector3 RandomPointInGeometry(int32_t type)
{
    const TVector3 centre(0.5f, 0.5f, 0.5f);
    switch (type) {
    case 0: return centre;
    case 1: {
        const float x = RandomFraction(), y = RandomFraction();
        return TVector3(x, y, RandomFraction());
    }
    case 2:
        for (;;) {
            const float x = RandomFraction(), y = RandomFraction(), z = RandomFraction();
            const TVector3 p(x, y, z);
            // 0.25 is the radius 0.5 squared. Points of the box outside the sphere are drawn
            // again, which keeps the spread even.
            if ((p - centre).LengthSquared() <= 0.25f)
                return p;
        }
    case 3: {
        // The product of two fractions favours small x, towards the wide base. The cross-section
        // shrinks with 1 - x: at x = 0.75 y and z stay within 0.375 to 0.625, and at x = 1 both
        // are 0.5, the tip.
        const float x = RandomFraction() * RandomFraction();
        const float y = (1.0f - x) * (RandomFraction() - 0.5f) + 0.5f;
        return TVector3(x, y, (1.0f - x) * (RandomFraction() - 0.5f) + 0.5f);
    }
    case 4: {
        float y = 0.0f, z = 0.0f;
        do {
            y = RandomFraction() - 0.5f;
            z = RandomFraction() - 0.5f;
        } while (y * y + z * z > 0.25f);
        const float x = RandomFraction() * RandomFraction();
        return TVector3(x, (1.0f - x) * y + 0.5f, (1.0f - x) * z + 0.5f);
    }
    case 5: {
        float y = 0.0f, z = 0.0f;
        do {
            y = RandomFraction();
            z = RandomFraction();
        } while ((y - 0.5f) * (y - 0.5f) + (z - 0.5f) * (z - 0.5f) > 0.25f);
        return TVector3(RandomFraction(), y, z);
    }
    case 6: {
        const float angle = RandomFraction() * TWO_PI;
        const float x = RandomFraction();
        return TVector3(x, (std::cos(angle) + 1.0f) * 0.5f, (std::sin(angle) + 1.0f) * 0.5f);
    }
    case 7: return ParticleUnitVector() * 0.5f + centre;
    case 8: {
        const TVector3 d = ParticleUnitVector();
        // The radius is drawn evenly, not the volume, so points crowd towards the centre more than
        // in case 2.
        return d * (RandomFraction() * 0.5f) + centre;
    }
    default: return TVector3();
    }
}

int32_t GeometryTypeFromWord(const char* word)
{
    if (word)
        for (int32_t i = 0; i < GEOMETRY_TYPE_COUNT; ++i)
            if (EqualsNoCase(word, GEOMETRY_NAMES[i]))
                return i;
    // A missing or unknown word counts as POINT.
    return 0;
}

const char* GeometryTypeName(int32_t type)
{
    return type >= 0 && type < GEOMETRY_TYPE_COUNT ? GEOMETRY_NAMES[type] : GEOMETRY_NAMES[0];
}

int32_t ReadKeyInt(const char* text, const char* key)
{
    const float v = ReadKeyFloat(text, key);
    // Truncated toward zero; values beyond the range of int32 saturate.
    if (!(v > -2147483520.0f))
        return v < 0.0f ? INT32_MIN : 0;
    if (v > 2147483520.0f)
        return INT32_MAX;
    return static_cast<int32_t>(v);
}

uint32_t ReadKeyArgb(const char* text, const char* key)
{
    uint8_t rgba[4];
    ReadKeyColorBytes(rgba, text, key);
    // The bytes come as red, green, blue, alpha: 255, 128, 0, 64 become 0x40FF8000, and ColorText
    // writes them back in the same order.
    return (static_cast<uint32_t>(rgba[3]) << 24) | (static_cast<uint32_t>(rgba[0]) << 16) |
           (static_cast<uint32_t>(rgba[1]) << 8) | rgba[2];
}

void ReadKeyWord(const char* text, const char* key, char* out, size_t capacity)
{
    std::memset(out, 0, capacity);
    // Copying at most capacity - 1 characters keeps the last zero of the memset as the terminator,
    // so capacity must be at least 1.
    if (const char* value = ReadKeyString(text, key))
        std::strncpy(out, value, capacity - 1);
}

void CompileTimingBlock(const char* text, const char* key, std::vector<uint8_t>& block)
{
    std::vector<char> inner;
    if (!ReadKeyBlock(text, key, inner, 0)) {
        ParseTimingFunction("", block);
        return;
    }
    // The block's text ends with its closing brace, which belongs to no operand.
    if (!inner.empty() && inner.back() == '}')
        inner.pop_back();
    inner.push_back('\0');
    ParseTimingFunction(inner.data(), block);
}

void WriteParamLine(std::string& text, const char* key, const std::string& value, const char* comment)
{
    text += "  ";
    text += key;
    text += " = ";
    text += value;
    if (comment && *comment) {
        text += "    // ";
        text += comment;
    }
    text += "\r\n";
}

void WriteFlagLine(std::string& text, const char* name, bool on, const char* comment)
{
    // A flag that is off is written commented out, so the text still shows that the choice exists.
    text += on ? "  " : "  //";
    text += name;
    if (comment && *comment) {
        text += "    // ";
        text += comment;
    }
    text += "\r\n";
}

void WriteTimingLine(std::string& text, const char* key, const char* comment)
{
    if (comment && *comment) {
        text += "  // ";
        text += comment;
        text += "\r\n";
    }
    text += "  ";
    text += key;
    text += " = { ";
    WriteTimingPlaceholder(text);
    text += " }\r\n";
}

std::string FloatText(float v)
{
    char buffer[48];
    // Six significant digits: 0.1234567 becomes 0.123457, so a value read back can differ slightly
    // from the one in the block.
    std::snprintf(buffer, sizeof(buffer), "%.6g", static_cast<double>(v));
    return buffer;
}

std::string VectorText(const TVector3& v) { return FloatText(v.x) + ", " + FloatText(v.y) + ", " + FloatText(v.z); }

std::string ColorText(uint32_t argb)
{
    char buffer[48];
    std::snprintf(buffer, sizeof(buffer), "%u, %u, %u, %u", (argb >> 16) & 0xFF, (argb >> 8) & 0xFF, argb & 0xFF,
                  argb >> 24);
    return buffer;
}

void CompileWholeTiming(const char* text, std::vector<uint8_t>& block)
{
    std::string inner(text ? text : "");
    // The block's text ends with its closing brace.
    if (!inner.empty() && inner.back() == '}')
        inner.pop_back();
    ParseTimingFunction(inner.c_str(), block);
}

void WriteLifeTimingComment(std::string& text, const char* const* lines, int count)
{
    for (int i = 0; i < count; ++i) {
        // The lines bring their own comment signs, unlike the comments passed to WriteParamLine.
        text += "  ";
        text += lines[i];
        text += "\r\n";
    }
    text += "  ";
    WriteTimingPlaceholder(text);
    text += "\r\n";
}

bool IsParticleVisible(const CParticleSystem* system, int32_t index, uint32_t frameCounter)
{
    const TContactNode* node = system->GetTagNode(index);
    // A particle without a tag node is not gated. The counter is cast to the stamp's signed type,
    // so that the two still match once it passes 2^31.
    return !node || node->m_Stamp == static_cast<int32_t>(frameCounter);
}
