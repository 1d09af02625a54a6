// The views of a sprite-cached mesh, shared by the game and the sprite baker so that both order, count and pose them
// alike: the view-direction sets, texture-animation tracks, the frame count per direction and the pose of a frame.
#pragma once

#include "core/Vector3.h"

#include <cstdint>
#include <string>
#include <vector>

class CMesh;
class CMeshInstance;

// A texture-animation track (a mesh node of type 50001): which material shows which texture resource in each frame.
struct TTextureTrack
{
    std::string name;
    int32_t material = 0;
    std::vector<int32_t> textures;
};

constexpr size_t TEXTURE_TRACK_NAME_SIZE = 64;
// No track has more frames than this.
constexpr int32_t MAX_TEXTURE_TRACK_FRAMES = 1024;

// The tracks of the mesh's type-50001 nodes; a node whose record is short or whose count runs past its data is
// skipped.
std::vector<TTextureTrack> ReadTextureTracks(const CMesh& mesh);
// The bytes of a track record (for the mesh tools).
std::vector<uint8_t> WriteTextureTrack(const TTextureTrack& track);

// Frames per direction: the track frame count for an animated mesh with more than one, else ceil(length x rate) of
// the instance's animation controller, else the mesh's frame count; at least 1.
int32_t SpriteFrameCount(CMeshInstance& instance, bool animated, int32_t trackFrames);
// Poses the instance for a frame number below the count: at frame x time per frame on its controller, else at time 0
// with the mesh frame set.
void PoseSpriteFrame(CMeshInstance& instance, float frame, int32_t frameCount);

// A long timeline baked at every step-th frame: the sampled count ceil(timeline / step), the timeline position a
// sampled frame is posed at (spread evenly over the whole timeline), and the sampled frame that shows a timeline
// position (the last sample at or before it). A count that covers the timeline maps every position to itself.
int32_t SampledFrameCount(int32_t timeline, int32_t step);
float SampledFramePosition(int32_t sampled, int32_t count, int32_t timeline);
int32_t SampledFrameIndex(float position, int32_t count, int32_t timeline);

// View-direction sets: a mode (0..6) selects 1, 2, 4, 8, 16, 32 or 17 directions.
constexpr int32_t SPRITE_MODE_COUNT = 7;
constexpr int32_t SPRITE_DEFAULT_MODE = 2;

// The view-direction set of a mode: D unit vectors (sin a, cos a, 0); D = 0 for an invalid mode (with
// "Invalid Look Direction" on the debug output).
int32_t GetLookDirections(int32_t mode, const TVector3** table);
// The index of the table entry nearest to v (squared distance); on a tie the later entry (laterWins) or the earlier.
int32_t NearestLookDirection(const TVector3* table, int32_t count, const TVector3& v, bool laterWins);
// The direction index the sprite drawing uses: the nearest entry, turned by the view's quarter turns r.
int32_t SpriteDirectionIndex(int32_t nearest, int32_t directions, int32_t viewDirection);
