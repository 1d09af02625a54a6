// The art-pack compiler.
#include "tools/artpack/ArtPackCompiler.h"

#include "platform/Files.h"
#include "platform/FontFace.h"
#include "render/DibImage.h"
#include "render/HiColorImage.h"
#include "ui/kit/ArtPackWriter.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <sstream>

namespace {

// The house palette: every pack of the data set draws from these.
constexpr uint32_t INK_DARK = 0x0C1624FF;
constexpr uint32_t INK_SNOW = 0xF2F5F8FF;
// The TOP and BOTTOM pairs are the two ends of a button's vertical gradient. MakeButton swaps the
// ends for pressed faces, so the light seems to come from below.
constexpr uint32_t BLUE_TOP = 0x4A6C98FF;
constexpr uint32_t BLUE_BOTTOM = 0x22395AFF;
constexpr uint32_t BLUE_LIGHT_TOP = 0x6388BBFF;
constexpr uint32_t BLUE_LIGHT_BOTTOM = 0x2E4A72FF;
constexpr uint32_t ORANGE_TOP = 0xF7B865FF;
constexpr uint32_t ORANGE_BOTTOM = 0xC7771AFF;
constexpr uint32_t ACCENT = 0xF2A03DFF;
constexpr uint32_t HIGHLIGHT = 0x9DBCE0FF;

// Splits at spaces, tabs and carriage returns, so lines ending in CR LF read the same as plain
// ones. A token that starts with a quote runs to the next quote, loses both and may be empty or
// hold blanks. There is no escape, and a quote inside a bare word is an ordinary character: ab"c
// d" gives ab"c and d".
std::vector<std::string> Tokenize(const std::string& line)
{
    std::vector<std::string> tokens;
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r'))
            ++i;
        if (i >= line.size())
            break;
        if (line[i] == '"') {
            const size_t end = line.find('"', i + 1);
            // Without a closing quote the token takes the rest of the line.
            tokens.push_back(line.substr(i + 1, end == std::string::npos ? std::string::npos : end - i - 1));
            i = end == std::string::npos ? line.size() : end + 1;
        } else {
            size_t end = i;
            while (end < line.size() && line[end] != ' ' && line[end] != '\t' && line[end] != '\r')
                ++end;
            tokens.push_back(line.substr(i, end - i));
            i = end;
        }
    }
    return tokens;
}

// Accepts a whole decimal number from -1000000 to 1000000 and leaves out untouched otherwise.
// Trailing text such as 12px fails because strtol stops before the end. Numbers too big for a long
// are clamped by strtol to its limits and then fail the range test. The range also keeps sums such
// as x + w far from overflow.
bool ParseInt(const std::string& text, int32_t& out)
{
    if (text.empty())
        return false;
    char* end = nullptr;
    const long v = strtol(text.c_str(), &end, 10);
    if (*end != 0 || v < -1000000 || v > 1000000)
        return false;
    out = static_cast<int32_t>(v);
    return true;
}

// Unlike ParseInt this writes out even when it returns false, so callers must give up on failure.
// The finite test turns away inf, nan and numbers too large for a float.
bool ParseFloat(const std::string& text, float& out)
{
    if (text.empty())
        return false;
    char* end = nullptr;
    out = strtof(text.c_str(), &end);
    return *end == 0 && std::isfinite(out);
}

// #RRGGBB or #RRGGBBAA as 0xRRGGBBAA.
bool ParseColor(const std::string& text, uint32_t& out)
{
    if ((text.size() != 7 && text.size() != 9) || text[0] != '#')
        return false;
    // Each digit is checked first because strtoul would quietly stop at the first wrong character,
    // or accept a sign.
    for (size_t i = 1; i < text.size(); ++i) {
        if (!isxdigit(static_cast<unsigned char>(text[i])))
            return false;
    }
    const uint32_t v = static_cast<uint32_t>(strtoul(text.c_str() + 1, nullptr, 16));
    // Six digits lack an alpha and are moved up to make room for a full one: #F2A03D becomes
    // 0xF2A03DFF.
    out = text.size() == 7 ? (v << 8) | 0xFF : v;
    return true;
}

// Interpolates the four bytes separately, alpha included: 0x4A to 0x22 at 0.5 gives 0x36. t must
// lie in 0..1, since a result outside a byte would spill into the neighbouring channel.
uint32_t Mix(uint32_t a, uint32_t b, float t)
{
    uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        const float ca = static_cast<float>((a >> shift) & 0xFF), cb = static_cast<float>((b >> shift) & 0xFF);
        out |= static_cast<uint32_t>(std::lround(ca + (cb - ca) * t)) << shift;
    }
    return out;
}

// Clips to the canvas before looping, so a huge rectangle costs no more than the canvas has
// pixels. A width or height of 0 or less draws nothing.
void FillRect(TArtCanvas& c, int32_t x, int32_t y, int32_t w, int32_t h, uint32_t color)
{
    for (int32_t j = std::max(0, y); j < std::min(c.height, y + h); ++j)
        for (int32_t i = std::max(0, x); i < std::min(c.width, x + w); ++i)
            c.Blend(i, j, color);
}

