// The ".psys" compiler and the checks on definitions that arrive as bytes.
#include "scene/ParticleSystemDef.h"

#include "core/DebugPrintf.h"
#include "core/StringUtil.h"
#include "core/TextScanner.h"
#include "scene/ParticleModule.h"
#include "scene/ParticleSystemManager.h"
#include "scene/TimingFunction.h"

#include <algorithm>
#include <cstring>

namespace {

// Packs particle-system text into one byte block and rebuilds definitions from such blocks.
// ParseParticleSystemDef fills the header from keys, compiles keyword blocks through the manager's
// module prototypes, sorts them by text position and joins header, entries and blocks for the
// constructor. FromBytes walks the same layout in bytes it is handed, and reaches the constructor
// only when offsets, block lengths and record size agree. The constructor decodes the header and
// entry table into members once, while the parameter blocks stay in m_Bytes and are handed out as
// pointers. Both paths depend on which prototypes the shared manager holds.
struct TFlagKey
{
    const char* key;
    int32_t bit;
};
// A bit is set when HasKey finds its key in the text. PSYS_GLOBAL_INSTANCE has no row here, so
// compiling a text leaves that bit clear.
constexpr TFlagKey FLAG_KEYS[] = {
    {"TagRender", PSYS_TAG_RENDER},
    {"VisCheckOnCreation", PSYS_VIS_CHECK_ON_CREATION},
    {"LightOnCreation", PSYS_LIGHT_ON_CREATION},
    {"AnimateTextures", PSYS_ANIMATE_TEXTURES},
    {"AdditiveTextures", PSYS_ADDITIVE_TEXTURES},
    {"AnimateTexturesPingPong", PSYS_ANIMATE_PING_PONG},
    {"ClipParticlesWithinRange", PSYS_CLIP_WITHIN_RANGE},
    {"WrapParticlesWithinRange", PSYS_WRAP_WITHIN_RANGE},
    {"ShadeWithEmitterColor", PSYS_SHADE_WITH_EMITTER_COLOR},
    {"TickGeneratorsSeparate", PSYS_TICK_GENERATORS_SEPARATE},
    {"ScaleInitialSizeByEmitter", PSYS_SCALE_SIZE_BY_EMITTER},
};

// Copies instead of casting the pointer, because the bytes may not be aligned for T. There is no
// bounds check: the caller must know that at + sizeof(T) lies inside the data.
template <class T>
T ReadAt(const uint8_t* data, size_t at)
{
    T v;
    memcpy(&v, data + at, sizeof(T));
    return v;
}

// Overwrites in place and does not grow the vector, so the range must already exist. T comes from
// the argument, which means the argument's type decides how many bytes are written.
template <class T>
void WriteAt(std::vector<uint8_t>& bytes, size_t at, const T& v)
{
    memcpy(bytes.data() + at, &v, sizeof(T));
}

struct TCompiled
{
    // Offset of the keyword token in the text; the finished entries are ordered by it.
    size_t position;
    // Borrowed from the manager, which keeps ownership.
    const CParticleModule* prototype;
    std::vector<uint8_t> block;
};

// True when the keyword token at text is followed by a delimiter and "{" (the block readers' form).
bool StartsBlock(const char* text, const char* keyword)
{
    // "Key = {" passes. "Key {" does not: its brace is taken as the delimiter and the token after
    // it is then no brace.
    CTextScanner scanner(text, "={}", "//", TEXT_SCANNER_KEY_TOKEN_SIZE);
    if (!EqualsNoCase(scanner.NextToken(), keyword))
        return false;
    scanner.NextToken();
    if (!scanner.WasDelimiter())
        return false;
    const char* brace = scanner.NextToken();
    return scanner.WasDelimiter() && brace[0] == '{';
}

} // namespace

