// A compiled particle-system definition: one read-only block of bytes (a 152-byte header, 36-byte module entries,
// then the modules' parameter blocks), compiled from ".psys" text or found in a mesh node. The header's fields are
// decoded once; the modules read their blocks in place.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class CParticleModule;

// Global flags.
constexpr int32_t PSYS_TAG_RENDER = 0x1;
constexpr int32_t PSYS_VIS_CHECK_ON_CREATION = 0x2;
constexpr int32_t PSYS_LIGHT_ON_CREATION = 0x4;
constexpr int32_t PSYS_ANIMATE_TEXTURES = 0x8;
constexpr int32_t PSYS_GLOBAL_INSTANCE = 0x10;
constexpr int32_t PSYS_ADDITIVE_TEXTURES = 0x20;
constexpr int32_t PSYS_ANIMATE_PING_PONG = 0x40;
constexpr int32_t PSYS_CLIP_WITHIN_RANGE = 0x80;
constexpr int32_t PSYS_WRAP_WITHIN_RANGE = 0x100;
constexpr int32_t PSYS_SHADE_WITH_EMITTER_COLOR = 0x200;
constexpr int32_t PSYS_TICK_GENERATORS_SEPARATE = 0x400;
constexpr int32_t PSYS_SCALE_SIZE_BY_EMITTER = 0x800;

constexpr size_t PSYS_HEADER_SIZE = 152;
constexpr size_t PSYS_ENTRY_SIZE = 36;
constexpr size_t PSYS_NAME_SIZE = 32;
constexpr size_t PSYS_SOURCE_ART_SIZE = 64;
// Bounds for hostile texts and blocks: a definition runs at most this many modules (further blocks are dropped
// with a debug line), and a ".psys" text longer than the cap is refused before compiling.
constexpr int32_t MAX_PARTICLE_MODULES = 64;
constexpr size_t MAX_PSYS_TEXT_SIZE = 65536;

class CParticleSystemDef
{
public:
    // Takes the bytes as they are; Validate first when they come from a file.
    explicit CParticleSystemDef(std::vector<uint8_t> bytes);

    // Null (with a debug line) unless the bytes form a definition whose entries, blocks and timing functions lie
    // inside them and whose record size covers its known modules.
    static CParticleSystemDef* FromBytes(const uint8_t* data, size_t size);

    const std::vector<uint8_t>& GetBytes() const { return m_Bytes; }
    const char* GetName() const { return m_Name; }
    int32_t GetFlags() const { return m_Flags; }
    bool HasFlag(int32_t flag) const { return (m_Flags & flag) != 0; }
    int32_t GetTextureIndex() const { return m_TextureIndex; }
    const char* GetSourceArt() const { return m_SourceArt; }
    int32_t GetTextureLoops() const { return m_TextureLoops; }
    int32_t GetMaxParticlesLow() const { return m_MaxLow; }
    int32_t GetMaxParticlesHigh() const { return m_MaxHigh; }
    float GetDefaultSize() const { return m_DefaultSize; }
    float GetLifeRate() const { return m_LifeRate; }
    float GetEmitScalarReference() const { return m_EmitReference; }
    float GetInvEmitScalarReference() const { return m_InvEmitReference; }
    float GetMinEmitScalar() const { return m_MinEmit; }
    float GetMaxEmitScalar() const { return m_MaxEmit; }
    int32_t GetRecordSize() const { return m_RecordSize; }
    float GetRange() const { return m_Range; }
    int32_t GetModuleCount() const { return m_ModuleCount; }
    // Entry i's keyword (zero-terminated, at most 31 characters) and its block.
    const char* GetModuleKeyword(int32_t i) const;
    const uint8_t* GetModuleBlock(int32_t i) const;

private:
    std::vector<uint8_t> m_Bytes;
    char m_Name[PSYS_NAME_SIZE] = {};
    char m_SourceArt[PSYS_SOURCE_ART_SIZE] = {};
    int32_t m_Flags = 0;
    int32_t m_TextureIndex = -1;
    int32_t m_TextureLoops = 0;
    int32_t m_MaxLow = 0;
    int32_t m_MaxHigh = 0;
    float m_DefaultSize = 0.0f;
    float m_LifeRate = 0.0f;
    float m_EmitReference = 1.0f;
    float m_InvEmitReference = 1.0f;
    float m_MinEmit = 0.0f;
    float m_MaxEmit = 0.0f;
    int32_t m_RecordSize = 0;
    float m_Range = 0.0f;
    int32_t m_ModuleCount = 0;
    std::vector<char> m_Keywords; // 32 bytes per entry, always terminated
    std::vector<int32_t> m_Offsets;
};

// Compiles a ".psys" text; never fails. The caller owns the definition.
CParticleSystemDef* ParseParticleSystemDef(const char* text);