void Outline(TArtCanvas& c, int32_t x, int32_t y, int32_t w, int32_t h, uint32_t color, int32_t t)
{
    FillRect(c, x, y, w, t, color);
    FillRect(c, x, y + h - t, w, t, color);
    // The side strips leave out the rows already covered by the top and bottom ones, so a
    // translucent colour is not blended twice at the corners. On a 10 x 10 outline of thickness 2
    // they cover rows 2 to 7.
    FillRect(c, x, y + t, t, h - 2 * t, color);
    FillRect(c, x + w - t, y + t, t, h - 2 * t, color);
}

void Gradient(TArtCanvas& c, int32_t x, int32_t y, int32_t w, int32_t h, uint32_t from, uint32_t to, bool vertical)
{
    for (int32_t j = std::max(0, y); j < std::min(c.height, y + h); ++j)
        for (int32_t i = std::max(0, x); i < std::min(c.width, x + w); ++i) {
            // The position is measured from the rectangle's own edge, not the clipped one, so a
            // gradient partly off the canvas shows the right part of its range. Dividing by h - 1
            // makes the last row exactly the second colour: 5 rows give 0, 0.25, 0.5, 0.75 and 1.
            // A single row or column would divide by 0 and takes the first colour.
            const float t =
                vertical ? (h > 1 ? float(j - y) / float(h - 1) : 0.0f) : (w > 1 ? float(i - x) / float(w - 1) : 0.0f);
            c.Blend(i, j, Mix(from, to, t));
        }
}

// Draws by distance: each pixel centre near the segment is compared with its closest point on the
// segment, which gives soft edges and round ends.
void Line(TArtCanvas& c, float x0, float y0, float x1, float y1, uint32_t color, float thickness)
{
    const float half = thickness / 2.0f;
    // The bounding box is one pixel wider than the stroke, to take in the partly covered pixels at
    // its edge.
    const int32_t minX = static_cast<int32_t>(std::floor(std::min(x0, x1) - half - 1));
    const int32_t maxX = static_cast<int32_t>(std::ceil(std::max(x0, x1) + half + 1));
    const int32_t minY = static_cast<int32_t>(std::floor(std::min(y0, y1) - half - 1));
    const int32_t maxY = static_cast<int32_t>(std::ceil(std::max(y0, y1) + half + 1));
    const float dx = x1 - x0, dy = y1 - y0;
    const float len2 = dx * dx + dy * dy;
    for (int32_t j = std::max(0, minY); j <= std::min(c.height - 1, maxY); ++j)
        for (int32_t i = std::max(0, minX); i <= std::min(c.width - 1, maxX); ++i) {
            const float px = float(i) + 0.5f, py = float(j) + 0.5f;
            // Projects the pixel centre onto the line, 0 at the start and 1 at the end. The clamp
            // below keeps the closest point within the segment. A line of no length uses its start
            // point and comes out as a dot.
            float t = len2 > 0 ? ((px - x0) * dx + (py - y0) * dy) / len2 : 0.0f;
            t = std::clamp(t, 0.0f, 1.0f);
            const float ex = x0 + t * dx - px, ey = y0 + t * dy - py;
            // Coverage falls from 1 to 0 over one pixel around the edge. For thickness 1 it is 1
            // at distance 0, 0.5 at half a pixel and 0 at one pixel.
            const float coverage = std::clamp(half + 0.5f - std::sqrt(ex * ex + ey * ey), 0.0f, 1.0f);
            if (coverage > 0)
                c.Blend(i, j, color, static_cast<int32_t>(coverage * 255));
        }
}

// Fills by scan line with the even-odd rule and hard edges. The points are x, y pairs, and the
// last one is joined to the first by the modulo, so the outline need not be closed by the caller.
void Polygon(TArtCanvas& c, const std::vector<float>& points, uint32_t color)
{
    const size_t n = points.size() / 2;
    for (int32_t j = 0; j < c.height; ++j) {
        const float py = float(j) + 0.5f;
        std::vector<float> xs;
        for (size_t k = 0; k < n; ++k) {
            const float ax = points[2 * k], ay = points[2 * k + 1];
            const float bx = points[2 * ((k + 1) % n)], by = points[2 * ((k + 1) % n) + 1];
            // An edge includes its upper end and excludes its lower one. A corner exactly on the
            // scan line is thus not counted twice where an outline passes through it, the
            // crossings come in pairs, and horizontal edges are left out, so by - ay is never 0 in
            // the division.
            if ((ay <= py && by > py) || (by <= py && ay > py))
                xs.push_back(ax + (py - ay) / (by - ay) * (bx - ax));
        }
        std::sort(xs.begin(), xs.end());
        // Between two sorted crossings a pixel is filled when its centre lies at or right of the
        // first and left of the second. Crossings at 2.0 and 5.0 fill pixels 2, 3 and 4.
        for (size_t k = 0; k + 1 < xs.size(); k += 2)
            for (int32_t i = std::max(0, int32_t(std::ceil(xs[k] - 0.5f))); i < c.width && float(i) + 0.5f < xs[k + 1];
                 ++i)
                c.Blend(i, j, color);
    }
}

