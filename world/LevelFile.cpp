// Level files: header, world parameters, terrain body; reading checks everything before the layer changes.
#include "world/LevelFile.h"

#include "core/ByteReader.h"
#include "core/ByteWriter.h"
#include "core/DebugPrintf.h"
#include "platform/Files.h"
#include "terrain/QuadBucket.h"
#include "world/LayerBackup.h"
#include "world/SkiLogicLayer.h"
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

template <typename TArchive>
bool CLevelFile::SerializeHeader(TArchive& ar, TArchived<TArchive, TFileHeader>& header)
{
    uint8_t magic[sizeof(FILE_MAGIC)];
    std::memcpy(magic, FILE_MAGIC, sizeof(magic));
    ar.Bytes(magic, sizeof(magic));
    ar.I32(header.version);
    ar.I32(header.kind);
    if constexpr (TArchive::LOADING) {
        if (!ar.Ok()) {
            DebugPrintf("CLevelFile::ReadHeader: the file is too short for a header\n");
            return false;
        }
        if (std::memcmp(magic, FILE_MAGIC, sizeof(magic)) != 0) {
            DebugPrintf("CLevelFile::ReadHeader: not a level or saved-game file\n");
            ar.Fail();
            return false;
        }
    }
    return ar.Ok();
}

template <typename TArchive>
bool CLevelFile::SerializeWorldParams(TArchive& ar, TArchived<TArchive, TWorldParams>& p)
{
    if (!ar.Need(WORLD_PARAMS_BYTES)) {
        DebugPrintf("CLevelFile::ReadWorldParams: the file ends inside the world parameters\n");
        return false;
    }
    ar.U8(p.m_EditLock);
    ar.Pad(3);
    ar.F32(p.m_Factor1);
    ar.F32(p.m_Factor2);
    ar.I32(p.m_Carried);
    ar.F32(p.m_PrecipitationFactor);
    ar.F32(p.m_ArrivalFactor);
    ar.I32(p.m_PowerReach);
    ar.I32(p.m_StartingMoney);
    if constexpr (TArchive::LOADING) {
        // The factors scale guest arrivals and the weather every tick; a damaged one would run through the resort.
        for (float f : {p.m_Factor1, p.m_Factor2, p.m_PrecipitationFactor, p.m_ArrivalFactor}) {
            if (!std::isfinite(f)) {
                DebugPrintf("CLevelFile::ReadWorldParams: damaged world parameters\n");
                ar.Fail();
                return false;
            }
        }
    }
    return ar.Ok();
}

template <typename TArchive>
bool CLevelFile::SerializeTerrainBody(TArchive& ar, TArchived<TArchive, TTerrainBody>& body,
                                      TArchived<TArchive, std::vector<double>>& heights, bool savedGame)
{
    ar.I32(body.cellColumns);
    ar.I32(body.cellRows);
    for (auto& v : body.anchor)
        ar.I32(v);
    for (auto& v : body.screenOffset)
        ar.I32(v);
    if (savedGame)
        for (auto& v : body.extents)
            ar.F64(v);
    ar.I32(body.selectionState);
    for (auto& zoom : body.zoomTable)
        ar.I32(zoom);
    ar.I32(body.zoomIndex);
    // Checked below with a message of their own; the inverse is made again from the cell size.
    ar.F32Unchecked(body.cellSize);
    ar.F32Unchecked(body.invCellSize);
    ar.F32Unchecked(body.heightScale);
    if (savedGame) {
        ar.U8(body.powerOverlay);
        ar.I32(body.entranceKey);
    }
    ar.I32(body.vertexColumns);
    ar.I32(body.vertexRows);
    if constexpr (TArchive::LOADING) {
        if (!ar.Ok()) {
            DebugPrintf("CLevelFile::ReadTerrainBody: the file ends inside the terrain header\n");
            return false;
        }
        for (int32_t i = 0; i < 3; ++i)
            body.zoomTable[i] = FIXED_ZOOM_LEVELS[i];
        // The zoom index selects one of the three view distances.
        body.zoomIndex = std::clamp(body.zoomIndex, 0, MAX_ZOOM_INDEX);
        // Every position on the terrain is divided by the cell size; the height scale is a modulus of spawn
        // spreads, converted to an integer: both stay where those conversions hold.
        constexpr float MIN_CELL_SIZE = 0.001f, MAX_CELL_SIZE = 10000.0f, MAX_HEIGHT_SCALE = 1.0e6f;
        if (!(body.cellSize >= MIN_CELL_SIZE && body.cellSize <= MAX_CELL_SIZE) ||
            !(std::fabs(body.heightScale) <= MAX_HEIGHT_SCALE)) {
            DebugPrintf("CLevelFile::ReadTerrainBody: damaged cell size %g or height scale %g\n",
                        static_cast<double>(body.cellSize), static_cast<double>(body.heightScale));
            ar.Fail();
            return false;
        }
        body.invCellSize = 1.0f / body.cellSize;
        // The grid is square in every level, and the overhead view's cell ids limit its size.
        const int32_t a = body.vertexColumns;
        const int32_t b = body.vertexRows;
        if (a != b || a < MIN_GRID_VERTICES || a > MAX_GRID_VERTICES) {
            DebugPrintf("CLevelFile::ReadTerrainBody: unusable height grid %d x %d\n", a, b);
            ar.Fail();
            return false;
        }
        if (!(static_cast<double>(body.cellSize) * (a - 1) <= MAX_TERRAIN_COORDINATE)) {
            DebugPrintf("CLevelFile::ReadTerrainBody: cell size %g is too large for the grid\n",
                        static_cast<double>(body.cellSize));
            ar.Fail();
            return false;
        }
        body.cellColumns = a - 1;
        body.cellRows = b - 1;
    }
    // H[column][row], every column's rows in turn.
    const size_t count = static_cast<size_t>(body.vertexColumns) * static_cast<size_t>(body.vertexRows);
    if constexpr (TArchive::LOADING) {
        if (!ar.Need(count * sizeof(double))) {
            DebugPrintf("CLevelFile::ReadTerrainBody: the file ends inside the heights\n");
            return false;
        }
        ar.Resize(heights, count);
    }
    ar.F64s(heights.data(), count);
    if constexpr (TArchive::LOADING) {
        for (double h : heights) {
            if (!(std::fabs(h) <= MAX_TERRAIN_COORDINATE)) {
                DebugPrintf("CLevelFile::ReadTerrainBody: damaged height %g\n", h);
                ar.Fail();
                return false;
            }
        }
    }
    return ar.Ok();
}

