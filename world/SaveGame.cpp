// Saved games: writing a running resort and reading it back with every id kept and every reference resolved.
#include "world/SaveGame.h"

#include "core/ByteReader.h"
#include "core/ByteWriter.h"
#include "core/DebugPrintf.h"
#include "platform/Files.h"
#include "terrain/QuadBucket.h"
#include "world/AvalancheManager.h"
#include "world/CorvaneElement.h"
#include "world/ElementFactory.h"
#include "world/LayerBackup.h"
#include "world/LayerPeople.h"
#include "world/LevelFile.h"
#include "world/ResortStats.h"
#include "world/SkiLogicLayer.h"
#include "world/SkiWorld.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <utility>

namespace {

// The registries are walked in id order, so the file is the same however the resort was built.
template <typename T>
void ById(const CIdRegistry<T>& registry, std::vector<T*>& list)
{
    list.clear();
    list.reserve(registry.size());
    for (const auto& [id, element] : registry)
        list.push_back(element);
}

template <typename T>
std::vector<T*> ById(const CIdRegistry<T>& registry)
{
    std::vector<T*> list;
    ById(registry, list);
    return list;
}

// Guests and staff stand in the cell their record names. Not through AddElement: the wear of the guest's step
// onto the cell is in the cell's record already, and movers never change a cell's box.
void EnterRecordedCell(CCorvaneElement* element)
{
    if (element->m_Cell && !element->m_Cell->ContainsElement(element))
        element->m_Cell->m_Elements.push_back(element);
}

// The saved game before its terrain body: header, resort values (fields by the file's version) and stats.
// Loading refuses another kind of file, an unknown version and values outside their ranges.
template <typename TArchive>
bool SerializeHead(TArchive& ar, TArchived<TArchive, TSavedGameValues>& head, TArchived<TArchive, CResortStats>& stats,
                   size_t* countersAt = nullptr)
{
    if (!CLevelFile::SerializeHeader(ar, head.header))
        return false;
    const int32_t version = head.header.version;
    if constexpr (TArchive::LOADING) {
        if (head.header.kind != FILE_KIND_SAVED_GAME) {
            DebugPrintf("CSaveGame::Read: file kind %d is not a saved game\n", head.header.kind);
            return false;
        }
        // Records have no lengths: a version whose fields we do not know cannot be read at all.
        if (version < 1 || version > SAVED_GAME_VERSION) {
            DebugPrintf("CSaveGame::Read: unknown saved game version %d\n", version);
            return false;
        }
    }
    if (version >= 4)
        ar.I32(head.shadeStep);
    if (version >= 3) {
        ar.I32(head.dayPhase);
        ar.I32(head.phaseTime);
    }
    if (version >= 2 && !CLevelFile::SerializeWorldParams(ar, head.params))
        return false;
    ar.I32(head.entrancePrice);
    ar.I32(head.scenario.m_Flags);
    ar.I32(head.scenario.m_Step);
    ar.I32(head.scenario.m_Number);
    if constexpr (!TArchive::LOADING) {
        if (countersAt)
            *countersAt = ar.Writer().Size();
    }
    ar.I32(head.idCounter);
    ar.I32(head.boarderNames);
    ar.I32(head.skierNames);
    ar.I32(head.reserved);
    if constexpr (TArchive::LOADING) {
        if (!ar.Ok()) {
            DebugPrintf("CSaveGame::Read: the file ends inside the resort values\n");
            return false;
        }
        // The day phase picks the light colours; the shade step and the phase time count through a phase.
        if (head.dayPhase < DAY_PHASE_DAY || head.dayPhase > DAY_PHASE_DUSK || head.phaseTime < 0 ||
            head.shadeStep < 0 || head.shadeStep > NIGHT_SHADE_STEP) {
            DebugPrintf("CSaveGame::Read: damaged day phase %d (%d ticks, shade %d)\n", head.dayPhase, head.phaseTime,
                        head.shadeStep);
            return false;
        }
        // The counters only grow while the game runs: values past the limit (no game gets near it) would run
        // past the largest id or number a few elements or guests later.
        if (head.idCounter < 0 || head.idCounter > SAVED_COUNTER_LIMIT || head.boarderNames < 0 ||
            head.boarderNames > SAVED_COUNTER_LIMIT || head.skierNames < 0 || head.skierNames > SAVED_COUNTER_LIMIT) {
            DebugPrintf("CSaveGame::Read: damaged counters (next id %d, names %d and %d)\n", head.idCounter,
                        head.boarderNames, head.skierNames);
            return false;
        }
    }
    if (!CResortStats::Serialize(ar, stats)) {
        DebugPrintf("CSaveGame::Read: the resort stats cannot be used\n");
        return false;
    }
    return ar.Ok();
}

// Guests fetched ahead of the one being written, and the room another element's record takes (about 200 bytes;
// lifts with many chairs more, which the margin of the room made takes care of).
constexpr size_t GUEST_PREFETCH_AHEAD = 4;
constexpr size_t ELEMENT_RESERVE_BYTES = 512;

// Touches the cache lines of a guest object so that they arrive before its record is written.
void PrefetchGuest(const CSkier* skier, size_t guestBytes)
{
    const auto* bytes = reinterpret_cast<const char*>(skier);
    for (size_t at = 0; at < guestBytes; at += 64)
        __builtin_prefetch(bytes + at);
}

// The placed elements by saved group, in id order; false when one belongs to no group that can be saved.
bool GroupElements(const CSkiLogicLayer& layer, std::array<std::vector<CCorvaneElement*>, ELEMENT_GROUPS>& groups)
{
    const CElementFactory& factory = GetElementFactory();
    for (CCorvaneElement* element : ById(layer.GetPlacedElements())) {
        if (element == layer.GetEntrance())
            continue; // created anew by every load
        const int32_t group = factory.GroupOf(*element);
        if (group == ELEMENT_NO_RECORD)
            continue;
        if (group < 0 || group >= ELEMENT_GROUPS) {
            DebugPrintf("CSaveGame::Write: element %d (class %d) cannot be saved\n", element->GetElementId(),
                        element->GetClassId());
            return false;
        }
        groups[static_cast<size_t>(group)].push_back(element);
    }
    return true;
}

} // namespace

