// The motion-blur renderer.
#include "scene/MotionBlurRenderer.h"

#include "core/Camera.h"
#include "core/TextScanner.h"
#include "core/TickLength.h"
#include "scene/MeshRenderer.h"
#include "scene/ParticleSystem.h"
#include "scene/ParticleSystemManager.h"

#include <algorithm>
#include <cmath>

namespace {
// The factor applies to all four channels, alpha included, and fractions are dropped: a channel of
// 200 scaled by 1/3 becomes 66.
uint32_t ScaleColor(uint32_t color, float k)
{
    uint32_t out = 0;
    for (int c = 0; c < 4; ++c)
        out = WithChannel(out, c, ClampByte(std::trunc(static_cast<float>(ColorChannel(color, c)) * k)));
    return out;
}

// f = 0 returns the head colour exactly. The change is truncated toward zero before it is added,
// so rounding favours the head: from 10 to 0 at f = 0.25 the step of -2.5 becomes -2, giving 8.
uint32_t LerpColor(uint32_t head, uint32_t tail, float f)
{
    uint32_t out = 0;
    for (int c = 0; c < 4; ++c) {
        const float h = static_cast<float>(ColorChannel(head, c)), t = static_cast<float>(ColorChannel(tail, c));
        out = WithChannel(out, c, ClampByte(h + std::trunc(f * (t - h))));
    }
    return out;
}

// Gives the space in which history points are stored: the camera's local frame when camera blur is
// on and a camera is set, otherwise world space. InitParticle and Update both store through it, so
// one ring does not mix conventions.
TVector3 CameraPoint(const TVector3& p, bool cameraBlur)
{
    const CCamera* camera = cameraBlur ? GetParticleSystemManager().GetCamera() : nullptr;
    return camera ? camera->m_Frame.WorldToLocal(p) : p;
}
} // namespace

// Flags are set by the mere presence of their key. Values are bounded from below here; the upper
// limits on history and segments are applied in InitInstance.
void CMotionBlurRenderer::CompileParams(const char* text, std::vector<uint8_t>& block) const
{
    TParams p{};
    p.m_Flags = (HasKey(text, "UseHeadColor") ? BLUR_USE_HEAD_COLOR : 0) |
                (HasKey(text, "UseTailColor") ? BLUR_USE_TAIL_COLOR : 0) |
                (HasKey(text, "LockTailPosition") ? BLUR_LOCK_TAIL : 0) |
                (HasKey(text, "EnableCameraBlur") ? BLUR_CAMERA : 0) |
                (HasKey(text, "RenderAsSingleStreak") ? BLUR_SINGLE_STREAK : 0) |
                (HasKey(text, "UniformFadeOnSegments") ? BLUR_UNIFORM_FADE : 0);
    p.m_TailColor = ReadKeyArgb(text, "TailColor");
    p.m_HeadColor = ReadKeyArgb(text, "HeadColor");
    p.m_StreakDelay = std::max(ReadKeyFloat(text, "StreakDelay"), 0.0f);
    // Zero or negative spacing falls back to 1, because Render divides the trail length by a step
    // derived from it.
    const float spacing = ReadKeyFloat(text, "SegmentSpacing");
    p.m_SegmentSpacing = spacing > 0.0f ? spacing : 1.0f;
    p.m_MaxSegments = std::max(ReadKeyInt(text, "MaxSegments"), 1);
    AppendParam(block, p);
}

