// The game world: layer stack, objects and messages, cameras, lights, tick and draw.
#include "hub/GameWorld.h"

#include "core/BoundedObject.h"
#include "core/Box.h"
#include "core/Camera.h"
#include "core/DebugPrintf.h"
#include "core/InputMan.h"
#include "core/ResourceLibrary.h"
#include "core/SoundMan.h"
#include "hub/GameActionLayer.h"
#include "hub/GenericCam.h"
#include "hub/GlobalArt.h"
#include "hub/MouseCursor.h"
#include "hub/ObserverCam.h"
#include "hub/SessionLink.h"
#include "hub/TickList.h"
#include "physics/CollisionObject.h"
#include "platform/Clock.h"
#include "platform/Window.h"
#include "render/RasterizerInterface.h"
#include "render/SurfaceInfo.h"
#include "scene/AttachObject.h"
#include "scene/ContactEffects.h"
#include "scene/FogParams.h"
#include "scene/Light.h"
#include "scene/LightSet.h"
#include "scene/MeshRenderer.h"
#include "scene/ParticleSystemManager.h"
#include "scene/RenderTargetList.h"
#include "ui/kit/FontCache.h"

#include <algorithm>
#include <cstring>

namespace {

// Holds what lives in one running world and drives it frame by frame: Tick advances the state and
// Draw shows it. Tick passes input down the layer stack from the top and then to the camera, and
// after that updates the tick list, the registered objects and the local list. Replicated objects
// are registered under an id and reached by messages; the others sit in two plain lists. Layers,
// registered objects and second-list objects are removed by a flag that a later tick acts on.
// Reset empties the world and starts it again with a new session object.
CGameWorld* g_GameWorld = nullptr;
// Session, player and team types are reached through this link. It may be null, in which case the
// world creates no objects by type and finds no session manager.
ISessionLink* g_SessionLink = nullptr;

// Objects the world inserts into its octree go in with these flags and creation depth.
constexpr int32_t OCTREE_INSERT_FLAGS = 7;
constexpr int32_t OCTREE_CREATE_DEPTH = 3;
// Objects in the octree whose flags carry this bit are owned elsewhere and survive the environment reset.
constexpr uint32_t BOUNDED_OWNED_ELSEWHERE = 0x80000;

} // namespace

ISessionLink* GetSessionLink() { return g_SessionLink; }
void SetSessionLink(ISessionLink* link) { g_SessionLink = link; }

CGameWorld* GetGameWorld() { return g_GameWorld; }

// Prefers the input manager of the given world and falls back to the global one, which must exist
// whenever the world is null or has none.
CInputMan& InputOf(const CGameWorld* world)
{
    return world && world->GetInputMan() ? *world->GetInputMan() : *GetInputMan();
}
void SetGameWorld(CGameWorld* world)
{
    g_GameWorld = world;
    SetWorldServices(world);
}
COctree* GetWorldEnvironment() { return g_GameWorld ? &g_GameWorld->GetOctree() : nullptr; }
int32_t GetNetworkMode() { return g_GameWorld ? g_GameWorld->GetNetworkMode() : 0; }

void* GetResourceObject(int32_t id)
{
    if (!g_GameWorld || !g_GameWorld->GetResourceLibrary())
        return nullptr;
    return g_GameWorld->GetResourceLibrary()->Get(id);
}

CGameWorld::CGameWorld(void* window, void* instance)
{
    m_Registry.reserve(WORLD_REGISTRY_BUCKETS);
    m_Window = window;
    m_Instance = instance;
    // The world becomes the global one before its parts are built, so code called from here on
    // already finds it through GetGameWorld.
    SetGameWorld(this);
    m_LightSet = new CLightSet();
    m_LightSet->m_Octree = &m_Octree;
    m_FogParams = new CFogParams();
    m_RenderTargets = new CRenderTargetList();
    m_FontCache = new CFontCache();
    m_GlobalArt = new CGlobalArt();
    m_GlobalArt->Load();
    m_MouseCursor = new CMouseCursor();
    m_LastNetworkReport = PlatformTimeMs();
    // Comes last because the reset works on the light set made above. Inside a constructor its
    // virtual call to EnvironmentNuke reaches this class's own version.
    Reset();
}