std::string CSaveGame::SavedGamePath(const std::string& name)
{
    return std::string(SAVED_GAME_FOLDER) + name + SAVED_GAME_EXTENSION;
}

bool CSaveGame::Write(CSkiLogicLayer& layer, CByteWriter& file)
{
    // Nothing changes the resort between the parts here: the guests are written from one list, none looked up.
    CSaveGameWriter writer;
    if (!writer.Begin(layer, file, false))
        return false;
    while (writer.GuestsLeft())
        if (!writer.WriteGuests(SIZE_MAX))
            return false;
    return writer.Finish();
}

CSaveGameWriter::~CSaveGameWriter() { StopWatching(); }

void CSaveGameWriter::StopWatching()
{
    if (m_Watching)
        RemoveCellRecordWatch(this);
    m_Watching = false;
}

void CSaveGameWriter::Cancel()
{
    StopWatching();
    m_File = nullptr;
    m_Layer = nullptr;
}

bool CSaveGameWriter::Begin(CSkiLogicLayer& layer, CByteWriter& file, bool resortMayChange, size_t firstCells)
{
    Cancel();
    m_Guests.clear();
    m_GuestIds.clear();
    m_Listed = false;
    m_NextGuest = 0;
    m_GuestsWritten = 0;
    if (!layer.HasTerrain()) {
        DebugPrintf("CSaveGame::Write: the layer has no terrain\n");
        return false;
    }
    // An element no group holds fails the save before a byte is written (Finish groups them again, as they are
    // then).
    std::array<std::vector<CCorvaneElement*>, ELEMENT_GROUPS> groups;
    if (!GroupElements(layer, groups))
        return false;
    TSavedGameValues head;
    head.header = {SAVED_GAME_VERSION, FILE_KIND_SAVED_GAME};
    head.shadeStep = layer.GetShadeStep();
    head.dayPhase = layer.GetDayPhase();
    head.phaseTime = layer.GetPhaseTime();
    head.params = layer.GetWorldParams();
    head.entrancePrice = layer.GetEntrancePrice();
    head.scenario = layer.GetScenario();
    head.idCounter = GetElementIdCounter();
    head.boarderNames = BoarderNameCounter;
    head.skierNames = SkierNameCounter;
    head.reserved = layer.SavedValues().m_SavedReserved;
    CSaveArchive ar(file);
    if (!SerializeHead(ar, head, *layer.GetStats(), &m_CountersAt))
        return false;
    // Room for the whole file at once: growing a buffer of megabytes copies all of it within one tick (the first
    // save of a large resort took a tick of several milliseconds so). The guests' records are counted as they
    // are; the other elements' vary with their lines, chairs and waypoints, and a half more on the whole leaves
    // room for them and for the guests who arrive while the save is made (room never written is never touched).
    size_t guestBytes = 0;
    for (const auto& [id, skier] : layer.GetSkiers())
        guestBytes += GuestRecordBytes(*skier);
    const size_t estimate = file.Size() + 128 + layer.Heights().size() * sizeof(double) +
                            layer.Cells().size() * CELL_RECORD_BYTES + guestBytes +
                            (layer.GetStaff().size() + layer.GetPlacedElements().size()) * ELEMENT_RESERVE_BYTES;
    file.Reserve(estimate + estimate / 2);
    m_Layer = &layer;
    m_BodyAt = file.Size();
    WriteBody(file);
    m_CellsAt = file.Size();
    m_Cells = layer.Cells().data();
    m_CellCount = layer.Cells().size();
    m_VertexColumns = layer.GetVertexColumns();
    m_VertexRows = layer.GetVertexRows();
    m_NextCell = 0;
    m_ChangedCells.clear();
    m_ResortMayChange = resortMayChange;
    m_Listed = false;
    m_File = &file;
    if (resortMayChange) {
        // Room for every cell, so that noting a change during a tick never allocates.
        m_ChangedBits.assign((m_CellCount + 63) / 64, 0);
        m_ChangedCells.reserve(m_CellCount);
        InstallCellRecordWatch(this);
        m_Watching = true;
    }
    return WriteCells(firstCells);
}

