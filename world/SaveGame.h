// The saved game: a running resort. After the header come the day phase, the world parameters, the entrance's
// price, the scenario, the id and name counters, the resort stats, the level's terrain body (with the terrain
// tools' extents, the power overlay switch and the entrance definition), the guests, the staff (each record after
// its staff type), ten element counts and the element records by group. References between elements are ids,
// turned back into pointers once everything is read.
//
// Version 4 is written; 1 to 4 are read (4 adds the shade step, 3 the day phase, 2 the world parameters).
#pragma once

#include "core/ByteWriter.h"
#include "platform/Files.h"
#include "terrain/QuadBucket.h"
#include "world/ElementFactory.h"
#include "world/LevelFile.h"
#include "world/ResortStats.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CByteReader;
class CCorvaneElement;
class CSkier;
class CSkiLogicLayer;

constexpr int32_t SAVED_GAME_VERSION = 4;
// The largest next element id and guest name number a saved game may hold.
constexpr int32_t SAVED_COUNTER_LIMIT = 0x40000000;
constexpr const char* SAVED_GAME_FOLDER = "data\\saved_games\\";
constexpr const char* SAVED_GAME_EXTENSION = ".sav";
constexpr const char* ENTRANCE_NAME = "Reduv Ori Rova";
// Limits on the counts a file gives, far above what a resort reaches.
constexpr int32_t MAX_SAVED_GUESTS = 100000;
constexpr int32_t MAX_SAVED_STAFF = 10000;
constexpr int32_t MAX_SAVED_GROUP_ELEMENTS = 65536;
// Every record starts with at least a version word.
constexpr size_t MIN_RECORD_BYTES = 4;

// The saved game's header and resort values, the fields before its stats record.
struct TSavedGameValues
{
    TFileHeader header;
    int32_t shadeStep = 0;
    int32_t dayPhase = 0;
    int32_t phaseTime = 0;
    TWorldParams params;
    int32_t entrancePrice = 0;
    TScenarioRecord scenario;
    int32_t idCounter = 0;
    int32_t boarderNames = 0;
    int32_t skierNames = 0;
    int32_t reserved = 0;
};

// What a saved game gives before its guests: read and checked before anything of the layer changes.
struct TSavedGameHead : TSavedGameValues
{
    CResortStats stats;
    TTerrainBody body;
};

// The placed elements a saved game gave, by group, in file order.
using TElementGroupLists = std::array<std::vector<CCorvaneElement*>, ELEMENT_GROUPS>;

class CSaveGame
{
public:
    // The whole saved game of the layer; false when an element cannot be saved (nothing would be written).
    static bool Write(CSkiLogicLayer& layer, CByteWriter& file);
    // Reads a saved game into the layer. On false the layer is as it was before the call.
    static bool Read(CSkiLogicLayer& layer, CByteReader& file);
    // The steps of Read. ParseHead reads the header through the terrain body, fields older versions lack taken
    // from the layer; it changes nothing outside head.
    static bool ParseHead(const CSkiLogicLayer& layer, CByteReader& file, TSavedGameHead& head);
    // The guests, the staff and the placed elements that follow the terrain body, registered in the layer (a
    // terrain of the file's size) and listed by group; references stay ids. On false the layer holds what was
    // registered up to there.
    static bool ReadResidents(CSkiLogicLayer& layer, CByteReader& file, TElementGroupLists& groups);

    // "data\saved_games\" + name + ".sav", written through a temporary file, so a failed save keeps the old one.
    static bool SaveFile(CSkiLogicLayer& layer, const std::string& name);
    static std::string SavedGamePath(const std::string& name);
};

// The saved game written in parts, for a save spread over ticks: Begin writes the header, the terrain body's
// fields and heights and the first cell records, WriteCells the next cell records, WriteGuests lists the guests
// (the first time) and writes the next of them, Finish the rest. The resort may change between the parts when Begin
// is told so. The terrain in the file is the terrain of Finish: a cell record that changed after it was written is
// written again (by the next part), and Finish writes the body's fields and heights again; a terrain rebuilt to
// another grid fails the save. A guest that left before its turn is not written, guests that arrived are written
// after the listed ones, the guest count and the id and name counters are those of Finish, and the staff and the
// elements are written whole by Finish. So the counts match the records, the cells carry the marks, trees and
// heights of the elements the file holds, the elements name only guests it holds, and a resort that did not change
// gives the bytes of a one-shot write. Guest records written earlier may name an element or guest gone since; a
// load resolves such ids to nothing, as the running game does.
class CSaveGameWriter : private ICellRecordWatch
{
public:
    CSaveGameWriter() = default;
    ~CSaveGameWriter() override;
    CSaveGameWriter(const CSaveGameWriter&) = delete;
    CSaveGameWriter& operator=(const CSaveGameWriter&) = delete;

    // False, with nothing written after the failure, when the layer cannot be saved. Writes up to firstCells cell
    // records.
    bool Begin(CSkiLogicLayer& layer, CByteWriter& file, bool resortMayChange, size_t firstCells = SIZE_MAX);
    // Writes up to maxCells more cell records (the guest count's place follows the last); false when the terrain
    // was rebuilt since Begin.
    bool WriteCells(size_t maxCells);
    bool CellsLeft() const { return m_File && m_NextCell < m_CellCount; }
    // Writes up to maxGuests more of the listed guests, once the cells are written; false when a record cannot be
    // written.
    bool WriteGuests(size_t maxGuests);
    bool GuestsLeft() const { return m_File && (CellsLeft() || !m_Listed || m_NextGuest < m_Guests.size()); }
    // The arrived guests, the staff and the elements; false when a record cannot be written. The writer is then
    // done (true or false) until the next Begin.
    bool Finish();
    // Stops the save being made (its bytes stay as they are).
    void Cancel();

private:
    void ListGuests();
    bool WriteGuest(CSkier& skier);
    bool SameGrid() const;
    void WriteBody(CByteWriter& file);
    // Whether the body's fields or heights differ from those written.
    bool BodyChanged() const;
    // Writes again the cell records that changed since they were written.
    void RewriteChangedCells();
    void CellRecordChanged(const CQuadBucket& cell) override;
    void StopWatching();