// Coverage of an ellipse band (inner radii 0 for a filled one), 4 x 4 samples per pixel.
void Ellipse(TArtCanvas& c, float cx, float cy, float rx, float ry, float thickness, uint32_t color)
{
    // An inner radius of 0 or less means no hole, so a ring whose thickness reaches its radius
    // comes out filled.
    const float irx = thickness > 0 ? rx - thickness : 0, iry = thickness > 0 ? ry - thickness : 0;
    for (int32_t j = std::max(0, int32_t(cy - ry - 1)); j <= std::min(c.height - 1, int32_t(cy + ry + 1)); ++j)
        for (int32_t i = std::max(0, int32_t(cx - rx - 1)); i <= std::min(c.width - 1, int32_t(cx + rx + 1)); ++i) {
            int32_t inside = 0;
            for (int sy = 0; sy < 4; ++sy)
                for (int sx = 0; sx < 4; ++sx) {
                    const float px = float(i) + (float(sx) + 0.5f) / 4.0f - cx;
                    const float py = float(j) + (float(sy) + 0.5f) / 4.0f - cy;
                    const bool outer = rx > 0 && ry > 0 && (px * px) / (rx * rx) + (py * py) / (ry * ry) <= 1.0f;
                    const bool inner = irx > 0 && iry > 0 && (px * px) / (irx * irx) + (py * py) / (iry * iry) < 1.0f;
                    inside += outer && !inner;
                }
            if (inside)
                c.Blend(i, j, color, inside * 255 / 16);
        }
}

// Reads a 24-bit picture into an RGBA canvas and gives full opacity to one without alpha. On false
// the canvas may already have a size but no matching pixels, so the caller must discard it.
bool LoadBitmap(const std::string& path, TArtCanvas& out)
{
    std::vector<uint8_t> data;
    if (!ReadWholeFile(ResolvePath(path), data))
        return false;
    CImageRef image = CreateImageFromMemory(data.data(), data.size());
    if (!image || !image->IsLoaded() || image->GetDepth() != 24)
        return false;
    // The cast is unchecked and relies on the depth test above. The pointer is borrowed from
    // image, which has to stay alive through the copy.
    auto* dib = static_cast<CDibImage*>(image.Get());
    out.width = dib->GetWidth();
    out.height = dib->GetHeight();
    if (out.width > ART_COMPILER_MAX_SIDE || out.height > ART_COMPILER_MAX_SIDE)
        return false;
    out.rgba.assign(static_cast<size_t>(out.width) * out.height * 4, 0);
    const std::vector<uint8_t>& alpha = dib->GetAlphaPlane();
    for (int32_t y = 0; y < out.height; ++y)
        for (int32_t x = 0; x < out.width; ++x) {
            uint8_t* p = out.At(x, y);
            dib->ReadRGB(x, y, p[0], p[1], p[2]);
            p[3] = dib->HasAlpha() ? alpha[static_cast<size_t>(y) * out.width + x] : 255;
        }
    return true;
}

} // namespace

// Draws one colour over a pixel, with colour and alpha stored unmultiplied. The colour's own alpha
// is scaled by coverage, 0 to 255. Points off the canvas are ignored, so shapes, text and bitmaps
// may hang over the edges.
void TArtCanvas::Blend(int32_t x, int32_t y, uint32_t color, int32_t coverage)
{
    if (x < 0 || y < 0 || x >= width || y >= height)
        return;
    uint8_t* p = At(x, y);
    const float a = float(color & 0xFF) / 255.0f * float(coverage) / 255.0f;
    // Leaving here also keeps the division by oa below from being 0 / 0, as oa is never smaller
    // than a.
    if (a <= 0)
        return;
    const float da = float(p[3]) / 255.0f;
    // The result is as opaque as both layers together. White at alpha 128 over an empty pixel
    // stays pure white with alpha 128; over opaque black it becomes grey 128 with alpha 255.
    const float oa = a + da * (1 - a);
    const uint8_t src[3] = {uint8_t(color >> 24), uint8_t(color >> 16), uint8_t(color >> 8)};
    for (int i = 0; i < 3; ++i)
        p[i] = static_cast<uint8_t>(std::lround((float(src[i]) * a + float(p[i]) * da * (1 - a)) / oa));
    p[3] = static_cast<uint8_t>(std::lround(oa * 255.0f));
}

// Renders the line into a coverage mask as large as the canvas and then blends each covered pixel
// once, so translucent text is not darkened where glyphs meet. When the font does not open,
// nothing is drawn and no error is reported.
void DrawCanvasText(TArtCanvas& canvas, int32_t x, int32_t y, int32_t size, bool bold, bool italic, uint32_t color,
                    const std::string& text)
{
    std::unique_ptr<CFontFace> face = CFontFace::Open("Arial", size, bold, italic);
    if (!face || canvas.width <= 0 || canvas.height <= 0)
        return;
    std::vector<uint8_t> coverage(static_cast<size_t>(canvas.width) * canvas.height, 0);
    face->RenderLine(text.data(), text.size(), x, y, coverage.data(), canvas.width, canvas.height, canvas.width);
    for (int32_t j = 0; j < canvas.height; ++j)
        for (int32_t i = 0; i < canvas.width; ++i)
            if (const uint8_t v = coverage[static_cast<size_t>(j) * canvas.width + i])
                canvas.Blend(i, j, color, v);
}

// Adds up the advances of the single bytes, in the same face DrawCanvasText uses, and returns 0
// when the font does not open. Centring in Draw and MakeButton rests on this width.
int32_t MeasureCanvasText(int32_t size, bool bold, bool italic, const std::string& text)
{
    std::unique_ptr<CFontFace> face = CFontFace::Open("Arial", size, bold, italic);
    int32_t width = 0;
    if (face)
        for (char ch : text)
            width += face->GetAdvance(static_cast<uint8_t>(ch));
    // The cast above keeps bytes over 127 from turning negative where char is signed.
    return width;
}

