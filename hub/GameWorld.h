// The single world of the program: the layer stack, the objects by id, the cameras, the spatial index, lights and
// fog, and the services the layers reach through it.
#pragma once

#include "core/InputEvent.h"
#include "core/MessageReceiver.h"
#include "core/Octree.h"
#include "core/WorldServices.h"

#include <cstdint>
#include <list>
#include <string>
#include <unordered_map>
#include <vector>

class CGameObject;
class CGameActionLayer;
class CGenericCam;
class CObserverCam;
class CMeshRenderer;
class CLightSet;
class CLight;
class CFogParams;
class CRenderTargetList;
class CContactEffects;
class CFontCache;
class CGlobalArt;
class CMouseCursor;
class CInputMan;
class CSoundMan;
class CResourceLibrary;
class CTickList;
class CSessionManager;
class CPlayer;
class INetTransport;
class CMeshInstance;
struct SurfaceInfo;
struct TBox;

constexpr uint32_t WORLD_REGISTRY_BUCKETS = 100;
constexpr uint32_t NETWORK_REPORT_INTERVAL_MS = 10000;

class CGameWorld : public CMessageReceiver, public IWorldServices
{
public:
    CGameWorld(void* window, void* instance);
    ~CGameWorld() override;
    CGameWorld(const CGameWorld&) = delete;
    CGameWorld& operator=(const CGameWorld&) = delete;

    // Virtual operations, in their slot order.
    void ReceiveMessage(int32_t sender, TMessageHeader* message) override;
    void HandleSystemMessage(const int32_t* words) override;
    virtual void Reserved() {}
    virtual void DrawOverlay(CMeshRenderer* renderContext, SurfaceInfo** view);
    virtual void DrawEndOfFrame(CMeshRenderer* renderContext, SurfaceInfo** view) {}
    virtual void EnvironmentNuke();
    virtual void HandlePlayerDisconnect(int32_t player);
    virtual CGameObject* CreateObject(uint8_t objectType);

    void Reset();
    void SetResourceLibrary(CResourceLibrary* library);
    CResourceLibrary* GetResourceLibrary() const override { return m_ResourceLibrary; }
    const std::string& GetBaseDirectory() const override { return m_BaseDirectory; }
    void Tick(float dt);
    void Draw(CMeshRenderer* renderContext);

    // Layers.
    void AddLayer(CGameActionLayer* layer);
    void InsertLayerAtBottom(CGameActionLayer* layer);
    void InsertLayer(CGameActionLayer* layer);
    bool BringLayerIntoFocus();
    void MarkAllLayersDeleted();
    bool HasLayers() const { return !m_Layers.empty(); }
    std::vector<CGameActionLayer*> CopyLayers() const { return m_Layers; }
    const std::vector<CGameActionLayer*>& GetLayers() const { return m_Layers; }

    // Cameras.
    int32_t AddCamera(CGenericCam* camera);
    void SetCurrentCamera(int32_t index);
    CGenericCam* GetCurrentCamera();
    int32_t GetCameraCount() const { return static_cast<int32_t>(m_Cameras.size()); }
    // Camera index of the list; none outside it.
    CGenericCam* GetCamera(int32_t index) const
    {
        return index >= 0 && index < GetCameraCount() ? m_Cameras[static_cast<size_t>(index)] : nullptr;
    }
    int32_t GetCurrentCameraIndex() const { return m_CurrentCamera; }

    // Lights.
    void AddLight(CLight* light);
    void RemoveLight(CLight* light);
    void InvalidateLightingInBox(const TBox& box);

    // Window.
    void SetWindow(void* window, void* instance);
    void* GetWindow() const { return m_Window; }
    int32_t GetClientWidth() const;
    int32_t GetClientHeight() const;
    int32_t GetViewWidth() const override;
    int32_t GetViewHeight() const override;
    void SetRenderContext(CMeshRenderer* renderContext) { m_RenderContext = renderContext; }
    CMeshRenderer* GetRenderContext() const { return m_RenderContext; }
    void SetInputMan(CInputMan* inputMan) { m_InputMan = inputMan; }
    CInputMan* GetInputMan() const { return m_InputMan; }
    void SetSoundMan(CSoundMan* soundMan) { m_SoundMan = soundMan; }
    CSoundMan* GetSoundMan() const { return m_SoundMan; }
    CFontCache* GetFontCache() const { return m_FontCache; }
    CMouseCursor* GetMouseCursor() const { return m_MouseCursor; }
    CGlobalArt* GetGlobalArt() const { return m_GlobalArt; }
    CLightSet* GetLightSet() const { return m_LightSet; }
    CFogParams* GetFogParams() const { return m_FogParams; }
    CTickList* GetTickList() const { return m_TickList; }
    // The contact effects and the puff system; null while the world has no library.
    CContactEffects* GetContactEffects() const { return m_ContactEffects; }
    COctree& GetOctree() { return m_Octree; }

