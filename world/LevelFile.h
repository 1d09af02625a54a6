// The level file: a map's world parameters, heights and terrain cells with a little of the view and terrain-tool
// state. Saved games share its header, its world parameters and its terrain body.
//
// Layout (little-endian, packed), version 2:
//   0  "ski\0"   4 int32 version (1 or 2; the play layer also reads 3 and 4)   8 int32 kind (2 level, 1 saved game)
//   12 world parameters, 32 bytes (absent in version 1, so every later offset is 32 smaller there)
//   44 cell columns, rows (derived from the heights on reading)   52 terrain-tool anchor (2 int32)
//   60 overhead screen offset (2 int32)   68 selection state   72 zoom table (4 int32)   88 zoom index
//   92 cell size, its reciprocal, height scale (float)   104 A, B (int32)   112 A x B doubles   then the
//   (A - 1) x (B - 1) cell records of 37 bytes in cell-index order.
#pragma once

#include "core/ByteArchive.h"
#include "world/LayerSavedValues.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class CSkiLogicLayer;

constexpr uint8_t FILE_MAGIC[4] = {'s', 'k', 'i', 0};
constexpr int32_t FILE_KIND_SAVED_GAME = 1;
constexpr int32_t FILE_KIND_LEVEL = 2;
constexpr int32_t LEVEL_FILE_VERSION = 2;
// The play layer reads levels up to this version (3 and 4 add fields to saved games only).
constexpr int32_t MAX_PLAY_LEVEL_VERSION = 4;
constexpr size_t FILE_HEADER_BYTES = 12;
// The largest level or saved game read from disk. The loaders stop at the last record and ignore what follows; a
// resort as the game plays it (the largest map, guests in their thousands) is megabytes, so a file past this is
// damaged or padded and is refused before anything is allocated for it.
constexpr uint64_t MAX_GAME_FILE_BYTES = 512ull * 1024 * 1024;
constexpr size_t WORLD_PARAMS_BYTES = 32;
constexpr size_t LEVEL_HEIGHTS_OFFSET = 112;
constexpr int32_t ZOOM_TABLE_ENTRIES = 4;
// The first three zoom entries are fixed by the view, whatever a file stores.
constexpr int32_t FIXED_ZOOM_LEVELS[3] = {90, 300, 1100};
constexpr int32_t MAX_ZOOM_INDEX = 2;
// A vertex below this height (above the base) marks its cell as low ground.
constexpr double LOW_GROUND_HEIGHT = 10.0;
constexpr const char* LEVEL_FOLDER = "data\\levels\\";
constexpr const char* LEVEL_EXTENSION = ".lev";

struct TFileHeader
{
    int32_t version = 0;
    int32_t kind = 0;
};

// The terrain body of a level file or a saved game as read, before anything of the layer changes (or as a save
// writes it, from the layer).
struct TTerrainBody
{
    int32_t cellColumns = 0; // the cell columns and rows and the cell size's reciprocal are in the file, but
    int32_t cellRows = 0;    // loading derives them from the heights and the cell size
    int32_t anchor[2] = {};
    int32_t screenOffset[2] = {};
    double extents[2] = {}; // saved games only
    int32_t selectionState = 0;
    int32_t zoomTable[ZOOM_TABLE_ENTRIES] = {};
    int32_t zoomIndex = 0;
    float cellSize = CELL_SIZE;
    float invCellSize = 1.0f / CELL_SIZE;
    float heightScale = 1.0f;
    uint8_t powerOverlay = 0; // saved games only
    int32_t entranceKey = 0;  // saved games only
    int32_t vertexColumns = 0;
    int32_t vertexRows = 0;
    std::vector<double> heights; // H[column][row]
    size_t cellRecordsOffset = 0;
    size_t cellCount = 0;
};

// A level file as parsed, before anything of the layer changes.
struct TLevelRecords
{
    TFileHeader header;
    TWorldParams params; // the layer's own when the file (version 1) has none
    TTerrainBody body;
};

class CLevelFile
{
public:
    // The whole level file of the layer's current map (version 2, kind 2).
    static bool Write(const CSkiLogicLayer& layer, CByteWriter& file);
    // Reads a level file of version 1 .. maxVersion into the layer. Everything is checked before the layer
    // changes: on false the layer is as it was. With createEntrance (the play layer) the resort entrance is
    // created from definition 0.
    static bool Read(CSkiLogicLayer& layer, CByteReader& file, int32_t maxVersion, bool createEntrance);
    // The checking half of Read: the header, the world parameters (level.params keeps its value in version 1) and
    // the terrain body, every cell record checked. Nothing outside level changes.
    static bool Parse(CByteReader& file, int32_t maxVersion, TLevelRecords& level);

    // The editor's save: "data\levels\" + name + ".lev", written through a temporary file.
    static bool WriteLevelFile(const CSkiLogicLayer& layer, const std::string& name);
    // The editor's load (versions 1 and 2).
    static bool ReadLevelFile(CSkiLogicLayer& layer, const std::string& path);

    // Pieces shared with the saved game, as serialize functions (see core/ByteArchive.h; both archives are
    // instantiated in LevelFile.cpp). Loading the header fails on a short file or a wrong magic; loading the world
    // parameters fails on damaged factors.
    template <typename TArchive>
    static bool SerializeHeader(TArchive& ar, TArchived<TArchive, TFileHeader>& header);
    template <typename TArchive>
    static bool SerializeWorldParams(TArchive& ar, TArchived<TArchive, TWorldParams>& params);
    // The body from the cell columns through the heights (savedGame selects the saved game's fields). The heights
    // come apart from the body: saving writes the layer's own, loading checks every value into body.heights
    // (passed as heights).
    template <typename TArchive>
    static bool SerializeTerrainBody(TArchive& ar, TArchived<TArchive, TTerrainBody>& body,
                                     TArchived<TArchive, std::vector<double>>& heights, bool savedGame);
    // The body a save writes of the layer (its heights aside).
    static TTerrainBody TerrainBodyOf(const CSkiLogicLayer& layer);

    static void WriteHeader(CByteWriter& file, int32_t version, int32_t kind);
    // False on a short file or a wrong magic.
    static bool ReadHeader(CByteReader& file, TFileHeader& header);
    static void WriteWorldParams(CByteWriter& file, const TWorldParams& params);
    static bool ReadWorldParams(CByteReader& file, TWorldParams& params);
    // The body from the cell columns through the cell records (savedGame selects the saved game's fields).
    static void WriteTerrainBody(CByteWriter& file, const CSkiLogicLayer& layer, bool savedGame);
    // Reads the body through the heights and checks every cell record (the reader ends after them).
    static bool ReadTerrainBody(CByteReader& file, TTerrainBody& body, bool savedGame);
    // Builds the layer's terrain from a body that ReadTerrainBody accepted, reading the cell records from
    // records (the file's bytes). With markLowGround the cells under low vertices get CF_LOW_GROUND.
    static void ApplyTerrainBody(CSkiLogicLayer& layer, const TTerrainBody& body, const CByteReader& records,
                                 bool markLowGround);
    // The cell records of an accepted body into the cells of a terrain of the body's size (ApplyTerrainBody's
    // last step before the low ground).
    static void ReadCellRecords(CSkiLogicLayer& layer, const TTerrainBody& body, const CByteReader& records);

    // A file name the player typed: no folder separators, no "..", not empty.
    static bool IsValidFileName(const std::string& name);
    // Creates the folder of path if missing and writes the bytes through a temporary file; false on any error.
    static bool WriteFileSafely(const std::string& folder, const std::string& path, const std::vector<uint8_t>& bytes);
};
