// Players: avatars, the player's network tick and its messages.
#include "net/Player.h"

#include "core/BoundedObject.h"
#include "core/Camera.h"
#include "core/DebugPrintf.h"
#include "core/InputEvent.h"
#include "core/Settings.h"
#include "hub/ControllableObject.h"
#include "hub/GameWorld.h"
#include "hub/GenericCam.h"
#include "net/DamageInfo.h"
#include "net/MessageManager.h"
#include "net/RadarClient.h"
#include "net/SessionManager.h"
#include "net/SessionMessages.h"
#include "net/Team.h"
#include "platform/Keyboard.h"

#include <algorithm>
#include <cmath>

namespace {

// Looked up on each call instead of being cached, so a player that outlives the world gets null
// here and skips the session work.
CSessionManager* Session()
{
    CGameWorld* world = GetGameWorld();
    return world ? world->GetSessionManager() : nullptr;
}

// Gives null for a missing world, an unknown id or an object that is not a team. Callers test the
// result, so a stale owner id does no harm.
CTeam* TeamOf(int32_t id)
{
    CGameWorld* world = GetGameWorld();
    return world ? dynamic_cast<CTeam*>(world->FindObject(id)) : nullptr;
}

// Modes 2 and 4 are the ones for which CSessionLink::CreateTransport makes a server and a client.
bool IsHost() { return GetNetworkMode() == 2; }
bool IsClient() { return GetNetworkMode() == 4; }

// What a remote client may send to its own player on a host.
bool AcceptedFromClient(uint8_t type)
{
    return type == PLAYER_MSG_VIEW_POSITION || type == PLAYER_MSG_AVATAR_REQUEST || type == PLAYER_MSG_SWITCH_AVATAR ||
           type == PLAYER_MSG_DESTROY_AVATAR || type == PLAYER_MSG_READY;
}

} // namespace

CPlayer::CPlayer()
{
    SetFlags(true, true, false, false, false, true, false);
    // These values hold only until Init derives the rate from the player's bandwidth. The owner -1
    // likewise means that no team has been given yet.
    SetRateParams(5000.0f, 0.1f, 5);
    m_OwnerId = -1;
}

CPlayer::~CPlayer()
{
    // Destroy already does both removals, but a player can also be deleted without it. Removing an
    // id that is not in the session's list does nothing, so running this twice is harmless.
    if (CSessionManager* session = Session())
        session->RemovePlayerId(m_Id);
    if (CTeam* team = TeamOf(m_OwnerId))
        team->RemoveMember(m_Id);
}

// Must run before the player is added to the world, because OnAdded looks up the team through
// m_OwnerId and SendReliableState sends to m_ConnectionId.
void CPlayer::Init(const std::string& name, int32_t teamId, int32_t connectionId, int32_t bandwidth)
{
    m_Name = name.substr(0, SESSION_NAME_SIZE - 1);
    m_OwnerId = teamId;
    m_ConnectionId = connectionId;
    m_Bandwidth = bandwidth;
    // NetworkTick divides bytes by this rate to get seconds, so it counts bytes per second. A
    // bandwidth of 80000 gives 5000; a bandwidth of 0 gives 0, which NetworkTick handles
    // separately.
    SetRateParams(std::trunc(static_cast<float>(bandwidth) * 0.0625f), 0.1f, 5);
}

void CPlayer::SetRateParams(float rate, float minimumInterval, int32_t levels)
{
    m_Rate = rate;
    m_MinimumInterval = minimumInterval;
    // NetworkTick shifts 1u by this count, so it has to stay below the width of the integer. The
    // upper bound of 16 allows a cycle of 65536 ticks, the lower bound of 0 a cycle of one.
    m_Levels = std::clamp(levels, 0, 16);
    // Counters from the old rate would distort the next interval, so the pacing cycle starts again
    // from its first tick.
    m_BytesSent = 0.0f;
    m_UpdateInterval = minimumInterval;
    m_UpdateTimer = 0.0f;
    m_TickCount = 0;
}