CGameWorld::~CGameWorld()
{
    // Layers go first, while the objects and services they may refer to still exist.
    for (CGameActionLayer* layer : m_Layers)
        delete layer;
    m_Layers.clear();
    // The environment reset is virtual, but a derived world is gone by now: the base one runs here.
    CGameWorld::EnvironmentNuke();
    // These outlive the environment reset, which still clears the light set.
    delete m_RenderTargets;
    delete m_LightSet;
    delete m_FogParams;
    delete m_FontCache;
    delete m_MouseCursor;
    delete m_GlobalArt;
    delete m_Client;
    delete m_Server;
    // If another world has become the global one in the meantime, it stays so.
    if (g_GameWorld == this)
        SetGameWorld(nullptr);
    CParticleSystemManager& particles = GetParticleSystemManager();
    // The particle manager outlives the world and may still point at its octree, which is a member
    // and disappears with it.
    if (particles.GetOctree() == &m_Octree) {
        particles.SetOctree(nullptr);
        particles.SetLightSet(nullptr);
        particles.SetView(nullptr, nullptr);
    }
}

void CGameWorld::Reset()
{
    SetGameWorld(this);
    EnvironmentNuke();
    // EnvironmentNuke has just set the next id to 1 and the network mode to 1, so the session
    // object receives id 1, where GetSessionManager looks for it. It must therefore be registered
    // before anything else. If registration is refused, it still belongs to this method and is
    // deleted.
    if (CGameObject* session = CreateObject(1)) {
        session->SetFlags(true, false, false, false, false, false, false);
        if (RegisterObject(session, -1) == 0)
            delete session;
    }
    // Both were deleted by the reset above and come back only when there is a library.
    if (m_ResourceLibrary) {
        m_ContactEffects = new CContactEffects(m_ResourceLibrary);
        m_TickList = new CTickList();
    }
    m_MeshInstance = nullptr;
    TBox unit;
    unit.FromPoints(TVector3{0, 0, 0}, TVector3{1, 1, 1});
    m_Octree.Init(unit);
    m_CurrentCamera = 0;
}

void CGameWorld::SetResourceLibrary(CResourceLibrary* library)
{
    m_ResourceLibrary = library;
    // The effects are bound to the library they were built with, so a new library needs a new set.
    // The tick list is not touched here; Reset creates it.
    delete m_ContactEffects;
    m_ContactEffects = new CContactEffects(library);
}

void CGameWorld::EnvironmentNuke()
{
    // A bounded object leaves the octree before it is deleted; otherwise the tree queries further
    // down would return a pointer to freed memory.
    for (std::list<CGameObject*>* list : {&m_SecondList, &m_FirstList}) {
        for (CGameObject* object : *list) {
            if (auto* bounded = dynamic_cast<CBoundedObject*>(object))
                m_Octree.RemoveObject(bounded);
            delete object;
        }
        list->clear();
    }
    DeleteRegisteredObjects();
    // Numbering starts over so that the next session object can be id 1 again.
    m_NextId = 1;

    // What is still in the tree was in neither list nor the registry, for example lights. The
    // query fills a separate vector, so objects can be removed from the tree while the loop runs.
    std::vector<CBoundedObject*> remaining;
    m_Octree.QueryAll(&remaining, 0);
    for (CBoundedObject* object : remaining) {
        if ((object->m_Flags & BOUNDED_OWNED_ELSEWHERE) == 0) {
            m_Octree.RemoveObject(object);
            delete object;
        }
    }
    remaining.clear();
    // The second query only checks the result: objects owned elsewhere are expected to remain, and
    // others are counted and reported.
    m_Octree.QueryAll(&remaining, 0);
    size_t leftover = 0;
    for (CBoundedObject* object : remaining)
        if ((object->m_Flags & BOUNDED_OWNED_ELSEWHERE) == 0)
            ++leftover;
    if (leftover > 0)
        DebugPrintf("Error in Environment Nuke! - %d objects remaining!", static_cast<int>(leftover));

    // FIXME: delete the scenery mesh instances here once meshes exist; nothing creates them yet.
    m_SceneryInstances.clear();
    m_MeshInstance = nullptr;

    for (CGenericCam* camera : m_Cameras)
        delete camera;
    m_Cameras.clear();

    delete m_ContactEffects;
    m_ContactEffects = nullptr;
    delete m_TickList;
    m_TickList = nullptr;

    if (m_SoundMan)
        m_SoundMan->ReleaseSoundResources();

    // Returning to mode 1 shuts down and deletes whichever transport was open. The objects are
    // already gone by then.
    SetNetworkMode(1);
    if (m_LightSet)
        m_LightSet->Clear();
    if (m_RenderContext && m_RenderContext->m_Rasterizer)
        m_RenderContext->m_Rasterizer->ReleaseAllTextures();
    if (g_SessionLink)
        g_SessionLink->ClearItemTypes();
    // Objects load again on their next request; the names and ids stay.
    if (m_ResourceLibrary)
        m_ResourceLibrary->UnloadAll();
}

