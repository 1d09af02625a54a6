// The named sound cues: the interface and game sounds many parts of the game play, each a resource id found by
// file name from the cue file.
#pragma once

#include <array>
#include <cstdint>

class CResourceLibrary;

constexpr int32_t SOUND_CUE_COUNT = 17;
constexpr const char* SOUND_CUE_FILE = "\\data\\sounds\\sounds.ini";
constexpr const char* SOUND_CUE_SECTION = "Sounds";
// A cue's value is read into a buffer of this size (longer names are cut).
constexpr uint32_t SOUND_CUE_NAME_BUFFER = 200;

// The cue numbers.
enum ESoundCue : int32_t {
    CUE_CANT_PLACE_STRUCTURE = 0,
    CUE_PLACING_STRUCTURE = 1,
    CUE_DESTROY_STRUCTURE = 2,
    CUE_PLACING_SKIER = 3,
    CUE_PICKUP_SKIER = 4,
    CUE_UI_DOWNCLICK = 5,
    CUE_UI_ROLLOVER = 6,
    CUE_UI_CANT_CLICK_HERE = 7,
    CUE_UI_POPUP_MENU = 8,
    CUE_WEATHER_RAIN = 9,
    CUE_WEATHER_SNOW = 10,
    CUE_WEATHER_AVALANCHE_START = 11,
    CUE_WEATHER_AVALANCHE_CONTINUOUS = 12,
    CUE_MACHINE_GROOMER = 13,
    CUE_TERRAIN_CHOP_TREES = 14,
    CUE_INGAME_ROLLOVER = 15,
    CUE_INGAME_DOWNCLICK = 16,
};

class CSoundCueTable
{
public:
    CSoundCueTable();
    CSoundCueTable(const CSoundCueTable&) = delete;
    CSoundCueTable& operator=(const CSoundCueTable&) = delete;
    ~CSoundCueTable();

    // Reads the cue file from the current directory and finds every cue in the game world's library.
    void Load();
    void Load(const CResourceLibrary& library);
    // The resource id of a cue; -1 outside 0..16 or for a cue the file or the library does not have.
    int32_t GetCue(int32_t cue) const;
    // The cue file's key of a cue, or null outside 0..16.
    static const char* GetCueKey(int32_t cue);

private:
    std::array<int32_t, SOUND_CUE_COUNT> m_Cues;
};

// The cue table the program runs with (null until start-up installs one).
CSoundCueTable* GetSoundCueTable();
void SetSoundCueTable(CSoundCueTable* table);
