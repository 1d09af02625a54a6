// particleart: paints the particle textures of a recipe file into <game folder>/data/textures/particles, checks
// every ".psys" text (it must compile to a system that can draw: modules, a renderer, a cap, an emit scalar range
// and a texture that exists, and no block of an unknown module) and installs them into data/particles, and checks
// and installs the contact table into data/particles/contacteffects.
//
// Recipe lines: NAME SHAPE RRGGBB [SEED]; shapes: blob (soft disc), puff (lumpy soft disc), flake (six-armed star),
// spark (small hot dot), flame (teardrop, hot core), ring, rock (hard-edged lumpy stone, shaded from the top left),
// arcs (a disc of crackling streaks), beam (a soft streak along x, hot along its middle).
// --folder names the folder under the game folder the textures go to (data/textures/particles by default).
#include "core/DebugPrintf.h"
#include "core/Random.h"
#include "core/ResourceLibrary.h"
#include "core/StringUtil.h"
#include "core/TextScanner.h"
#include "core/WorldServices.h"
#include "platform/DebugOutput.h"
#include "platform/Files.h"
#include "render/Texture.h"
#include "scene/ContactEffects.h"
#include "scene/ParticleModule.h"
#include "scene/ParticleSystemDef.h"
#include "scene/ParticleSystemLoader.h"
#include "scene/ParticleSystemManager.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Paints small particle textures from a text recipe, then validates and installs particle systems
// and, if given, a contact table. main works in that order because each stage checks against the
// one before: the painted names form the set that CheckSystem looks sourceArt up in, and the
// installed systems fill the library that the contact table is parsed against. Paint calls Shade
// for each texel and writes the picture as a 32-bit TGA. The first failure ends the run with a
// message, and files already written stay in place.
constexpr uint32_t SIDE = 32;
// UnknownBlock lower-cases a word before looking here, so the entries must be in lower case.
const std::set<std::string> NESTED_BLOCKS = {"timing", "timingfunction", "spawnratemodifier"};

// Eases from 0 at edge0 to 1 at edge1 and stays flat outside them; Smooth(0.2, 1, 0.6) is 0.5. The
// edges must differ, as their distance is the divisor. Shade mostly uses one minus this to fade a
// shape outwards.
float Smooth(float edge0, float edge1, float x)
{
    const float t = std::clamp((x - edge0) / (edge1 - edge0), 0.0f, 1.0f);
    return t * t * (3.0f - 2.0f * t);
}