void CGameWorld::HandleSystemMessage(const int32_t* words)
{
    if (!words)
        return;
    // A first word of 0 announces a disconnect, with the player in the second word, so such a
    // message needs at least two words. Other values only leave a debug line.
    if (words[0] != 0)
        DebugPrintf("oh you\n");
    else
        HandlePlayerDisconnect(words[1]);
}

void CGameWorld::HandlePlayerDisconnect(int32_t player)
{
    DebugPrintf("CGameWorld: Handling Player Disconnect...\n");
    // A session manager that is not null implies a link, so the link needs no test of its own.
    if (CSessionManager* session = GetSessionManager())
        g_SessionLink->HandlePlayerDisconnect(session, player);
}

CGameObject* CGameWorld::CreateObject(uint8_t objectType)
{
    // The new object is not registered yet, so the caller owns it until RegisterObject accepts it.
    return g_SessionLink ? g_SessionLink->CreateObject(objectType) : nullptr;
}

// ---- Layers ----------------------------------------------------------------------------------------------------

void CGameWorld::InsertLayerAt(size_t index, CGameActionLayer* layer)
{
    if (!layer)
        return;
    // An index past the end is cut to the size of the stack and so appends: index 9 in a stack of
    // 3 becomes 3.
    m_Layers.insert(m_Layers.begin() + static_cast<std::ptrdiff_t>(std::min(index, m_Layers.size())), layer);
}

void CGameWorld::AddLayer(CGameActionLayer* layer)
{
    if (!layer)
        return;
    InsertLayerAt(m_Layers.size(), layer);
    // The layer is already in the stack when it hears of it, so OnAdded can itself change the
    // stack.
    layer->OnAdded(true);
    DebugPrintf("Adding Layer\n");
}

void CGameWorld::InsertLayerAtBottom(CGameActionLayer* layer)
{
    if (!layer)
        return;
    InsertLayerAt(0, layer);
    // A layer slid in under the one being ticked keeps the walk on the same layer.
    if (m_TickIndex < static_cast<int32_t>(m_Layers.size()) - 1 && m_TickIndex >= 0 && m_Layers.size() > 1)
        ++m_TickIndex;
    layer->OnAdded(true);
    DebugPrintf("Adding Layer\n");
}

void CGameWorld::InsertLayer(CGameActionLayer* layer)
{
    if (!layer)
        return;
    // During the layer walk this puts the new layer directly above the one being ticked. The walk
    // runs downward, so the newcomer gets its first update in the next tick. An index outside the
    // stack puts it on top.
    if (m_TickIndex < static_cast<int32_t>(m_Layers.size()) && m_TickIndex >= 0)
        InsertLayerAt(static_cast<size_t>(m_TickIndex) + 1, layer);
    else
        InsertLayerAt(m_Layers.size(), layer);
    DebugPrintf("Adding Layer\n");
    layer->OnAdded(true);
}

bool CGameWorld::BringLayerIntoFocus()
{
    // Works on the layer at the tick index, so it is meant to be called from a layer's own tick.
    // It returns false when that layer is already on top or the index names none.
    if (m_TickIndex < 0 || m_TickIndex >= static_cast<int32_t>(m_Layers.size()) - 1)
        return false;
    CGameActionLayer* layer = m_Layers[static_cast<size_t>(m_TickIndex)];
    m_Layers.erase(m_Layers.begin() + m_TickIndex);
    m_Layers.push_back(layer);
    DebugPrintf("Bringing Layer Into Focus\n");
    --m_TickIndex;
    return true;
}

void CGameWorld::MarkAllLayersDeleted()
{
    // Nothing is freed here, so a layer may call this from its own update. Draw skips marked
    // layers at once, and the walk in Tick deletes them.
    for (CGameActionLayer* layer : m_Layers)
        layer->m_Flags |= OBJECT_PENDING_DELETE;
}

// ---- Cameras ---------------------------------------------------------------------------------------------------

int32_t CGameWorld::AddCamera(CGenericCam* camera)
{
    m_Cameras.push_back(camera);
    // The index is what SetCurrentCamera expects. The world owns the camera from here on and
    // deletes it in the environment reset.
    return static_cast<int32_t>(m_Cameras.size()) - 1;
}

