// Loading sound samples for the resource library.
#include "core/SoundSampleLoader.h"

#include "core/DebugPrintf.h"
#include "core/SoundSample.h"
#include "core/WaveFile.h"
#include "core/WholeFile.h"

// Reads a whole file, parses it as WAV and returns a heap-allocated CSoundSample, which Unload
// deletes; an unreadable, unparsable or empty file gives null.
void* CSoundSampleLoader::Load(const char* path, int32_t& type, const TResourceLoadContext& context)
{
    size_t size = 0;
    uint8_t* bytes = LoadWholeFile(path, &size);
    if (!bytes)
        return nullptr;
    CWaveFile wave;
    const bool parsed = wave.Parse(bytes, size, path ? path : "");
    // Freed before the result is tested, so the failure return below has no bytes left to clean
    // up.
    FreeWholeFile(bytes);
    if (!parsed || wave.IsEmpty()) {
        if (parsed)
            DebugPrintf("CSoundSampleLoader: '%s' holds no sound\n", path);
        return nullptr;
    }
    auto* sample = new CSoundSample();
    sample->SetWave(std::move(wave), path);
    return sample;
}

void CSoundSampleLoader::Unload(void* object, int32_t type) { delete static_cast<CSoundSample*>(object); }