void CSaveGameWriter::WriteBody(CByteWriter& file)
{
    const CSkiLogicLayer& layer = *m_Layer;
    m_Body = CLevelFile::TerrainBodyOf(layer);
    CSaveArchive ar(file);
    CLevelFile::SerializeTerrainBody(ar, m_Body, layer.Heights(), true);
}

bool CSaveGameWriter::BodyChanged() const
{
    const TTerrainBody now = CLevelFile::TerrainBodyOf(*m_Layer);
    const TTerrainBody& was = m_Body;
    const bool sameFields =
        now.cellColumns == was.cellColumns && now.cellRows == was.cellRows &&
        std::equal(std::begin(now.anchor), std::end(now.anchor), std::begin(was.anchor)) &&
        std::equal(std::begin(now.screenOffset), std::end(now.screenOffset), std::begin(was.screenOffset)) &&
        std::memcmp(now.extents, was.extents, sizeof(now.extents)) == 0 && now.selectionState == was.selectionState &&
        std::equal(std::begin(now.zoomTable), std::end(now.zoomTable), std::begin(was.zoomTable)) &&
        now.zoomIndex == was.zoomIndex && std::memcmp(&now.cellSize, &was.cellSize, sizeof(float)) == 0 &&
        std::memcmp(&now.invCellSize, &was.invCellSize, sizeof(float)) == 0 &&
        std::memcmp(&now.heightScale, &was.heightScale, sizeof(float)) == 0 && now.powerOverlay == was.powerOverlay &&
        now.entranceKey == was.entranceKey && now.vertexColumns == was.vertexColumns &&
        now.vertexRows == was.vertexRows;
    if (!sameFields)
        return true;
    // The heights end the body; on a little-endian machine the file holds them as they are in memory.
    if constexpr (std::endian::native != std::endian::little)
        return true;
    const std::vector<double>& heights = m_Layer->Heights();
    const size_t bytes = heights.size() * sizeof(double);
    return bytes > m_CellsAt - m_BodyAt ||
           std::memcmp(m_File->Bytes().data() + m_CellsAt - bytes, heights.data(), bytes) != 0;
}

bool CSaveGameWriter::SameGrid() const
{
    const CSkiLogicLayer& layer = *m_Layer;
    return layer.Cells().data() == m_Cells && layer.Cells().size() == m_CellCount &&
           layer.GetVertexColumns() == m_VertexColumns && layer.GetVertexRows() == m_VertexRows &&
           layer.Heights().size() == static_cast<size_t>(m_VertexColumns) * static_cast<size_t>(m_VertexRows);
}

bool CSaveGameWriter::WriteCells(size_t maxCells)
{
    if (!m_File)
        return false;
    if (!SameGrid()) {
        DebugPrintf("CSaveGame::Write: the terrain was rebuilt while the save was made\n");
        Cancel();
        return false;
    }
    CByteWriter& file = *m_File;
    const size_t end = m_CellCount - m_NextCell > maxCells ? m_NextCell + maxCells : m_CellCount;
    for (size_t i = m_NextCell; i < end; ++i)
        m_Cells[i].Write(file);
    m_NextCell = end;
    if (m_NextCell == m_CellCount) {
        m_CountAt = file.Size();
        file.WriteI32(0); // the number of guests written, known at Finish
    }
    return true;
}