void CGameWorld::SetCurrentCamera(int32_t index)
{
    // The index is stored unchecked; GetCurrentCamera answers one that is out of range with the
    // default camera, so the render context still gets a view.
    m_CurrentCamera = index;
    if (m_RenderContext)
        m_RenderContext->m_Camera = GetCurrentCamera()->GetView();
}

CGenericCam* CGameWorld::GetCurrentCamera()
{
    if (m_CurrentCamera >= 0 && m_CurrentCamera < static_cast<int32_t>(m_Cameras.size()))
        return m_Cameras[static_cast<size_t>(m_CurrentCamera)];
    // Made on first use and kept outside m_Cameras, so an environment reset does not delete it.
    static CObserverCam* s_DefaultCamera = new CObserverCam();
    return s_DefaultCamera;
}

// ---- Lights ----------------------------------------------------------------------------------------------------

void CGameWorld::AddLight(CLight* light)
{
    if (!light)
        return;
    // A light belongs to both the light set and the octree. Through the tree the environment reset
    // finds it and deletes it, unless its flags say that it is owned elsewhere.
    m_LightSet->Add(light);
    m_Octree.InsertObject(light, OCTREE_INSERT_FLAGS, OCTREE_CREATE_DEPTH);
}

void CGameWorld::RemoveLight(CLight* light)
{
    if (!light)
        return;
    // The light is taken out but not deleted here; its flags are still read after the removal.
    m_LightSet->Remove(light);
    if (light->m_Flags & 0x1)
        m_Octree.RemoveObject(light);
}

void CGameWorld::InvalidateLightingInBox(const TBox& box)
{
    std::vector<CBoundedObject*> found;
    m_Octree.QueryBox(box, &found, 0x2000);
    // The query returns bounded objects of different types, and only collision objects have a
    // lighting cache to reset.
    for (CBoundedObject* object : found)
        if (auto* collision = dynamic_cast<CCollisionObject*>(object))
            collision->ResetLightingCache();
}

// ---- Window ----------------------------------------------------------------------------------------------------

void CGameWorld::SetWindow(void* window, void* instance)
{
    m_Window = window;
    m_Instance = instance;
}

int32_t CGameWorld::GetClientWidth() const
{
    int w = 0, h = 0;
    PlatformGetClientSize(w, h);
    return w;
}

int32_t CGameWorld::GetClientHeight() const
{
    int w = 0, h = 0;
    PlatformGetClientSize(w, h);
    return h;
}

int32_t CGameWorld::GetViewWidth() const
{
    // Prefers the size of the frame buffer, which can differ from that of the window. Without a
    // rasterizer the window's client area stands in.
    if (m_RenderContext && m_RenderContext->m_Rasterizer)
        return static_cast<int32_t>(m_RenderContext->m_Rasterizer->GetFrameBufferInfo()->width);
    return GetClientWidth();
}

int32_t CGameWorld::GetViewHeight() const
{
    if (m_RenderContext && m_RenderContext->m_Rasterizer)
        return static_cast<int32_t>(m_RenderContext->m_Rasterizer->GetFrameBufferInfo()->height);
    return GetClientHeight();
}

// ---- Messages and objects --------------------------------------------------------------------------------------

TMessageHeader* CGameWorld::AllocMessage(uint32_t size)
{
    // All messages share this one buffer, so a message is valid only until the next call, which
    // overwrites it and may move it. A request smaller than a header still gets room for a full
    // header. The contents are filler, so the caller has to set the fields itself.
    const size_t needed = std::max<size_t>(size, sizeof(TMessageHeader));
    if (m_MessageBuffer.size() < needed)
        m_MessageBuffer.assign(needed, 0);
    memset(m_MessageBuffer.data(), 0xCD, size);
    return reinterpret_cast<TMessageHeader*>(m_MessageBuffer.data());
}

