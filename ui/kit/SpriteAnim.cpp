// The playing sprite instance.
#include "ui/kit/SpriteAnim.h"

#include "ui/kit/ArtPack.h"
#include "ui/kit/SpriteSet.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// Positions are floats that callers may push anywhere; converting an out-of-range float to int is undefined.
constexpr float COORD_LIMIT = 1073741824.0f;

int32_t TruncCoord(float v)
{
    // Only NaN differs from itself; it has to be caught here because clamp would pass it on to the
    // cast.
    if (!(v == v))
        return 0;
    return static_cast<int32_t>(std::clamp(v, -COORD_LIMIT, COORD_LIMIT));
}

// Half the int32 range leaves headroom, since callers add a width or height to the result to get
// the far edge.
int32_t ClampToInt(int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN / 2, INT32_MAX / 2)); }

const std::string EMPTY_NAME;

// Draws the source rectangle (inclusive) at twice its size with its top-left at (x, y) into a 16-bit view. Not
// every image kind has doubled row writers, so each of the four pixels of a 2 x 2 block is drawn by its own
// normal-size blit over that pixel's own background: translucency blends exactly as at normal size.
void DrawDoubled(CImage& image, const TSurfaceView& view, const TImageRect& src, int32_t x, int32_t y)
{
    const int32_t w = src.x1 - src.x0 + 1;
    const int32_t h = src.y1 - src.y0 + 1;
    if (w <= 0 || h <= 0 || !view.bits)
        return;
    // Holds one pixel of every 2 x 2 block, so the blit into it runs at normal size.
    std::vector<uint16_t> scratch(static_cast<size_t>(w) * h);
    TSurfaceView scratchView;
    scratchView.bits = reinterpret_cast<uint8_t*>(scratch.data());
    scratchView.width = w;
    scratchView.height = h;
    scratchView.pitch = w * 2;
    scratchView.bitsPerPixel = view.bitsPerPixel;
    auto pixel = [&](int64_t px, int64_t py) -> uint16_t* {
        if (px < 0 || py < 0 || px >= view.width || py >= view.height)
            return nullptr;
        // The pitch is in bytes, so the row step is applied before the cast to 16-bit pixels.
        return reinterpret_cast<uint16_t*>(view.bits + py * view.pitch) + px;
    };
    // Each pass handles one corner of all blocks: with ox 1, source column 3 reads and writes
    // target column x + 7.
    for (int32_t oy = 0; oy < 2; ++oy)
        for (int32_t ox = 0; ox < 2; ++ox) {
            for (int32_t j = 0; j < h; ++j)
                for (int32_t i = 0; i < w; ++i) {
                    const uint16_t* p = pixel(int64_t(x) + 2 * i + ox, int64_t(y) + 2 * j + oy);
                    // Pixels outside the view read as 0 here and are skipped on the way back,
                    // which clips blocks that cross an edge.
                    scratch[static_cast<size_t>(j) * w + i] = p ? *p : 0;
                }
            image.DrawToSurface(scratchView, src, TImageRect{0, 0, w - 1, h - 1});
            for (int32_t j = 0; j < h; ++j)
                for (int32_t i = 0; i < w; ++i)
                    if (uint16_t* p = pixel(int64_t(x) + 2 * i + ox, int64_t(y) + 2 * j + oy))
                        *p = scratch[static_cast<size_t>(j) * w + i];
        }
}

} // namespace

CSpriteAnim::CSpriteAnim(CSpriteSet* set, int32_t spriteIndex) : m_Set(set), m_SpriteIndex(spriteIndex)
{
    // The name is kept because the index may mean another sprite once the pack is re-read; Repoint
    // searches by it.
    if (const TArtSprite* sprite = GetSprite())
        m_Name = sprite->name;
}

const TArtSprite* CSpriteAnim::GetSprite() const
{
    if (!m_Set)
        return nullptr;
    const std::vector<TArtSprite>& sprites = m_Set->GetPack().GetSprites();
    // Checked on every access, as the index can be -1 after Repoint or lie beyond a pack that has
    // become shorter.
    if (m_SpriteIndex < 0 || static_cast<size_t>(m_SpriteIndex) >= sprites.size())
        return nullptr;
    return &sprites[static_cast<size_t>(m_SpriteIndex)];
}