// Splits the canvas into a 24-bit image and a separate alpha plane, draws that onto a new
// hi-colour image and returns the file bytes of the latter. The result is empty when the drawing
// fails.
std::vector<uint8_t> CanvasToImageFile(const TArtCanvas& canvas)
{
    CImageRef dibRef = CreateBlankImage(canvas.width, canvas.height, 24);
    auto* dib = static_cast<CDibImage*>(dibRef.Get());
    std::vector<uint8_t> alpha(static_cast<size_t>(canvas.width) * canvas.height);
    for (int32_t y = 0; y < canvas.height; ++y)
        for (int32_t x = 0; x < canvas.width; ++x) {
            const uint8_t* p = canvas.rgba.data() + (static_cast<size_t>(y) * canvas.width + x) * 4;
            // SetPixel is given red in the lowest byte, the reverse of the 0xRRGGBBAA order used
            // for canvas colours.
            dib->SetPixel(x, y, uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16));
            alpha[static_cast<size_t>(y) * canvas.width + x] = p[3];
        }
    // The alpha plane has to be in place before DrawAt, which copies from this image.
    dib->SetAlphaPlane(std::move(alpha));
    CImageRef image = CHiColorImage::CreateEmpty();
    if (!dib->DrawAt(image, 0, 0))
        return {};
    return static_cast<CHiColorImage*>(image.Get())->BuildFileImage();
}

// Always returns false, so that a caller can record the error and leave in one statement.
bool CArtPackCompiler::Fail(int line, const std::string& why)
{
    m_Error = "line " + std::to_string(line) + ": " + why;
    return false;
}

// Button faces and alphabet glyphs are found here too, under the sprite's name with _ and a
// number. The drawing of an open icon button is kept apart in m_Icon and is not.
const TArtCanvas* CArtPackCompiler::GetCanvas(const std::string& name) const
{
    auto found = m_Images.find(name);
    return found == m_Images.end() ? nullptr : &found->second.canvas;
}

// Runs one drawing command on the canvas; commands blend in source order, later ones on top. A
// branch is taken only if the name, the token count and the parsed arguments all fit, so most
// mistakes fall through to the single message at the end. Expects at least one token, which
// Compile makes sure of.
bool CArtPackCompiler::Draw(TArtCanvas& c, const std::vector<std::string>& t, int line)
{
    const std::string& op = t[0];
    // Checks that enough tokens are there before reading any. After a failure some of the output
    // may be filled in, which does no harm because each branch tests the command's name first.
    auto ints = [&](size_t from, size_t count, int32_t* out) {
        if (t.size() < from + count)
            return false;
        for (size_t i = 0; i < count; ++i)
            if (!ParseInt(t[from + i], out[i]))
                return false;
        return true;
    };
    int32_t v[6] = {};
    uint32_t a = 0, b = 0;
    if (op == "fill" && t.size() == 2 && ParseColor(t[1], a)) {
        FillRect(c, 0, 0, c.width, c.height, a);
    } else if (op == "rect" && t.size() == 6 && ints(1, 4, v) && ParseColor(t[5], a)) {
        FillRect(c, v[0], v[1], v[2], v[3], a);
    } else if (op == "outline" && (t.size() == 6 || t.size() == 7) && ints(1, 4, v) && ParseColor(t[5], a)) {
        int32_t thickness = 1;
        if (t.size() == 7 && (!ParseInt(t[6], thickness) || thickness < 1))
            return Fail(line, "bad thickness");
        Outline(c, v[0], v[1], v[2], v[3], a, thickness);
    } else if ((op == "gradient" || op == "hgradient") && t.size() == 7 && ints(1, 4, v) && ParseColor(t[5], a) &&
               ParseColor(t[6], b)) {
        Gradient(c, v[0], v[1], v[2], v[3], a, b, op == "gradient");
    } else if (op == "line" && (t.size() == 6 || t.size() == 7) && ints(1, 4, v) && ParseColor(t[5], a)) {
        float thickness = 1;
        if (t.size() == 7 && (!ParseFloat(t[6], thickness) || thickness <= 0))
            return Fail(line, "bad thickness");
        // Whole coordinates are moved to pixel centres. A horizontal line at y 3 runs at 3.5 and
        // covers row 3 fully; without the half it would lie on the border and tint rows 2 and 3 by
        // half each.
        Line(c, float(v[0]) + 0.5f, float(v[1]) + 0.5f, float(v[2]) + 0.5f, float(v[3]) + 0.5f, a, thickness);
    } else if (op == "poly" && t.size() >= 8 && t.size() % 2 == 0 && ParseColor(t[1], a)) {
        // Polygon points stay as written, without the half pixel a line gets, so whole numbers
        // mean pixel corners. The even count of at least 8 tokens gives a colour and three or more
        // full pairs.
        std::vector<float> points;
        for (size_t i = 2; i < t.size(); ++i) {
            float p = 0;
            if (!ParseFloat(t[i], p))
                return Fail(line, "bad polygon point");
            points.push_back(p);
        }
        Polygon(c, points, a);
    } else if (op == "ellipse" && t.size() == 6 && ints(1, 4, v) && ParseColor(t[5], a)) {
        // The centre is a pixel corner as well: centre 8 with radius 8 spans pixels 0 to 15.
        Ellipse(c, float(v[0]), float(v[1]), float(v[2]), float(v[3]), 0, a);
    } else if (op == "ring" && t.size() == 7 && ints(1, 5, v) && ParseColor(t[6], a)) {
        Ellipse(c, float(v[0]), float(v[1]), float(v[2]), float(v[3]), float(v[4]), a);
    } else if (op == "text" && t.size() >= 7 && ints(1, 3, v) && ParseColor(t[5], a)) {
        const std::string& style = t[4];
        if (style != "regular" && style != "bold" && style != "italic" && style != "bolditalic")
            return Fail(line, "unknown text style '" + style + "'");
        const bool bold = style == "bold" || style == "bolditalic";
        const bool italic = style == "italic" || style == "bolditalic";
        int32_t x = v[0];
        bool shadow = false;
        uint32_t shadowColor = 0;
        // Options come in pairs after the text, in either order, because they are only noted here
        // and drawn afterwards; the last of a kind wins. For center, X is the left edge of a field
        // of the given width: X 10, width 100 and a text 40 wide start at 10 + 30 = 40.
        for (size_t i = 7; i < t.size(); i += 2) {
            int32_t w = 0;
            if (i + 1 >= t.size())
                return Fail(line, "option '" + t[i] + "' needs a value");
            if (t[i] == "shadow" && ParseColor(t[i + 1], shadowColor))
                shadow = true;
            else if (t[i] == "center" && ParseInt(t[i + 1], w))
                x = v[0] + (w - MeasureCanvasText(v[2], bold, italic, t[6])) / 2;
            else
                return Fail(line, "bad text option '" + t[i] + "'");
        }
        // The shadow goes first so that the text lies over it.
        if (shadow)
            DrawCanvasText(c, x + 1, v[1] + 1, v[2], bold, italic, shadowColor, t[6]);
        DrawCanvasText(c, x, v[1], v[2], bold, italic, a, t[6]);
    } else if (op == "bitmap" && t.size() == 4 && ints(2, 2, v)) {
        TArtCanvas art;
        std::string path = t[1];
        // Relative paths start at the source folder when one is set, and absolute ones are left
        // alone. The error below quotes the path as the source wrote it.
        if (!m_Options.sourceFolder.empty() && !path.empty() && path[0] != '/')
            path = m_Options.sourceFolder + "/" + path;
        if (!LoadBitmap(path, art))
            return Fail(line, "cannot read bitmap '" + t[1] + "'");
        for (int32_t y = 0; y < art.height; ++y)
            for (int32_t x = 0; x < art.width; ++x) {
                const uint8_t* p = art.At(x, y);
                c.Blend(v[0] + x, v[1] + y,
                        (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3]);
            }
    } else {
        return Fail(line, "bad drawing command '" + op + "'");
    }
    return true;
}

