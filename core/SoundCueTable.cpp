// The sound cue table, read from the cue file.
#include "core/SoundCueTable.h"

#include "core/DebugPrintf.h"
#include "core/ResourceLibrary.h"
#include "core/WorldServices.h"
#include "platform/IniFile.h"

namespace {

// Turns sound cue numbers into resource ids. Load reads a sound name for each key from the cue
// file and looks it up in the resource library, and GetCue then answers from the stored ids. The
// installed table is a global pointer that does not own it.
CSoundCueTable* g_SoundCueTable = nullptr;

// Indexed by cue number, so the rows must follow ESoundCue.
constexpr const char* CUE_KEYS[SOUND_CUE_COUNT] = {
    "cant_place_structure",
    "placing_structure",
    "destroy_structure",
    "placing_skier",
    "pickup_skier",
    "ui_downclick",
    "ui_rollover",
    "ui_cant_click_here",
    "ui_popup_menu",
    "weather_rain",
    "weather_snow",
    "weather_avalanche_start",
    "weather_avalanche_continuous",
    "machine_groomer",
    "terrain_chop_trees",
    "ingame_rollover",
    "ingame_downclick",
};

// The order the keys are read in.
constexpr int32_t LOAD_ORDER[SOUND_CUE_COUNT] = {11, 12, 9, 10, 0, 1, 2, 5, 6, 7, 8, 13, 14, 3, 4, 15, 16};

} // namespace

CSoundCueTable* GetSoundCueTable() { return g_SoundCueTable; }
void SetSoundCueTable(CSoundCueTable* table) { g_SoundCueTable = table; }

// -1 stands for no sound; CSoundMan::Play refuses it, so a cue asked for before Load is silent.
CSoundCueTable::CSoundCueTable() { m_Cues.fill(-1); }

CSoundCueTable::~CSoundCueTable()
{
    // A different table installed in the meantime stays in place.
    if (g_SoundCueTable == this)
        g_SoundCueTable = nullptr;
}

// Without a world or library the stored ids stay as they were.
void CSoundCueTable::Load()
{
    IWorldServices* world = GetWorldServices();
    if (world && world->GetResourceLibrary())
        Load(*world->GetResourceLibrary());
}

void CSoundCueTable::Load(const CResourceLibrary& library)
{
    for (int32_t cue : LOAD_ORDER) {
        char name[SOUND_CUE_NAME_BUFFER];
        IniReadString(SOUND_CUE_SECTION, CUE_KEYS[cue], "", name, sizeof(name), SOUND_CUE_FILE);
        m_Cues[static_cast<size_t>(cue)] = library.Find(name);
        // An empty name goes unreported; a name that was read but not found is logged.
        if (name[0] && m_Cues[static_cast<size_t>(cue)] < 0)
            DebugPrintf("CSoundCueTable: [%s] %s=%s names no loaded sound\n", SOUND_CUE_SECTION, CUE_KEYS[cue], name);
    }
}

int32_t CSoundCueTable::GetCue(int32_t cue) const
{
    // Negative cues are refused as well as those above the table.
    if (cue < 0 || cue >= SOUND_CUE_COUNT)
        return -1;
    return m_Cues[static_cast<size_t>(cue)];
}

const char* CSoundCueTable::GetCueKey(int32_t cue)
{
    return cue >= 0 && cue < SOUND_CUE_COUNT ? CUE_KEYS[cue] : nullptr;
}