const std::string& CSpriteAnim::GetName() const { return m_Name.empty() ? EMPTY_NAME : m_Name; }

int32_t CSpriteAnim::GetFrameCount() const
{
    const TArtSprite* sprite = GetSprite();
    return sprite ? static_cast<int32_t>(sprite->frames.size()) : 0;
}

const TArtFrame* CSpriteAnim::GetCurrentFrame() const
{
    const TArtSprite* sprite = GetSprite();
    if (!sprite || m_FrameIndex < 0 || static_cast<size_t>(m_FrameIndex) >= sprite->frames.size())
        return nullptr;
    return &sprite->frames[static_cast<size_t>(m_FrameIndex)];
}

float CSpriteAnim::FrameDuration(int32_t index) const
{
    const TArtSprite* sprite = GetSprite();
    if (!sprite || index < 0 || static_cast<size_t>(index) >= sprite->frames.size())
        return 0.0f;
    return sprite->frames[static_cast<size_t>(index)].duration;
}

void CSpriteAnim::Repoint()
{
    const TArtSprite* sprite = GetSprite();
    // The index is kept while it still leads to the same name; otherwise the sprite is looked up
    // again.
    if (!sprite || sprite->name != m_Name)
        m_SpriteIndex = m_Set ? m_Set->GetPack().FindSprite(m_Name.c_str()) : -1;
    // Counted after the index is settled, since the re-read sprite may have fewer frames: frame 7
    // of a sprite that now has 5 becomes 4.
    const int32_t count = GetFrameCount();
    if (count == 0)
        m_FrameIndex = 0;
    else if (m_FrameIndex >= count)
        m_FrameIndex = count - 1;
}

void CSpriteAnim::SetFrame(int32_t n)
{
    const int32_t count = GetFrameCount();
    if (count == 0)
        return;
    // This is a single wrap and no modulo: frame 12 of a looping sprite with 10 frames becomes 0,
    // not 2.
    if (n >= count)
        n = m_Loop ? 0 : count - 1;
    else if (n < 0)
        n = m_Loop ? count - 1 : 0;
    m_FrameIndex = n;
}

void CSpriteAnim::Animate(float dt)
{
    // Stops the motion as well as the frames.
    if (!m_Animating)
        return;
    const int32_t count = GetFrameCount();
    if (count > 0) {
        m_FrameTime += dt * m_Speed;
        // An infinite time would never fall below a duration, and NaN would stay in the field for
        // good.
        if (!std::isfinite(m_FrameTime))
            m_FrameTime = 0.0f;
        if (m_Loop) {
            // Whole cycles bring a looping sprite back to the frame it is on; skip them instead of stepping.
            double total = 0.0;
            // Cycles may be skipped only if every duration is positive and finite; otherwise a
            // frame that holds the sprite would be jumped over.
            bool positive = true;
            for (int32_t i = 0; i < count; ++i) {
                const float d = FrameDuration(i);
                positive = positive && d > 0.0f && std::isfinite(d);
                total += d;
            }
            if (positive && total > 0.0 && std::fabs(m_FrameTime) > 2.0 * total) {
                // One cycle more than needed is left to the loops: with a total of 1.0, a time of
                // 5.5 drops 4 cycles and becomes 1.5. copysign does the same for negative times,
                // so -5.5 becomes -1.5.
                const double cycles = std::floor(std::fabs(m_FrameTime) / total) - 1.0;
                m_FrameTime = static_cast<float>(m_FrameTime - std::copysign(cycles * total, m_FrameTime));
            }
        }
        // Every step moves the frame or ends the walk, and the cycles were skipped above: this bound is never
        // reached by valid data, it only keeps rounding from walking on.
        int32_t steps = 4 * count + 8;
        // The comparison is strict, so a time equal to the duration still belongs to this frame.
        while (m_FrameTime > FrameDuration(m_FrameIndex) && steps-- > 0) {
            const float d = FrameDuration(m_FrameIndex);
            if (!(d > 0.0f) || !std::isfinite(d)) {
                // A frame without a positive duration holds the sprite: stepping over it would never end.
                m_FrameTime = 0.0f;
                break;
            }
            if (!m_Loop && m_FrameIndex == count - 1) {
                // Stepping beyond the last frame keeps it there; take all the durations at once.
                const double rest = std::fmod(double(m_FrameTime), double(d));
                // With a duration of 100, a time of 250 leaves 50, while 200 leaves 100 rather
                // than 0, so the sprite stays at the end of its last frame.
                m_FrameTime = static_cast<float>(rest > 0.0 ? rest : d);
                break;
            }
            // Has to come before NextFrame, because d belongs to the frame being left.
            m_FrameTime -= d;
            NextFrame();
        }
        // Reached when dt or the speed is negative. It shares the step budget with the forward
        // loop.
        while (m_FrameTime < 0.0f && steps-- > 0) {
            const float d = FrameDuration(m_FrameIndex);
            if (!(d > 0.0f) || !std::isfinite(d)) {
                m_FrameTime = 0.0f;
                break;
            }
            if (!m_Loop && m_FrameIndex == 0) {
                const double rest = std::fmod(-double(m_FrameTime), double(d));
                // The first frame holds a sprite that runs backwards: with a duration of 100, a
                // time of -30 becomes 70, and exact multiples become 0.
                m_FrameTime = static_cast<float>(rest > 0.0 ? d - rest : 0.0);
                break;
            }
            m_FrameTime += d;
            PrevFrame();
        }
    }
    // Runs for sprites without frames too and ignores m_Speed. The position uses the velocity from
    // before this call's acceleration: velocity 10, acceleration 2 and dt 1 move it by 10 and
    // leave velocity 12.
    m_X += dt * m_XVelocity;
    m_Y += dt * m_YVelocity;
    m_XVelocity += dt * m_XAcceleration;
    m_YVelocity += dt * m_YAcceleration;
}