void CSaveGameWriter::CellRecordChanged(const CQuadBucket& cell)
{
    // Only records already written matter: the rest are written as they are at their turn.
    const auto at = reinterpret_cast<uintptr_t>(&cell);
    const auto first = reinterpret_cast<uintptr_t>(m_Cells);
    if (at < first || at >= first + m_NextCell * sizeof(CQuadBucket))
        return;
    const size_t index = (at - first) / sizeof(CQuadBucket);
    uint64_t& word = m_ChangedBits[index / 64];
    const uint64_t bit = uint64_t{1} << (index % 64);
    if (word & bit)
        return;
    word |= bit;
    m_ChangedCells.push_back(static_cast<uint32_t>(index));
}

void CSaveGameWriter::RewriteChangedCells()
{
    if (m_ChangedCells.empty())
        return;
    std::vector<uint8_t>& bytes = m_File->Bytes();
    for (uint32_t index : m_ChangedCells) {
        m_ChangedBits[index / 64] &= ~(uint64_t{1} << (index % 64));
        m_Scratch.Clear();
        m_Cells[index].Write(m_Scratch);
        const std::vector<uint8_t>& record = m_Scratch.Bytes();
        const size_t at = m_CellsAt + index * CELL_RECORD_BYTES;
        std::copy(record.begin(), record.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at));
    }
    m_ChangedCells.clear();
}

bool CSaveGameWriter::WriteGuest(CSkier& skier)
{
    CCorvaneElement& element = *AsElement(&skier);
    if (!element.Write(*m_File, m_Layer)) {
        DebugPrintf("CSaveGame::Write: guest %d cannot be saved\n", element.GetElementId());
        return false;
    }
    ++m_GuestsWritten;
    return true;
}

void CSaveGameWriter::ListGuests()
{
    ById(m_Layer->GetSkiers(), m_Guests);
    if (m_ResortMayChange) {
        m_GuestIds.reserve(m_Guests.size());
        for (const CSkier* skier : m_Guests)
            m_GuestIds.push_back(AsElement(skier)->GetElementId());
    }
    m_LastListedId = m_Guests.empty() ? INT32_MIN : AsElement(m_Guests.back())->GetElementId();
    m_Listed = true;
}

bool CSaveGameWriter::WriteGuests(size_t maxGuests)
{
    if (!m_File || CellsLeft())
        return false;
    if (m_ResortMayChange) {
        if (!SameGrid()) {
            DebugPrintf("CSaveGame::Write: the terrain was rebuilt while the save was made\n");
            Cancel();
            return false;
        }
        // Cells that changed since their records were written are written again now, so that the last share has
        // only the last tick's changes to catch up with.
        RewriteChangedCells();
    }
    // Listed with the first share rather than by Begin, which has the terrain to write.
    if (!m_Listed)
        ListGuests();
    const size_t end = m_Guests.size() - m_NextGuest > maxGuests ? m_NextGuest + maxGuests : m_Guests.size();
    CSkier* const* share = m_Guests.data() + m_NextGuest;
    size_t count = end - m_NextGuest;
    if (m_ResortMayChange) {
        // A guest that left since Begin is not written; its pointer may be gone with it, so each is found by id.
        m_Share.clear();
        for (size_t i = m_NextGuest; i < end; ++i)
            if (CSkier* skier = m_Layer->FindSkier(m_GuestIds[i]))
                m_Share.push_back(skier);
        share = m_Share.data();
        count = m_Share.size();
    }
    m_NextGuest = end;
    const size_t guestBytes = GuestObjectBytes();
    for (size_t i = 0; i < count; ++i) {
        // A guest record is a few hundred bytes from all over the object: fetching the next guests while this
        // one is written hides most of the memory wait, which is most of the cost.
        if (i + GUEST_PREFETCH_AHEAD < count)
            PrefetchGuest(share[i + GUEST_PREFETCH_AHEAD], guestBytes);
        if (!WriteGuest(*share[i]))
            return false;
    }
    return true;
}

