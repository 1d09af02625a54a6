// The art-pack compiler: turns a pack source (images made from drawing commands, rendered text and the project's
// own bitmaps; sprites of timed frames with hit rectangles and parts) into a ".bin" art pack.
//
// Source lines (tokens separated by blanks, "quoted text" allowed, "#" at the start of a line is a comment):
//   image NAME W H                      start an image (transparent); the drawing commands below paint into it
//     fill COLOUR                       the whole image
//     rect X Y W H COLOUR               filled rectangle
//     outline X Y W H COLOUR [T]        rectangle border of thickness T (1)
//     gradient X Y W H TOP BOTTOM       vertical gradient
//     hgradient X Y W H LEFT RIGHT      horizontal gradient
//     line X0 Y0 X1 Y1 COLOUR [T]       line of thickness T (1)
//     poly COLOUR X0 Y0 X1 Y1 ...       filled polygon (pixel centres inside, even-odd)
//     ellipse CX CY RX RY COLOUR        filled ellipse
//     ring CX CY RX RY T COLOUR         ellipse outline of thickness T
//     text X Y SIZE STYLE COLOUR "TEXT" [shadow COLOUR] [center W]
//                                       STYLE is regular, bold, italic or bolditalic; text is drawn in "Arial"
//     bitmap FILE X Y                   a 24- or 32-bit TGA or 24-bit BMP of the project, alpha kept
//   end
//   button NAME W H "LABEL" [SIZE] [at X Y]
//                                       images NAME_0..NAME_5 and a six-frame sprite NAME in the house style,
//                                       its frames placed at (X, Y)
//   iconbutton NAME W H [at X Y]        the same with a picture in place of the label, drawn by the drawing
//     ...                               commands that follow (as in an image) over every state's face; for
//   end                                 buttons whose pointer help text names them
//   alphabet NAME SIZE COLOUR           a sprite with one frame per character 32..126
//   sprite NAME                         start a sprite
//     frame [IMAGE] [duration MS] [hit L T R B | nohit | pixel] [at DX DY]
//                                       a frame; with an image it has one part (the whole image at DX, DY)
//     part IMAGE [src L T R B] [at DX DY]  one more part of the last frame
//   end
// Colours are #RRGGBB or #RRGGBBAA (alpha 00 transparent, FF opaque).
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

class CArtPackWriter;

// Bitmaps named by "bitmap" are read relative to this folder.
struct TArtPackOptions
{
    std::string sourceFolder;
};

// An RGBA canvas, top row first, 4 bytes per pixel (red, green, blue, alpha).
struct TArtCanvas
{
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint8_t> rgba;

    uint8_t* At(int32_t x, int32_t y) { return rgba.data() + (static_cast<size_t>(y) * width + x) * 4; }
    // Paints one pixel over what is there (source-over with the colour's alpha scaled by coverage 0..255).
    void Blend(int32_t x, int32_t y, uint32_t rgbaColor, int32_t coverage = 255);
};

// Largest image side the compiler makes.
constexpr int32_t ART_COMPILER_MAX_SIDE = 2048;

class CArtPackCompiler
{
public:
    explicit CArtPackCompiler(TArtPackOptions options = {}) : m_Options(std::move(options)) {}

    // Compiles the source; false with GetError() set on the first fault (line number and reason).
    bool Compile(const std::string& source);
    // The compiled pack file.
    std::vector<uint8_t> Build() const;
    const std::string& GetError() const { return m_Error; }
    // The canvas of a compiled image (for tests and previews), null when unknown.
    const TArtCanvas* GetCanvas(const std::string& name) const;

private:
    struct TImage
    {
        TArtCanvas canvas;
        int32_t index = -1; // in the pack writer
    };
    struct TSpriteSource
    {
        std::string name;
        struct TPartSource
        {
            std::string image;
            bool wholeImage = true;
            int32_t left = 0, top = 0, right = 0, bottom = 0;
            int32_t dx = 0, dy = 0;
        };
        struct TFrameSource
        {
            float duration = 100.0f;
            int32_t hitMode = 0; // 0 image rectangle, 1 explicit, 2 none, 3 pixel
            int32_t hit[4] = {0, 0, 0, 0};
            std::vector<TPartSource> parts;
        };
        std::vector<TFrameSource> frames;
    };

    bool Fail(int line, const std::string& why);
    bool Draw(TArtCanvas& canvas, const std::vector<std::string>& tokens, int line);
    // With an icon the label is left out and the icon is painted over each state's face.
    void MakeButton(const std::string& name, int32_t w, int32_t h, const std::string& label, int32_t size,
                    int32_t atX = 0, int32_t atY = 0, const TArtCanvas* icon = nullptr);
    void MakeAlphabet(const std::string& name, int32_t size, uint32_t color);

    TArtPackOptions m_Options;
    std::map<std::string, TImage> m_Images;
    std::vector<std::string> m_ImageOrder;
    std::vector<TSpriteSource> m_Sprites;
    std::string m_Error;
    // The icon of the "iconbutton" being read, and the button's name and place.
    TArtCanvas m_Icon;
    std::string m_IconButton;
    int32_t m_IconAt[2] = {0, 0};
};

// Text rendered into a canvas through the platform's TrueType service (shared with the compiler's "text").
void DrawCanvasText(TArtCanvas& canvas, int32_t x, int32_t y, int32_t size, bool bold, bool italic, uint32_t color,
                    const std::string& text);
int32_t MeasureCanvasText(int32_t size, bool bold, bool italic, const std::string& text);
// The canvas as a "Q2" image file (transparent pixels skipped, translucent ones blended).
std::vector<uint8_t> CanvasToImageFile(const TArtCanvas& canvas);