CParticleSystemDef::CParticleSystemDef(std::vector<uint8_t> bytes) : m_Bytes(std::move(bytes))
{
    // Padding keeps the fixed-offset reads below inside the buffer. Empty input becomes a zeroed
    // header with no modules.
    if (m_Bytes.size() < PSYS_HEADER_SIZE)
        m_Bytes.resize(PSYS_HEADER_SIZE, 0);
    const uint8_t* d = m_Bytes.data();
    // One byte less than the field is copied, so the zero-initialised last byte ends the name even
    // when the source fills all 32.
    memcpy(m_Name, d, PSYS_NAME_SIZE - 1);
    m_Flags = ReadAt<int32_t>(d, 32);
    m_TextureIndex = ReadAt<int32_t>(d, 36);
    memcpy(m_SourceArt, d + 40, PSYS_SOURCE_ART_SIZE - 1);
    m_TextureLoops = ReadAt<int32_t>(d, 104);
    m_MaxLow = ReadAt<int32_t>(d, 108);
    m_MaxHigh = ReadAt<int32_t>(d, 112);
    m_DefaultSize = ReadAt<float>(d, 116);
    m_LifeRate = ReadAt<float>(d, 120);
    m_EmitReference = ReadAt<float>(d, 124);
    m_InvEmitReference = ReadAt<float>(d, 128);
    m_MinEmit = ReadAt<float>(d, 132);
    m_MaxEmit = ReadAt<float>(d, 136);
    m_RecordSize = ReadAt<int32_t>(d, 140);
    m_Range = ReadAt<float>(d, 144);
    const int32_t n = ReadAt<int32_t>(d, 148);
    const size_t room = (m_Bytes.size() - PSYS_HEADER_SIZE) / PSYS_ENTRY_SIZE;
    // The stored count is cut to the entries that fit. With 234 bytes, room is (234 - 152) / 36 =
    // 2, so a stored count of 5 becomes 2.
    m_ModuleCount = std::clamp<int32_t>(n, 0, static_cast<int32_t>(std::min<size_t>(room, MAX_PARTICLE_MODULES)));
    m_Keywords.assign(static_cast<size_t>(m_ModuleCount) * PSYS_NAME_SIZE, '\0');
    m_Offsets.resize(static_cast<size_t>(m_ModuleCount));
    for (int32_t i = 0; i < m_ModuleCount; ++i) {
        const size_t entry = PSYS_HEADER_SIZE + PSYS_ENTRY_SIZE * static_cast<size_t>(i);
        memcpy(&m_Keywords[static_cast<size_t>(i) * PSYS_NAME_SIZE], d + entry, PSYS_NAME_SIZE - 1);
        // Kept as read, even if out of range; GetModuleBlock tests the offset when it is asked
        // for.
        m_Offsets[static_cast<size_t>(i)] = ReadAt<int32_t>(d, entry + 32);
    }
}

// A bad index gives an empty string, not null, so the result can be compared or printed directly.
const char* CParticleSystemDef::GetModuleKeyword(int32_t i) const
{
    return i >= 0 && i < m_ModuleCount ? &m_Keywords[static_cast<size_t>(i) * PSYS_NAME_SIZE] : "";
}

const uint8_t* CParticleSystemDef::GetModuleBlock(int32_t i) const
{
    if (i < 0 || i >= m_ModuleCount)
        return nullptr;
    const int32_t offset = m_Offsets[static_cast<size_t>(i)];
    // An offset equal to the byte count is accepted, since a zero-length last block starts there;
    // no bytes lie behind that pointer.
    return offset >= 0 && static_cast<size_t>(offset) <= m_Bytes.size() ? m_Bytes.data() + offset : nullptr;
}