bool CSaveGameWriter::Finish()
{
    if (!m_File || CellsLeft())
        return false;
    CSkiLogicLayer& layer = *m_Layer;
    CByteWriter& file = *m_File;
    // Done, however this ends.
    struct TDone
    {
        CSaveGameWriter& writer;
        ~TDone() { writer.Cancel(); }
    } done{*this};
    if (m_ResortMayChange) {
        if (!SameGrid()) {
            DebugPrintf("CSaveGame::Write: the terrain was rebuilt while the save was made\n");
            return false;
        }
        // The terrain as the elements below find it: the records that changed and, when they changed (terrain
        // tools, jumps shaping the ground), the body's fields and heights, of a fixed size on the same grid.
        RewriteChangedCells();
        if (BodyChanged()) {
            m_Scratch.Clear();
            WriteBody(m_Scratch);
            const std::vector<uint8_t>& body = m_Scratch.Bytes();
            if (body.size() != m_CellsAt - m_BodyAt) {
                DebugPrintf("CSaveGame::Write: the terrain body changed its size while the save was made\n");
                return false;
            }
            std::vector<uint8_t>& bytes = file.Bytes();
            std::copy(body.begin(), body.end(), bytes.begin() + static_cast<std::ptrdiff_t>(m_BodyAt));
        }
        StopWatching();
    }
    // Guests that arrived since Begin: ids only grow, so they follow the listed ones in id order, and the
    // elements written below may already name them.
    if (!m_Listed)
        ListGuests();
    if (m_ResortMayChange) {
        std::vector<CSkier*>& arrived = m_Guests;
        arrived.clear();
        for (const auto& [id, skier] : layer.GetSkiers())
            if (id > m_LastListedId)
                arrived.push_back(skier);
        for (CSkier* skier : arrived)
            if (!WriteGuest(*skier))
                return false;
    }
    file.PatchU32(m_CountAt, static_cast<uint32_t>(m_GuestsWritten));
    // The counters as they are now: guests that arrived while the parts were written took ids and names.
    file.PatchU32(m_CountersAt, static_cast<uint32_t>(GetElementIdCounter()));
    file.PatchU32(m_CountersAt + 4, static_cast<uint32_t>(BoarderNameCounter));
    file.PatchU32(m_CountersAt + 8, static_cast<uint32_t>(SkierNameCounter));

    std::array<std::vector<CCorvaneElement*>, ELEMENT_GROUPS> groups;
    if (!GroupElements(layer, groups))
        return false;
    const auto staff = ById(layer.GetStaff());
    file.WriteI32(static_cast<int32_t>(staff.size()));
    for (CStaffMember* member : staff) {
        file.WriteI32(StaffTypeOf(*member));
        CCorvaneElement& element = *AsElement(member);
        if (!element.Write(file, &layer)) {
            DebugPrintf("CSaveGame::Write: staff member %d cannot be saved\n", element.GetElementId());
            return false;
        }
    }
    int32_t counts[ELEMENT_COUNT_SLOTS] = {};
    for (int32_t g = 0; g < ELEMENT_GROUPS; ++g)
        counts[ELEMENT_COUNT_SLOT[g]] = static_cast<int32_t>(groups[static_cast<size_t>(g)].size());
    for (int32_t count : counts)
        file.WriteI32(count);
    for (int32_t g = 0; g < ELEMENT_GROUPS; ++g) {
        for (CCorvaneElement* element : groups[static_cast<size_t>(g)]) {
            if (!element->Write(file, &layer)) {
                DebugPrintf("CSaveGame::Write: element %d of the %s cannot be saved\n", element->GetElementId(),
                            ElementGroupName(g));
                return false;
            }
        }
    }
    return true;
}

bool CSaveGame::ParseHead(const CSkiLogicLayer& layer, CByteReader& file, TSavedGameHead& head)
{
    // Fields older versions lack keep the layer's values; the stats read into a copy, so a damaged record
    // changes nothing.
    head.shadeStep = layer.GetShadeStep();
    head.dayPhase = layer.GetDayPhase();
    head.phaseTime = layer.GetPhaseTime();
    head.params = layer.GetWorldParams();
    head.stats = *layer.GetStats();
    CLoadArchive ar(file);
    if (!SerializeHead(ar, head, head.stats))
        return false;
    return CLevelFile::ReadTerrainBody(file, head.body, true);
}