// Builds the six faces of a button as images NAME_0 to NAME_5 and one sprite with a frame for
// each, all placed at atX, atY. With an icon the label and size are unused and the picture is
// drawn on every face; otherwise the label is centred in bold.
void CArtPackCompiler::MakeButton(const std::string& name, int32_t w, int32_t h, const std::string& label, int32_t size,
                                  int32_t atX, int32_t atY, const TArtCanvas* icon)
{
    struct TLook
    {
        uint32_t top, bottom, border, ink;
        int32_t shift;
    };
    // The row number is both the image suffix and the frame number, so reordering rows changes
    // what a frame index shows. The shift serves twice: as the offset of the contents and as the
    // mark of a pressed face.
    static const TLook LOOKS[6] = {
        {BLUE_TOP, BLUE_BOTTOM, INK_DARK, INK_SNOW, 0},           // normal
        {BLUE_LIGHT_TOP, BLUE_LIGHT_BOTTOM, ACCENT, INK_SNOW, 0}, // hover
        {BLUE_BOTTOM, BLUE_TOP, INK_DARK, INK_SNOW, 1},           // pressed
        {ORANGE_TOP, ORANGE_BOTTOM, INK_DARK, INK_DARK, 0},       // active
        {ORANGE_TOP, ORANGE_TOP, INK_SNOW, INK_DARK, 0},          // active and hovered
        {ORANGE_BOTTOM, ORANGE_TOP, INK_DARK, INK_DARK, 1},       // active and pressed
    };
    TSpriteSource sprite;
    sprite.name = name;
    // Measured in bold, the style the label is drawn in, or the centring would be off.
    const int32_t textWidth = icon ? 0 : MeasureCanvasText(size, true, false, label);
    std::unique_ptr<CFontFace> face = icon ? nullptr : CFontFace::Open("Arial", size, true, false);
    // Ascent plus descent is the full line height; the text size stands in when the font does not
    // open.
    const int32_t lineHeight = face ? face->GetAscent() + face->GetDescent() : size;
    for (int i = 0; i < 6; ++i) {
        const TLook& look = LOOKS[i];
        const std::string imageName = name + "_" + std::to_string(i);
        TImage& image = m_Images[imageName];
        image.canvas = TArtCanvas{w, h, std::vector<uint8_t>(static_cast<size_t>(w) * h * 4, 0)};
        TArtCanvas& c = image.canvas;
        // The gradient leaves a one-pixel margin, which the outline fills last. In between comes
        // the highlight along the top inner row; on a button 4 wide its width is 0 and it is not
        // drawn.
        Gradient(c, 1, 1, w - 2, h - 2, look.top, look.bottom, true);
        // The mask swaps the opaque alpha for 0x80, about half. Pressed faces get a dark edge here
        // instead of a light one.
        FillRect(c, 2, 1, w - 4, 1, (look.shift ? INK_DARK : HIGHLIGHT) & 0xFFFFFF80);
        Outline(c, 0, 0, w, h, look.border, 1);
        if (icon) {
            // Pressed faces take the picture one pixel down and right, as they take a label.
            for (int32_t y = 0; y + look.shift < h && y < icon->height; ++y)
                for (int32_t x = 0; x + look.shift < w && x < icon->width; ++x) {
                    const uint8_t* p = icon->rgba.data() + (static_cast<size_t>(y) * icon->width + x) * 4;
                    // Empty pixels of the icon are skipped and partly clear ones blend with the
                    // face beneath.
                    if (p[3])
                        c.Blend(x + look.shift, y + look.shift,
                                (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3]);
                }
        } else {
            // A button 80 wide with a label of 50 starts the text at 15, or 16 when pressed. A
            // label wider than the button starts left of it and is cut by the canvas.
            const int32_t x = (w - textWidth) / 2 + look.shift;
            const int32_t y = (h - lineHeight) / 2 + look.shift;
            // Light ink gets a dark shadow, and dark ink a half-clear orange one that reads as a
            // glow on the orange faces.
            const uint32_t shadow = look.ink == INK_SNOW ? INK_DARK : (ORANGE_TOP & 0xFFFFFF80);
            DrawCanvasText(c, x + 1, y + 1, size, true, false, shadow, label);
            DrawCanvasText(c, x, y, size, true, false, look.ink, label);
        }
        m_ImageOrder.push_back(imageName);
        TSpriteSource::TFrameSource frame;
        // The last two values are the part's offset; the four zeros before them are the source
        // rectangle, unused while the whole-image flag is true.
        frame.parts.push_back({imageName, true, 0, 0, 0, 0, atX, atY});
        sprite.frames.push_back(frame);
    }
    m_Sprites.push_back(sprite);
}