// Relies on m_Id and m_OwnerId being set. An unknown team only produces a warning: the player
// stays in the session's list but belongs to no member list.
void CPlayer::OnAdded(bool announce)
{
    if (CSessionManager* session = Session())
        session->AddPlayerId(m_Id);
    if (CTeam* team = TeamOf(m_OwnerId))
        team->AddMember(m_Id);
    else
        DebugPrintf("CPlayer: Warning: Team %d Does not Exist for player %d!\n", m_OwnerId, m_Id);
}

// The full flag makes no difference: the same creation message serves as first state and as
// update, and HandleMessage reads it back through ApplyState.
TMessageHeader* CPlayer::GetStateMessage(bool full)
{
    CGameWorld* world = GetGameWorld();
    if (!world)
        return nullptr;
    TPlayerState state;
    state.stamp = world->m_WorldStamp;
    state.ownerId = m_OwnerId;
    state.bandwidth = static_cast<float>(m_Bandwidth);
    state.name = m_Name;
    return BuildMessage(*world, m_Id, MSG_CREATE_QUIET, state);
}

// Only the name and the owner are taken over. The bandwidth in the state is left alone, so
// receiving a state does not change the pacing.
void CPlayer::ApplyState(const TPlayerState& state)
{
    m_Name = state.name;
    m_OwnerId = state.ownerId;
}

// Can be null even when the id is not 0, since the list holds ids and the object behind one may be
// gone.
CGameObject* CPlayer::GetCurrentAvatar() const
{
    const int32_t id = GetCurrentAvatarId();
    CGameWorld* world = GetGameWorld();
    return id != 0 && world ? world->FindObject(id) : nullptr;
}

int32_t CPlayer::GetCurrentAvatarId() const
{
    // The index is -1 while there are no avatars. The result 0 stands for "no avatar", which is
    // why callers compare with 0.
    if (m_Avatars.empty() || m_CurrentAvatar < 0 || static_cast<size_t>(m_CurrentAvatar) >= m_Avatars.size())
        return 0;
    return m_Avatars[static_cast<size_t>(m_CurrentAvatar)];
}

CGameObject* CPlayer::GetAvatar(size_t index) const
{
    CGameWorld* world = GetGameWorld();
    return index < m_Avatars.size() && world ? world->FindObject(m_Avatars[index]) : nullptr;
}

void CPlayer::AddAvatar(int32_t id)
{
    m_Avatars.push_back(id);
    ++m_AvatarsAdded;
    // The cast turns the starting index -1 into 4294967295, which is beyond any list size here, so
    // the first avatar becomes current at once. A second avatar leaves index 0 in place, as 0 < 2.
    if (static_cast<uint32_t>(m_CurrentAvatar) >= m_Avatars.size()) {
        m_CurrentAvatar = 0;
        // The host sets OBJECT_PLAYER_AVATAR only on receiving this message, and NetworkTick needs
        // that flag to choose the controller update for the current avatar.
        if (IsClient())
            SendSwitchAvatar();
    }
}

void CPlayer::RemoveAvatar(int32_t id)
{
    const auto it = std::find(m_Avatars.begin(), m_Avatars.end(), id);
    if (it == m_Avatars.end())
        return;
    m_Avatars.erase(it);
    // The object can live on after the player gives it up, so its avatar mark has to be taken off
    // here.
    if (CGameWorld* world = GetGameWorld())
        if (CGameObject* object = world->FindObject(id))
            object->m_Flags &= ~OBJECT_PLAYER_AVATAR;
    // Keeps the index inside the shortened list: with three avatars and index 2, one removal gives
    // 1. Removing the last avatar gives -1, which makes the next AddAvatar select its avatar.
    m_CurrentAvatar = std::min(m_CurrentAvatar, static_cast<int32_t>(m_Avatars.size()) - 1);
}