template bool CLevelFile::SerializeHeader(CLoadArchive&, TFileHeader&);
template bool CLevelFile::SerializeHeader(CSaveArchive&, const TFileHeader&);
template bool CLevelFile::SerializeWorldParams(CLoadArchive&, TWorldParams&);
template bool CLevelFile::SerializeWorldParams(CSaveArchive&, const TWorldParams&);
template bool CLevelFile::SerializeTerrainBody(CLoadArchive&, TTerrainBody&, std::vector<double>&, bool);
template bool CLevelFile::SerializeTerrainBody(CSaveArchive&, const TTerrainBody&, const std::vector<double>&, bool);

TTerrainBody CLevelFile::TerrainBodyOf(const CSkiLogicLayer& layer)
{
    TTerrainBody body;
    body.cellColumns = layer.GetColumns();
    body.cellRows = layer.GetRows();
    body.anchor[0] = layer.Play().GetSelFirstColumn();
    body.anchor[1] = layer.Play().GetSelFirstRow();
    body.screenOffset[0] = layer.Play().GetScreenOriginX();
    body.screenOffset[1] = layer.Play().GetScreenOriginY();
    body.extents[0] = layer.Play().GetPickFx();
    body.extents[1] = layer.Play().GetPickFy();
    body.selectionState = layer.Play().GetSelectionState();
    // Without a world (a tool writing a level) the view's defaults are stored. The stored entry came from a file as
    // an int32 and may have been rounded past int32's range as a float: clamp it back rather than overflow.
    const CSkiWorld* world = layer.GetSkiWorld();
    auto storedZoom = [](float z) {
        return !(z > -2147483648.0f) ? INT32_MIN : z >= 2147483648.0f ? INT32_MAX : static_cast<int32_t>(z);
    };
    for (int32_t i = 0; i < ZOOM_TABLE_ENTRIES; ++i)
        body.zoomTable[i] = world ? storedZoom(world->m_ZoomTable[i]) : i < 3 ? FIXED_ZOOM_LEVELS[i] : 0;
    body.zoomIndex = world ? world->m_ZoomIndex : 1;
    body.cellSize = layer.GetCellSize();
    body.invCellSize = layer.GetInvCellSize();
    body.heightScale = layer.GetHeightScale();
    body.powerOverlay = layer.Play().GetShowGrid() ? 1 : 0;
    body.entranceKey = layer.GetEntranceKey();
    body.vertexColumns = layer.GetVertexColumns();
    body.vertexRows = layer.GetVertexRows();
    return body;
}

void CLevelFile::WriteHeader(CByteWriter& file, int32_t version, int32_t kind)
{
    CSaveArchive ar(file);
    SerializeHeader(ar, TFileHeader{version, kind});
}

bool CLevelFile::ReadHeader(CByteReader& file, TFileHeader& header)
{
    CLoadArchive ar(file);
    return SerializeHeader(ar, header);
}

void CLevelFile::WriteWorldParams(CByteWriter& file, const TWorldParams& params)
{
    CSaveArchive ar(file);
    SerializeWorldParams(ar, params);
}

bool CLevelFile::ReadWorldParams(CByteReader& file, TWorldParams& params)
{
    // Into a copy: damaged parameters leave params as they were.
    CLoadArchive ar(file);
    TWorldParams p;
    if (!SerializeWorldParams(ar, p))
        return false;
    params = p;
    return true;
}