void CGameWorld::SendMessage(int32_t to, TMessageHeader* message, bool reliable, bool last)
{
    if (!message)
        return;
    if (to == -2) {
        // The target has no connection yet: sending would only deliver to nobody or to the wrong peer.
        DebugPrintf("CGameWorld: Warning - ignoring send to unitialized network ID, objID=%d, type=%d, size=%d\n",
                    message->target, message->type, message->size);
        return;
    }
    // Mode 1 has no transport: the message goes straight into ReceiveMessage and the target is
    // ignored. Mode 2 sends through the server transport and mode 4 through the client transport,
    // which addresses 0 whatever the caller passed.
    switch (m_NetworkMode) {
    case 1: ReceiveMessage(0, message); break;
    case 2:
        // On the server -1 means this process itself, 0 the session's broadcast connections, and
        // another number one single connection.
        if (to == -1) {
            ReceiveMessage(-1, message);
        } else if (to == 0) {
            CSessionManager* session = GetSessionManager();
            if (!session || !m_Server)
                break;
            for (int32_t connection : g_SessionLink->GetBroadcastConnections(session))
                m_Server->Send(connection, message, reliable, last);
        } else if (m_Server) {
            m_Server->Send(to, message, reliable, last);
        }
        break;
    case 4:
        if (m_Client)
            m_Client->Send(0, message, reliable, last);
        break;
    default: break;
    }
}

void CGameWorld::ReceiveMessage(int32_t sender, TMessageHeader* message)
{
    if (!message)
        return;
    // Messages from peers are only as long as their size field claims: never read past it.
    if (message->size < static_cast<int32_t>(MESSAGE_MIN_SIZE)) {
        DebugPrintf("GameWorld: dropping message of %d bytes\n", message->size);
        return;
    }
    const int32_t target = message->target;
    // An existing object takes the message, whatever its type. Creation is considered only for an
    // unknown id, so a repeated creation message goes to the object that is already there and
    // makes no second one.
    CGameObject* object = FindObject(target);
    if (object) {
        if (message->type == MSG_DESTROY) {
            DebugPrintf("GameWorld: Handling Destroy Message for Object ID=%d, %s\n", target, object->GetName());
            // Only marked: the object may be in the middle of its own update when the message
            // arrives.
            object->m_Flags |= OBJECT_PENDING_DELETE;
        } else {
            object->HandleMessage(sender, message);
        }
        return;
    }
    if (message->type == MSG_CREATE_ANNOUNCE || message->type == MSG_CREATE_QUIET) {
        if (message->size < static_cast<int32_t>(MESSAGE_MIN_CREATE_SIZE)) {
            DebugPrintf("GameWorld: dropping creation message of %d bytes\n", message->size);
            return;
        }
        const bool announce = message->type == MSG_CREATE_ANNOUNCE;
        CGameObject* created = CreateObject(message->objectType);
        if (!created)
            return;
        // The id is set before the object reads the message, and on a client RegisterObject takes
        // the id from this field.
        created->m_Id = target;
        // The object fills itself from the message before it is registered, so a message it
        // rejects leaves no trace in the registry. Until registration succeeds, each failure has
        // to delete it here.
        if (!created->HandleMessage(sender, message)) {
            delete created;
            return;
        }
        if (RegisterObject(created, -1) == 0) {
            delete created;
            return;
        }
        created->OnAdded(announce);
        return;
    }
    DebugPrintf("GameWorld: warning: Object ID %d Does not Exist to Receive Message!!!\n", target);
}

int32_t CGameWorld::AddObject(CGameObject* object, int32_t id)
{
    if (!object)
        return 0;
    // A replicated object goes into the registry and its id is returned; 0 means that it was not
    // added. Other objects go into a plain list and also return 0, so for them 0 is no sign of
    // failure.
    if (object->m_Flags & OBJECT_REPLICATED) {
        switch (m_NetworkMode) {
        case 1: {
            const int32_t newId = RegisterObject(object, id);
            if (newId == 0)
                return 0;
            object->OnAdded(true);
            return newId;
        }
        case 2: {
            const int32_t newId = RegisterObject(object, id);
            if (newId == 0)
                return 0;
            // OnAdded runs before the state is requested, so what it sets up is part of the
            // creation message.
            object->OnAdded(true);
            if (object->m_Flags & OBJECT_BROADCAST) {
                // The full state doubles as the creation message: only its type is changed. An
                // object that returns no state is added without being announced.
                if (TMessageHeader* state = object->GetStateMessage(true)) {
                    state->type = MSG_CREATE_ANNOUNCE;
                    SendMessage(0, state, true, (object->m_Flags & OBJECT_NONCRITICAL) == 0);
                }
            } else if (object->m_Flags & OBJECT_PLAYER_OWNED) {
                // A player-owned object is announced to its owner's connection alone, and not at
                // all if the owner is not a player.
                CPlayer* owner = g_SessionLink ? g_SessionLink->AsPlayer(FindObject(object->m_OwnerId)) : nullptr;
                if (owner) {
                    if (TMessageHeader* state = object->GetStateMessage(true)) {
                        state->type = MSG_CREATE_ANNOUNCE;
                        SendMessage(g_SessionLink->GetConnectionId(owner), state, true,
                                    (object->m_Flags & OBJECT_NONCRITICAL) == 0);
                    }
                }
            }
            return newId;
        }
        case 4:
            DebugPrintf((object->m_Flags & OBJECT_CLIENT_ANNOUNCE) ? "GameWorld: Notifying Server of New Object\n"
                                                                   : "GameWorld: Ignoring New Object Creation\n");
            // A client does not create replicated objects itself; it receives them through
            // creation messages. The object is deleted here, so the caller must not touch it
            // afterwards.
            delete object;
            return 0;
        default: return 0;
        }
    }
    // The list decides about updates: UpdateLocalObjects walks only the second list, while objects
    // in the first just stay until the environment reset.
    if (object->m_Flags & OBJECT_SECOND_LIST)
        m_SecondList.push_back(object);
    else
        m_FirstList.push_back(object);
    if (auto* bounded = dynamic_cast<CBoundedObject*>(object))
        m_Octree.InsertObject(bounded, OCTREE_INSERT_FLAGS, OCTREE_CREATE_DEPTH);
    object->OnAdded(true);
    return 0;
}