// The key names must stay the same as those CompileParams reads, or a written block would lose
// settings when compiled again.
void CMotionBlurRenderer::WriteParams(const uint8_t* block, std::string& text) const
{
    const TParams p = ReadParams<TParams>(block);
    text += "  // Flags (put a '//' before flag to disable).\r\n";
    WriteFlagLine(text, "UseHeadColor", p.m_Flags & BLUR_USE_HEAD_COLOR,
                  "specify to set the head of the streak to the head color.");
    WriteFlagLine(text, "UseTailColor", p.m_Flags & BLUR_USE_TAIL_COLOR,
                  "specify to set the tail of the streak to the tail color.");
    WriteFlagLine(text, "LockTailPosition", p.m_Flags & BLUR_LOCK_TAIL,
                  "specify to lock the tail position to the particle's initial position.");
    WriteFlagLine(text, "EnableCameraBlur", p.m_Flags & BLUR_CAMERA,
                  "specify to blur the particles relative to the camera.");
    WriteFlagLine(text, "RenderAsSingleStreak", p.m_Flags & BLUR_SINGLE_STREAK,
                  "specify to render blur by stretching the sprite, otherwise a series of facing sprites will be "
                  "used.");
    WriteFlagLine(text, "UniformFadeOnSegments", p.m_Flags & BLUR_UNIFORM_FADE,
                  "for segmented rendering, fades the segments by how many are used, so that the particle always "
                  "emits the same brightness.");
    text += "\r\n";
    WriteParamLine(text, "TailColor", ColorText(p.m_TailColor), nullptr);
    WriteParamLine(text, "HeadColor", ColorText(p.m_HeadColor), nullptr);
    WriteParamLine(text, "StreakDelay", FloatText(p.m_StreakDelay), "how long in seconds the motion blur lasts.");
    WriteParamLine(text, "SegmentSpacing", FloatText(p.m_SegmentSpacing),
                   "how much to space the particle out (relative to its size) a value of 1 means they touch.");
    WriteParamLine(text, "MaxSegments", std::to_string(p.m_MaxSegments),
                   "cap on the number of segments rendered (will end up shortening the delay period)");
}

void CMotionBlurRenderer::InitInstance(const uint8_t* block, CParticleSystem* /*system*/)
{
    const TParams p = ReadParams<TParams>(block);
    m_RingIndex = 0;
    // A locked tail needs one slot: InitParticle stores the birth position there and Update leaves
    // it alone.
    if (p.m_Flags & BLUR_LOCK_TAIL) {
        m_HistoryLength = 1;
    } else {
        // The delay is rounded up to whole ticks, so 2.5 ticks give 3 slots and a zero delay gives
        // 1. The cap is applied before the cast, which keeps a huge delay within integer range.
        const double ticks = std::ceil(static_cast<double>(p.m_StreakDelay) / static_cast<double>(TICK_SECONDS));
        m_HistoryLength = ticks >= 1.0 ? static_cast<int32_t>(std::min<double>(ticks, MAX_BLUR_HISTORY)) : 1;
    }
    // Slots are addressed by particle index times history length, so points laid out for an
    // earlier length cannot be kept.
    m_History.clear();
    // The scratch size doubles as Render's segment cap. A single streak needs no scratch points.
    if (!(p.m_Flags & BLUR_SINGLE_STREAK))
        m_Scratch.assign(static_cast<size_t>(std::clamp(p.m_MaxSegments, 1, MAX_BLUR_SEGMENTS)), TVector3());
}

void CMotionBlurRenderer::InitParticle(CParticleSystem* /*system*/, const uint8_t* block, TParticle* record,
                                       int32_t index, const COrientation& /*frame*/, const TVector3& /*velocity*/,
                                       CBoundedObject* /*tag*/)
{
    const TParams p = ReadParams<TParams>(block);
    const size_t h = static_cast<size_t>(m_HistoryLength);
    const size_t end = (static_cast<size_t>(index) + 1) * h;
    // Grows on demand to cover the highest index seen; with a length of 8, index 3 owns slots 24
    // to 31 and needs a size of 32.
    if (m_History.size() < end)
        m_History.resize(end);
    // The whole ring starts at the birth position, so a young particle's trail begins there and
    // not at points left by an earlier user of the same index.
    std::fill_n(m_History.begin() + static_cast<std::ptrdiff_t>(static_cast<size_t>(index) * h), h,
                CameraPoint(record->m_Position, p.m_Flags & BLUR_CAMERA));
}

void CMotionBlurRenderer::Update(CParticleSystem* system, const uint8_t* block, float /*dt*/)
{
    const TParams p = ReadParams<TParams>(block);
    if (p.m_Flags & BLUR_LOCK_TAIL)
        return;
    // One ring index serves all particles. It advances before the writes, so afterwards it marks
    // the newest point and the slot after it, wrapping round, the oldest. Each call stores one
    // point whatever the time step.
    m_RingIndex = (m_RingIndex + 1) % m_HistoryLength;
    const size_t h = static_cast<size_t>(m_HistoryLength);
    for (int32_t i = system->GetLiveHead(); i >= 0;) {
        const TParticle* r = system->GetRecord(i);
        const size_t at = static_cast<size_t>(i) * h + static_cast<size_t>(m_RingIndex);
        if (at < m_History.size())
            m_History[at] = CameraPoint(r->m_Position, p.m_Flags & BLUR_CAMERA);
        i = r->m_Next;
    }
}