CParticleSystemDef* CParticleSystemDef::FromBytes(const uint8_t* data, size_t size)
{
    if (!data || size < PSYS_HEADER_SIZE) {
        DebugPrintf("CParticleSystemDef: %u bytes are too short for a definition\n", static_cast<unsigned>(size));
        return nullptr;
    }
    const int32_t n = ReadAt<int32_t>(data, 148);
    // This must pass before the loop reads any entry. Two modules, for example, need at least 152
    // + 72 = 224 bytes.
    if (n < 0 || n > MAX_PARTICLE_MODULES || PSYS_HEADER_SIZE + PSYS_ENTRY_SIZE * static_cast<size_t>(n) > size) {
        DebugPrintf("CParticleSystemDef: bad module count %d\n", static_cast<int>(n));
        return nullptr;
    }
    CParticleSystemManager& manager = GetParticleSystemManager();
    int32_t need = 0;
    size_t expected = PSYS_HEADER_SIZE + PSYS_ENTRY_SIZE * static_cast<size_t>(n);
    for (int32_t i = 0; i < n; ++i) {
        const size_t entry = PSYS_HEADER_SIZE + PSYS_ENTRY_SIZE * static_cast<size_t>(i);
        const int32_t offset = ReadAt<int32_t>(data, entry + 32);
        // Entries store no length, so a block ends where the next one starts, and the last ends at
        // size. A negative next offset turns into a huge unsigned value and fails the test against
        // size.
        const size_t end = i + 1 < n ? static_cast<size_t>(ReadAt<int32_t>(data, entry + PSYS_ENTRY_SIZE + 32)) : size;
        // Blocks follow the entries one after the other, in entry order.
        if (offset < 0 || static_cast<size_t>(offset) != expected || end < expected || end > size) {
            DebugPrintf("CParticleSystemDef: module %d's block lies outside the definition\n", static_cast<int>(i));
            return nullptr;
        }
        char keyword[PSYS_NAME_SIZE] = {};
        memcpy(keyword, data + entry, PSYS_NAME_SIZE - 1);
        const size_t length = end - expected;
        // An unknown keyword is not an error: its block must still be in sequence, but its
        // contents are not examined and it adds nothing to need.
        if (const CParticleModule* module = manager.FindModulePrototype(keyword)) {
            const size_t fixed = module->GetFixedParamSize();
            // The timing data must use up exactly the bytes after the fixed part. Testing length >
            // fixed first keeps length - fixed from wrapping below zero.
            const bool whole = module->HasTimingParams()
                                   ? length > fixed && CTimingFunction::Validate(data + expected + fixed,
                                                                                 length - fixed) == length - fixed
                                   : length == fixed;
            if (!whole) {
                DebugPrintf("CParticleSystemDef: module %d (%s) has a malformed block\n", static_cast<int>(i), keyword);
                return nullptr;
            }
            need = std::max(need, module->GetParticleRecordSize());
        }
        expected = end;
    }
    // With modules, expected has already reached size. This catches a definition with a count of
    // zero and extra bytes: 160 bytes leave 8 over.
    if (expected != size) {
        DebugPrintf("CParticleSystemDef: %u bytes follow the last block\n", static_cast<unsigned>(size - expected));
        return nullptr;
    }
    const int32_t recordSize = ReadAt<int32_t>(data, 140);
    // The size must match exactly, so a definition without known modules has to store 0.
    if (recordSize != need) {
        DebugPrintf("CParticleSystemDef: record size %d does not match its modules (%d)\n",
                    static_cast<int>(recordSize), static_cast<int>(need));
        return nullptr;
    }
    // The bytes are copied, so the caller's buffer may go away afterwards. The caller owns the
    // result.
    return new CParticleSystemDef(std::vector<uint8_t>(data, data + size));
}