    // Messages and objects.
    TMessageHeader* AllocMessage(uint32_t size);
    void SendMessage(int32_t to, TMessageHeader* message, bool reliable, bool last);
    int32_t AddObject(CGameObject* object, int32_t id);
    int32_t RegisterObject(CGameObject* object, int32_t id);
    CGameObject* FindObject(int32_t id) const;
    // The ids of the registered objects, ascending.
    std::vector<int32_t> GetRegisteredIds() const;
    CSessionManager* GetSessionManager() const;
    void DeleteRegisteredObjects();
    void SetNetworkMode(int32_t mode);
    int32_t GetNetworkMode() const { return m_NetworkMode; }
    // The host transport of server mode, null in the other modes.
    INetTransport* GetServerTransport() const { return m_Server; }
    int32_t GetNextId() const { return m_NextId; }
    const std::list<CGameObject*>& GetFirstList() const { return m_FirstList; }
    const std::list<CGameObject*>& GetSecondList() const { return m_SecondList; }

    void* m_Window = nullptr;
    void* m_Instance = nullptr;
    float m_Dt = 0.0f;
    int32_t m_NetworkMode = 0;
    double m_WorldClock = 0.0;                     // seconds of simulated time
    int32_t m_WorldStamp = 0;                      // ticks run; copied into object messages as the sender's stamp
    CResourceLibrary* m_ResourceLibrary = nullptr; // not owned
    // Resource paths that are not found as given are looked up under this folder's data tree (empty: as given).
    std::string m_BaseDirectory;

protected:
    COctree m_Octree;
    CLightSet* m_LightSet = nullptr;
    CFogParams* m_FogParams = nullptr;
    CRenderTargetList* m_RenderTargets = nullptr;
    CInputMan* m_InputMan = nullptr;
    CSoundMan* m_SoundMan = nullptr; // not owned
    CContactEffects* m_ContactEffects = nullptr;
    CTickList* m_TickList = nullptr;
    CFontCache* m_FontCache = nullptr;
    CMouseCursor* m_MouseCursor = nullptr;
    CGlobalArt* m_GlobalArt = nullptr;

    std::list<CGameObject*> m_SecondList;
    std::list<CGameObject*> m_FirstList;
    int32_t m_NextId = 1;
    std::unordered_map<int32_t, CGameObject*> m_Registry;

    std::vector<CGameActionLayer*> m_Layers; // bottom first
    int32_t m_TickIndex = 0;
    // The tick's input, kept so that its room is reused from tick to tick.
    std::vector<TInputEvent> m_TickEvents;

    std::vector<CGenericCam*> m_Cameras;
    int32_t m_CurrentCamera = 0;

    std::vector<uint8_t> m_MessageBuffer;

    CMeshInstance* m_MeshInstance = nullptr;
    std::vector<CMeshInstance*> m_SceneryInstances;

    CMeshRenderer* m_RenderContext = nullptr;

    INetTransport* m_Client = nullptr;
    INetTransport* m_Server = nullptr;
    uint32_t m_LastNetworkReport = 0;
    uint32_t m_LastNetworkCounts[4] = {};

public:
    // Mouse state written by the window procedure and the frame loop.
    uint8_t m_MouseOverUI = 0;      // the modal flag: cleared every tick, set by UI layers the pointer is on
    uint8_t LeftButtonDownFlag = 0; // left held
    uint8_t m_RightButtonDown = 0;  // right held
    uint8_t m_LeftClick = 0;
    uint8_t m_RightClick = 0;
    int32_t m_PointerX = 0;
    int32_t m_PointerY = 0;
    int32_t m_LastClickX = 0;
    int32_t m_LastClickY = 0;
    uint8_t m_WheelForward = 0;
    uint8_t m_WheelBack = 0;

private:
    void InsertLayerAt(size_t index, CGameActionLayer* layer);
    void NetworkReport(float dt);
    // Replicated objects are kept in the second list: updated every tick, deleted once marked for deletion.
    void UpdateReplicatedObjects(float dt);
    // The local objects of the second list (shrapnel and other effects nobody else sees) are updated every tick too
    // and deleted once marked.
    void UpdateLocalObjects(float dt);
};

CGameWorld* GetGameWorld();
// The input manager the layers of a world ask for keys and the pointer: the world's own, else the program's.
CInputMan& InputOf(const CGameWorld* world);
void SetGameWorld(CGameWorld* world);
COctree* GetWorldEnvironment();
int32_t GetNetworkMode();
// The object of a resource through the world's library, loaded on demand; null without a world or library.
void* GetResourceObject(int32_t id);
