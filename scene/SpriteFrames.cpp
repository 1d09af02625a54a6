// Sprite animation frames.
#include "scene/SpriteFrames.h"

#include "core/ByteReader.h"
#include "core/ByteWriter.h"
#include "core/DebugPrintf.h"
#include "scene/KeyframeController.h"
#include "scene/Mesh.h"
#include "scene/MeshInstance.h"
#include "scene/MeshNode.h"

#include <algorithm>
#include <cmath>

namespace {

// pi as the direction tables use it.
constexpr double TABLE_PI = 3.141594;

// Holds one list of directions in the xy plane per sprite mode, with 1, 2, 4, 8, 16, 32 and 17
// entries. It is filled during static initialisation, so initialisers in other source files must
// not rely on it.
struct TLookTables
{
    std::vector<TVector3> tables[SPRITE_MODE_COUNT];

    TLookTables()
    {
        // Angle 0 points along +y and grows toward +x, so 3 pi / 2 points along -x.
        auto add = [](std::vector<TVector3>& table, double angle) {
            table.emplace_back(static_cast<float>(std::sin(angle)), static_cast<float>(std::cos(angle)), 0.0f);
        };
        add(tables[0], 3 * TABLE_PI / 2);
        add(tables[1], 3 * TABLE_PI / 2);
        add(tables[1], TABLE_PI);
        for (int k = 0; k < 4; ++k)
            add(tables[2], k * TABLE_PI / 2);
        for (int k = 0; k < 8; ++k)
            add(tables[3], k * TABLE_PI / 4);
        for (int k = 0; k < 16; ++k)
            add(tables[4], k * TABLE_PI / 8);
        for (int k = 0; k < 32; ++k)
            add(tables[5], k * TABLE_PI / 16);
        // Both ends are included, hence 17 entries over a half turn from -45 to 135 degrees.
        for (int k = 0; k <= 16; ++k)
            add(tables[6], -TABLE_PI / 4 + k * TABLE_PI / 16);
    }
};

const TLookTables g_LookTables;

} // namespace

// The table pointer is optional, for callers that want only the count. It refers to static storage
// and must not be freed; a bad mode yields 0 and a null table.
int32_t GetLookDirections(int32_t mode, const TVector3** table)
{
    if (mode < 0 || mode >= SPRITE_MODE_COUNT) {
        DebugPrintf("Invalid Look Direction");
        if (table)
            *table = nullptr;
        return 0;
    }
    if (table)
        *table = g_LookTables.tables[mode].data();
    return static_cast<int32_t>(g_LookTables.tables[mode].size());
}

// Compares squared distances, which order the same as distances and need no root. On a tie the
// first entry wins unless laterWins is set. An empty table also returns 0, so callers must check
// the count themselves.
int32_t NearestLookDirection(const TVector3* table, int32_t count, const TVector3& v, bool laterWins)
{
    int32_t best = 0;
    float bestDistance = 0.0f;
    for (int32_t i = 0; i < count; ++i) {
        const TVector3 d = table[i] - v;
        const float distance = d.x * d.x + d.y * d.y + d.z * d.z;
        if (i == 0 || distance < bestDistance || (laterWins && distance == bestDistance)) {
            best = i;
            bestDistance = distance;
        }
    }
    return best;
}

int32_t SpriteDirectionIndex(int32_t nearest, int32_t directions, int32_t viewDirection)
{
    if (directions <= 0)
        return -1;
    // The second modulo keeps the result in 0 to 3 for any view: both 1 and 5 give 3. With 8
    // directions and nearest 2, view 1 then yields (2 + 2 * 3) % 8 = 0. Below 4 directions the
    // view changes nothing.
    const int32_t quarters = ((4 - viewDirection) % 4 + 4) % 4;
    return (nearest + (directions / 4) * quarters) % directions;
}