CParticleSystemDef* ParseParticleSystemDef(const char* source)
{
    const char* text = source ? source : "";
    std::vector<uint8_t> header(PSYS_HEADER_SIZE, 0);
    char word[PSYS_SOURCE_ART_SIZE];
    ReadKeyWord(text, "name", word, PSYS_NAME_SIZE);
    memcpy(header.data(), word, PSYS_NAME_SIZE);
    int32_t flags = 0;
    for (const TFlagKey& flag : FLAG_KEYS)
        if (HasKey(text, flag.key))
            flags |= flag.bit;
    WriteAt(header, 32, flags);
    // No text key sets the texture index; -1 is also the member's default.
    WriteAt(header, 36, int32_t{-1});
    ReadKeyWord(text, "sourceArt", word, PSYS_SOURCE_ART_SIZE);
    memcpy(header.data() + 40, word, PSYS_SOURCE_ART_SIZE);
    WriteAt(header, 104, ReadKeyInt(text, "NumTextureAnimationLoops"));
    WriteAt(header, 108, ReadKeyInt(text, "MaxParticlesLowDetail"));
    WriteAt(header, 112, ReadKeyInt(text, "MaxParticlesHighDetail"));
    WriteAt(header, 116, ReadKeyFloat(text, "DefaultParticleSize"));
    const float lifespan = ReadKeyFloat(text, "DefaultLifespan");
    // Stored as a rate: a lifespan of 4 becomes 0.25. Zero and negative values are stored
    // unchanged, which avoids dividing by zero.
    WriteAt(header, 120, lifespan > 0.0f ? 1.0f / lifespan : lifespan);
    float reference = ReadKeyFloat(text, "EmitScalarReference");
    // The negated test also catches NaN, so the division for the inverse gets a positive number.
    if (!(reference > 0.0f))
        reference = 1.0f;
    WriteAt(header, 124, reference);
    WriteAt(header, 128, 1.0f / reference);
    WriteAt(header, 132, ReadKeyFloat(text, "MinEmitScalar"));
    WriteAt(header, 136, ReadKeyFloat(text, "MaxEmitScalar"));
    WriteAt(header, 144, ReadKeyFloat(text, "Range"));

    // Every keyword token starts a search for the next real block of that keyword; tokens before one block all
    // find that block, so it is compiled once and copied for the others.
    std::vector<TCompiled> kept;
    int32_t recordSize = 0;
    bool dropped = false;
    CParticleSystemManager& manager = GetParticleSystemManager();
    std::vector<size_t> positions;
    std::vector<char> blockText;
    for (int32_t m = 0; m < manager.GetModuleCount(); ++m) {
        const CParticleModule* prototype = manager.GetModule(m);
        positions.clear();
        FindAllKeys(text, prototype->GetName(), &positions);
        // Which positions begin a block of their own; every other position compiles the next one that does.
        std::vector<int32_t> nextReal(positions.size(), -1);
        int32_t next = -1;
        // Going backward lets each token inherit the nearest block start at or after it. If only
        // the second of three tokens starts a block, nextReal becomes 1, 1, -1.
        for (size_t i = positions.size(); i-- > 0;) {
            if (StartsBlock(text + positions[i], prototype->GetName()))
                next = static_cast<int32_t>(i);
            nextReal[i] = next;
        }
        std::vector<uint8_t> compiledBlock;
        int32_t compiledFor = -1;
        for (size_t i = 0; i < positions.size(); ++i) {
            if (nextReal[i] < 0)
                break; // no later block of this keyword exists
            // The limit is met in registry order, not text order, so the modules registered last
            // lose their blocks first, wherever these stand in the text.
            if (kept.size() >= static_cast<size_t>(MAX_PARTICLE_MODULES)) {
                dropped = true;
                break;
            }
            // Tokens that share a block come one after another, so remembering the last compiled
            // block is enough to avoid compiling it again.
            if (compiledFor != nextReal[i]) {
                compiledFor = nextReal[i];
                blockText.clear();
                ReadKeyBlock(text + positions[static_cast<size_t>(compiledFor)], prototype->GetName(), blockText, 0);
                // CompileParams gets a bare pointer without a length, so the text needs its
                // terminating zero.
                blockText.push_back('\0');
                compiledBlock.clear();
                prototype->CompileParams(blockText.data(), compiledBlock);
            }
            TCompiled compiled{positions[i], prototype, compiledBlock};
            // Inserting before the first later position keeps the list sorted: 30 goes between 10
            // and 50. Module order thus follows the text although the search follows the registry.
            auto at = std::find_if(kept.begin(), kept.end(),
                                   [&](const TCompiled& k) { return k.position > compiled.position; });
            kept.insert(at, std::move(compiled));
            recordSize = std::max(recordSize, prototype->GetParticleRecordSize());
        }
    }
    if (dropped)
        DebugPrintf("ParseParticleSystemDef: '%s' has more than %d module blocks; the rest are ignored\n",
                    reinterpret_cast<const char*>(header.data()), static_cast<int>(MAX_PARTICLE_MODULES));
    // Both values are final only after the module loop, and must be written before the header is
    // moved into bytes.
    WriteAt(header, 140, recordSize);
    WriteAt(header, 148, static_cast<int32_t>(kept.size()));

    std::vector<uint8_t> bytes = std::move(header);
    // The first block begins after all entries. With two modules that is 224, and if the first
    // block has 20 bytes the second starts at 244, the unbroken sequence FromBytes demands.
    size_t offset = PSYS_HEADER_SIZE + PSYS_ENTRY_SIZE * kept.size();
    for (const TCompiled& k : kept) {
        uint8_t entry[PSYS_ENTRY_SIZE] = {};
        strncpy(reinterpret_cast<char*>(entry), k.prototype->GetName(), PSYS_NAME_SIZE - 1);
        const int32_t at = static_cast<int32_t>(offset);
        memcpy(entry + 32, &at, 4);
        bytes.insert(bytes.end(), entry, entry + PSYS_ENTRY_SIZE);
        offset += k.block.size();
    }
    // The same order as the entry loop, or the offsets already written would point at other
    // modules' blocks.
    for (const TCompiled& k : kept)
        bytes.insert(bytes.end(), k.block.begin(), k.block.end());
    return new CParticleSystemDef(std::move(bytes));
}
