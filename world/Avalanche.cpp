/*
 * Moves one slide over the terrain tick by tick and marks the cells it passes. Start sets the
 * centre, the two edges and the sounds. Each Update then pushes the velocity along the surface
 * normal, moves the centre, decides whether the slide goes on, and lets the edges follow before
 * Bury scours the cells under all three points. The velocity links the ticks: trees cut in Bury
 * slow the next step, and its length also drives the wear, the dust and the volume of the loop.
 */
#include "world/Avalanche.h"

#include "core/Orientation.h"
#include "core/Random.h"
#include "core/SoundCueTable.h"
#include "core/SoundMan.h"
#include "core/WorldGrid.h"
#include "terrain/QuadBucket.h"
#include "world/ResortModel.h"
#include "world/ResortStats.h"

#include <algorithm>

namespace {

float Uniform() { return static_cast<float>(GameRand()) / 32767.0f; }

// The horizontal unit vector to the left of the direction from the point (the identity's Y for no direction).
TVector3 LeftOf(const TVector3& at, const TVector3& direction)
{
    COrientation frame;
    frame.m_Position = at;
    frame.PointAt(at + direction, true);
    return frame.m_YAxis;
}

// Replaces only the height, so x and y must be final before the call.
void OnGround(CResortModel& layer, TVector3& p) { p.z = layer.GetHeightAt(p.x, p.y, nullptr, false); }

TVector3 NormalAt(CResortModel& layer, const TVector3& p)
{
    TVector3 n(0.0f, 0.0f, 1.0f);
    layer.GetNormalAtPoint(p.x, p.y, &n, false);
    return n;
}

// Returns -1 when the sound objects are missing or the cue has no sound; StopSlot and Update take
// a negative slot as nothing playing.
int32_t PlayCue(int32_t cue, bool loop, int32_t volumeOffset)
{
    CSoundCueTable* table = GetSoundCueTable();
    CSoundMan* sound = GetSoundMan();
    if (!table || !sound)
        return -1;
    const int32_t id = table->GetCue(cue);
    return id >= 0 ? sound->Play(id, false, loop, volumeOffset) : -1;
}

// Resets the caller's slot to -1, so a second stop does nothing.
void StopSlot(int32_t& slot)
{
    if (slot >= 0)
        if (CSoundMan* sound = GetSoundMan())
            sound->Stop(slot);
    slot = -1;
}

// The wear level of a cell the slide runs over, by the speed and the two thresholds of the part of the slide.
int32_t WearFor(float speed, float low, float high) { return speed < low ? 1 : speed < high ? 2 : 3; }

// The speed comes by value while the velocity is changed in place, so the drag of trees does not
// alter the wear set here.
void Scour(CResortModel& layer, const TVector3& at, float treeDamping, float speed, float low, float high,
           TVector3& velocity)
{
    CQuadBucket* cell = layer.GetCellAtPoint(at.x, at.y);
    if (!cell)
        return;
    if (cell->m_Flags & CF_TREES) {
        cell->RemoveTrees();
        velocity = velocity * treeDamping;
    }
    cell->SetWearLevel(WearFor(speed, low, high));
    cell->m_AvalancheDanger = 0.0f;
    cell->AvalancheHit();
}

// Visits the eight cells ten units around the point. The middle one is skipped because Scour has
// already hit it; the neighbours keep their trees and wear.
void HitAround(CResortModel& layer, const TVector3& at)
{
    for (int32_t i = -1; i <= 1; ++i)
        for (int32_t j = -1; j <= 1; ++j) {
            if (i == 0 && j == 0)
                continue;
            CQuadBucket* cell =
                layer.GetCellAtPoint(at.x + 10.0f * static_cast<float>(i), at.y + 10.0f * static_cast<float>(j));
            if (!cell)
                continue;
            cell->AvalancheHit();
            cell->m_AvalancheDanger = 0.0f;
        }
}

// Each coordinate lies in -5 to 5. Separate statements fix the draw order x, y, z, which C++
// leaves open between the arguments of one call.
TVector3 RandomOffset()
{
    const float x = Uniform() * 10.0f - 5.0f;
    const float y = Uniform() * 10.0f - 5.0f;
    const float z = Uniform() * 10.0f - 5.0f;
    return TVector3(x, y, z);
}

} // namespace