// Makes one frame for each character from 32 to 126 in code order, so a character's frame is its
// code less 32: A, code 65, is frame 33.
void CArtPackCompiler::MakeAlphabet(const std::string& name, int32_t size, uint32_t color)
{
    std::unique_ptr<CFontFace> face = CFontFace::Open("Arial", size, false, false);
    const int32_t lineHeight = face ? face->GetAscent() + face->GetDescent() : size;
    TSpriteSource sprite;
    sprite.name = name;
    for (int ch = 32; ch < 127; ++ch) {
        const std::string text(1, static_cast<char>(ch));
        // At least one pixel wide, so no glyph makes an image without columns. If the font does
        // not open, the glyphs are one pixel wide and empty.
        const int32_t advance = std::max(1, face ? face->GetAdvance(static_cast<uint8_t>(ch)) : 1);
        const std::string imageName = name + "_" + std::to_string(ch);
        TImage& image = m_Images[imageName];
        image.canvas =
            TArtCanvas{advance, lineHeight, std::vector<uint8_t>(static_cast<size_t>(advance) * lineHeight * 4, 0)};
        DrawCanvasText(image.canvas, 0, 0, size, false, false, color, text);
        m_ImageOrder.push_back(imageName);
        TSpriteSource::TFrameSource frame;
        frame.parts.push_back({imageName, true, 0, 0, 0, 0, 0, 0});
        sprite.frames.push_back(frame);
    }
    m_Sprites.push_back(sprite);
}