    CSkiLogicLayer* m_Layer = nullptr;
    CByteWriter* m_File = nullptr;
    bool m_ResortMayChange = false;
    bool m_Listed = false;
    // The guests listed by the first share in id order (and their ids, for a resort that may change), the next to
    // write.
    std::vector<CSkier*> m_Guests;
    std::vector<int32_t> m_GuestIds;
    std::vector<CSkier*> m_Share;
    size_t m_NextGuest = 0;
    int32_t m_LastListedId = 0;
    int32_t m_GuestsWritten = 0;
    // Where the guest count and the id counter are in the file.
    size_t m_CountAt = 0;
    size_t m_CountersAt = 0;
    // The terrain body: where its fields and its cell records begin, the grid it was written from, the next cell
    // to write, and the cells written already whose records changed since (each once, marked in a bit set).
    TTerrainBody m_Body;
    size_t m_BodyAt = 0;
    size_t m_CellsAt = 0;
    const CQuadBucket* m_Cells = nullptr;
    size_t m_CellCount = 0;
    int32_t m_VertexColumns = 0;
    int32_t m_VertexRows = 0;
    size_t m_NextCell = 0;
    bool m_Watching = false;
    std::vector<uint64_t> m_ChangedBits;
    std::vector<uint32_t> m_ChangedCells;
    CByteWriter m_Scratch;
};

// How much of the file a commit replaced is freed per call (the commit's own call included).
constexpr size_t SAVE_TIDY_BYTES = 1024 * 1024;

// Guests serialised per call while a sliced save makes its bytes (a few hundred microseconds per thousand).
constexpr size_t SAVE_SLICE_GUESTS = 1500;
// Cell records serialised per call (about 25 ns each): a 256 x 256 terrain in four calls.
constexpr size_t SAVE_SLICE_CELLS = 16384;

// A saved game made over several calls, so that no single frame carries the whole save, and written off the
// simulation thread. Begin writes the header, the terrain heights and the first sliceCells cell records (and, for a
// resort of up to sliceCells cells and sliceGuests guests, the rest of the bytes: the resort as it stands then) and
// opens the temporary file; while bytes are still to be made each Step serialises the next sliceCells cells or
// sliceGuests guests, the last share with the staff and the elements. The step after that hands the bytes to the
// background flush (platform/Files.h), which writes them, syncs the file, renames it over the previous one and
// syncs the folder; the next steps only ask whether that is over (a failed write, sync or rename fails the save):
// no Step touches the disk. Until the rename the previous file is untouched; a save aborted or destroyed before it
// removes its temporary file and no rename follows. The layer must outlive the save in flight (it owns it).
class CSlicedSaveFile
{
public:
    enum class EStep { Writing, Committed, Failed };

    // Serialises the layer's saved game for "data\saved_games\" + name + ".sav" and opens its temporary file.
    // False, with nothing in flight, when the name is refused, the resort cannot be saved or the file not made.
    bool Begin(CSkiLogicLayer& layer, const std::string& name, size_t sliceGuests = SAVE_SLICE_GUESTS,
               size_t sliceCells = SAVE_SLICE_CELLS);
    // Serialises the next cells or guests, or hands the bytes to the flush thread, or asks how it went; Writing
    // until the file is in place. Failed (and nothing in flight) when a record, the write, the sync or the rename
    // fails, the terrain was rebuilt meanwhile, or nothing was in flight.
    EStep Step();
    void Abort();

    // The flush thread removes the file the rename replaced (freeing it inside the rename takes milliseconds for a
    // large save); should the writer keep it instead, Tidy frees up to bytes more of it per call.
    bool Tidying() const { return m_Writer.HasReplaced(); }
    void Tidy(size_t bytes) { m_Writer.DropReplaced(bytes); }

    bool InFlight() const { return m_InFlight; }
    // Whether all the bytes are made (Bytes is the whole file then).
    bool Serialised() const { return m_InFlight && !m_Serialising; }
    // Whether the bytes are with the flush thread (the next Steps only ask whether the file is in place).
    bool HandedOver() const { return m_InFlight && m_Sent != nullptr; }
    const std::vector<uint8_t>& Bytes() const { return m_Sent ? *m_Sent : m_File.Bytes(); }
    const std::string& Path() const { return m_Path; }

private:
    bool FinishBytes();

    // Written into again by every save: a resort's save is megabytes, and growing a new buffer each time costs
    // as much as the serialising.
    CByteWriter m_File;
    CSaveGameWriter m_Save;
    std::string m_Path;
    size_t m_SliceGuests = SAVE_SLICE_GUESTS;
    size_t m_SliceCells = SAVE_SLICE_CELLS;
    // The bytes as handed to the flush thread, which holds them until it has written them.
    std::shared_ptr<std::vector<uint8_t>> m_Sent;
    bool m_InFlight = false;
    bool m_Serialising = false;
    CAtomicFileWriter m_Writer;
};
