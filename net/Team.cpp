// Teams: state, members, the shared resource pool and the start positions.
#include "net/Team.h"

#include "core/BoundedObject.h"
#include "core/DebugPrintf.h"
#include "core/Random.h"
#include "hub/GameWorld.h"
#include "net/DamageInfo.h"
#include "net/Player.h"
#include "net/ResourceContainer.h"
#include "net/SessionManager.h"
#include "net/SessionMessages.h"
#include "platform/Clock.h"

#include <algorithm>

// Runs a team's part of the session: it keeps lists of object ids, detects the loss of the base,
// shares out the resource pool and picks start positions for avatars. Members, avatars and key
// objects are held as ids and looked up in the world at each use, so an object that has gone shows
// up as a failed lookup and not as a dangling pointer. Update drives the timed work, and outside
// client mode it also decides defeat and sharing. State travels as one message, built from the
// lists on one side and replacing them on the other.
const uint8_t TEAM_COLORS[8][4] = {{128, 128, 128, 255}, {255, 0, 0, 255},   {0, 0, 255, 255},   {0, 255, 0, 255},
                                   {0, 255, 255, 255},   {255, 0, 255, 255}, {255, 255, 0, 255}, {128, 128, 255, 255}};

namespace {

void RemoveAll(std::list<int32_t>& list, int32_t id) { list.remove(id); }

// Gives null without a world, for an unknown id and for an object that is not a container, so
// callers need just one test.
CResourceContainer* Container(CGameWorld* world, int32_t id)
{
    return world ? dynamic_cast<CResourceContainer*>(world->FindObject(id)) : nullptr;
}

// Adds share to a container's amount; what goes over its capacity comes back.
float Fill(CResourceContainer& c, float share)
{
    c.m_Amount += share;
    if (c.m_Amount > c.m_Capacity) {
        const float excess = c.m_Amount - c.m_Capacity;
        // Setting the amount to exactly the capacity lets ShareResources recognise a full
        // container with a plain float comparison. With capacity 100 and amount 95, a share of 10
        // fills it and 5 comes back.
        c.m_Amount = c.m_Capacity;
        return excess;
    }
    return 0.0f;
}

} // namespace

CTeam::CTeam()
{
    SetFlags(true, true, false, false, true, true, false);
    m_DefaultStart.position = TVector3{DEFAULT_START_X, DEFAULT_START_Y, DEFAULT_START_Z};
}

void CTeam::OnAdded(bool announce)
{
    if (CGameWorld* world = GetGameWorld())
        if (CSessionManager* session = world->GetSessionManager())
            session->AddTeamId(m_Id);
}

bool CTeam::HandleMessage(int32_t sender, TMessageHeader* message)
{
    DebugPrintf("CTeam: Receiving Object Message!\n");
    switch (message->type) {
    case MSG_CREATE_ANNOUNCE:
    case MSG_CREATE_QUIET: {
        TTeamState state;
        // The payload is read into a local record first, so a refused message leaves the team as
        // it was.
        if (!ReadPayload(message, static_cast<uint32_t>(message->size), state)) {
            DebugPrintf("CTeam: dropping a team state of %d bytes\n", message->size);
            return false;
        }
        ApplyState(state);
        return true;
    }
    case TEAM_MSG_DEFEATED: m_State = TEAM_STATE_DEFEATED; return true;
    case TEAM_MSG_VICTORIOUS: m_State = TEAM_STATE_VICTORIOUS; return true;
    default: return false;
    }
}

TMessageHeader* CTeam::GetStateMessage(bool full)
{
    CGameWorld* world = GetGameWorld();
    if (!world)
        return nullptr;
    TTeamState state;
    state.stamp = world->m_WorldStamp;
    state.ownerId = m_OwnerId;
    state.name = m_Name;
    std::copy(std::begin(m_KeyIds), std::end(m_KeyIds), state.keyIds);
    state.state = m_State;
    state.teamIndex = m_TeamIndex;
    state.players.assign(m_Members.begin(), m_Members.end());
    state.avatars.assign(m_Avatars.begin(), m_Avatars.end());
    state.resourceMembers.assign(m_ResourceMembers.begin(), m_ResourceMembers.end());
    // A team never outgrows one message: the lists are cut at what it holds.
    size_t room = MAX_TEAM_STATE_IDS;
    // The three lists share one budget of 491 ids, filled in this order, so the resource members
    // are cut first. With 400 players, 80 avatars and 30 resource members, 91 and then 11 places
    // remain, and 19 resource members are left out.
    for (auto* list : {&state.players, &state.avatars, &state.resourceMembers}) {
        if (list->size() > room)
            list->resize(room);
        room -= list->size();
    }
    return BuildMessage(*world, m_Id, MSG_CREATE_QUIET, state);
}

void CTeam::ApplyState(const TTeamState& state)
{
    m_Name = state.name;
    std::copy(std::begin(state.keyIds), std::end(state.keyIds), m_KeyIds);
    m_State = state.state;
    m_TeamIndex = state.teamIndex;
    // The lists are replaced, not merged, so an id missing from the message is dropped here too.
    m_Members.assign(state.players.begin(), state.players.end());
    m_Avatars.assign(state.avatars.begin(), state.avatars.end());
    m_ResourceMembers.assign(state.resourceMembers.begin(), state.resourceMembers.end());
    // Refreshes the key centres for the ids just copied; a step of zero adds nothing to the share
    // timer.
    Update(0.0f);
}