TVector3 RandomVector(float scale)
{
    const float z = (Uniform() - 0.5f) * scale;
    const float y = (Uniform() - 0.5f) * scale;
    const float x = (Uniform() - 0.5f) * scale;
    return TVector3(x, y, z);
}

// Returns a reference to one pointer shared by all slides, so the receiver is registered by
// assigning to the result. It is null until then.
CAvalanche::TDustPuff& CAvalanche::DustPuffs()
{
    static TDustPuff puffs = nullptr;
    return puffs;
}

// Overwrites both sound slots without stopping them, so no slide may be running; TryRelease checks
// this first. The normal leans downhill, which puts the edges across the slope.
void CAvalanche::Start(CResortModel& layer, CQuadBucket& cell)
{
    m_Position = cell.m_Centre;
    m_PreviousPosition = m_Position;
    const TVector3 left = LeftOf(m_Position, NormalAt(layer, m_Position));
    m_LeftEdge = m_Position + left * AVALANCHE_EDGE_OFFSET;
    m_RightEdge = m_Position - left * AVALANCHE_EDGE_OFFSET;
    OnGround(layer, m_LeftEdge);
    OnGround(layer, m_RightEdge);
    m_Velocity = TVector3(0.0f, 0.0f, 0.0f);
    m_Active = true;
    m_TickCount = 0;
    // The loop starts silent and Update raises its volume with the speed.
    m_ContinuousSound = PlayCue(AVALANCHE_LOOP_CUE, true, AVALANCHE_SILENT);
    m_StartSound = PlayCue(AVALANCHE_START_CUE, false, 0);
    if (CResortStats* stats = layer.GetStats())
        stats->AddNews(AVALANCHE_NEWS);
}

void CAvalanche::Update(CResortModel& layer, float)
{
    if (!m_Active)
        return;
    const TVector3 n = NormalAt(layer, m_Position);
    // Pull and damping balance at about 2.3 per tick along a constant unit normal (0.035 x 0.985 /
    // 0.015). Only x and y move the slide, but z still counts wherever the velocity's length is
    // used.
    m_Velocity = (m_Velocity + n * AVALANCHE_PULL) * AVALANCHE_DAMPING;
    m_PreviousPosition = m_Position;
    m_Position.x += m_Velocity.x;
    m_Position.y += m_Velocity.y;
    OnGround(layer, m_Position);

    // The row count bounds x as well as y, which relies on a square grid.
    const float far = GRID_ORIGIN + 10.0f * static_cast<float>(layer.GetRows());
    const float horizontal = m_Velocity.x * m_Velocity.x + m_Velocity.y * m_Velocity.y;
    const bool inside =
        m_Position.x >= GRID_ORIGIN && m_Position.x <= far && m_Position.y >= GRID_ORIGIN && m_Position.y <= far;
    // A slide starts at rest, so its first 76 updates pass whatever the speed. After that it needs
    // a horizontal speed of about 0.32, the root of 0.1.
    const bool moving = horizontal >= AVALANCHE_STOP_SPEED_SQUARED || m_TickCount <= AVALANCHE_MIN_TICKS;
    // The count starts at 0 and may still be 300 here, so 301 updates can pass and the next one
    // ends the slide.
    if (m_TickCount <= AVALANCHE_MAX_TICKS && moving && inside) {
        ++m_TickCount;
    } else {
        m_Active = false;
        StopSlot(m_ContinuousSound);
        StopSlot(m_StartSound);
    }

    // Also runs on the tick that ends the slide, so the last position is still marked. The edges
    // must move before Bury, which scours beneath them.
    UpdateEdgesAndDust(layer);
    const float speed = m_Velocity.Length();
    if (CSoundMan* sound = GetSoundMan(); sound && m_ContinuousSound >= 0)
        if (TPlayingRecord* playing = sound->GetPlaying(m_ContinuousSound)) {
            TPlayingRecord record = *playing;
            // Half volume at rest, full from speed 1 on; kept in range before the conversion.
            const float offset = (speed + 1.0f) * 5000.0f + static_cast<float>(AVALANCHE_SILENT);
            // Speed 0.5 gives 1.5 x 5000 - 10000 = -2500. A speed that is not a number fails both
            // comparisons and ends up silent.
            record.volumeOffset = offset >= 0.0f                                  ? 0
                                  : offset > static_cast<float>(AVALANCHE_SILENT) ? static_cast<int32_t>(offset)
                                                                                  : AVALANCHE_SILENT;
            sound->SetPlaying(m_ContinuousSound, record);
        }
    Bury(layer);
}