int32_t CGameWorld::RegisterObject(CGameObject* object, int32_t id)
{
    if (!object)
        return 0;
    if (m_NetworkMode == 4) {
        // A client ignores the id argument and keeps the id the server gave the object.
        id = object->m_Id;
    } else if (id == -1) {
        id = m_NextId++;
    } else if (id >= m_NextId) {
        // Keeps automatic ids above ids that were asked for: with the next id at 5, a request for
        // 9 moves it to 10. A request below it leaves it alone.
        m_NextId = id + 1;
    }
    // An id that is taken keeps its object; the newcomer is refused so that nobody holds two objects for one id.
    if (m_Registry.count(id) != 0) {
        DebugPrintf("GameWorld: Object ID %d is already registered, %s not added.\n", id, object->GetName());
        return 0;
    }
    object->m_Id = id;
    m_Registry.emplace(id, object);
    if (auto* bounded = dynamic_cast<CBoundedObject*>(object))
        m_Octree.InsertObject(bounded, OCTREE_INSERT_FLAGS, OCTREE_CREATE_DEPTH);
    DebugPrintf("GameWorld: Added New Object, %s, ID = %d.\n", object->GetName(), id);
    return id;
}

void CGameWorld::UpdateLocalObjects(float dt)
{
    // Objects added during an update join the end of the list and get their first update in the same pass.
    for (auto it = m_SecondList.begin(); it != m_SecondList.end();) {
        // The list is a std::list, so erasing one element or appending others leaves the iterators
        // to the rest valid. The entry is erased before the object is deleted, so a destructor
        // that looks at the list does not meet it.
        CGameObject* object = *it;
        if (object->IsPendingDelete()) {
            if (auto* bounded = dynamic_cast<CBoundedObject*>(object))
                m_Octree.RemoveObject(bounded);
            it = m_SecondList.erase(it);
            delete object;
            continue;
        }
        object->Update(dt);
        ++it;
    }
}

CGameObject* CGameWorld::FindObject(int32_t id) const
{
    const auto it = m_Registry.find(id);
    return it == m_Registry.end() ? nullptr : it->second;
}

void CGameWorld::UpdateReplicatedObjects(float dt)
{
    // In id order, from a copy of the ids: an update may add objects or mark others for deletion.
    for (int32_t id : GetRegisteredIds()) {
        CGameObject* object = FindObject(id);
        // An object earlier in this pass may have changed the registry, so each id is looked up
        // afresh.
        if (!object)
            continue;
        if (object->IsPendingDelete()) {
            // The id is released before the object is deleted, so a lookup from its destructor no
            // longer finds it.
            m_Registry.erase(id);
            if (auto* bounded = dynamic_cast<CBoundedObject*>(object))
                m_Octree.RemoveObject(bounded);
            DebugPrintf("GameWorld: Deleting Object, %s, ID = %d.\n", object->GetName(), id);
            delete object;
            continue;
        }
        // Objects registered during this pass are not in the copied ids and get their first update
        // in the next tick.
        if (object->m_Flags & OBJECT_SECOND_LIST)
            object->Update(dt);
    }
}

