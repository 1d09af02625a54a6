// Every user and machine setting: renderer and display mode, detail values, volumes, mouse, network budget and the
// input bindings, kept in "settings.bin".
#pragma once

#include "core/DisplayDescription.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class CInputMan;

constexpr int32_t SETTINGS_VERSION = 27;
constexpr int32_t SETTINGS_DEFAULT_ACTION_COUNT = 49;
// A file with more actions than this is taken as damaged.
constexpr int32_t MAX_SETTINGS_ACTIONS = 256;
constexpr int32_t SETTINGS_DEVICE_COUNT = 5; // 0 unused, 1 keyboard, 2 mouse, 3 and 4 joysticks
constexpr size_t SETTINGS_HEADER_BYTES = 80; // everything before the binding table
constexpr size_t SETTINGS_BYTES_PER_ACTION = SETTINGS_DEVICE_COUNT * 4;
constexpr const char* SETTINGS_FILE_NAME = "settings.bin";

constexpr uint32_t QUALITY_FEATURE_BIT0 = 0x1;
constexpr uint32_t QUALITY_FEATURE_BITS_0_TO_2 = 0x7;

// Test results above these (ms) or memory below these (bytes) choose the lower presets.
constexpr int32_t PERFORMANCE_LOW_TIME_MS = 9;
constexpr int32_t PERFORMANCE_MEDIUM_TIME_MS = 5;
constexpr uint64_t PERFORMANCE_LOW_MEMORY_BYTES = 36000000;
constexpr uint64_t PERFORMANCE_MEDIUM_MEMORY_BYTES = 70000000;
constexpr int PERFORMANCE_TIMING_RUNS = 10;

// The display block: 52 bytes at offset 4 of the file, and what the rasterizers are set up with.
struct TSettingsDisplay
{
    float detailLevel = 1.0f;             // 0 low, 0.5 medium, 1 high
    float detailValues[4] = {1, 1, 1, 1}; // detail values 2 to 5
    float textureDetail = 1.0f;           // textures skip (1 - this) x 2 mip levels
    uint32_t qualityFlags = 0;
    uint8_t fullScreen = 1;
    int32_t width = 640;
    int32_t height = 480;
    int32_t depth = 16;
    int32_t adapter = 0;
    int32_t renderer = 1; // 0 hardware, 1 software

    // The detail level, the four detail values and the texture detail become 1.
    void SetDefaultDetail();
    // The same six values become 0.
    void SetLowDetail();
    TDisplayDescription ToDescription() const;
};

class CSettings
{
public:
    // No file is touched here: the instance exists before start-up loads it.
    CSettings();
    virtual ~CSettings() = default;

    // Empties the input manager's bindings, gives it the sensitivities and one binding per non-zero entry.
    virtual void ApplyBindings(CInputMan& input) const;
    // The code bound to the action on the device; 0 for none and for a device or action outside the table.
    virtual int32_t GetBinding(int32_t device, int32_t action) const;
    // With exclusive, an action holding the same code on that device takes this action's previous code.
    virtual void SetBinding(int32_t device, int32_t action, int32_t code, bool exclusive);
    // The hardware display probe (OpenGL through the platform): fills adapter, depth, full screen, size, renderer.
    virtual bool ProbeDirect3D();
    virtual void PerformanceTest();
    // Reads the settings file; a missing, damaged or outdated one gives the defaults, which are saved.
    virtual void Load();
    virtual void SetDefaultBindings();
    virtual bool Save();
    virtual int32_t GetVersion() const { return SETTINGS_VERSION; }
    virtual void LoadDefault() { Load(); }
    // False (and nothing but the version changed) for another version or a damaged file.
    virtual bool Deserialize(const uint8_t* bytes, size_t size);
    virtual void Serialize(std::vector<uint8_t>& out) const;

    void ResetToDefaults();

    // The test time of the timing runs: the largest and the next largest result dropped, the rest averaged.
    static int32_t PerformanceTestTime(const int32_t* results, int count);
    // Chooses and applies the low, medium or high preset.
    void ApplyPerformancePreset(uint64_t memoryBytes, int32_t testTimeMs);

    void SetFileName(const std::string& name) { m_FileName = name; }
    const std::string& GetFileName() const { return m_FileName; }
    int32_t GetActionCount() const { return m_ActionCount; }
    float GetSignedSensitivity() const { return m_InvertMouse ? -m_MouseSensitivity : m_MouseSensitivity; }

    int32_t m_Version = SETTINGS_VERSION;
    TSettingsDisplay m_Display;
    float m_EffectVolume = 1.0f;
    float m_MusicVolume = 1.0f;
    uint8_t m_DefaultOnByte = 1; // kept in the file at offset 64
    uint8_t m_InvertMouse = 0;
    float m_MouseSensitivity = 0.5f;
    int32_t m_BandwidthBudget = 100000; // bytes per second
    int32_t m_ActionCount = SETTINGS_DEFAULT_ACTION_COUNT;
    std::vector<int32_t> m_Bindings; // action x 5 + device

private:
    // Values a damaged or hand-edited file may hold that would break the readers of the settings.
    void SanitizeLoaded();

    std::string m_FileName = SETTINGS_FILE_NAME;
};

// The settings the program runs with: the installed instance, or defaults while none is installed.
CSettings* GetSettings();
void SetSettings(CSettings* settings);
// Whether a code can be bound on the device (keyboard virtual keys, mouse buttons and axes, joystick buttons and
// axis directions).
bool IsValidBindingCode(int32_t device, int32_t code);