void CMotionBlurRenderer::Render(CParticleSystem* system, const uint8_t* block, CMeshRenderer* context)
{
    const TParams p = ReadParams<TParams>(block);
    const bool cameraBlur = (p.m_Flags & BLUR_CAMERA) && context->m_Camera;
    const COrientation* camera = cameraBlur ? &context->m_Camera->m_Frame : nullptr;
    const int32_t h = m_HistoryLength;
    const uint32_t frame = context->m_FrameCounter;
    // Each path through the body must move i to the next record before continuing, or the loop
    // would never end.
    for (int32_t i = system->GetLiveHead(); i >= 0;) {
        const TParticle* r = system->GetRecord(i);
        const size_t base = static_cast<size_t>(i) * static_cast<size_t>(h);
        if (!IsParticleVisible(system, i, frame) || base + static_cast<size_t>(h) > m_History.size()) {
            i = r->m_Next;
            continue;
        }
        CTexture* texture = system->FrameTexture(r, i);
        uint32_t head = (p.m_Flags & BLUR_USE_HEAD_COLOR) ? p.m_HeadColor : r->m_Color;
        uint32_t tail = (p.m_Flags & BLUR_USE_TAIL_COLOR) ? p.m_TailColor : r->m_Color;
        if (p.m_Flags & BLUR_SINGLE_STREAK) {
            // The slot after the newest is the oldest; with a length of 1 this wraps to the only
            // slot, the locked birth position.
            TVector3 end = m_History[base + static_cast<size_t>((m_RingIndex + 1) % h)];
            if (camera)
                end = camera->LocalToWorld(end);
            // The band starts at the old end, so the tail colour is passed first, and it finishes
            // at the particle's current position.
            context->DrawClippedSegment(end, r->m_Position, r->m_Size, texture, tail, head);
            i = r->m_Next;
            continue;
        }
        // The size is half a sprite's width, so a spacing of 1 places sprites one full width
        // apart: size 0.5 gives a step of 1.
        const float d = p.m_SegmentSpacing * r->m_Size * 2.0f;
        if (d == 0.0f || m_Scratch.empty()) {
            i = r->m_Next;
            continue;
        }
        const int32_t maxSegments = static_cast<int32_t>(m_Scratch.size());
        m_Scratch[0] = m_History[base + static_cast<size_t>(m_RingIndex)];
        int32_t g = 1;
        if (maxSegments > 1)
            for (int32_t j = (m_RingIndex + h - 1) % h; j != m_RingIndex && g < maxSegments; j = (j + h - 1) % h) {
                const TVector3 o = m_History[base + static_cast<size_t>(j)];
                const TVector3 from = m_Scratch[static_cast<size_t>(g - 1)];
                const TVector3 diff = o - from;
                const float length = ApproxLength(diff);
                // A point no farther than one step is passed over while the start stays put, so
                // slow movement adds up over several points until a sprite fits.
                if (length > d) {
                    const double steps = std::floor(static_cast<double>(length) / static_cast<double>(d));
                    // A gap of 3.5 steps places three sprites, limited by the room left; the next
                    // point is measured from the last sprite, so the leftover half step is not
                    // lost.
                    const int32_t w = static_cast<int32_t>(std::min<double>(maxSegments - g, steps));
                    for (int32_t k = 1; k <= w; ++k)
                        m_Scratch[static_cast<size_t>(g - 1 + k)] = from + diff * (static_cast<float>(k) * d / length);
                    g += w;
                }
            }
        // Dividing by the sprite count keeps the summed brightness about constant: four sprites of
        // a channel at 200 are drawn at 50 each.
        if (p.m_Flags & BLUR_UNIFORM_FADE) {
            head = ScaleColor(head, 1.0f / static_cast<float>(g));
            tail = ScaleColor(tail, 1.0f / static_cast<float>(g));
        }
        // Sprites run from newest to oldest. The blend factor stops at (g - 1) / g, so with four
        // sprites the last is three quarters of the way to the tail colour.
        for (int32_t k = 0; k < g; ++k) {
            // Camera-space points go back to world space through the current camera frame, so the
            // trail shows movement relative to the camera.
            TVector3 point = m_Scratch[static_cast<size_t>(k)];
            if (camera)
                point = camera->LocalToWorld(point);
            context->DrawSprite(point, r->m_Size, texture,
                                LerpColor(head, tail, static_cast<float>(k) / static_cast<float>(g)));
        }
        i = r->m_Next;
    }
}