// Reads the source line by line with canvas and sprite as its state. While canvas is set, lines go
// to Draw; while sprite is set, they are frames and parts; with neither set, they open a block or
// make a button or alphabet at once. An image must be defined above the line that uses it. The
// first error ends the run with false, and what was added before it stays in the members.
bool CArtPackCompiler::Compile(const std::string& source)
{
    std::istringstream in(source);
    std::string text;
    int line = 0;
    TArtCanvas* canvas = nullptr;
    TSpriteSource* sprite = nullptr;
    while (std::getline(in, text)) {
        // Blank and comment lines count too, so the number in an error matches the source.
        ++line;
        const std::vector<std::string> t = Tokenize(text);
        // Only a # that begins the first token marks a comment, so colours further along the line
        // are not affected.
        if (t.empty() || t[0][0] == '#')
            continue;
        const std::string& op = t[0];
        int32_t v[4] = {};
        if (op == "end") {
            if (!canvas && !sprite)
                return Fail(line, "'end' without 'image' or 'sprite'");
            // The faces can be made only now, when the icon's drawing is complete. The empty label
            // and size 0 are not used when an icon is passed.
            if (canvas == &m_Icon)
                MakeButton(m_IconButton, m_Icon.width, m_Icon.height, "", 0, m_IconAt[0], m_IconAt[1], &m_Icon);
            canvas = nullptr;
            sprite = nullptr;
        } else if (canvas) {
            if (!Draw(*canvas, t, line))
                return false;
        } else if (sprite) {
            if (op == "frame") {
                TSpriteSource::TFrameSource frame;
                size_t i = 1;
                // The word after frame is an image name unless it is an option keyword. A frame
                // may have no image at all, and part lines can fill it later.
                if (i < t.size() && t[i] != "duration" && t[i] != "hit" && t[i] != "nohit" && t[i] != "pixel" &&
                    t[i] != "at") {
                    if (!m_Images.count(t[i]))
                        return Fail(line, "unknown image '" + t[i] + "'");
                    frame.parts.push_back({t[i], true, 0, 0, 0, 0, 0, 0});
                    ++i;
                }
                // Each option takes its key and then its values. Missing or malformed values fail
                // the condition and end in the error below, named by key.
                while (i < t.size()) {
                    const std::string& key = t[i++];
                    if (key == "duration" && i < t.size() && ParseFloat(t[i], frame.duration)) {
                        ++i;
                    } else if (key == "hit" && i + 4 <= t.size() && ParseInt(t[i], frame.hit[0]) &&
                               ParseInt(t[i + 1], frame.hit[1]) && ParseInt(t[i + 2], frame.hit[2]) &&
                               ParseInt(t[i + 3], frame.hit[3])) {
                        // Build reads this mode: 1 is the given rectangle, 2 no hit area and 3 a
                        // test by pixel. The last such option on the line wins.
                        frame.hitMode = 1;
                        i += 4;
                    } else if (key == "nohit") {
                        frame.hitMode = 2;
                    } else if (key == "pixel") {
                        frame.hitMode = 3;
                    } else if (key == "at" && i + 2 <= t.size() && !frame.parts.empty() &&
                               ParseInt(t[i], frame.parts[0].dx) && ParseInt(t[i + 1], frame.parts[0].dy)) {
                        // The condition has already stored both numbers in the first part. It
                        // demands a part because at moves the image named on the frame line.
                        i += 2;
                    } else {
                        return Fail(line, "bad frame option '" + key + "'");
                    }
                }
                if (!(frame.duration > 0))
                    return Fail(line, "frame durations must be above 0");
                sprite->frames.push_back(frame);
            } else if (op == "part") {
                // A part is added to the latest frame, so one must exist; parts keep the order of
                // their lines.
                if (sprite->frames.empty())
                    return Fail(line, "'part' before any 'frame'");
                if (t.size() < 2 || !m_Images.count(t[1]))
                    return Fail(line, "part needs a known image");
                TSpriteSource::TPartSource part{t[1], true, 0, 0, 0, 0, 0, 0};
                size_t i = 2;
                while (i < t.size()) {
                    const std::string& key = t[i++];
                    if (key == "src" && i + 4 <= t.size() && ParseInt(t[i], part.left) &&
                        ParseInt(t[i + 1], part.top) && ParseInt(t[i + 2], part.right) &&
                        ParseInt(t[i + 3], part.bottom)) {
                        // Without src the part takes the entire image, whose size Build looks up
                        // later.
                        part.wholeImage = false;
                        i += 4;
                    } else if (key == "at" && i + 2 <= t.size() && ParseInt(t[i], part.dx) &&
                               ParseInt(t[i + 1], part.dy)) {
                        i += 2;
                    } else {
                        return Fail(line, "bad part option '" + key + "'");
                    }
                }
                sprite->frames.back().parts.push_back(part);
            } else {
                return Fail(line, "unknown sprite command '" + op + "'");
            }
        } else if (op == "image") {
            if (t.size() != 4 || !ParseInt(t[2], v[0]) || !ParseInt(t[3], v[1]) || v[0] < 1 || v[1] < 1 ||
                v[0] > ART_COMPILER_MAX_SIDE || v[1] > ART_COMPILER_MAX_SIDE)
                return Fail(line, "image needs a name, a width and a height (1.." +
                                      std::to_string(ART_COMPILER_MAX_SIDE) + ")");
            // A second definition would overwrite the first picture, also for frames that already
            // name it, and put the name into m_ImageOrder twice.
            if (m_Images.count(t[1]))
                return Fail(line, "image '" + t[1] + "' defined twice");
            TImage& image = m_Images[t[1]];
            image.canvas = TArtCanvas{v[0], v[1], std::vector<uint8_t>(static_cast<size_t>(v[0]) * v[1] * 4, 0)};
            m_ImageOrder.push_back(t[1]);
            // Points into the map entry, which remains in place because no other image is added
            // before end.
            canvas = &image.canvas;
        } else if (op == "sprite") {
            // The name must be shorter than its field, so a field of 64 bytes takes 63 characters.
            if (t.size() != 2 || t[1].size() >= ART_PACK_SPRITE_NAME_BYTES)
                return Fail(line, "sprite needs a name of at most 63 characters");
            m_Sprites.push_back(TSpriteSource{t[1], {}});
            // Points at the last list element. This holds until end, since a sprite block accepts
            // only frame and part and adds no other sprite.
            sprite = &m_Sprites.back();
        } else if (op == "iconbutton") {
            std::vector<std::string> args(t.begin(), t.end());
            // The position is a member and would otherwise carry over from the icon button before.
            m_IconAt[0] = m_IconAt[1] = 0;
            if (args.size() == 7 && args[4] == "at") {
                if (!ParseInt(args[5], m_IconAt[0]) || !ParseInt(args[6], m_IconAt[1]))
                    return Fail(line, "iconbutton 'at' needs two numbers");
                args.resize(4);
            }
            // The smallest side is 4 because MakeButton takes its border and the ends of the
            // highlight off the size.
            if (args.size() != 4 || !ParseInt(args[2], v[0]) || !ParseInt(args[3], v[1]) || v[0] < 4 || v[1] < 4 ||
                v[0] > ART_COMPILER_MAX_SIDE || v[1] > ART_COMPILER_MAX_SIDE)
                return Fail(line, "iconbutton needs a name, a width, a height and an optional 'at X Y'");
            m_IconButton = args[1];
            m_Icon = TArtCanvas{v[0], v[1], std::vector<uint8_t>(static_cast<size_t>(v[0]) * v[1] * 4, 0)};
            canvas = &m_Icon;
        } else if (op == "button") {
            int32_t size = 12;
            int32_t at[2] = {0, 0};
            // A copy, so that the optional tail can be cut off before the count is checked: button
            // OK 80 20 Go 14 at 5 6 has nine tokens, of which six are left.
            std::vector<std::string> args(t.begin(), t.end());
            // A trailing "at X Y" places the button's frames where a screen's table expects them.
            if (args.size() >= 8 && args[args.size() - 3] == "at") {
                if (!ParseInt(args[args.size() - 2], at[0]) || !ParseInt(args[args.size() - 1], at[1]))
                    return Fail(line, "button 'at' needs two numbers");
                args.resize(args.size() - 3);
            }
            if (args.size() < 5 || args.size() > 6 || !ParseInt(args[2], v[0]) || !ParseInt(args[3], v[1]) ||
                v[0] < 4 || v[1] < 4 || v[0] > ART_COMPILER_MAX_SIDE || v[1] > ART_COMPILER_MAX_SIDE ||
                (args.size() == 6 && (!ParseInt(args[5], size) || size < 4 || size > 64)))
                return Fail(line, "button needs a name, a width, a height, a label, an optional text size and an "
                                  "optional 'at X Y'");
            MakeButton(args[1], v[0], v[1], args[4], size, at[0], at[1]);
        } else if (op == "alphabet") {
            uint32_t color = 0;
            if (t.size() != 4 || !ParseInt(t[2], v[0]) || v[0] < 4 || v[0] > 64 || !ParseColor(t[3], color))
                return Fail(line, "alphabet needs a name, a text size and a colour");
            MakeAlphabet(t[1], v[0], color);
        } else {
            return Fail(line, "unknown command '" + op + "'");
        }
    }
    // A block still open at the end of the source is reported at the last line read.
    if (canvas || sprite)
        return Fail(line, "missing 'end'");
    return true;
}