std::vector<int32_t> CGameWorld::GetRegisteredIds() const
{
    std::vector<int32_t> ids;
    ids.reserve(m_Registry.size());
    for (const auto& [id, object] : m_Registry)
        ids.push_back(id);
    // The hash map has no defined order; sorting gives a repeatable one in which older automatic
    // ids come first.
    std::sort(ids.begin(), ids.end());
    return ids;
}

CSessionManager* CGameWorld::GetSessionManager() const
{
    // Reset registers the session object first, so it has id 1. The link then checks that the
    // object really is a session manager.
    return g_SessionLink ? g_SessionLink->AsSessionManager(FindObject(1)) : nullptr;
}

void CGameWorld::DeleteRegisteredObjects()
{
    // Deleting can reach back into the registry (an object looking up its owner): empty it first.
    std::unordered_map<int32_t, CGameObject*> registry;
    registry.swap(m_Registry);
    for (auto& [id, object] : registry) {
        if (auto* bounded = dynamic_cast<CBoundedObject*>(object))
            m_Octree.RemoveObject(bounded);
        delete object;
    }
}

void CGameWorld::SetNetworkMode(int32_t mode)
{
    if (mode != 1 && mode != 2 && mode != 4)
        return;
    // The old transport is shut down and deleted before a new one is made, even when the mode
    // stays the same, so at most one of the two exists.
    if (m_Client) {
        m_Client->Shutdown();
        delete m_Client;
        m_Client = nullptr;
    }
    if (m_Server) {
        m_Server->Shutdown();
        delete m_Server;
        m_Server = nullptr;
    }
    // Without a link no transport is made, yet the mode is still set; SendMessage tests the
    // pointers for that reason.
    if (g_SessionLink && mode == 2)
        m_Server = g_SessionLink->CreateTransport(mode, this);
    else if (g_SessionLink && mode == 4)
        m_Client = g_SessionLink->CreateTransport(mode, this);
    m_NetworkMode = mode;
}

void CGameWorld::NetworkReport(float dt)
{
    const uint32_t ms = static_cast<uint32_t>(dt * 1000.0f);
    uint32_t counts[4] = {};
    // The transport is updated in each tick; only the printed report below waits for the interval.
    if (m_Client) {
        m_Client->Update(ms);
        m_Client->GetByteCounts(counts);
    } else if (m_Server) {
        m_Server->Update(ms);
        m_Server->GetByteCounts(counts);
    } else {
        return;
    }
    const uint32_t now = PlatformTimeMs();
    // Unsigned subtraction stays right when the clock wraps: from 0xFFFFFF00 to 0x00000100 it
    // gives 512 ms.
    if (now - m_LastNetworkReport <= NETWORK_REPORT_INTERVAL_MS)
        return;
    m_LastNetworkReport = now;
    DebugPrintf(m_Client ? "<********************* Network Use Report ********************>\n"
                         : "<********************** Network Use Report *********************>\n");
    uint32_t rates[4];
    for (int i = 0; i < 4; ++i) {
        // The transport's counters are running totals, so the last report is subtracted. With an
        // interval of 5000 ms, for example, 10000 new bytes would print as 2000 per second.
        rates[i] = (counts[i] - m_LastNetworkCounts[i]) * 1000u / NETWORK_REPORT_INTERVAL_MS;
        m_LastNetworkCounts[i] = counts[i];
    }
    DebugPrintf("TCP Send: %d, TCP Rec: %d, UDP Send: %d, UDP Rec: %d, Total: %d In BytesPerSecond\n",
                static_cast<int>(rates[0]), static_cast<int>(rates[1]), static_cast<int>(rates[2]),
                static_cast<int>(rates[3]), static_cast<int>(rates[0] + rates[1] + rates[2] + rates[3]));
}

// ---- Tick and draw ---------------------------------------------------------------------------------------------