int32_t CSpriteAnim::GetWidth() const
{
    const TArtFrame* frame = GetCurrentFrame();
    if (!frame || frame->parts.empty())
        return 0;
    // m_Set needs no check here or in the drawing and hit methods: a current frame exists only
    // when there is a set.
    const CImage* image = m_Set->GetPack().GetImage(frame->parts[0].image);
    return image ? image->GetWidth() : 0;
}

int32_t CSpriteAnim::GetHeight() const
{
    const TArtFrame* frame = GetCurrentFrame();
    if (!frame || frame->parts.empty())
        return 0;
    const CImage* image = m_Set->GetPack().GetImage(frame->parts[0].image);
    return image ? image->GetHeight() : 0;
}

int32_t CSpriteAnim::GetOffsetX() const
{
    const TArtFrame* frame = GetCurrentFrame();
    // With several parts no single offset stands for the whole frame, so the sprite position alone
    // is used.
    return frame && frame->parts.size() == 1 ? frame->parts[0].offsetX : 0;
}

int32_t CSpriteAnim::GetOffsetY() const
{
    const TArtFrame* frame = GetCurrentFrame();
    return frame && frame->parts.size() == 1 ? frame->parts[0].offsetY : 0;
}

TSpriteRect CSpriteAnim::GetRect() const
{
    TSpriteRect rect;
    rect.left = TruncCoord(m_X) + GetOffsetX();
    rect.top = TruncCoord(m_Y) + GetOffsetY();
    // Spans the whole image of the first part, even if the part shows only a piece of it.
    rect.right = rect.left + GetWidth();
    rect.bottom = rect.top + GetHeight();
    return rect;
}