bool CSaveGame::ReadResidents(CSkiLogicLayer& layer, CByteReader& file, TElementGroupLists& groups)
{
    CLoadArchive ar(file);
    int32_t guests = 0;
    if (!ar.Count(guests, MAX_SAVED_GUESTS, MIN_RECORD_BYTES)) {
        DebugPrintf("CSaveGame::Read: unusable guest count %d\n", guests);
        return false;
    }
    for (int32_t i = 0; i < guests; ++i) {
        CSkier* skier = NewGuestForRecord();
        CCorvaneElement* element = AsElement(skier);
        if (!element->Read(file, &layer) || !file.IsOk()) {
            DebugPrintf("CSaveGame::Read: guest record %d cannot be used\n", i);
            DeleteGuest(skier);
            return false;
        }
        if (!layer.AddSkier(skier)) {
            DebugPrintf("CSaveGame::Read: a second guest with id %d\n", element->GetElementId());
            DeleteGuest(skier);
            return false;
        }
        EnterRecordedCell(element);
    }
    int32_t staffCount = 0;
    if (!ar.Count(staffCount, MAX_SAVED_STAFF, MIN_RECORD_BYTES + 4)) {
        DebugPrintf("CSaveGame::Read: unusable staff count %d\n", staffCount);
        return false;
    }
    for (int32_t i = 0; i < staffCount; ++i) {
        const int32_t type = file.ReadI32();
        CStaffMember* member = file.IsOk() ? NewStaffMemberForRecord(type) : nullptr;
        if (!member) {
            DebugPrintf("CSaveGame::Read: unknown staff type %d\n", type);
            return false;
        }
        CCorvaneElement* element = AsElement(member);
        if (!element->Read(file, &layer) || !file.IsOk()) {
            DebugPrintf("CSaveGame::Read: staff record %d cannot be used\n", i);
            DeleteStaffMember(member);
            return false;
        }
        if (!layer.AddStaff(member)) {
            DebugPrintf("CSaveGame::Read: a second staff member with id %d\n", element->GetElementId());
            DeleteStaffMember(member);
            return false;
        }
        EnterRecordedCell(element);
    }

    int32_t counts[ELEMENT_COUNT_SLOTS] = {};
    for (int32_t& count : counts)
        count = file.ReadI32();
    if (!file.IsOk()) {
        DebugPrintf("CSaveGame::Read: the file ends inside the element counts\n");
        return false;
    }
    int64_t total = 0;
    for (int32_t slot = 0; slot < ELEMENT_COUNT_SLOTS; ++slot) {
        const int32_t count = counts[slot];
        if (count < 0 || count > MAX_SAVED_GROUP_ELEMENTS) {
            DebugPrintf("CSaveGame::Read: unusable element count %d\n", count);
            return false;
        }
        if (slot != ELEMENT_UNUSED_COUNT_SLOT)
            total += count;
    }
    if (!file.CanRead(static_cast<uint64_t>(total), MIN_RECORD_BYTES)) {
        DebugPrintf("CSaveGame::Read: the file is too short for %lld element records\n", static_cast<long long>(total));
        return false;
    }
    const CElementFactory& factory = GetElementFactory();
    for (int32_t g = 0; g < ELEMENT_GROUPS; ++g) {
        const int32_t count = counts[ELEMENT_COUNT_SLOT[g]];
        for (int32_t i = 0; i < count; ++i) {
            CCorvaneElement* element = factory.Create(g, layer);
            if (!element) {
                DebugPrintf("CSaveGame::Read: no element of the %s can be made\n", ElementGroupName(g));
                return false;
            }
            const bool read = element->Read(file, &layer);
            // A structure, jump, half-pipe or race course whose type is gone reads its whole record and refuses
            // it: only it is dropped, the rest of the resort loads. A scenery object whose type is gone (or whose
            // cell is off the grid) is dropped the same way below; its own reader has said why.
            const bool dropsSingly = g == ELEMENT_GROUP_STRUCTURES || g == ELEMENT_GROUP_JUMPS ||
                                     g == ELEMENT_GROUP_HALF_PIPES || g == ELEMENT_GROUP_RACE_COURSES;
            if (!read && file.IsOk() && dropsSingly) {
                DebugPrintf("CSaveGame::Read: record %d of the %s dropped\n", i, ElementGroupName(g));
                delete element;
                continue;
            }
            if (!read && file.IsOk() && g == ELEMENT_GROUP_SCENERY_OBJECTS) {
                delete element;
                continue;
            }
            if (!read || !file.IsOk()) {
                DebugPrintf("CSaveGame::Read: record %d of the %s cannot be used\n", i, ElementGroupName(g));
                delete element;
                return false;
            }
            if (!layer.AddElement(element)) {
                DebugPrintf("CSaveGame::Read: a second element with id %d\n", element->GetElementId());
                delete element;
                return false;
            }
            groups[static_cast<size_t>(g)].push_back(element);
        }
    }
    return true;
}