void CGameWorld::Tick(float dt)
{
    m_Dt = dt;
    m_WorldClock += dt;
    ++m_WorldStamp;
    NetworkReport(dt);
    if (m_MouseCursor)
        m_MouseCursor->Update();

    // The events are taken once per tick, and the layers and the camera then read the same list.
    std::vector<TInputEvent>& events = m_TickEvents;
    events.clear();
    if (m_InputMan) {
        m_InputMan->ReadMouse();
        m_InputMan->TakeEvents(events);
    }
    m_MouseOverUI = 0;

    bool blocked = false;
    // The walk goes from the top layer down, so that the upper layers see input first. The index
    // is a member because layers may insert others during the walk, and those methods place them
    // relative to it.
    m_TickIndex = static_cast<int32_t>(m_Layers.size());
    while (m_TickIndex > 0) {
        --m_TickIndex;
        CGameActionLayer* layer = m_Layers[static_cast<size_t>(m_TickIndex)];
        // Comes before the tests for active and blocked, so that a hidden or covered layer is
        // removed as well. Erasing at the index shifts only layers that were already visited.
        if (layer->m_Flags & OBJECT_PENDING_DELETE) {
            m_Layers.erase(m_Layers.begin() + m_TickIndex);
            delete layer;
            DebugPrintf("Erasing Layer\n");
            continue;
        }
        // An inactive layer gets neither input nor an update, and it cannot block those below.
        if (!layer->m_Active)
            continue;
        // A blocked layer gets no events but is told so and still updates, so it can go on
        // animating under a dialog, for instance.
        if (blocked) {
            layer->m_InputBlocked = 1;
        } else {
            for (const TInputEvent& event : events)
                layer->HandleInput(event);
            layer->m_InputBlocked = 0;
            if (layer->BlocksLayersBelow())
                blocked = true;
        }
        layer->Update(dt);
    }
    if (m_ContactEffects)
        m_ContactEffects->Update(dt);
    TAttachWorld& attach = GetAttachWorld();
    // Refreshed before the tick list and the objects run, so attached effects and sounds work with
    // this tick's clock and with managers that still exist after a reset.
    attach.m_GameTime = m_WorldClock;
    attach.m_Sound = m_SoundMan;
    attach.m_Library = m_ResourceLibrary;
    attach.m_Effects = m_ContactEffects;
    m_TickIndex = 0;

    // The camera gets the events even when a layer blocked the ones below it. The default camera
    // is not in the list and receives none.
    if (m_CurrentCamera >= 0 && m_CurrentCamera < static_cast<int32_t>(m_Cameras.size())) {
        CGenericCam* camera = m_Cameras[static_cast<size_t>(m_CurrentCamera)];
        for (const TInputEvent& event : events)
            camera->HandleInput(event);
    }
    if (m_TickList)
        m_TickList->Tick(dt);
    // Registered objects are updated before local ones, so a local object sees this tick's state
    // of those it follows.
    UpdateReplicatedObjects(dt);
    UpdateLocalObjects(dt);
    // Sound comes last so that the listener uses the camera as the updates have left it.
    if (m_SoundMan) {
        const CCamera* view = GetCurrentCamera()->GetView();
        m_SoundMan->Update(static_cast<int32_t>(dt * 1000.0f), view ? &view->m_Frame : nullptr);
    }
}

void CGameWorld::Draw(CMeshRenderer* renderContext)
{
    CParticleSystemManager& particles = GetParticleSystemManager();
    // The particle manager is shared, so it is pointed at this world again before each frame is
    // drawn.
    particles.SetOctree(&m_Octree);
    particles.SetLightSet(m_LightSet);
    particles.SetView(renderContext ? renderContext->m_Camera : nullptr, renderContext);
    SurfaceInfo* view = nullptr;
    // Drawn from the bottom up, the reverse of the input order, so that upper layers cover lower
    // ones.
    for (size_t i = 0; i < m_Layers.size(); ++i) {
        CGameActionLayer* layer = m_Layers[i];
        if (layer->m_Active && (layer->m_Flags & OBJECT_PENDING_DELETE) == 0)
            layer->Draw(renderContext, &view);
    }
    DrawEndOfFrame(renderContext, &view);
    CRasterizerInterface* rasterizer = renderContext ? renderContext->m_Rasterizer : nullptr;
    // Pixels that are not null mean the back buffer is still locked by a 2-D layer. The shared
    // view is cleared along with the unlock, so the overlay cannot draw through a stale pointer.
    if (rasterizer && rasterizer->GetFrameBufferInfo()->pixels) {
        view = nullptr;
        rasterizer->UnlockBackBuffer();
    }
    DrawOverlay(renderContext, &view);
    // Presented after the overlay, so that the cursor is part of the finished frame.
    if (rasterizer)
        rasterizer->Present();
}

void CGameWorld::DrawOverlay(CMeshRenderer* renderContext, SurfaceInfo** view)
{
    // The frame has just been redrawn: nothing under the old cursor needs restoring.
    if (m_MouseCursor) {
        m_MouseCursor->ClearSaved();
        m_MouseCursor->Draw(renderContext, true);
    }
}