void CPlayer::NextAvatar()
{
    const int32_t n = static_cast<int32_t>(m_Avatars.size());
    if (n > 0)
        m_CurrentAvatar = (m_CurrentAvatar + 1) % n;
}

void CPlayer::PreviousAvatar()
{
    const int32_t n = static_cast<int32_t>(m_Avatars.size());
    // Adding n before subtracting keeps the left side of the remainder from going negative: with n
    // = 3 and index 0, (0 + 3 - 1) % 3 wraps to 2.
    if (n > 0)
        m_CurrentAvatar = (m_CurrentAvatar + n - 1) % n;
}

// Without a current avatar the id sent is 0. It matches no entry at the receiver, whose loop then
// clears the avatar flag on the whole list.
void CPlayer::SendSwitchAvatar()
{
    CGameWorld* world = GetGameWorld();
    if (!world)
        return;
    DebugPrintf("Sending Switch Avatar Message...\n");
    world->SendMessage(-1, BuildMessage(*world, m_Id, PLAYER_MSG_SWITCH_AVATAR, TObjectIdMessage{GetCurrentAvatarId()}),
                       true, true);
}

void CPlayer::SendAvatarRequest(int32_t resourceId, int32_t kind)
{
    CGameWorld* world = GetGameWorld();
    if (!world)
        return;
    TAvatarRequest request;
    request.kind = kind;
    request.resourceId = resourceId;
    world->SendMessage(-1, BuildMessage(*world, m_Id, PLAYER_MSG_AVATAR_REQUEST, request), true, true);
    // Stays set until PLAYER_MSG_NEW_AVATAR or a refusal for lack of a start position clears it.
    m_AvatarRequested = true;
}

// Builds and places an avatar without adding it to the world, so the caller owns the result. Null
// covers every failure: no team, no free start position, an unknown kind, or a failed creation or
// set-up.
CGameObject* CPlayer::CreateAvatar(const TAvatarRequest& request)
{
    CGameWorld* world = GetGameWorld();
    CTeam* team = TeamOf(m_OwnerId);
    const TStartPosition* start = world && team ? team->RandomFreeStartPosition() : nullptr;
    if (!start)
        return nullptr;
    // The kind is used directly as the object type and may come from a remote client. Testing it
    // before the narrowing cast matters too: 260 would otherwise become 4 and pass as a vehicle.
    if (request.kind != AVATAR_KIND_VEHICLE && request.kind != AVATAR_KIND_CREATURE) {
        DebugPrintf("CPlayer: Error - unrecognized avatar type in CreateAvatar.");
        return nullptr;
    }
    CGameObject* avatar = world->CreateObject(static_cast<uint8_t>(request.kind));
    if (!avatar)
        return nullptr;
    // The nine rotation values are read as three consecutive vectors. An object that is not
    // controllable is returned without being placed.
    if (auto* controllable = dynamic_cast<CControllableObject*>(avatar)) {
        COrientation frame;
        frame.Set({start->rotation[0], start->rotation[1], start->rotation[2]},
                  {start->rotation[3], start->rotation[4], start->rotation[5]},
                  {start->rotation[6], start->rotation[7], start->rotation[8]}, start->position);
        if (!controllable->InitAvatar(request.resourceId, frame)) {
            // The avatar is not registered with the world yet, so nobody else would free it.
            delete avatar;
            return nullptr;
        }
    }
    // PLAYER_MSG_DESTROY_AVATAR compares this owner with the player's id, so without it the player
    // could not destroy its own avatar.
    avatar->m_OwnerId = m_Id;
    return avatar;
}