// Writes the images first, because parts refer to them by the index the writer returns, and then
// the sprites in source order. It changes no member. Names are looked up with at, which throws for
// an unknown one, so it relies on Compile having accepted the source.
std::vector<uint8_t> CArtPackCompiler::Build() const
{
    CArtPackWriter writer;
    std::map<std::string, int32_t> index;
    // Follows the order of definition, so the indices do not depend on how the map sorts its
    // names.
    for (const std::string& name : m_ImageOrder) {
        const TArtCanvas& canvas = m_Images.at(name).canvas;
        index[name] = writer.AddImage(CanvasToImageFile(canvas));
    }
    for (const TSpriteSource& source : m_Sprites) {
        TArtSprite& sprite = writer.AddSprite(source.name);
        for (const TSpriteSource::TFrameSource& frameSource : source.frames) {
            TArtFrame frame;
            frame.duration = frameSource.duration;
            frame.pixelHit = frameSource.hitMode == 3 ? 1 : 0;
            for (const TSpriteSource::TPartSource& partSource : frameSource.parts) {
                const TArtCanvas& canvas = m_Images.at(partSource.image).canvas;
                TArtPart part;
                part.image = index.at(partSource.image);
                if (partSource.wholeImage) {
                    part.right = canvas.width;
                    part.bottom = canvas.height;
                } else {
                    part.left = partSource.left;
                    part.top = partSource.top;
                    part.right = partSource.right;
                    part.bottom = partSource.bottom;
                }
                // The format draws a part at its offset plus its source rectangle's top-left.
                part.offsetX = partSource.dx - part.left;
                // For a source rectangle starting at 10, 20 and placed at 5, 5 the offset is -5,
                // -15; adding the corner back gives 5, 5.
                part.offsetY = partSource.dy - part.top;
                frame.parts.push_back(part);
            }
            if (frameSource.hitMode == 1) {
                frame.hitLeft = frameSource.hit[0];
                frame.hitTop = frameSource.hit[1];
                frame.hitRight = frameSource.hit[2];
                frame.hitBottom = frameSource.hit[3];
            } else if (frameSource.hitMode == 0 && !frame.parts.empty()) {
                // The default hit area is that of the first part alone, even when part lines add
                // more images.
                const TArtPart& first = frame.parts[0];
                frame.hitLeft = first.offsetX + first.left;
                frame.hitTop = first.offsetY + first.top;
                // Right and bottom are the last pixels inside, hence the - 1: an image 80 wide at
                // 0 is hit from 0 to 79.
                frame.hitRight = frame.hitLeft + (first.right - first.left) - 1;
                frame.hitBottom = frame.hitTop + (first.bottom - first.top) - 1;
            } else {
                // Reached for nohit, for pixel and for a default frame without parts; -1 stands
                // for no rectangle.
                frame.hitLeft = -1;
            }
            sprite.frames.push_back(frame);
        }
    }
    return writer.Build();
}
