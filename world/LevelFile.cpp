// Level files: header, world parameters, terrain body; reading checks everything before the layer changes.
#include "world/LevelFile.h"

#include "core/ByteReader.h"
#include "core/ByteWriter.h"
#include "core/DebugPrintf.h"
#include "platform/Files.h"
#include "terrain/QuadBucket.h"
#include "world/LayerBackup.h"
#include "world/SkiWorld.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Heights and the grid's extent (cell size x cells) are refused beyond this: far beyond any terrain the tools make,
// and small enough that float vertices, their differences and the products in the normals stay finite. A check in
// double alone is not enough: 5.7e199 is a finite double and an infinite float.
constexpr double MAX_TERRAIN_COORDINATE = 1.0e6;

} // namespace

void CLevelFile::WriteHeader(CByteWriter& file, int32_t version, int32_t kind)
{
    file.WriteBytes(FILE_MAGIC, sizeof(FILE_MAGIC));
    file.WriteI32(version);
    file.WriteI32(kind);
}

bool CLevelFile::ReadHeader(CByteReader& file, TFileHeader& header)
{
    uint8_t magic[4] = {};
    file.ReadBytes(magic, sizeof(magic));
    header.version = file.ReadI32();
    header.kind = file.ReadI32();
    if (!file.IsOk()) {
        DebugPrintf("CLevelFile::ReadHeader: the file is too short for a header\n");
        return false;
    }
    if (std::memcmp(magic, FILE_MAGIC, sizeof(magic)) != 0) {
        DebugPrintf("CLevelFile::ReadHeader: not a level or saved-game file\n");
        file.Fail();
        return false;
    }
    return true;
}

void CLevelFile::WriteWorldParams(CByteWriter& file, const TWorldParams& p)
{
    file.WriteU8(p.m_EditLock);
    file.WriteU8(0);
    file.WriteU8(0);
    file.WriteU8(0);
    file.WriteF32(p.m_Factor1);
    file.WriteF32(p.m_Factor2);
    file.WriteI32(p.m_Carried);
    file.WriteF32(p.m_PrecipitationFactor);
    file.WriteF32(p.m_ArrivalFactor);
    file.WriteI32(p.m_PowerReach);
    file.WriteI32(p.m_StartingMoney);
}

bool CLevelFile::ReadWorldParams(CByteReader& file, TWorldParams& params)
{
    if (!file.CanRead(1, WORLD_PARAMS_BYTES)) {
        DebugPrintf("CLevelFile::ReadWorldParams: the file ends inside the world parameters\n");
        file.Fail();
        return false;
    }
    TWorldParams p;
    p.m_EditLock = file.ReadU8();
    file.Skip(3);
    p.m_Factor1 = file.ReadF32();
    p.m_Factor2 = file.ReadF32();
    p.m_Carried = file.ReadI32();
    p.m_PrecipitationFactor = file.ReadF32();
    p.m_ArrivalFactor = file.ReadF32();
    p.m_PowerReach = file.ReadI32();
    p.m_StartingMoney = file.ReadI32();
    // The factors scale guest arrivals and the weather every tick; a damaged one would run through the resort.
    for (float f : {p.m_Factor1, p.m_Factor2, p.m_PrecipitationFactor, p.m_ArrivalFactor}) {
        if (!std::isfinite(f)) {
            DebugPrintf("CLevelFile::ReadWorldParams: damaged world parameters\n");
            file.Fail();
            return false;
        }
    }
    params = p;
    return file.IsOk();
}