void CLevelFile::WriteTerrainBody(CByteWriter& file, const CSkiLogicLayer& layer, bool savedGame)
{
    const TTerrainBody body = TerrainBodyOf(layer);
    // The heights and the cell records are most of the file: room for them at once.
    const size_t heightBytes = layer.Heights().size() * sizeof(double);
    file.Bytes().reserve(file.Size() + 128 + heightBytes + layer.Cells().size() * CELL_RECORD_BYTES);
    CSaveArchive ar(file);
    SerializeTerrainBody(ar, body, layer.Heights(), savedGame);
    for (const CQuadBucket& cell : layer.Cells())
        cell.Write(file);
}

bool CLevelFile::ReadTerrainBody(CByteReader& file, TTerrainBody& body, bool savedGame)
{
    CLoadArchive ar(file);
    if (!SerializeTerrainBody(ar, body, body.heights, savedGame))
        return false;
    const int32_t a = body.vertexColumns;
    const int32_t b = body.vertexRows;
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
    layer.Play().SetSelFirstColumn(body.anchor[0]);
    layer.Play().SetSelFirstRow(body.anchor[1]);
    layer.Play().SetScreenOriginX(body.screenOffset[0]);
    layer.Play().SetScreenOriginY(body.screenOffset[1]);
    layer.Play().SetSelectionState(body.selectionState);
    if (CSkiWorld* world = layer.GetSkiWorld()) {
        for (int32_t i = 0; i < ZOOM_TABLE_ENTRIES; ++i)
            world->m_ZoomTable[i] = static_cast<float>(body.zoomTable[i]);
        world->m_ZoomIndex = body.zoomIndex;
    }
    layer.SavedValues().m_CellSize = body.cellSize;
    layer.SavedValues().m_InvCellSize = 1.0f / body.cellSize;
    layer.SavedValues().m_HeightScale = body.heightScale;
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
    for (CQuadBucket& cell : layer.Cells())
        cell.Read(cells);
}

namespace {

// The level file before its terrain body: the header and, from version 2 on, the world parameters. Loading
// refuses another kind of file and a version outside 1 .. maxVersion.
template <typename TArchive>
bool SerializeLevelHead(TArchive& ar, TArchived<TArchive, TLevelRecords>& level, int32_t maxVersion)
{
    if (!CLevelFile::SerializeHeader(ar, level.header))
        return false;
    if constexpr (TArchive::LOADING) {
        if (level.header.kind != FILE_KIND_LEVEL) {
            DebugPrintf("CLevelFile::Read: file kind %d is not a level\n", level.header.kind);
            return false;
        }
        // A version we do not know has fields we cannot find: nothing of it can be trusted.
        if (level.header.version < 1 || level.header.version > maxVersion) {
            DebugPrintf("CLevelFile::Read: unknown level file version %d\n", level.header.version);
            return false;
        }
    }
    if (level.header.version >= 2 && !CLevelFile::SerializeWorldParams(ar, level.params))
        return false;
    return ar.Ok();
}

} // namespace

bool CLevelFile::Write(const CSkiLogicLayer& layer, CByteWriter& file)
{
    if (!layer.HasTerrain()) {
        DebugPrintf("CLevelFile::Write: the layer has no terrain\n");
        return false;
    }
    TLevelRecords head;
    head.header = {LEVEL_FILE_VERSION, FILE_KIND_LEVEL};
    head.params = layer.GetWorldParams();
    CSaveArchive ar(file);
    SerializeLevelHead(ar, head, LEVEL_FILE_VERSION);
    WriteTerrainBody(file, layer, false);
    return true;
}

bool CLevelFile::Parse(CByteReader& file, int32_t maxVersion, TLevelRecords& level)
{
    CLoadArchive ar(file);
    if (!SerializeLevelHead(ar, level, maxVersion))
        return false;
    return ReadTerrainBody(file, level.body, false);
}

bool CLevelFile::Read(CSkiLogicLayer& layer, CByteReader& file, int32_t maxVersion, bool createEntrance)
{
    TLevelRecords level;
    level.params = layer.GetWorldParams();
    if (!Parse(file, maxVersion, level))
        return false;
    const TWorldParams& params = level.params;

    CLayerBackup backup(layer);
    layer.SetWorldParams(params);
    if (layer.GetStats())
        layer.GetStats()->m_PrecipitationFactor = params.m_PrecipitationFactor;
    ApplyTerrainBody(layer, level.body, file, true);
    if (createEntrance) {
        for (CQuadBucket& cell : layer.Cells())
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
    if (!ReadWholeFile(path, bytes, MAX_GAME_FILE_BYTES)) {
        DebugPrintf("Error Loading File: '%s' - Check Path and File Exists!\n", path.c_str());
        return false;
    }
    CByteReader file(bytes);
    return Read(layer, file, LEVEL_FILE_VERSION, false);
}