void CPlayer::SpawnAvatar(int32_t sender, const TAvatarRequest& request)
{
    CGameWorld* world = GetGameWorld();
    if (!world)
        return;
    // At the limit no creation is attempted, and the null avatar falls through to the same refusal
    // as a failed creation.
    CGameObject* avatar = m_Avatars.size() < MAX_PLAYER_AVATARS ? CreateAvatar(request) : nullptr;
    const int32_t id = avatar ? world->AddObject(avatar, -1) : 0;
    // An id of 0 means the world did not take the object, so it still belongs to this method.
    if (avatar && id == 0)
        delete avatar;
    if (id != 0) {
        if (CTeam* team = TeamOf(m_OwnerId))
            team->AddAvatar(id);
        // Done before the answer goes out. If the answer is handled by this same player object,
        // the handler finds the id already listed and does not add it twice.
        AddAvatar(id);
        world->SendMessage(sender, BuildMessage(*world, m_Id, PLAYER_MSG_NEW_AVATAR, TObjectIdMessage{id}), true, true);
        return;
    }
    DebugPrintf("CPlayer: Could Not Create Avatar (start position unavailable)...\n");
    world->SendMessage(sender,
                       BuildMessage(*world, m_Id, PLAYER_MSG_AVATAR_REFUSED, TJoinRefused{AVATAR_REFUSED_NO_START}),
                       true, true);
}

// Returns true when the message was dealt with, and false when it was dropped, unreadable or of an
// unknown type. A request that is understood but refused still counts as dealt with.
bool CPlayer::HandleMessage(int32_t sender, TMessageHeader* message)
{
    const uint32_t size = static_cast<uint32_t>(message->size);
    // A host takes from a client only what a client sends its own player.
    if (IsHost() && sender != -1 && (sender != m_ConnectionId || !AcceptedFromClient(message->type))) {
        DebugPrintf("CPlayer: dropping message type %d from connection %d to player %d\n", message->type, sender, m_Id);
        return false;
    }
    CGameWorld* world = GetGameWorld();
    switch (message->type) {
    case PLAYER_MSG_AVATAR_REFUSED: {
        TJoinRefused refused;
        if (ReadPayload(message, size, refused) && refused.reason == AVATAR_REFUSED_NO_START) {
            DebugPrintf("CPlayer: Warning... Start positions full!\n");
            if (CMessageManager* layer = GetMessageManager())
                layer->AddText("Waiting for avatar spawn location to clear...\n", 0);
            // The request has been answered, so it no longer counts as pending.
            m_AvatarRequested = false;
        }
        return true;
    }
    case MSG_CREATE_ANNOUNCE:
    case MSG_CREATE_QUIET: {
        DebugPrintf("CPlayer: Handling Player State\n");
        TPlayerState state;
        if (!ReadPayload(message, size, state))
            return false;
        ApplyState(state);
        return true;
    }
    case PLAYER_MSG_VIEW_POSITION: {
        TViewPosition view;
        if (!ReadPayload(message, size, view) || !std::isfinite(view.x) || !std::isfinite(view.y) ||
            !std::isfinite(view.z))
            return false;
        // Reached only with three finite numbers, so a NaN or an infinity from the network cannot
        // get into later distance calculations.
        m_ViewPosition = TVector3{view.x, view.y, view.z};
        return true;
    }
    case PLAYER_MSG_AVATAR_REQUEST: {
        DebugPrintf("CPlayer: Handling Request Avatar\n");
        TAvatarRequest request;
        if (!ReadPayload(message, size, request))
            return false;
        SpawnAvatar(sender, request);
        return true;
    }
    case PLAYER_MSG_NEW_AVATAR: {
        DebugPrintf("CPlayer: Handling New Avatar\n");
        TObjectIdMessage avatar;
        if (!ReadPayload(message, size, avatar))
            return false;
        DebugPrintf("CPlayer: New Avatar ID = %d\n", avatar.id);
        m_AvatarRequested = false;
        // The id is already here when this same object handled the request in SpawnAvatar. Adding
        // it again would make NextAvatar stop twice at one object.
        if (std::find(m_Avatars.begin(), m_Avatars.end(), avatar.id) != m_Avatars.end())
            DebugPrintf("CPlayer: Player %d Already Controls Object %d\n", m_Id, avatar.id);
        else
            AddAvatar(avatar.id);
        return true;
    }
    case PLAYER_MSG_SWITCH_AVATAR: {
        DebugPrintf("CPlayer: Handling Switch Avatar\n");
        TObjectIdMessage avatar;
        if (!ReadPayload(message, size, avatar))
            return false;
        // Walks only the player's own avatars, so an id outside the list marks nothing. With
        // avatars 12 and 15 and a message naming 15, object 15 gets the flag and 12 loses it.
        for (int32_t id : m_Avatars)
            if (CGameObject* object = world ? world->FindObject(id) : nullptr) {
                if (id == avatar.id)
                    object->m_Flags |= OBJECT_PLAYER_AVATAR;
                else
                    object->m_Flags &= ~OBJECT_PLAYER_AVATAR;
            }
        return true;
    }
    case PLAYER_MSG_DESTROY_AVATAR: {
        DebugPrintf("CPlayer: Handling Destroy Avatar\n");
        TObjectIdMessage avatar;
        if (!ReadPayload(message, size, avatar))
            return false;
        // The id comes from the sender, so the object must exist and be owned by this player
        // before anything happens to it. An object without CDamageInfo is left as it is.
        CGameObject* object = world ? world->FindObject(avatar.id) : nullptr;
        if (!object)
            DebugPrintf("CPlayer: Warning - Avatar %d does not exist to destroy by player %d!\n", avatar.id, m_Id);
        else if (object->m_OwnerId != m_Id)
            DebugPrintf("CPlayer: Warning - Avatar %d is not controlled by player %d to destroy!\n", avatar.id, m_Id);
        else if (auto* damage = dynamic_cast<CDamageInfo*>(object))
            damage->OnDestroyed();
        return true;
    }
    // Update on a host withholds the paced state updates from a remote player until this is set.
    case PLAYER_MSG_READY: m_Ready = true; return true;
    default: return false;
    }
}