void CLevelFile::WriteTerrainBody(CByteWriter& file, const CSkiLogicLayer& layer, bool savedGame)
{
    const CSkiWorld* world = layer.GetSkiWorld();
    file.WriteI32(layer.GetColumns());
    file.WriteI32(layer.GetRows());
    file.WriteI32(layer.m_SelFirstColumn);
    file.WriteI32(layer.m_SelFirstRow);
    file.WriteI32(layer.m_ScreenOriginX);
    file.WriteI32(layer.m_ScreenOriginY);
    if (savedGame) {
        file.WriteF64(layer.m_PickFx);
        file.WriteF64(layer.m_PickFy);
    }
    file.WriteI32(layer.m_SelectionState);
    // Without a world (a tool writing a level) the view's defaults are stored. The stored entry came from a file as
    // an int32 and may have been rounded past int32's range as a float: clamp it back rather than overflow.
    auto storedZoom = [](float z) {
        return !(z > -2147483648.0f) ? INT32_MIN : z >= 2147483648.0f ? INT32_MAX : static_cast<int32_t>(z);
    };
    for (int32_t i = 0; i < ZOOM_TABLE_ENTRIES; ++i)
        file.WriteI32(world ? storedZoom(world->m_ZoomTable[i]) : i < 3 ? FIXED_ZOOM_LEVELS[i] : 0);
    file.WriteI32(world ? world->m_ZoomIndex : 1);
    file.WriteF32(layer.m_CellSize);
    file.WriteF32(layer.m_InvCellSize);
    file.WriteF32(layer.m_HeightScale);
    if (savedGame) {
        file.WriteU8(layer.m_ShowGrid ? 1 : 0);
        file.WriteI32(layer.m_EntranceKey);
    }
    const int32_t columns = layer.GetVertexColumns();
    const int32_t rows = layer.GetVertexRows();
    file.WriteI32(columns);
    file.WriteI32(rows);
    // The heights and the cell records are most of the file: room for them at once, and the heights encoded
    // as one block, rather than the buffer growing a few bytes per value.
    const size_t heightBytes = static_cast<size_t>(columns) * static_cast<size_t>(rows) * sizeof(double);
    file.Bytes().reserve(file.Size() + heightBytes + layer.m_Cells.size() * CELL_RECORD_BYTES);
    std::vector<uint8_t> block(heightBytes);
    uint8_t* out = block.data();
    for (int32_t c = 0; c < columns; ++c)
        for (int32_t r = 0; r < rows; ++r) {
            const double h = layer.Height(c, r);
            uint64_t bits;
            std::memcpy(&bits, &h, sizeof(bits));
            for (int32_t i = 0; i < 8; ++i)
                *out++ = static_cast<uint8_t>(bits >> (8 * i));
        }
    file.WriteBytes(block.data(), block.size());
    for (const CQuadBucket& cell : layer.m_Cells)
        cell.Write(file);
}

