// The markers that float over facilities in the overhead view: an animated wrench over a broken structure or lift,
// a no-power symbol over a structure that needs power and has none. A marker holds only its element's id and
// shows or hides itself every frame from the element's state; a keeper layer of the heads-up display puts markers
// up and takes them down as the structures report their conditions.
// The markers of a kind draw from one art pack, loaded by the first marker up and freed with the last: a resort
// with many broken structures would otherwise hold a decoded copy of the pack for each.
#pragma once

#include "world/UISkiActionLayer.h"

#include <cstdint>
#include <map>
#include <memory>

class CSpriteAnim;
class CSpriteSet;
class CUISprite;
struct TVector3;

constexpr const char* WRENCH_MARKER_PACK = "data/ui/highlevel_statistics/highlevel_statistics.bin";
constexpr const char* NO_POWER_MARKER_PACK = "data/ui/no_power/no_power.bin";
constexpr int32_t MARKER_ZOOM_LEVELS = 4;
// The wrench plays at half speed.
constexpr float WRENCH_PLAYBACK_RATE = 0.5f;

// The marker sprite of a zoom level: the largest picture for the nearest zoom (zoom 0 shows sprite 4).
int32_t MarkerSpriteForZoom(int32_t zoom);

class CStructureMarker : public CUISkiActionLayer
{
public:
    enum EKind { BROKEN, NO_POWER };
    CStructureMarker(EKind kind, int32_t elementId);
    ~CStructureMarker() override;

    void OnAdded(bool announce) override;
    void Draw(CMeshRenderer* renderContext, SurfaceInfo** view) override;

    int32_t GetElementId() const { return m_ElementId; }
    EKind GetKind() const { return m_Kind; }
    // The sprite shown at the last draw (-1: none, the marker drew nothing).
    int32_t GetShownSprite() const { return m_Shown; }
    // The art pack the marker draws from, shared with the other markers of its kind (null before it is added).
    std::shared_ptr<const CSpriteSet> GetArt() const { return m_Art; }

private:
    // Whether the element needs the marker now, and the point it stands over.
    bool Anchor(TVector3& point) const;
    // Takes the marker's widgets down and gives its sprite instances back to the shared pack.
    void DropSprites();

    EKind m_Kind;
    int32_t m_ElementId;
    int32_t m_Shown = -1;
    CUISprite* m_Sprites[MARKER_ZOOM_LEVELS] = {};
    CSpriteAnim* m_Anims[MARKER_ZOOM_LEVELS] = {};
    std::shared_ptr<CSpriteSet> m_Art;
};

class CStructureBroken : public CStructureMarker
{
public:
    explicit CStructureBroken(int32_t elementId) : CStructureMarker(BROKEN, elementId) {}
};

class CStructureNoPower : public CStructureMarker
{
public:
    explicit CStructureNoPower(int32_t elementId) : CStructureMarker(NO_POWER, elementId) {}
};

// Puts a marker up over every structure of the level that reports a breakdown or a power cut and takes it down
// when the condition ends or the structure goes.
class CStructureMarkerKeeper : public CUISkiActionLayer
{
public:
    ~CStructureMarkerKeeper() override;
    void Update(float dt) override;
    int32_t GetMarkerCount() const { return static_cast<int32_t>(m_Broken.size() + m_NoPower.size()); }

private:
    std::map<int32_t, CStructureMarker*> m_Broken;
    std::map<int32_t, CStructureMarker*> m_NoPower;
};