// Alpha and brightness of a shape at (x, y) in -1..1.
void Shade(const std::string& shape, float x, float y, const float lumps[8], float& alpha, float& hot)
{
    const float r = std::sqrt(x * x + y * y);
    const float angle = std::atan2(y, x);
    // Paint reads a positive value as a pull towards white and a negative one as darkening; shapes
    // that leave it at zero keep the plain recipe colour.
    hot = 0.0f;
    if (shape == "blob") {
        alpha = 1.0f - Smooth(0.2f, 1.0f, r);
    } else if (shape == "puff") {
        // The angle is spread over eight sectors, and the edge radius is blended from one lump to
        // the next. The index wraps, so the outline closes without a step: angle 0 gives k = 4 and
        // the radius of lumps[4] alone, while angle pi gives k = 8, which wraps to lumps[0].
        const float k = (angle + 3.14159265f) / (2.0f * 3.14159265f) * 8.0f;
        const int i = static_cast<int>(k) % 8;
        const float f = k - std::floor(k);
        const float edge = 0.75f + 0.25f * (lumps[i] + (lumps[(i + 1) % 8] - lumps[i]) * f);
        alpha = (1.0f - Smooth(0.1f, edge, r)) * (0.8f + 0.2f * lumps[(i + 3) % 8]);
    } else if (shape == "flake") {
        // The absolute cosine of three times the angle peaks six times per turn, which makes the
        // arms, and the sixth power thins them. Along an arm the fade starts at radius 0.85,
        // between arms at 0.15. The second factor rounds off the tips.
        const float arm = std::fabs(std::cos(3.0f * angle));
        alpha = (1.0f - Smooth(0.15f + 0.7f * std::pow(arm, 6.0f), 1.0f, r)) * (1.0f - Smooth(0.8f, 1.0f, r));
    } else if (shape == "spark") {
        alpha = 1.0f - Smooth(0.0f, 0.55f, r);
        hot = 1.0f - Smooth(0.0f, 0.25f, r);
    } else if (shape == "flame") {
        // Narrow towards the top (y = -1 is the top row).
        const float width = 0.25f + 0.55f * (y + 1.0f) * 0.5f;
        // A distance from (0, 0.2) scaled by the width at this height, which runs from 0.25 at the
        // top row to 0.8 at the bottom. Alpha reaches zero where q is 1.
        const float q = std::sqrt((x / width) * (x / width) + ((y - 0.2f) / 0.8f) * ((y - 0.2f) / 0.8f));
        alpha = 1.0f - Smooth(0.4f, 1.0f, q);
        hot = 1.0f - Smooth(0.0f, 0.6f, q);
    } else if (shape == "ring") {
        // Strongest at radius 0.7 and gone at 0.45 and 0.95.
        alpha = 1.0f - Smooth(0.0f, 0.25f, std::fabs(r - 0.7f));
    } else if (shape == "rock") {
        const float k = (angle + 3.14159265f) / (2.0f * 3.14159265f) * 8.0f;
        const int i = static_cast<int>(k) % 8;
        const float f = k - std::floor(k);
        // The radius lies between 0.6 and 0.9 for lumps from 0 to 1. The fade below is 0.05 wide,
        // less than one texel (2 / 32 = 0.0625), which gives the hard edge.
        const float edge = 0.6f + 0.3f * (lumps[i] + (lumps[(i + 1) % 8] - lumps[i]) * f);
        alpha = 1.0f - Smooth(edge - 0.05f, edge, r);
        // Lit from the top left: the base colour darkens towards the bottom right.
        hot = -0.35f * std::clamp((x + y) * 0.5f + 0.2f, 0.0f, 1.0f);
    } else if (shape == "beam") {
        // A streak along x: a tracer's beam, drawn stretched between two points.
        alpha = 1.0f - Smooth(0.0f, 0.8f, std::fabs(y));
        hot = 1.0f - Smooth(0.0f, 0.3f, std::fabs(y));
    } else if (shape == "arcs") {
        // Streaks that wander about a few spokes, brightest where they cross.
        float streak = 0.0f;
        for (int i = 0; i < 4; ++i) {
            // The first four lumps turn the spokes and the last four set how fast each one wavers
            // with the radius. The sine in the next line is zero both at the spoke and opposite
            // it, so each spoke is a line through the centre.
            const float spoke = lumps[i] * 6.2831855f + std::sin(r * (6.0f + 4.0f * lumps[i + 4])) * 0.5f;
            // The strongest spoke wins instead of a sum, so alpha stays within 1 where they cross.
            streak = std::max(streak, 1.0f - Smooth(0.0f, 0.18f, std::fabs(std::sin(angle - spoke))));
        }
        alpha = streak * (1.0f - Smooth(0.6f, 1.0f, r));
        hot = streak * (1.0f - Smooth(0.0f, 0.5f, r));
    } else {
        // A negative alpha marks an unknown shape; Paint tests for it.
        alpha = -1.0f;
    }
}