bool CLevelFile::ReadTerrainBody(CByteReader& file, TTerrainBody& body, bool savedGame)
{
    file.ReadI32(); // the cell columns and rows follow from the heights
    file.ReadI32();
    body.anchor[0] = file.ReadI32();
    body.anchor[1] = file.ReadI32();
    body.screenOffset[0] = file.ReadI32();
    body.screenOffset[1] = file.ReadI32();
    if (savedGame) {
        body.extents[0] = file.ReadF64();
        body.extents[1] = file.ReadF64();
    }
    body.selectionState = file.ReadI32();
    for (int32_t& zoom : body.zoomTable)
        zoom = file.ReadI32();
    body.zoomIndex = file.ReadI32();
    body.cellSize = file.ReadF32();
    file.ReadF32(); // the reciprocal is recomputed from the cell size
    body.heightScale = file.ReadF32();
    if (savedGame) {
        body.powerOverlay = file.ReadU8();
        body.entranceKey = file.ReadI32();
    }
    body.vertexColumns = file.ReadI32();
    body.vertexRows = file.ReadI32();
    if (!file.IsOk()) {
        DebugPrintf("CLevelFile::ReadTerrainBody: the file ends inside the terrain header\n");
        return false;
    }
    for (int32_t i = 0; i < 3; ++i)
        body.zoomTable[i] = FIXED_ZOOM_LEVELS[i];
    // The zoom index selects one of the three view distances.
    body.zoomIndex = std::clamp(body.zoomIndex, 0, MAX_ZOOM_INDEX);
    // Every position on the terrain is divided by the cell size; the height scale is a modulus of spawn spreads.
    if (!(body.cellSize > 0.0f) || !std::isfinite(body.cellSize) || !std::isfinite(1.0f / body.cellSize) ||
        !std::isfinite(body.heightScale)) {
        DebugPrintf("CLevelFile::ReadTerrainBody: damaged cell size %g or height scale %g\n",
                    static_cast<double>(body.cellSize), static_cast<double>(body.heightScale));
        file.Fail();
        return false;
    }
    // The grid is square in every level, and the overhead view's cell ids limit its size.
    const int32_t a = body.vertexColumns;
    const int32_t b = body.vertexRows;
    if (a != b || a < MIN_GRID_VERTICES || a > MAX_GRID_VERTICES) {
        DebugPrintf("CLevelFile::ReadTerrainBody: unusable height grid %d x %d\n", a, b);
        file.Fail();
        return false;
    }
    if (!(static_cast<double>(body.cellSize) * (a - 1) <= MAX_TERRAIN_COORDINATE)) {
        DebugPrintf("CLevelFile::ReadTerrainBody: cell size %g is too large for the grid\n",
                    static_cast<double>(body.cellSize));
        file.Fail();
        return false;
    }
    const size_t count = static_cast<size_t>(a) * static_cast<size_t>(b);
    if (!file.CanRead(count, sizeof(double))) {
        DebugPrintf("CLevelFile::ReadTerrainBody: the file ends inside the heights\n");
        file.Fail();
        return false;
    }
    body.heights.resize(count);
    for (double& h : body.heights) {
        h = file.ReadF64();
        if (!(std::fabs(h) <= MAX_TERRAIN_COORDINATE)) {
            DebugPrintf("CLevelFile::ReadTerrainBody: damaged height %g\n", h);
            file.Fail();
            return false;
        }
    }
    body.cellCount = static_cast<size_t>(a - 1) * static_cast<size_t>(b - 1);
    body.cellRecordsOffset = file.Tell();
    if (!file.CanRead(body.cellCount, CELL_RECORD_BYTES)) {
        DebugPrintf("CLevelFile::ReadTerrainBody: the file ends inside the cell records\n");
        file.Fail();
        return false;
    }
    // Each record is checked here, on a cell of no grid, so that building the terrain cannot fail half-way.
    CQuadBucket scratch;
    for (size_t i = 0; i < body.cellCount; ++i) {
        if (!scratch.Read(file)) {
            DebugPrintf("CLevelFile::ReadTerrainBody: cell record %zu cannot be used\n", i);
            file.Fail();
            return false;
        }
    }
    scratch.AssignFlags(0);
    return file.IsOk();
}

void CLevelFile::ApplyTerrainBody(CSkiLogicLayer& layer, const TTerrainBody& body, const CByteReader& records,
                                  bool markLowGround)
{
    layer.m_SelFirstColumn = body.anchor[0];
    layer.m_SelFirstRow = body.anchor[1];
    layer.m_ScreenOriginX = body.screenOffset[0];
    layer.m_ScreenOriginY = body.screenOffset[1];
    layer.m_SelectionState = body.selectionState;
    if (CSkiWorld* world = layer.GetSkiWorld()) {
        for (int32_t i = 0; i < ZOOM_TABLE_ENTRIES; ++i)
            world->m_ZoomTable[i] = static_cast<float>(body.zoomTable[i]);
        world->m_ZoomIndex = body.zoomIndex;
    }
    layer.m_CellSize = body.cellSize;
    layer.m_InvCellSize = 1.0f / body.cellSize;
    layer.m_HeightScale = body.heightScale;
    layer.SetHeightGrid(body.vertexColumns, body.vertexRows, body.heights);
    layer.BuildTerrain(false);
    ReadCellRecords(layer, body, records);
    // The records carry the flag words; low ground follows the heights.
    if (markLowGround) {
        for (int32_t c = 0; c < body.vertexColumns; ++c)
            for (int32_t r = 0; r < body.vertexRows; ++r)
                if (layer.Height(c, r) < LOW_GROUND_HEIGHT)
                    layer.GetCellAt(c, r)->SetFlags(CF_LOW_GROUND);
    }
}