bool CSaveGame::Read(CSkiLogicLayer& layer, CByteReader& file)
{
    TSavedGameHead head;
    if (!ParseHead(layer, file, head))
        return false;
    const TTerrainBody& body = head.body;

    // From here the layer holds the file's resort; anything that fails gives the old one back.
    CLayerBackup backup(layer);
    layer.SavedValues().m_ShadeStep = head.shadeStep;
    layer.SavedValues().m_DayPhase = head.dayPhase;
    layer.SavedValues().m_PhaseTime = head.phaseTime;
    layer.SetWorldParams(head.params);
    layer.SetScenario(head.scenario);
    layer.SavedValues().m_SavedReserved = head.reserved;
    BoarderNameCounter = head.boarderNames;
    SkierNameCounter = head.skierNames;
    *layer.GetStats() = head.stats;
    layer.GetStats()->m_PrecipitationFactor = head.params.m_PrecipitationFactor;
    layer.Play().SetPickFx(body.extents[0]);
    layer.Play().SetPickFy(body.extents[1]);
    layer.Play().SetShowGrid(body.powerOverlay != 0);
    layer.SavedValues().m_EntranceKey = body.entranceKey;
    CLevelFile::ApplyTerrainBody(layer, body, file, false);
    for (CQuadBucket& cell : layer.Cells())
        layer.RefreshPathTextures(cell);

    const int32_t idCounter = head.idCounter;
    SetElementIdCounter(idCounter);
    CCorvaneElement* entrance = layer.CreateEntrance(body.entranceKey);
    // The new entrance sells at its item cost until it is given the saved game's price.
    layer.SetEntrancePrice(head.entrancePrice);

    TElementGroupLists groups;
    if (!ReadResidents(layer, file, groups))
        return false;
    const CElementFactory& factory = GetElementFactory();

    // The entrance of the game that wrote the file had id 1 and saved references name it so; the entrance made
    // here takes that id when nothing in the file holds it.
    if (entrance && entrance->GetElementId() != ENTRANCE_ELEMENT_ID && !layer.FindSkier(ENTRANCE_ELEMENT_ID) &&
        !layer.FindElement(ENTRANCE_ELEMENT_ID) && !layer.FindStaff(ENTRANCE_ELEMENT_ID) &&
        !layer.FindEquipment(ENTRANCE_ELEMENT_ID)) {
        layer.Registries().m_PlacedElements.Erase(entrance->GetElementId(), entrance);
        entrance->m_ElementId = ENTRANCE_ELEMENT_ID;
        layer.Registries().m_PlacedElements.Insert(entrance);
    }
    // New elements must never take an id from the file, and the ids they take must not run out.
    int32_t nextId = std::max(idCounter, ENTRANCE_ELEMENT_ID + 1);
    auto above = [&nextId](const auto& map) {
        for (const auto& [id, element] : map)
            if (id < INT32_MAX)
                nextId = std::max(nextId, id + 1);
    };
    above(layer.GetPlacedElements());
    above(layer.GetSkiers());
    above(layer.GetStaff());
    above(layer.GetEquipment());
    if (nextId > SAVED_COUNTER_LIMIT) {
        DebugPrintf("CSaveGame::Read: element id %d is past the limit\n", nextId - 1);
        return false;
    }
    SetElementIdCounter(nextId);

    // Fix-up, structures first, then lifts, jumps and run markers.
    static constexpr int32_t FIXUP_ORDER[ELEMENT_GROUPS] = {
        ELEMENT_GROUP_STRUCTURES,   ELEMENT_GROUP_CHAIR_LIFTS, ELEMENT_GROUP_ROPE_TOWS,
        ELEMENT_GROUP_GONDOLAS,     ELEMENT_GROUP_JUMPS,       ELEMENT_GROUP_HALF_PIPES,
        ELEMENT_GROUP_RACE_COURSES, ELEMENT_GROUP_RUN_MARKERS, ELEMENT_GROUP_SCENERY_OBJECTS};
    for (int32_t g : FIXUP_ORDER)
        for (CCorvaneElement* element : groups[static_cast<size_t>(g)])
            factory.ResolveReferences(*element, layer);

    layer.RebuildCellMarks();
    layer.UpdatePowerCoverage();
    CResortStats& s = *layer.GetStats();
    s.UpdateLiftRunScore(layer);
    TRatingInput input;
    layer.GatherRatingInput(input);
    s.UpdateRating(input);
    // Assigning each run marker and jump its nearest lift is the facilities' (their fix-up above).
    for (CQuadBucket& cell : layer.Cells())
        layer.RefreshMogulOverlay(cell);
    if (CAvalancheManager* avalanches = layer.GetAvalancheManager())
        avalanches->FindProneCells(layer.Cells().data(), layer.GetColumns(), layer.GetRows(), layer.GetVertexArray(),
                                   layer.GetVertexColumns(), layer.GetVertexRows());
    layer.FinishLoad();
    layer.BuildQuadTree();
    if (CSkiWorld* world = layer.GetSkiWorld())
        world->m_Paused = false;
    backup.Discard();
    return true;
}

