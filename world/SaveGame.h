// The saved game: a running resort. After the header come the day phase, the world parameters, the entrance's
// price, the scenario, the id and name counters, the resort stats, the level's terrain body (with the terrain
// tools' extents, the power overlay switch and the entrance definition), the guests, the staff (each record after
// its staff type), ten element counts and the element records by group. References between elements are ids,
// turned back into pointers once everything is read.
//
// Version 4 is written; 1 to 4 are read (4 adds the shade step, 3 the day phase, 2 the world parameters).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class CByteReader;
class CByteWriter;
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

class CSaveGame
{
public:
    // The whole saved game of the layer; false when an element cannot be saved (nothing would be written).
    static bool Write(CSkiLogicLayer& layer, CByteWriter& file);
    // Reads a saved game into the layer. On false the layer is as it was before the call.
    static bool Read(CSkiLogicLayer& layer, CByteReader& file);

    // "data\saved_games\" + name + ".sav", written through a temporary file, so a failed save keeps the old one.
    static bool SaveFile(CSkiLogicLayer& layer, const std::string& name);
    static std::string SavedGamePath(const std::string& name);
};