// The switch is made before the event is passed on, so the newly selected avatar is the one that
// receives it.
void CPlayer::HandleInput(const TInputEvent& event)
{
    CSessionManager* session = Session();
    if (event.action == ACTION_PREVIOUS_AVATAR) {
        PreviousAvatar();
        SendSwitchAvatar();
    } else if (event.action == ACTION_NEXT_AVATAR) {
        NextAvatar();
        SendSwitchAvatar();
    } else if (event.action == ACTION_TOGGLE_RADAR && session && session->m_RadarClient) {
        session->m_RadarClient->m_Display = !session->m_RadarClient->m_Display;
    }
    if (CGameObject* avatar = GetCurrentAvatar())
        avatar->HandleInput(event);
}

// Sends the existing world to one newly joined player. HandlePlayerJoin calls it after Init has
// stored the connection and before the player itself is registered.
void CPlayer::SendReliableState()
{
    CGameWorld* world = GetGameWorld();
    if (!world)
        return;
    for (int32_t id : world->GetRegisteredIds()) {
        CGameObject* object = world->FindObject(id);
        if (!object || (object->m_Flags & OBJECT_BROADCAST) == 0)
            continue;
        if (TMessageHeader* state = object->GetStateMessage(true)) {
            DebugPrintf("CSessionManager: Sending reliable State of %s, ID = %d to player %s.\n", object->GetName(), id,
                        m_Name.c_str());
            // Objects marked noncritical still go out reliably, but not as critical messages, the
            // only kind a held connection carries.
            world->SendMessage(m_ConnectionId, state, true, (object->m_Flags & OBJECT_NONCRITICAL) == 0);
        }
    }
}

// Only marks the player. Update then counts up to PLAYER_DISCONNECT_TIMEOUT before calling
// Destroy, and until then CONNECTION_LOST keeps broadcasts from addressing it.
void CPlayer::Disconnect()
{
    DebugPrintf("CPlayer: Disconnecting Player. ID = %d, name = %s\n", m_Id, m_Name.c_str());
    m_Disconnected = true;
    m_DisconnectTimer = 0.0f;
    m_ConnectionId = CONNECTION_LOST;
}

