// The resort's grooming and snowmaking machines. A maintenance shop makes them, the terrain tools hand them cells,
// and each drives to its nearest waiting cell, works it and goes on to the next.
#pragma once

#include "scene/ParticleSystem.h"
#include "world/CorvaneElement.h"

#include <cstdint>
#include <vector>

class CResortModel;
class CSpriteCachedMesh;

constexpr int32_t MACHINE_GROOMER = 0;
constexpr int32_t MACHINE_SNOWMAKER = 1;
constexpr const char* GROOMER_MESH = "data/scenery/people/groomer/groomer.mesh";
constexpr const char* SNOWMAKER_MESH = "data/scenery/people/snowmaker/blower.mesh";
constexpr const char* GROOMER_NAME = "Grooming Machine";
constexpr const char* SNOWMAKER_NAME = "Snowmaking Machine";
// The snow each kind throws while it works.
constexpr const char* GROOMER_SPRAY = "data/particles/GroomerSnow.psys";
constexpr const char* SNOWMAKER_SPRAY = "data/particles/SnowmakerJet.psys";
// The two service buildings that speed the machines up (names matched as prefixes).
constexpr const char* SERVICE_STATION_NAME = "Service Station";
constexpr const char* MAINTENANCE_GARAGE_NAME = "Maintenance Garage";
// How often a tick looks again for those buildings.
constexpr float MACHINE_RATE_REREAD_ODDS = 0.01f;
constexpr float MACHINE_BASE_WORK = 1.0f;
constexpr float MACHINE_BASE_SPEED = 0.2f;
constexpr float MACHINE_GARAGE_WORK = 2.0f;
constexpr float MACHINE_GARAGE_SPEED = 0.4f;
constexpr float MACHINE_STATION_WORK = 4.0f;
constexpr float MACHINE_STATION_SPEED = 0.8f;
constexpr uint32_t MACHINE_OUTLINE_COLOUR = 0xff00ff00u;

// The working values every machine shares: snow wear removed per tick and world units driven per tick.
struct TMachineRates
{
    float work = MACHINE_BASE_WORK;
    float speed = MACHINE_BASE_SPEED;
};
TMachineRates& MachineRates();
// The volume offset (hundredths of a decibel) of a machine's engine at overhead zoom level 0..2.
int32_t MachineEngineVolume(int32_t zoom);

class CTerrainEquipment : public CCorvaneElement
{
public:
    // kind 0 grooms, 1 makes snow; the mesh of the kind comes from the layer's sprite registry.
    explicit CTerrainEquipment(int32_t kind, CResortModel* layer = nullptr);
    ~CTerrainEquipment() override;

    // Registers both machine meshes with the layer's sprite registry (at level start).
    static void LoadMeshes(CResortModel* layer);
    // Makes one machine of each kind and registers them with the layer's terrain machines.
    static void CreatePair(CResortModel* layer);

    // False for no cell or one already listed; otherwise listed in cell-index order and taken out of the tools'
    // hands (its groomable or snowmakeable flag cleared) while it waits.
    bool AddTarget(CQuadBucket* cell);
    // The listed cell nearest by column and row distance (the lower index among equals), taken off the list; a
    // machine more than a cell away in either direction is put on it at once. None when nothing is listed.
    CQuadBucket* PickNearestTarget();
    // The service buildings of the resort set the shared work rate and speed.
    static void ReadRates(CResortModel* layer);

    bool Tick(CResortModel* layer) override;
    bool Draw(CMeshRenderer* renderContext) override;
    bool DrawOverlay(CMeshRenderer* renderContext, SurfaceInfo* target, int32_t shadeLevel) override;
    // Starts, retunes or stops the engine sound; true when the machine was not drawn this frame.
    bool EndFrame(bool zoomChanged) override;
    CSpriteCachedMesh* GetMesh() override { return m_Mesh; }
    void DrawEffects(CMeshRenderer* renderContext) override;
    bool HasEffects() const override { return m_Spray.GetLiveCount() > 0; }
    const CParticleSystem& GetSpray() const { return m_Spray; }

    int32_t GetKind() const { return m_Kind; }
    const std::vector<CQuadBucket*>& Targets() const { return m_Targets; }
    CQuadBucket* GetTarget() const { return m_Target; }
    uint32_t GetTickCounter() const { return m_TickCounter; }
    // The animation frame drawn now (tick counter mod the mesh's frames per direction).
    int32_t AnimationFrame() const;

    CResortModel* m_Layer = nullptr;

private:
    uint32_t CellFlag() const;
    // Onto the cell under the machine; true when that is the target.
    bool EnterCellUnder();

    int32_t m_Kind = MACHINE_GROOMER;
    CSpriteCachedMesh* m_Mesh = nullptr;
    std::vector<CQuadBucket*> m_Targets;
    CQuadBucket* m_Target = nullptr;
    uint32_t m_TickCounter = 0;
    // Bound on the first tick when the data has it; it blows while the machine has a target.
    CParticleSystem m_Spray;
    bool m_SprayTried = false;
};