void CLevelFile::ReadCellRecords(CSkiLogicLayer& layer, const TTerrainBody& body, const CByteReader& records)
{
    CByteReader cells(records.Data() + body.cellRecordsOffset, body.cellCount * CELL_RECORD_BYTES);
    for (CQuadBucket& cell : layer.m_Cells)
        cell.Read(cells);
}

bool CLevelFile::Write(const CSkiLogicLayer& layer, CByteWriter& file)
{
    if (!layer.HasTerrain()) {
        DebugPrintf("CLevelFile::Write: the layer has no terrain\n");
        return false;
    }
    WriteHeader(file, LEVEL_FILE_VERSION, FILE_KIND_LEVEL);
    WriteWorldParams(file, layer.m_WorldParams);
    WriteTerrainBody(file, layer, false);
    return true;
}

bool CLevelFile::Parse(CByteReader& file, int32_t maxVersion, TLevelRecords& level)
{
    TFileHeader& header = level.header;
    if (!ReadHeader(file, header))
        return false;
    if (header.kind != FILE_KIND_LEVEL) {
        DebugPrintf("CLevelFile::Read: file kind %d is not a level\n", header.kind);
        return false;
    }
    // A version we do not know has fields we cannot find: nothing of it can be trusted.
    if (header.version < 1 || header.version > maxVersion) {
        DebugPrintf("CLevelFile::Read: unknown level file version %d\n", header.version);
        return false;
    }
    if (header.version >= 2 && !ReadWorldParams(file, level.params))
        return false;
    return ReadTerrainBody(file, level.body, false);
}

bool CLevelFile::Read(CSkiLogicLayer& layer, CByteReader& file, int32_t maxVersion, bool createEntrance)
{
    TLevelRecords level;
    level.params = layer.m_WorldParams;
    if (!Parse(file, maxVersion, level))
        return false;
    const TWorldParams& params = level.params;

    CLayerBackup backup(layer);
    layer.m_WorldParams = params;
    if (layer.GetStats())
        layer.GetStats()->m_PrecipitationFactor = params.m_PrecipitationFactor;
    ApplyTerrainBody(layer, level.body, file, true);
    if (createEntrance) {
        for (CQuadBucket& cell : layer.m_Cells)
            layer.RefreshTreeCover(cell);
        layer.CreateEntrance(0);
    }
    layer.BuildQuadTree();
    backup.Discard();
    return true;
}

bool CLevelFile::IsValidFileName(const std::string& name)
{
    return !name.empty() && name.find('/') == std::string::npos && name.find('\\') == std::string::npos &&
           name.find("..") == std::string::npos && name.find('\0') == std::string::npos;
}

bool CLevelFile::WriteFileSafely(const std::string& folder, const std::string& path, const std::vector<uint8_t>& bytes)
{
    if (!CreateDirectoryPath(folder)) {
        DebugPrintf("Could not create the folder '%s'\n", folder.c_str());
        return false;
    }
    if (!WriteFileAtomic(path, bytes.data(), bytes.size())) {
        DebugPrintf("Could not write '%s'; the previous file is kept\n", path.c_str());
        return false;
    }
    return true;
}

bool CLevelFile::WriteLevelFile(const CSkiLogicLayer& layer, const std::string& name)
{
    if (!IsValidFileName(name)) {
        DebugPrintf("CLevelFile::WriteLevelFile: refused the file name '%s'\n", name.c_str());
        return false;
    }
    CByteWriter file;
    if (!Write(layer, file))
        return false;
    return WriteFileSafely(LEVEL_FOLDER, std::string(LEVEL_FOLDER) + name + LEVEL_EXTENSION, file.Bytes());
}

bool CLevelFile::ReadLevelFile(CSkiLogicLayer& layer, const std::string& path)
{
    std::vector<uint8_t> bytes;
    if (!ReadWholeFile(path, bytes)) {
        DebugPrintf("Error Loading File: '%s' - Check Path and File Exists!\n", path.c_str());
        return false;
    }
    CByteReader file(bytes);
    return Read(layer, file, LEVEL_FILE_VERSION, false);
}