// Takes the avatars along and leaves the session and team lists at once, while the object itself
// is only marked for deletion. The destructor repeats the list removals without effect.
void CPlayer::Destroy()
{
    CGameWorld* world = GetGameWorld();
    for (int32_t id : m_Avatars)
        if (CGameObject* object = world ? world->FindObject(id) : nullptr) {
            object->m_Flags &= ~OBJECT_PLAYER_AVATAR;
            object->m_OwnerId = 0;
            object->MarkDeleted();
        }
    m_Avatars.clear();
    if (CSessionManager* session = Session())
        session->RemovePlayerId(m_Id);
    if (CTeam* team = TeamOf(m_OwnerId))
        team->RemoveMember(m_Id);
    MarkDeleted();
    DebugPrintf("CPlayer: Destroying Player. ID = %d, name = %s\n", m_Id, m_Name.c_str());
}

void CPlayer::SendControl()
{
    CGameWorld* world = GetGameWorld();
    if (!world)
        return;
    TViewPosition view;
    view.stamp = world->m_WorldStamp;
    if (const CCamera* camera = world->GetCurrentCamera()->GetView()) {
        view.x = camera->m_Frame.m_Position.x;
        view.y = camera->m_Frame.m_Position.y;
        view.z = camera->m_Frame.m_Position.z;
    }
    // Sent unreliably because the next position, due after m_ControlInterval, replaces a lost one.
    world->SendMessage(-1, BuildMessage(*world, m_Id, PLAYER_MSG_VIEW_POSITION, view), false, true);
    if (auto* controllable = dynamic_cast<CControllableObject*>(GetCurrentAvatar()))
        if (TMessageHeader* control = controllable->GetControlStateMessage())
            world->SendMessage(-1, control, false, true);
}

// The view point is the middle of the current avatar's box: from 10 to 14 along an axis it lies at
// 12. Without a bounded avatar nothing is added, and the radar then shows only records in the
// always mode.
void CPlayer::CollectViewPoints(std::vector<TViewPoint>& out) const
{
    if (auto* bounded = dynamic_cast<CBoundedObject*>(GetCurrentAvatar()))
        out.push_back(
            TViewPoint{bounded->m_Box.min + (bounded->m_Box.max - bounded->m_Box.min) * 0.5f, PLAYER_VIEW_RADIUS});
}

void CPlayer::Update(float dt)
{
    CGameWorld* world = GetGameWorld();
    CSessionManager* session = Session();
    if (!world || !session)
        return;
    const bool local = session->m_LocalPlayerId == m_Id;
    if (local)
        if (const CCamera* camera = world->GetCurrentCamera()->GetView())
            m_ViewPosition = camera->m_Frame.m_Position;
    if (!IsHost() && session->m_RadarClient) {
        // The high bit of the key state means the key is down now, so holding it zooms on each
        // update: minus widens the range by 5 percent, plus narrows it by 5.
        if (PlatformGetAsyncKeyState(VK_SUBTRACT) & 0x8000)
            session->m_RadarClient->Zoom(1.05f);
        if (PlatformGetAsyncKeyState(VK_ADD) & 0x8000)
            session->m_RadarClient->Zoom(0.95f);
    }
    // Tested before the session state, so the timeout also runs out while the session is waiting
    // or showing a snapshot.
    if (m_Disconnected) {
        m_DisconnectTimer += dt;
        if (m_DisconnectTimer > PLAYER_DISCONNECT_TIMEOUT)
            Destroy();
        return;
    }
    if (session->m_State != SESSION_STATE_RUNNING)
        return;
    // The host's own player shares the host's world and needs no updates sent to it.
    if (IsHost() && m_Ready && !local) {
        NetworkTick(dt);
    } else if (IsClient() && local) {
        // A sending update subtracts the interval but does not add dt. With an interval of 0.1 and
        // steps of 0.04 the timer reads 0.04, 0.08, 0.12, and the fourth update sends and leaves
        // 0.02.
        if (m_ControlTimer >= m_ControlInterval) {
            m_ControlTimer -= m_ControlInterval;
            SendControl();
        } else {
            m_ControlTimer += dt;
        }
    }
}