std::vector<TTextureTrack> ReadTextureTracks(const CMesh& mesh)
{
    std::vector<TTextureTrack> tracks;
    std::vector<int32_t> nodes;
    mesh.CollectNodesByType(MESH_NODE_TEXTURE_ANIMATION, nodes);
    for (int32_t index : nodes) {
        const CMeshNode& node = mesh.m_Nodes[static_cast<size_t>(index)];
        CByteReader reader(node.GetData(), node.GetDataLength());
        TTextureTrack track;
        track.name = reader.ReadFixedString(TEXTURE_TRACK_NAME_SIZE);
        const int32_t count = reader.ReadI32();
        track.material = reader.ReadI32();
        reader.ReadI32();
        // The count is checked against the bytes left before it sizes the array. A malformed node
        // is skipped, and the other tracks are still returned.
        if (!reader.IsOk() || count < 0 || track.material < 0 ||
            !reader.CanRead(static_cast<uint64_t>(count), 4, MAX_TEXTURE_TRACK_FRAMES))
            continue;
        track.textures.resize(static_cast<size_t>(count));
        for (int32_t& id : track.textures)
            id = reader.ReadI32();
        tracks.push_back(std::move(track));
    }
    return tracks;
}

std::vector<uint8_t> WriteTextureTrack(const TTextureTrack& track)
{
    CByteWriter out;
    out.WriteFixedString(track.name, TEXTURE_TRACK_NAME_SIZE);
    out.WriteI32(static_cast<int32_t>(track.textures.size()));
    out.WriteI32(track.material);
    // ReadTextureTracks reads this word and drops it; without it the first texture id would be
    // lost in its place.
    out.WriteI32(0);
    for (int32_t id : track.textures)
        out.WriteI32(id);
    return std::move(out.Bytes());
}

// A texture track of more than one frame takes precedence, then the animation controller, then the
// mesh's own frame count. The result is at least 1.
int32_t SpriteFrameCount(CMeshInstance& instance, bool animated, int32_t trackFrames)
{
    if (animated && trackFrames > 1)
        return trackFrames;
    if (const CNodeAnimController* controller = instance.FindAnimController()) {
        // The controller's length in seconds times its frame rate.
        const float frames = std::ceil(controller->GetSecondValue() * controller->GetFirstValue());
        // Converting an infinite or NaN value to an integer is undefined, so such a length counts
        // as one frame.
        if (std::isfinite(frames))
            return static_cast<int32_t>(std::clamp(frames, 1.0f, 1024.0f));
        return 1;
    }
    return instance.m_Mesh ? static_cast<int32_t>(std::max<uint32_t>(instance.m_Mesh->m_FrameCount, 1)) : 1;
}

void PoseSpriteFrame(CMeshInstance& instance, float frame, int32_t frameCount)
{
    // The order of the two clamps matters: a frame count of 0 lowers the frame to -1, and the next
    // test lifts it back to 0.
    if (frame >= static_cast<float>(frameCount))
        frame = static_cast<float>(frameCount - 1);
    if (frame < 0.0f)
        frame = 0.0f;
    if (const CNodeAnimController* controller = instance.FindAnimController()) {
        instance.SetAnimation(nullptr, frame * controller->GetKeyTimePerFrame(), 0.0f, true, nullptr);
        return;
    }
    // Without a controller the frame is set by whole number, so a fraction is dropped.
    instance.SetAnimation(nullptr, 0.0f, 0.0f, true, nullptr);
    instance.SetFrame(static_cast<int32_t>(frame));
}

// Rounds up so that a partial last step still gets a sample: 10 frames at step 4 give 3.
int32_t SampledFrameCount(int32_t timeline, int32_t step)
{
    if (timeline < 1)
        return 1;
    if (step < 1)
        return timeline;
    return (timeline + step - 1) / step;
}

// Spreads the samples evenly over the timeline: sample 1 of 3 on 10 frames lies at 3.33.
float SampledFramePosition(int32_t sampled, int32_t count, int32_t timeline)
{
    if (count < 1 || timeline <= count)
        return static_cast<float>(sampled);
    return static_cast<float>(static_cast<double>(sampled) * timeline / count);
}

int32_t SampledFrameIndex(float position, int32_t count, int32_t timeline)
{
    // Written as a negated comparison so that NaN also returns 0.
    if (count < 1 || !(position > 0.0f))
        return 0;
    double f = position;
    if (timeline > count)
        f = f * count / timeline;
    // The position of a sample maps back to that sample despite the rounding of the multiplication.
    const int32_t i = static_cast<int32_t>(std::min<double>(std::floor(f + 1e-3), count - 1));
    return std::max(i, 0);
}