void CAvalanche::UpdateEdgesAndDust(CResortModel& layer)
{
    TVector3 d = m_Position - m_PreviousPosition;
    if (d.Length() != 0.0f)
        d.Normalize();
    const TVector3 left = LeftOf(m_Position, d);
    const TVector3 leftTarget = m_Position + left * AVALANCHE_EDGE_OFFSET;
    const TVector3 rightTarget = m_Position - left * AVALANCHE_EDGE_OFFSET;
    // Each edge covers a fifth of the way to its target per tick, so it swings round behind a
    // turn: a gap of 10 shrinks to 8, then 6.4.
    m_LeftEdge = m_LeftEdge + (leftTarget - m_LeftEdge) * 0.2f;
    OnGround(layer, m_LeftEdge);
    m_RightEdge = m_RightEdge + (rightTarget - m_RightEdge) * 0.2f;
    OnGround(layer, m_RightEdge);

    const float speed = m_Velocity.Length();
    const TVector3 up(0.0f, 0.0f, 1.0f);
    TDustPuff puff = DustPuffs();
    // The draws happen whether or not anything shows the puffs, so the random sequence does not depend on it.
    const TVector3 centre = m_Position + RandomOffset();
    const float centreSize = Uniform() + 3.0f;
    if (puff)
        puff(DUST_PUFF_KIND, centre, up, centreSize, speed * 10.0f, 1, 0.95f);
    const TVector3 right = m_RightEdge + RandomOffset();
    const float rightSize = Uniform() + 2.0f;
    if (puff)
        puff(DUST_PUFF_KIND, right, up, rightSize, speed * 5.0f, 1, 0.95f);
    // Same range as RandomOffset but drawn z, y, x; exchanging the two would change which draw
    // feeds which axis.
    const TVector3 leftPuff = m_LeftEdge + RandomVector(10.0f);
    const float leftSize = Uniform() + 2.0f;
    if (puff)
        puff(DUST_PUFF_KIND, leftPuff, up, leftSize, speed * 5.0f, 1, 0.95f);
}

void CAvalanche::Bury(CResortModel& layer)
{
    const float s = m_Velocity.Length();
    Scour(layer, m_Position, 0.85f, s, 0.5f, 1.0f, m_Velocity);
    Scour(layer, m_LeftEdge, 0.95f, s, 0.75f, 1.25f, m_Velocity);
    Scour(layer, m_RightEdge, 0.95f, s, 0.75f, 1.25f, m_Velocity);
    // The three blocks can overlap, so a cell may receive AvalancheHit several times in one tick.
    HitAround(layer, m_RightEdge);
    HitAround(layer, m_LeftEdge);
    HitAround(layer, m_Position);
}

void CAvalanche::Stop()
{
    m_Active = false;
    StopSlot(m_ContinuousSound);
    StopSlot(m_StartSound);
}