// Sends near objects more often than far ones and, after a full cycle of 2^m_Levels ticks,
// recalculates the tick interval from the bytes that cycle took.
void CPlayer::NetworkTick(float dt)
{
    CGameWorld* world = GetGameWorld();
    if (!world || m_Disconnected || m_ConnectionId == CONNECTION_LOCAL)
        return;
    m_UpdateTimer += dt;
    if (m_UpdateTimer < m_UpdateInterval)
        return;
    m_UpdateTimer -= m_UpdateInterval;

    // The lowest set bit of the tick count picks the reach, and tick 0 has none, so it covers any
    // distance. With a minimum of 0.1 and 5 levels, odd ticks reach 0.1, tick 2 reaches 0.2, tick
    // 4 reaches 0.4 and tick 16 reaches 1.6. An object at 0.3 is thus sent on every fourth tick.
    float threshold = INFINITY;
    for (int32_t i = 0; i < m_Levels; ++i)
        if (m_TickCount & (1u << i)) {
            threshold = std::ldexp(m_MinimumInterval, i);
            break;
        }
    ++m_TickCount;
    const int32_t current = GetCurrentAvatarId();
    for (int32_t id : world->GetRegisteredIds()) {
        CGameObject* object = world->FindObject(id);
        if (!object || (object->m_Flags & OBJECT_PERIODIC) == 0 || object->IsPendingDelete())
            continue;
        if (object->GetUpdateDistance(this) > threshold)
            continue;
        TMessageHeader* message = nullptr;
        // The avatar this player is driving gets a controller update instead of its plain state.
        // If it is flagged but not controllable, nothing is sent for it.
        if (id == current && (object->m_Flags & OBJECT_PLAYER_AVATAR)) {
            if (auto* controllable = dynamic_cast<CControllableObject*>(object))
                message = controllable->GetControllerUpdateMessage();
        } else {
            message = object->GetStateMessage(false);
        }
        if (message) {
            // The size is read before the message is handed to SendMessage.
            m_BytesSent += static_cast<float>(message->size);
            world->SendMessage(m_ConnectionId, message, false, true);
        }
    }
    const uint32_t cycle = 1u << m_Levels;
    if (m_TickCount < cycle)
        return;
    CSessionManager* session = Session();
    // At least 1, since the count is a divisor below and can be 0.
    const int32_t remote = session ? std::max(session->CountRemotePlayers(), 1) : 1;
    // A budget of 160000 shared by 4 players gives 10000 / 4 = 2500. A player whose own rate is
    // 5000 is then held to 2500; 16000 bytes over 32 ticks lead to 16000 / 2500 / 32 = 0.2 seconds
    // per tick.
    const float budget = static_cast<float>(GetSettings()->m_BandwidthBudget) * 0.0625f / static_cast<float>(remote);
    const float rate = std::min(budget, m_Rate);
    // A player without a rate (bandwidth 0) keeps the shortest interval instead of dividing by nothing.
    float interval = rate > 0.0f ? m_BytesSent / rate / static_cast<float>(cycle) : m_MinimumInterval;
    // Written as a negated comparison so that a NaN also falls back to the minimum.
    if (!(interval >= m_MinimumInterval))
        interval = m_MinimumInterval;
    m_UpdateInterval = interval;
    m_BytesSent = 0.0f;
    m_UpdateTimer = 0.0f;
    m_TickCount = 0;
    if (m_UpdateInterval > 0.5f)
        DebugPrintf("CPlayer: Warning - UDP Update Interval is getting large. %f sec\n", m_UpdateInterval);
}