bool CSpriteAnim::Draw(const TSurfaceView& view, int32_t ox, int32_t oy, bool doubleSize)
{
    if (!m_Visible)
        return false;
    const TArtFrame* frame = GetCurrentFrame();
    if (!frame)
        return false;
    const CArtPack& pack = m_Set->GetPack();
    for (const TArtPart& part : frame->parts) {
        CImage* image = pack.GetImage(part.image);
        if (!image)
            continue;
        // Pixel (u, v) of the image lands at (mx + u, my + v), so a part's source rectangle also
        // decides where it appears. The sums are 64-bit so that far-off positions cannot overflow.
        const int64_t mx = int64_t(TruncCoord(m_X)) + part.offsetX + ox;
        const int64_t my = int64_t(TruncCoord(m_Y)) + part.offsetY + oy;
        const int64_t left = std::max<int64_t>(part.left + mx, m_Clip.left);
        const int64_t top = std::max<int64_t>(part.top + my, m_Clip.top);
        const int64_t right = std::min<int64_t>(part.right + mx, m_Clip.right);
        const int64_t bottom = std::min<int64_t>(part.bottom + my, m_Clip.bottom);
        // Also catches clip edges that have crossed, which would give a negative size below.
        if (left >= right || top >= bottom)
            continue;
        const int32_t w = static_cast<int32_t>(std::min<int64_t>(right - left, part.right - part.left));
        const int32_t h = static_cast<int32_t>(std::min<int64_t>(bottom - top, part.bottom - part.top));
        TImageRect src;
        // Going back by mx turns the clipped target edge into a source column: a part from 10 to
        // 50 with mx 100 and a clip edge at 120 starts at column 20, is 30 wide and ends at 49.
        src.x0 = static_cast<int32_t>(left - mx);
        src.y0 = static_cast<int32_t>(top - my);
        src.x1 = src.x0 + w - 1;
        src.y1 = src.y0 + h - 1;
        // 15-bit and 16-bit views are doubled pixel by pixel; for other depths the blit gets a
        // target rectangle twice the source size.
        if (doubleSize && (view.bitsPerPixel == 15 || view.bitsPerPixel == 16)) {
            DrawDoubled(*image, view, src, ClampToInt(left), ClampToInt(top));
            continue;
        }
        const int32_t scale = doubleSize ? 2 : 1;
        TImageRect dst;
        dst.x0 = ClampToInt(left);
        dst.y0 = ClampToInt(top);
        dst.x1 = dst.x0 + scale * w - 1;
        dst.y1 = dst.y0 + scale * h - 1;
        image->DrawToSurface(view, src, dst);
    }
    // True even if every part was clipped away or had no image.
    return true;
}

void CSpriteAnim::DrawToImage(CImageRef target, bool doubleSize)
{
    const TArtFrame* frame = GetCurrentFrame();
    if (!frame || !target)
        return;
    const CArtPack& pack = m_Set->GetPack();
    for (const TArtPart& part : frame->parts) {
        CImage* image = pack.GetImage(part.image);
        // Empty parts are skipped explicitly, as there is no clip test here to drop them.
        if (!image || part.right <= part.left || part.bottom <= part.top)
            continue;
        const int32_t w = part.right - part.left;
        const int32_t h = part.bottom - part.top;
        const int32_t scale = doubleSize ? 2 : 1;
        // Part edges are exclusive on the right and bottom while the image rectangles are
        // inclusive, hence the -1.
        TImageRect src{part.left, part.top, part.right - 1, part.bottom - 1};
        TImageRect dst;
        dst.x0 = ClampToInt(int64_t(part.left) + TruncCoord(m_X) + part.offsetX);
        dst.y0 = ClampToInt(int64_t(part.top) + TruncCoord(m_Y) + part.offsetY);
        dst.x1 = dst.x0 + scale * w - 1;
        dst.y1 = dst.y0 + scale * h - 1;
        image->DrawTo(target, src, dst);
    }
}

// Takes the point in the space of m_X and m_Y, so a caller that draws with an offset must subtract
// it first. Neither m_Visible nor m_Clip is consulted.
bool CSpriteAnim::HitTest(float px, float py) const
{
    const TArtFrame* frame = GetCurrentFrame();
    if (!frame)
        return false;
    if (frame->pixelHit == 0) {
        // A left edge of -1 marks a frame without a hit box.
        if (frame->hitLeft == -1)
            return false;
        const int64_t bx = TruncCoord(m_X);
        const int64_t by = TruncCoord(m_Y);
        // Unlike the drawing rectangles, the box includes its right and bottom edges: hitRight 20
        // on a sprite at x 5 still hits at 25.
        return double(bx + frame->hitLeft) <= px && px <= double(bx + frame->hitRight) &&
               double(by + frame->hitTop) <= py && py <= double(by + frame->hitBottom);
    }
    const CArtPack& pack = m_Set->GetPack();
    for (const TArtPart& part : frame->parts) {
        CImage* image = pack.GetImage(part.image);
        if (!image)
            continue;
        // Inverts the placement used by Draw, turning the point into a pixel of this part's image.
        const int32_t u = TruncCoord(px - m_X - static_cast<float>(part.offsetX));
        const int32_t v = TruncCoord(py - m_Y - static_cast<float>(part.offsetY));
        // A result of -1 counts as a miss; one part with any other value is enough for a hit.
        if (image->GetPixel(u, v) != -1)
            return true;
    }
    return false;
}