void CTeam::AddAvatar(int32_t id)
{
    // Taking the id out first keeps it in the list once; adding it again just moves it to the end.
    RemoveAll(m_Avatars, id);
    m_Avatars.push_back(id);
    m_Flags |= OBJECT_STATE_CHANGED;
}

void CTeam::RemoveAvatar(int32_t id)
{
    RemoveAll(m_Avatars, id);
    m_Flags |= OBJECT_STATE_CHANGED;
}

void CTeam::AddMember(int32_t id)
{
    RemoveAll(m_Members, id);
    m_Members.push_back(id);
}

void CTeam::RemoveMember(int32_t id) { RemoveAll(m_Members, id); }

CPlayer* CTeam::GetMember(size_t i) const
{
    // The index is checked before the list is walked, as advancing past the end is undefined. Null
    // also comes back when the id no longer leads to a player.
    if (i >= m_Members.size())
        return nullptr;
    CGameWorld* world = GetGameWorld();
    auto it = m_Members.begin();
    std::advance(it, static_cast<std::ptrdiff_t>(i));
    return world ? dynamic_cast<CPlayer*>(world->FindObject(*it)) : nullptr;
}

void CTeam::SendDefeat()
{
    CGameWorld* world = GetGameWorld();
    if (!world)
        return;
    DebugPrintf("CTeam: Sending Defeat Message!\n");
    // The message is built anew for each player because it lives in the world's scratch buffer,
    // which the next message may overwrite.
    for (int32_t id : m_Members)
        if (auto* player = dynamic_cast<CPlayer*>(world->FindObject(id)))
            world->SendMessage(player->m_ConnectionId, BuildEmptyMessage(*world, m_Id, TEAM_MSG_DEFEATED), true, true);
}

void CTeam::Update(float dt)
{
    CGameWorld* world = GetGameWorld();
    if (!world)
        return;
    const bool client = world->GetNetworkMode() == 4;
    if (!client && m_KeyIds[0] != -1) {
        auto* base = dynamic_cast<CDamageInfo*>(world->FindObject(m_KeyIds[0]));
        // The defeat is told once, when the base is lost, not on every update after.
        if ((!base || base->IsDestroyed()) && m_State != TEAM_STATE_DEFEATED) {
            m_State = TEAM_STATE_DEFEATED;
            SendDefeat();
        }
    }
    if (!client) {
        m_ShareTimer += dt;
        // The timer keeps running while the pool is empty, so resources that arrive after a long
        // pause are shared at the next update.
        if (m_ShareTimer > TEAM_SHARE_INTERVAL && m_ResourcePool > 0.0f) {
            m_ShareTimer = 0.0f;
            ShareResources();
        }
    }
    for (int i = 0; i < 3; ++i) {
        // Both -1 and 0 mark an unused slot here. When a key object is no longer found, its last
        // centre is kept.
        if (m_KeyIds[i] == -1 || m_KeyIds[i] == 0)
            continue;
        if (auto* bounded = dynamic_cast<CBoundedObject*>(world->FindObject(m_KeyIds[i])))
            m_KeyCentres[i] = bounded->m_Box.min + (bounded->m_Box.max - bounded->m_Box.min) * 0.5f;
    }
}

void CTeam::ShareResources()
{
    CGameWorld* world = GetGameWorld();
    float half = m_ResourcePool * 0.5f;
    // What the players' round will hand out: the whole pool if no resource member has room,
    // otherwise half of it plus whatever those members could not hold.
    float carried = m_ResourcePool;
    std::vector<CResourceContainer*> below;
    for (int32_t id : m_ResourceMembers)
        if (CResourceContainer* c = Container(world, id); c && c->m_Amount != c->m_Capacity)
            below.push_back(c);
    if (!below.empty()) {
        const float share = half / (2.0f * static_cast<float>(below.size()));
        for (CResourceContainer* c : below)
            half += Fill(*c, share);
        carried = half;
    }
    std::vector<CResourceContainer*> players;
    for (int32_t id : m_Members)
        if (CResourceContainer* c = Container(world, id); c && c->m_Amount != c->m_Capacity)
            players.push_back(c);
    // Leaving here also keeps the division below from dividing by zero.
    if (players.empty()) {
        m_ResourcePool = 0.0f;
        return;
    }
    const float share = carried / static_cast<float>(players.size());
    float excess = 0.0f;
    for (CResourceContainer* c : players)
        excess += Fill(*c, share);
    // What the players could not hold waits for the next round. If 60 goes to two players and one
    // has room for just 10 of its 30, 20 stays in the pool.
    m_ResourcePool = excess;
}

const TStartPosition* CTeam::RandomFreeStartPosition()
{
    // The returned pointer refers to the team's own data, so it must not be used after the team is
    // gone or its start positions have changed.
    if (m_StartPositions.empty())
        return &m_DefaultStart;
    CGameWorld* world = GetGameWorld();
    GameSeedRand(PlatformTimeMs());
    const size_t n = m_StartPositions.size();
    const size_t r = static_cast<size_t>(GameRand());
    for (size_t i = 0; i < n; ++i) {
        // Starts at a random index and wraps around, so each position is tried once. With four
        // positions and a draw of 10, the order is 2, 3, 0, 1.
        const TStartPosition& candidate = m_StartPositions[(r % n + i) % n];
        TBox box;
        box.FromCenterRadius(candidate.position, 1.0f);
        std::vector<CBoundedObject*> found;
        if (!world || world->GetOctree().QueryBox(box, &found, START_POSITION_QUERY_MASK).empty())
            return &candidate;
    }
    return nullptr;
}
