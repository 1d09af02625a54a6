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
#include "world/ElementFactory.h"
#include "world/LevelFile.h"
#include "world/ResortStats.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

class CByteReader;
class CCorvaneElement;
class CSkier;
class CSkiLogicLayer;

constexpr int32_t SAVED_GAME_VERSION = 4;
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
struct TSavedGameValues {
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
struct TSavedGameHead : TSavedGameValues {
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

// The saved game written in parts, for a save spread over ticks: Begin writes the header and the terrain body,
// WriteGuests lists the guests (the first time) and writes the next of them, Finish the rest. The resort may change between the parts
// when Begin is told so: a guest that left before its turn is not written, guests that arrived are written after
// the listed ones, the guest count and the id and name counters are those of Finish, and the staff and the
// elements are written whole by Finish. So the counts match the records, the elements name only guests the file
// holds, and a resort that did not change gives the bytes of a one-shot write. Guest records written earlier may
// name an element or guest gone since; a load resolves such ids to nothing, as the running game does.
class CSaveGameWriter
{
public:
    // False, with nothing written after the failure, when the layer cannot be saved.
    bool Begin(CSkiLogicLayer& layer, CByteWriter& file, bool resortMayChange);
    // Writes up to maxGuests more of the listed guests; false when a record cannot be written.
    bool WriteGuests(size_t maxGuests);
    bool GuestsLeft() const { return m_File && (!m_Listed || m_NextGuest < m_Guests.size()); }
    // The arrived guests, the staff and the elements; false when a record cannot be written. The writer is then
    // done (true or false) until the next Begin.
    bool Finish();

private:
    void ListGuests();
    bool WriteGuest(CSkier& skier);

    CSkiLogicLayer* m_Layer = nullptr;
    CByteWriter* m_File = nullptr;
    bool m_ResortMayChange = false;
    bool m_Listed = false;
    // The guests listed by the first share in id order (and their ids, for a resort that may change), the next to write.
    std::vector<CSkier*> m_Guests;
    std::vector<int32_t> m_GuestIds;
    std::vector<CSkier*> m_Share;
    size_t m_NextGuest = 0;
    int32_t m_LastListedId = 0;
    int32_t m_GuestsWritten = 0;
    // Where the guest count and the id counter are in the file.
    size_t m_CountAt = 0;
    size_t m_CountersAt = 0;
};

// How much of the file a commit replaced is freed per call (the commit's own call included).
constexpr size_t SAVE_TIDY_BYTES = 1024 * 1024;

// Guests serialised per call while a sliced save makes its bytes (a few hundred microseconds per thousand).
constexpr size_t SAVE_SLICE_GUESTS = 1500;

// A saved game written over several calls, so that no single frame carries the whole save. Begin writes the
// header and the terrain body (and, for a resort of up to sliceGuests guests, the rest of the bytes: the resort as
// it stands then) and opens the temporary file; while bytes are still to be made each Step serialises the next
// sliceGuests guests, the last share with the staff and the elements. Then each Step writes the next slice and
// hands it to the disk, the step after the last slice waits for the disk (flush and sync) and the one after that
// renames (and frees the first piece of the file it replaced; Tidy frees the rest over the next calls). Until that
// commit the previous file is untouched; a save aborted or destroyed before it removes its
// temporary file. The layer must outlive the save in flight (it owns it).
class CSlicedSaveFile
{
public:
    enum class EStep { Writing, Committed, Failed };

    // Serialises the layer's saved game for "data\saved_games\" + name + ".sav" and opens its temporary file.
    // False, with nothing in flight, when the name is refused, the resort cannot be saved or the file not made.
    bool Begin(CSkiLogicLayer& layer, const std::string& name, size_t sliceGuests = SAVE_SLICE_GUESTS);
    // Serialises the next guests, or writes up to sliceBytes more (at least one byte), or syncs, or commits;
    // Writing until the commit. Failed (and nothing in flight) when a record, a write, the sync or the commit
    // fails, or when nothing was in flight.
    EStep Step(size_t sliceBytes);
    void Abort();

    // After a commit, the file it replaced is freed a piece per call (freeing it whole inside the rename takes
    // milliseconds for a large save); Tidy frees up to bytes more of it.
    bool Tidying() const { return m_Writer.HasReplaced(); }
    void Tidy(size_t bytes) { m_Writer.DropReplaced(bytes); }

    bool InFlight() const { return m_InFlight; }
    // Whether all the bytes are made (Bytes is the whole file then).
    bool Serialised() const { return m_InFlight && !m_Serialising; }
    size_t Written() const { return m_Written; }
    const std::vector<uint8_t>& Bytes() const { return m_File.Bytes(); }
    const std::string& Path() const { return m_Path; }

private:
    bool FinishBytes();

    // Written into again by every save: a resort's save is megabytes, and growing a new buffer each time costs
    // as much as the serialising.
    CByteWriter m_File;
    CSaveGameWriter m_Save;
    std::string m_Path;
    size_t m_SliceGuests = SAVE_SLICE_GUESTS;
    size_t m_Written = 0;
    bool m_InFlight = false;
    bool m_Serialising = false;
    bool m_Synced = false;
    CAtomicFileWriter m_Writer;
};