bool CSaveGame::SaveFile(CSkiLogicLayer& layer, const std::string& name)
{
    if (!CLevelFile::IsValidFileName(name)) {
        DebugPrintf("CSaveGame::SaveFile: refused the file name '%s'\n", name.c_str());
        return false;
    }
    CByteWriter file;
    if (!Write(layer, file))
        return false;
    // An autosave still in flight for the same file would put the older resort over this one.
    const std::string path = SavedGamePath(name);
    if (const CSlicedSaveFile* autosave = layer.GetAutosaveInFlight(); autosave && autosave->Path() == path)
        layer.AbortAutosave();
    return CLevelFile::WriteFileSafely(SAVED_GAME_FOLDER, path, file.Bytes());
}

bool CSlicedSaveFile::Begin(CSkiLogicLayer& layer, const std::string& name, size_t sliceGuests, size_t sliceCells)
{
    Abort();
    if (!CLevelFile::IsValidFileName(name)) {
        DebugPrintf("CSlicedSaveFile::Begin: refused the file name '%s'\n", name.c_str());
        return false;
    }
    // The buffer the flush thread wrote from is taken back once the thread has let it go; one it still holds (a
    // save aborted meanwhile) stays its own.
    if (m_Sent && m_Sent.use_count() == 1)
        m_File.Bytes() = std::move(*m_Sent);
    m_Sent.reset();
    m_File.Clear();
    m_SliceGuests = std::max<size_t>(sliceGuests, 1);
    m_SliceCells = std::max<size_t>(sliceCells, 1);
    if (!m_Save.Begin(layer, m_File, true, m_SliceCells))
        return false;
    // A small resort is made whole at once: the file is then the resort of this tick.
    const bool whole = !m_Save.CellsLeft() && layer.GetSkiers().size() <= m_SliceGuests;
    if (whole && (!m_Save.WriteGuests(m_SliceGuests) || !m_Save.Finish())) {
        m_Save.Cancel();
        return false;
    }
    const std::string path = CSaveGame::SavedGamePath(name);
    if (!CreateDirectoryPath(SAVED_GAME_FOLDER)) {
        DebugPrintf("Could not create the folder '%s'\n", SAVED_GAME_FOLDER);
        m_Save.Cancel();
        return false;
    }
    if (!m_Writer.Open(path)) {
        DebugPrintf("Could not write '%s'; the previous file is kept\n", path.c_str());
        m_Save.Cancel();
        return false;
    }
    m_Path = path;
    m_Serialising = !whole;
    m_InFlight = true;
    return true;
}

bool CSlicedSaveFile::FinishBytes()
{
    if (m_Save.CellsLeft())
        return m_Save.WriteCells(m_SliceCells);
    if (!m_Save.WriteGuests(m_SliceGuests))
        return false;
    if (m_Save.GuestsLeft())
        return true;
    if (!m_Save.Finish())
        return false;
    m_Serialising = false;
    return true;
}

CSlicedSaveFile::EStep CSlicedSaveFile::Step()
{
    if (!m_InFlight)
        return EStep::Failed;
    if (m_Serialising) {
        if (!FinishBytes()) {
            DebugPrintf("Could not save '%s'; the previous file is kept\n", m_Path.c_str());
            Abort();
            return EStep::Failed;
        }
        return EStep::Writing;
    }
    if (!m_Sent) {
        // The bytes go to the flush thread whole: the write, the sync and the rename are its, and each tick only
        // asks whether they are over.
        m_Sent = std::make_shared<std::vector<uint8_t>>(std::move(m_File.Bytes()));
        m_File.Clear();
        if (!m_Writer.StartBackgroundCommit(m_Sent)) {
            DebugPrintf("Could not write '%s'; the previous file is kept\n", m_Path.c_str());
            Abort();
            return EStep::Failed;
        }
        return EStep::Writing;
    }
    const EFlushState state = m_Writer.PollCommit();
    if (state == EFlushState::Pending)
        return EStep::Writing;
    m_InFlight = false;
    if (state == EFlushState::Failed) {
        DebugPrintf("Could not write '%s'; the previous file is kept\n", m_Path.c_str());
        return EStep::Failed;
    }
    return EStep::Committed;
}

void CSlicedSaveFile::Abort()
{
    m_Save.Cancel();
    m_Writer.Abort();
    m_InFlight = false;
    m_Serialising = false;
}