// Paints one square picture and saves it as folder + name + ".tga", so the folder must end in a
// slash. An unknown shape is noticed at the first texel, before anything is written.
bool Paint(const std::string& folder, const std::string& name, const std::string& shape, uint32_t rgb, uint32_t seed)
{
    // Seeding for each picture makes it depend on its own recipe line and seed alone. The eight
    // lumps are drawn even for shapes that ignore them.
    GameSeedRand(seed);
    float lumps[8];
    for (float& l : lumps)
        l = static_cast<float>(GameRand()) / 32767.0f;
    std::vector<uint32_t> pixels(SIDE * SIDE);
    for (uint32_t py = 0; py < SIDE; ++py)
        for (uint32_t px = 0; px < SIDE; ++px) {
            // Samples at texel centres, so 0 maps to -0.96875 and 31 to 0.96875. No sample falls
            // on the exact centre, where the angle would have no meaning.
            const float x = (static_cast<float>(px) + 0.5f) / SIDE * 2.0f - 1.0f;
            const float y = (static_cast<float>(py) + 0.5f) / SIDE * 2.0f - 1.0f;
            float alpha = 0.0f, hot = 0.0f;
            Shade(shape, x, y, lumps, alpha, hot);
            if (alpha < 0.0f) {
                fprintf(stderr, "particleart: '%s' has an unknown shape '%s'\n", name.c_str(), shape.c_str());
                return false;
            }
            uint32_t out = static_cast<uint32_t>(std::clamp(alpha, 0.0f, 1.0f) * 255.0f + 0.5f) << 24;
            for (int c = 0; c < 3; ++c) {
                const float base = static_cast<float>((rgb >> (8 * c)) & 0xFF);
                // With hot at 1 the channel becomes 255, and at rock's lowest value of -0.35 it
                // keeps 65 percent. A base of 100 with hot 0.5 gives 177.5, stored as 177.
                const float v = hot >= 0.0f ? base + (255.0f - base) * hot : base * (1.0f + hot);
                out |= static_cast<uint32_t>(std::clamp(v, 0.0f, 255.0f)) << (8 * c);
            }
            pixels[py * SIDE + px] = out;
        }
    CTexture texture;
    // The masks must match the packing above, where c = 0 is the low byte (blue) and c = 2 is red.
    // Saving is tried only if the texture was created.
    if (!texture.CreateFromPixels(pixels.data(), 4, SIDE, SIDE, 0x00FF0000u, 0x0000FF00u, 0x000000FFu, 0xFF000000u,
                                  TEXTURE_REQUEST_SQUARE | TEXTURE_REQUEST_POWER_OF_TWO, name.c_str()) ||
        !texture.SaveTarga32((folder + name + ".tga").c_str(), false)) {
        fprintf(stderr, "particleart: cannot write '%s.tga'\n", name.c_str());
        return false;
    }
    return true;
}

std::string FileName(const std::string& path)
{
    const size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Top-level "word = {" blocks that name no module, and nested ones that name no timing block.
std::string UnknownBlock(const std::string& text)
{
    // The walk relies on "=", "{" and "}" arriving as tokens of their own, and on an empty token
    // at the end of the text.
    CTextScanner scanner(text.c_str(), "={}", "//", TEXT_SCANNER_KEY_TOKEN_SIZE);
    std::string previous, before;
    int depth = 0;
    for (const char* token = scanner.NextToken(); *token; token = scanner.NextToken()) {
        const std::string t = token;
        if (t == "{") {
            // With "word = {" the last two tokens are "word" in before and "=" in previous. A
            // brace without that lead-in is not judged but still counts for the depth.
            if (before != "" && previous == "=") {
                std::string lower = before;
                for (char& c : lower)
                    c = AsciiLower(c);
                // At the top level the word goes to the module registry as spelled; deeper down
                // only the fixed timing names count.
                const bool known = depth == 0
                                       ? GetParticleSystemManager().FindModulePrototype(before.c_str()) != nullptr
                                       : NESTED_BLOCKS.count(lower) != 0;
                if (!known)
                    return before;
            }
            ++depth;
        } else if (t == "}") {
            // A surplus closing brace leaves the depth at zero, so the next block is again judged
            // as a top-level one.
            depth = std::max(0, depth - 1);
        }
        before = previous;
        previous = t;
    }
    return depth == 0 ? std::string() : std::string("(an unterminated block)");
}

// Parses the text and applies the tests in turn, stopping at the first that fails with one message
// naming the file. The name is handed out before the tests, so it is set even when a later one
// refuses the system.
bool CheckSystem(const std::string& path, const std::string& text, const std::set<std::string>& textures,
                 std::string& name)
{
    std::unique_ptr<CParticleSystemDef> def(ParseParticleSystemDef(text.c_str()));
    auto fail = [&](const std::string& why) {
        fprintf(stderr, "particleart: %s: %s\n", path.c_str(), why.c_str());
        return false;
    };
    name = def->GetName();
    if (name.empty())
        return fail("no name");
    const std::string unknown = UnknownBlock(text);
    if (!unknown.empty())
        return fail("block '" + unknown + "' names no module");
    bool renderer = false;
    // One module with the render stage flag is enough; keywords without a prototype add nothing.
    for (int32_t i = 0; i < def->GetModuleCount(); ++i)
        if (const CParticleModule* m = GetParticleSystemManager().FindModulePrototype(def->GetModuleKeyword(i)))
            renderer |= (m->GetStageFlags() & PARTICLE_STAGE_RENDER) != 0;
    if (!renderer)
        return fail("no renderer: its particles would never be drawn");
    if (def->GetMaxParticlesLow() < 1)
        return fail("MaxParticlesLowDetail must be 1 or more (the only cap)");
    if (def->GetMaxEmitScalar() < 1.0f)
        return fail("MaxEmitScalar must be 1 or more (it caps every emission)");
    // Slashes and case are evened out on this side only. The set holds names as the recipe and
    // --folder spell them, so a match needs those in lower case with forward slashes.
    std::string art = def->GetSourceArt();
    for (char& c : art)
        c = c == '\\' ? '/' : AsciiLower(c);
    if (!textures.count(art))
        return fail("sourceArt '" + std::string(def->GetSourceArt()) + "' is not a particle texture");
    return true;
}

// The library the contact table resolves its systems in, as the game's world offers it.
class CToolWorld : public IWorldServices
{
public:
    // A fixed size to satisfy the interface; the tool opens no view.
    int32_t GetViewWidth() const override { return 640; }
    int32_t GetViewHeight() const override { return 480; }
    CResourceLibrary* GetResourceLibrary() const override { return m_Library; }
    const std::string& GetBaseDirectory() const override { return m_Base; }
    CResourceLibrary* m_Library = nullptr;
    std::string m_Base;
};

} // namespace

int main(int argc, char** argv)
{
    std::string out, recipes, contacts, stamp, folder = "data/textures/particles";
    std::vector<std::string> systems;
    for (int i = 1; i < argc; ++i) {
        // An option that comes last without its value matches no branch and lands in the list of
        // systems.
        const bool value = i + 1 < argc;
        if (!std::strcmp(argv[i], "--out") && value)
            out = argv[++i];
        else if (!std::strcmp(argv[i], "--recipes") && value)
            recipes = argv[++i];
        else if (!std::strcmp(argv[i], "--contacts") && value)
            contacts = argv[++i];
        else if (!std::strcmp(argv[i], "--stamp") && value)
            stamp = argv[++i];
        else if (!std::strcmp(argv[i], "--folder") && value)
            folder = argv[++i];
        else
            systems.push_back(argv[i]);
    }
    if (out.empty() || recipes.empty()) {
        fprintf(stderr, "usage: particleart --out <game folder> --recipes <file> [--contacts <ini>] [--stamp <file>] "
                        "[--folder <dir>] <psys>...\n");
        return 2;
    }
    std::vector<uint8_t> bytes;
    if (!ReadWholeFile(recipes, bytes)) {
        fprintf(stderr, "particleart: cannot read '%s'\n", recipes.c_str());
        return 1;
    }
    const std::string textureFolder = out + "/" + folder + "/";
    const std::string particleFolder = out + "/data/particles/";
    if (!CreateDirectoryPath(textureFolder) || !CreateDirectoryPath(particleFolder + "contacteffects")) {
        fprintf(stderr, "particleart: cannot make the folders under '%s'\n", out.c_str());
        return 1;
    }
    // Texture names as sourceArt and the puff kinds name them: single files and numbered sequences ("smoke*").
    std::set<std::string> textures;
    std::istringstream lines(std::string(bytes.begin(), bytes.end()));
    std::string line;
    uint32_t seed = 1;
    while (std::getline(lines, line)) {
        // Everything from a hash sign on is a comment, so colours are written without one. Lines
        // left blank are skipped below.
        if (const size_t hash = line.find('#'); hash != std::string::npos)
            line.erase(hash);
        std::istringstream fields(line);
        std::string name, shape, colour;
        if (!(fields >> name))
            continue;
        if (!(fields >> shape >> colour) || colour.size() != 6) {
            fprintf(stderr, "particleart: %s: expected 'name shape RRGGBB [seed]' in '%s'\n", recipes.c_str(),
                    line.c_str());
            return 1;
        }
        // A line without a seed leaves the variable as it is, and the increment in the call moves
        // it on. Three lines without seeds get 1, 2 and 3; a line giving 40 gets 40, and the next
        // one without a seed gets 41.
        fields >> seed;
        if (!Paint(textureFolder, name, shape, static_cast<uint32_t>(std::stoul(colour, nullptr, 16)), seed++))
            return 1;
        textures.insert(folder + "/" + name + ".tga");
        // Trailing digits are cut to form the sequence name: "smoke12" adds "smoke*.tga" beside
        // its own file, while "smoke" adds no pattern. Frames of one sequence yield the same
        // pattern, which the set keeps once.
        size_t digits = name.size();
        while (digits > 0 && std::isdigit(static_cast<unsigned char>(name[digits - 1])))
            --digits;
        if (digits < name.size())
            textures.insert(folder + "/" + name.substr(0, digits) + "*.tga");
    }
    CResourceLibrary library;
    CParticleSystemLoader loader;
    library.SetLoader(RESOURCE_PARTICLES, &loader);
    CToolWorld world;
    world.m_Library = &library;
    SetWorldServices(&world);
    for (const std::string& path : systems) {
        std::vector<uint8_t> text;
        if (!ReadWholeFile(path, text)) {
            fprintf(stderr, "particleart: cannot read '%s'\n", path.c_str());
            return 1;
        }
        std::string name;
        if (!CheckSystem(path, std::string(text.begin(), text.end()), textures, name))
            return 1;
        // Only the file name is kept, so two inputs of the same name from different folders share
        // one target.
        const std::string target = particleFolder + FileName(path);
        if (!WriteFileAtomic(target, text.data(), text.size())) {
            fprintf(stderr, "particleart: cannot write '%s'\n", target.c_str());
            return 1;
        }
        // Registered under its installed path, so the contact table below can be resolved against
        // it.
        library.Add(target.c_str());
    }
    if (!contacts.empty()) {
        std::vector<uint8_t> text;
        if (!ReadWholeFile(contacts, text)) {
            fprintf(stderr, "particleart: cannot read '%s'\n", contacts.c_str());
            return 1;
        }
        // The parser takes a C string, hence the added zero. It is left out again when the file is
        // written.
        text.push_back(0);
        // Every record must name a kind, two materials and one of the systems above; the table's own parser
        // reports the faults.
        std::string faults;
        PlatformSetDebugSink([&](const char* l) {
            if (std::strstr(l, "Parse Error"))
                faults += l;
        });
        {
            // The table lives in its own block, so it is gone before the sink is removed, and the
            // sink goes before the faults are read.
            CContactEffects effects(&library, false);
            effects.ParseContactParticles(reinterpret_cast<const char*>(text.data()));
        }
        PlatformSetDebugSink(nullptr);
        if (!faults.empty()) {
            fprintf(stderr, "particleart: %s: %s", contacts.c_str(), faults.c_str());
            return 1;
        }
        const std::string target = particleFolder + "contacteffects/contacteffects.ini";
        if (!WriteFileAtomic(target, text.data(), text.size() - 1)) {
            fprintf(stderr, "particleart: cannot write '%s'\n", target.c_str());
            return 1;
        }
    }
    // The world is a local of main, so its registration ends here. The library is emptied while
    // its loader still exists, since the loader, declared later, would be destroyed first.
    SetWorldServices(nullptr);
    library.UnloadAll();
    if (!stamp.empty()) {
        // Written after all the checks and installs have passed. The size leaves out the string's
        // closing zero, so the file holds three bytes.
        const char ok[] = "ok\n";
        WriteFileAtomic(stamp, ok, sizeof(ok) - 1);
    }
    return 0;
}
