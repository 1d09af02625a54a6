// The session manager: set-up, joins, text, victory, the radar and the host's state broadcast.
#include "net/SessionManager.h"

#include "core/BoundedObject.h"
#include "core/DebugPrintf.h"
#include "core/Octree.h"
#include "core/RayInfo.h"
#include "hub/GameWorld.h"
#include "hub/SessionLink.h"
#include "net/MessageManager.h"
#include "net/Player.h"
#include "net/RadarClient.h"
#include "net/SessionMessages.h"
#include "net/Team.h"
#include "net/Triggers.h"

#include <algorithm>
#include <cstring>

namespace {

bool IsHost() { return GetNetworkMode() == 2; }
bool IsClient() { return GetNetworkMode() == 4; }

// A message from a connection of a host's client (the host's own sends arrive with sender -1).
bool FromRemoteClient(int32_t sender) { return IsHost() && sender != -1; }

// Radar coordinates: 0 .. 9999 across the world box.
int16_t RadarCoordinate(float value, float minimum, float extent)
{
    // A box without extent would divide by zero, so it maps to 0. For a value of 250 in a box
    // starting at -500 with extent 1500, f is 750 / 1500 = 0.5 and the coordinate 5000.
    float f = extent > 0.0f ? (value - minimum) / extent : 0.0f;
    // The negated test catches NaN as well as values below the box; both become 0.
    if (!(f >= 0.0f))
        f = 0.0f;
    // Stops short of 1 so that a point on or beyond the far edge gives 9999 instead of 10000.
    f = std::min(f, 0.9999f);
    return static_cast<int16_t>(f * 10000.0f);
}

} // namespace

CSessionManager::CSessionManager()
{
    SetFlags(true, false, false, false, false, true, false);
    m_RadarRecords.reserve(RADAR_RECORD_BUCKETS);
    // An existing message layer is borrowed and emptied of earlier text. Otherwise the session
    // makes its own, and m_MessageLayer points at whichever is in use without owning it.
    if (CMessageManager* layer = GetMessageManager()) {
        m_MessageLayer = layer;
        layer->ClearAll();
    } else {
        m_OwnedMessageLayer = std::make_unique<CMessageManager>();
        m_MessageLayer = m_OwnedMessageLayer.get();
    }
}

CSessionManager::~CSessionManager()
{
    // The octree refers to the view target but does not own it. It has to be taken out before the
    // member is destroyed after this body, or the tree would keep a pointer to freed memory.
    if (m_ViewTarget) {
        if (auto* bounded = dynamic_cast<CBoundedObject*>(m_ViewTarget.get()))
            if (COctree* octree = GetWorldEnvironment())
                octree->RemoveObject(bounded);
    }
}

// Resets the session for a new game. The state is set last because on a host that step already
// sends a message to the clients.
void CSessionManager::Setup(int32_t teamCount, int32_t playerLimit, bool accepting, bool autoTeam,
                            bool passwordRequired, const char* name, const char* password, bool startWaiting)
{
    CreateTeams(teamCount);
    m_RadarRecords.clear();
    m_PlayerLimit = playerLimit;
    m_Accepting = accepting;
    m_AutoTeam = autoTeam;
    m_PasswordRequired = passwordRequired;
    // -1 means undecided, and SendVictory does nothing unless it finds this value.
    m_Winner = -1;
    m_SessionValue = 0;
    m_RadarTimer = 0.0f;
    // A null name or password keeps the previous value; a longer text is cut to SESSION_NAME_SIZE
    // - 1 bytes.
    if (name)
        m_SessionName = std::string(name).substr(0, SESSION_NAME_SIZE - 1);
    if (password)
        m_Password = std::string(password).substr(0, SESSION_NAME_SIZE - 1);
    if (startWaiting)
        SetStateWaiting();
    else
        SetStateRunning();
}

void CSessionManager::CreateTeams(int32_t n)
{
    CGameWorld* world = GetGameWorld();
    if (!world)
        return;
    for (int32_t i = 0; i < n; ++i) {
        auto* team = dynamic_cast<CTeam*>(world->CreateObject(STATE_OBJECT_TEAM));
        if (!team)
            continue;
        // Index 0 is the neutral team, which the victory check and the team choice skip by
        // starting at 1. Two opposing teams therefore need a count of 3.
        if (i == 0) {
            team->m_Name = "Neutral";
            // Marks the team for the next BroadcastChangedObjects, so that the name set here
            // reaches the clients.
            team->m_Flags |= OBJECT_STATE_CHANGED;
        }
        team->m_TeamIndex = i;
        // A result of 0 means the world did not take the team, so it has to be freed here.
        if (world->AddObject(team, -1) == 0)
            delete team;
    }
}

// A client runs this too when the host's message arrives. The host test keeps it from sending the
// message on.
void CSessionManager::SetStateRunning()
{
    m_State = SESSION_STATE_RUNNING;
    if (IsHost())
        if (CGameWorld* world = GetGameWorld())
            world->SendMessage(0, BuildEmptyMessage(*world, m_Id, SESSION_MSG_RUNNING), true, true);
}

void CSessionManager::SetStateWaiting()
{
    m_State = SESSION_STATE_WAITING;
    if (IsHost())
        if (CGameWorld* world = GetGameWorld())
            world->SendMessage(0, BuildEmptyMessage(*world, m_Id, SESSION_MSG_WAITING), true, true);
}

// Stores the snapshot as a complete message, so that HandlePlayerJoin can send the same bytes to
// players who join later.
void CSessionManager::ApplySnapshot(const TSessionSnapshot& snapshot, const TMessageHeader* message)
{
    m_State = SESSION_STATE_SNAPSHOT;
    const auto* bytes = reinterpret_cast<const uint8_t*>(message);
    m_Snapshot.assign(bytes, bytes + message->size);
    CGameWorld* world = GetGameWorld();
    // A client keeps the host's bytes exactly as received. Only the other modes put their own
    // figures in.
    if (!world || IsClient())
        return;
    // The session value and the states of the first three teams come from this machine, not from
    // the message. A team that does not exist counts as state 0.
    TSessionSnapshot own = snapshot;
    own.sessionValue = m_SessionValue;
    for (int32_t i = 0; i < 3; ++i) {
        CTeam* team = GetTeam(i);
        own.teamStates[i] = team ? team->m_State : 0;
    }
    CByteWriter overwritten;
    // The incoming header is kept in front of the rewritten payload, so the stored bytes are still
    // a message of the same type.
    overwritten.WriteBytes(bytes, MESSAGE_PAYLOAD_OFFSET);
    overwritten.WriteBytes(WritePayload(own).data(), WritePayload(own).size());
    m_Snapshot = overwritten.Bytes();
    if (IsHost()) {
        // HandlePlayerJoin put remote connections on hold, so they are released before the
        // snapshot goes out. The host's own player, with connection -1, has none to release.
        if (INetTransport* host = world->GetServerTransport())
            for (int32_t id : m_PlayerIds)
                if (auto* player = dynamic_cast<CPlayer*>(world->FindObject(id));
                    player && player->m_ConnectionId != -1)
                    host->ReleaseConnection(player->m_ConnectionId);
        // SendMessage is given a message allocated by the world, so the bytes are copied and
        // m_Snapshot stays available for later joins.
        TMessageHeader* out = world->AllocMessage(static_cast<uint32_t>(m_Snapshot.size()));
        std::memcpy(out, m_Snapshot.data(), m_Snapshot.size());
        world->SendMessage(0, out, true, true);
    }
}

// Returns false for a message that was refused, could not be read or has an unknown type. Payloads
// are read completely before a handler runs, so a broken message changes nothing in the session.
bool CSessionManager::HandleMessage(int32_t sender, TMessageHeader* message)
{
    const uint32_t size = static_cast<uint32_t>(message->size);
    const uint8_t type = message->type;
    // A host's clients may send the session only text lines and join requests; the session's own state comes from
    // this machine or, on a client, from the host.
    if (FromRemoteClient(sender) && type != SESSION_MSG_TEXT && type != SESSION_MSG_JOIN_REQUEST) {
        DebugPrintf("CSessionManager: dropping message type %d from connection %d\n", type, sender);
        return false;
    }
    switch (type) {
    case SESSION_MSG_TEXT: {
        TTextLine line;
        if (!ReadPayload(message, size, line)) {
            DebugPrintf("CSessionManager: dropping a text line of %u bytes\n", size);
            return false;
        }
        HandleText(sender, std::move(line));
        return true;
    }
    case SESSION_MSG_JOIN_REQUEST: {
        TJoinRequest request;
        if (!ReadPayload(message, size, request)) {
            DebugPrintf("CSessionManager: dropping a join request of %u bytes\n", size);
            return false;
        }
        HandlePlayerJoin(sender, request);
        return true;
    }
    case SESSION_MSG_LOCAL_PLAYER: {
        TObjectIdMessage id;
        if (!ReadPayload(message, size, id))
            return false;
        HandleLocalPlayer(id.id);
        return true;
    }
    case SESSION_MSG_RADAR: {
        TRadarMessage radar;
        if (!ReadPayload(message, size, radar)) {
            DebugPrintf("CSessionManager: dropping radar blips of %u bytes\n", size);
            return false;
        }
        // The radar client first appears in HandleLocalPlayer. Blips that arrive earlier are
        // discarded, yet the message counts as handled.
        if (!m_RadarClient) {
            DebugPrintf("CSessionManager: No Radar Client!\n");
            return true;
        }
        m_RadarClient->SetBlips(radar.blips.data(), radar.blips.size());
        return true;
    }
    case SESSION_MSG_RUNNING: SetStateRunning(); return true;
    case SESSION_MSG_WAITING: SetStateWaiting(); return true;
    case SESSION_MSG_SNAPSHOT: {
        TSessionSnapshot snapshot;
        if (!ReadPayload(message, size, snapshot)) {
            DebugPrintf("CSessionManager: dropping a session snapshot of %u bytes\n", size);
            return false;
        }
        ApplySnapshot(snapshot, message);
        return true;
    }
    default: return false;
    }
}

void CSessionManager::Refuse(int32_t sender, int16_t reason)
{
    if (CGameWorld* world = GetGameWorld())
        world->SendMessage(sender, BuildMessage(*world, m_Id, SESSION_MSG_JOIN_REFUSED, TJoinRefused{reason}), true,
                           true);
}

// Checks run from general to particular: accepting, password, room, repeated join. The first three
// answer with a reason, while a repeated join is only logged. An accepted player is set up,
// registered and then told its id and the session's state.
void CSessionManager::HandlePlayerJoin(int32_t sender, const TJoinRequest& request)
{
    CGameWorld* world = GetGameWorld();
    if (!world)
        return;
    DebugPrintf("CSessionManager: Handling Player Join...\n");
    if (!m_Accepting) {
        Refuse(sender, JOIN_REFUSED_NOT_ACCEPTING);
        return;
    }
    if (m_PasswordRequired && request.password != m_Password) {
        Refuse(sender, JOIN_REFUSED_PASSWORD);
        return;
    }
    // A disconnected player stays in the list until Destroy removes it after the timeout, so it
    // still takes up a place during that time.
    if (static_cast<int32_t>(m_PlayerIds.size()) >= m_PlayerLimit) {
        Refuse(sender, JOIN_REFUSED_FULL);
        return;
    }
    // A connection joins once.
    if (FromRemoteClient(sender))
        for (int32_t id : m_PlayerIds)
            if (auto* player = dynamic_cast<CPlayer*>(world->FindObject(id));
                player && player->m_ConnectionId == sender) {
                DebugPrintf("CSessionManager: connection %d already has player %d\n", sender, id);
                return;
            }
    // Index 0, the neutral team, cannot be chosen. It gives -1 just as a negative or too large
    // index does, and -1 leads to the smallest team even when automatic choice is off.
    int32_t teamId = request.teamIndex > 0 ? GetTeamId(request.teamIndex) : -1;
    if (m_AutoTeam || teamId == -1)
        teamId = FindSmallestTeam();

    auto* player = dynamic_cast<CPlayer*>(world->CreateObject(STATE_OBJECT_PLAYER));
    if (!player)
        return;
    // Comes before AddObject, since the player's OnAdded uses the team id stored here to enter the
    // team's member list.
    player->Init(request.name, teamId, sender, request.bandwidth);
    // Needs the connection stored by Init. The new player is not registered yet and so is not
    // among the objects sent.
    if (FromRemoteClient(sender))
        player->SendReliableState();
    const int32_t id = world->AddObject(player, -1);
    // A result of 0 leaves the player with this method. Deleting it is enough, because the
    // destructor also clears any list entries.
    if (id == 0) {
        delete player;
        return;
    }
    // Can only be sent now, because AddObject is what yields the id. The receiver handles it in
    // HandleLocalPlayer.
    world->SendMessage(sender, BuildMessage(*world, m_Id, SESSION_MSG_LOCAL_PLAYER, TObjectIdMessage{id}), true, true);
    DebugPrintf("Sending New Player ID Message to Player %s, ID = %d\n", player->m_Name.c_str(), id);
    // The newcomer missed the broadcast that announced the current state, so it is repeated for
    // this connection alone.
    switch (m_State) {
    case SESSION_STATE_WAITING:
        world->SendMessage(sender, BuildEmptyMessage(*world, m_Id, SESSION_MSG_WAITING), true, true);
        break;
    case SESSION_STATE_RUNNING:
        world->SendMessage(sender, BuildEmptyMessage(*world, m_Id, SESSION_MSG_RUNNING), true, true);
        break;
    case SESSION_STATE_SNAPSHOT:
        // Anything shorter than a header could not be sent as a message; an empty snapshot is
        // skipped this way.
        if (m_Snapshot.size() >= MESSAGE_PAYLOAD_OFFSET) {
            TMessageHeader* copy = world->AllocMessage(static_cast<uint32_t>(m_Snapshot.size()));
            std::memcpy(copy, m_Snapshot.data(), m_Snapshot.size());
            world->SendMessage(sender, copy, true, true);
        }
        break;
    default: break;
    }
    // Until the session is ready for the new player, its connection carries only critical reliable messages.
    if (FromRemoteClient(sender))
        if (INetTransport* host = world->GetServerTransport())
            host->HoldConnection(sender);
}

void CSessionManager::HandleLocalPlayer(int32_t id)
{
    // Only a session without any state moves to waiting. If the running or snapshot message came
    // first, that state is kept.
    if (m_State == SESSION_STATE_NONE)
        m_State = SESSION_STATE_WAITING;
    m_LocalPlayerId = id;
    if (CPlayer* player = GetLocalPlayer())
        DebugPrintf("Received Local Player ID = %d, Player = %s\n", id, player->m_Name.c_str());
    else
        DebugPrintf("Received Local Player ID = %d, but Player Object Is Not Here!", id);
    // Created once, so a repeated message keeps the zoom range and the display switch the user has
    // set.
    if (!m_RadarClient)
        m_RadarClient = std::make_unique<CRadarClient>();
}

// Found by id at each call, so a player that has been deleted shows up as null and not as a
// dangling pointer.
CPlayer* CSessionManager::GetLocalPlayer() const
{
    CGameWorld* world = GetGameWorld();
    return world ? dynamic_cast<CPlayer*>(world->FindObject(m_LocalPlayerId)) : nullptr;
}

CTeam* CSessionManager::GetTeam(int32_t index) const
{
    const int32_t id = GetTeamId(index);
    CGameWorld* world = GetGameWorld();
    return id != -1 && world ? dynamic_cast<CTeam*>(world->FindObject(id)) : nullptr;
}

// -1 marks an index outside the list, including negative ones, and GetTeam and HandlePlayerJoin
// test for it.
int32_t CSessionManager::GetTeamId(int32_t index) const
{
    return index >= 0 && index < static_cast<int32_t>(m_TeamIds.size()) ? m_TeamIds[static_cast<size_t>(index)] : -1;
}

bool CSessionManager::IsTeamId(int32_t id) const
{
    return std::find(m_TeamIds.begin(), m_TeamIds.end(), id) != m_TeamIds.end();
}

// Keeps the ids in ascending order, because a team's index is its position in this list. Machines
// with the same ids then agree on the index whatever the order of arrival: adding 5 to 3 and 7
// logs a line and gives 3, 5, 7.
void CSessionManager::AddTeamId(int32_t id)
{
    const auto larger = std::upper_bound(m_TeamIds.begin(), m_TeamIds.end(), id);
    if (larger != m_TeamIds.end())
        DebugPrintf("CSessionMan: Received Team ID %d Out Of Order!\n", id);
    m_TeamIds.insert(larger, id);
}

void CSessionManager::AddPlayerId(int32_t id)
{
    // Prevents a duplicate entry when an id is added again; the id then moves to the end of the
    // list.
    RemovePlayerId(id);
    m_PlayerIds.push_back(id);
}

void CSessionManager::RemovePlayerId(int32_t id)
{
    m_PlayerIds.erase(std::remove(m_PlayerIds.begin(), m_PlayerIds.end(), id), m_PlayerIds.end());
}

// A team's load is its avatars plus the members who have none yet, so players waiting to spawn
// count too. With 3 avatars and 1 waiting member the load is 4, and a team with 2 and 1 is
// preferred at 3.
int32_t CSessionManager::FindSmallestTeam() const
{
    CGameWorld* world = GetGameWorld();
    int32_t best = 0;
    size_t bestLoad = 0;
    // Starts at 1 to leave out the neutral team. If no other team exists the result stays 0.
    for (size_t i = 1; i < m_TeamIds.size(); ++i) {
        CTeam* team = GetTeam(static_cast<int32_t>(i));
        if (!team)
            continue;
        size_t load = team->m_Avatars.size();
        for (int32_t member : team->m_Members)
            if (auto* player = world ? dynamic_cast<CPlayer*>(world->FindObject(member)) : nullptr;
                player && player->m_Avatars.empty())
                ++load;
        // The first team found is taken whatever its load. After that only a strictly smaller load
        // wins, so a tie goes to the lower index.
        if (best == 0 || load < bestLoad) {
            best = team->m_Id;
            bestLoad = load;
        }
    }
    return best;
}

// Takes the same path as a remote join. On a client, address -1 leads to the host; elsewhere the
// request comes back to this session's own HandlePlayerJoin with sender -1.
void CSessionManager::JoinLocalPlayer(const char* name, int32_t bandwidth, int32_t teamIndex)
{
    CGameWorld* world = GetGameWorld();
    if (!world)
        return;
    TJoinRequest request;
    request.teamIndex = teamIndex;
    request.bandwidth = bandwidth;
    request.name = name ? name : "";
    world->SendMessage(-1, BuildMessage(*world, m_Id, SESSION_MSG_JOIN_REQUEST, request), true, true);
}

void CSessionManager::SendText(int32_t addressee, uint8_t channel, const char* text)
{
    TTextLine line;
    line.addressee = addressee;
    line.channel = channel;
    // A null text becomes an empty line, since constructing a string from a null pointer is
    // undefined.
    line.text = text ? std::string(text).substr(0, MAX_TEXT_LINE) : std::string();
    RelayText(addressee, line);
}

// Turns a channel into recipients. What the addressee means depends on the channel: a team's id, a
// player's id, or nothing when the line is for everyone.
void CSessionManager::RelayText(int32_t addressee, const TTextLine& line)
{
    CGameWorld* world = GetGameWorld();
    if (!world)
        return;
    auto send = [&](int32_t to) {
        world->SendMessage(to, BuildMessage(*world, m_Id, SESSION_MSG_TEXT, line), true, true);
    };
    // A client does not work out recipients. It passes the line to the host, which runs this
    // method again with the same channel and addressee.
    if (IsClient()) {
        send(-1);
        return;
    }
    switch (line.channel) {
    case TEXT_CHANNEL_TEAM:
        if (auto* team = dynamic_cast<CTeam*>(world->FindObject(addressee)))
            for (int32_t member : team->m_Members)
                if (auto* player = dynamic_cast<CPlayer*>(world->FindObject(member)))
                    send(player->m_ConnectionId);
        break;
    case TEXT_CHANNEL_ALL:
        // The broadcast to 0 goes to the clients only, so the line is also sent to this machine
        // through -1.
        if (IsHost())
            send(0);
        send(-1);
        break;
    case TEXT_CHANNEL_PLAYER:
        // In mode 1 the line goes out whatever the connection id. In other modes a player without
        // a usable connection is skipped.
        if (auto* player = dynamic_cast<CPlayer*>(world->FindObject(addressee)))
            if (world->GetNetworkMode() == 1 ||
                (!player->m_Disconnected && player->m_ConnectionId != CONNECTION_LOCAL &&
                 player->m_ConnectionId != CONNECTION_LOST))
                send(player->m_ConnectionId);
        break;
    default: break;
    }
}

void CSessionManager::HandleText(int32_t sender, TTextLine line)
{
    if (FromRemoteClient(sender)) {
        // The host relays a client's line with the addressee it carried; the copy it passes on names the sender.
        const int32_t addressee = line.addressee;
        // The original addressee was saved first because RelayText still needs it to find the
        // recipients. If this machine is one of them, the line comes back with sender -1 and is
        // displayed below.
        line.addressee = sender;
        RelayText(addressee, line);
        return;
    }
    if (m_MessageLayer)
        m_MessageLayer->AddText(line.text.c_str(), 0);
}

void CSessionManager::RemoveDisconnectedPlayer(int32_t connection)
{
    CGameWorld* world = GetGameWorld();
    if (!world)
        return;
    // Works on a copy, so the loop stays valid if the list changes while messages are being sent.
    const std::vector<int32_t> ids = m_PlayerIds;
    for (int32_t id : ids) {
        auto* player = dynamic_cast<CPlayer*>(world->FindObject(id));
        if (!player || player->m_ConnectionId != connection)
            continue;
        // Comes before the announcement so that the player already has a lost connection and is
        // not among those the text is sent to.
        player->Disconnect();
        const std::string text = "Player " + player->m_Name + " has left the game.\n";
        SendText(0, TEXT_CHANNEL_ALL, text.c_str());
    }
}

// The host's own player has connection -1 and so counts as connected, which is why the local id is
// excluded separately. NetworkTick divides the bandwidth budget by this count.
int32_t CSessionManager::CountRemotePlayers() const
{
    CGameWorld* world = GetGameWorld();
    int32_t count = 0;
    for (int32_t id : m_PlayerIds)
        if (auto* player = world ? dynamic_cast<CPlayer*>(world->FindObject(id)) : nullptr)
            if (player->IsConnected() && id != m_LocalPlayerId)
                ++count;
    return count;
}

void CSessionManager::SendVictory()
{
    CGameWorld* world = GetGameWorld();
    // A winner is declared once: after that m_Winner is no longer -1. Clients do not decide, they
    // wait for the host's message.
    if (!world || IsClient() || m_Winner != -1 || m_TeamIds.size() < 2)
        return;
    CTeam* standing = nullptr;
    int32_t remaining = 0;
    for (size_t i = 1; i < m_TeamIds.size(); ++i)
        if (CTeam* team = GetTeam(static_cast<int32_t>(i)); team && team->m_State != TEAM_STATE_DEFEATED) {
            standing = team;
            ++remaining;
        }
    // With the neutral team and teams A and B, a defeated A leaves one team standing and B wins.
    // If both are defeated the count is 0 and no winner is declared. Past this test, standing is
    // known not to be null.
    if (remaining != 1)
        return;
    m_Winner = standing->m_Id;
    DebugPrintf("CSessionManager: Sending Victory Message!\n");
    // Only the winning team's members are told, and the message is addressed to the team object,
    // not to the session.
    for (int32_t member : standing->m_Members)
        if (auto* player = dynamic_cast<CPlayer*>(world->FindObject(member)))
            world->SendMessage(player->m_ConnectionId, BuildEmptyMessage(*world, standing->m_Id, TEAM_MSG_VICTORIOUS),
                               true, true);
}

// A second record for the same id replaces the first, so an object has at most one blip.
void CSessionManager::AddRadarRecord(int32_t id, const TRadarRecord& record) { m_RadarRecords[id] = record; }

void CSessionManager::RemoveRadarRecord(int32_t id) { m_RadarRecords.erase(id); }

// Collects the blips one player may see. Records in the always mode need no view point, those in
// range mode must lie within a view radius, and those in sight mode also need an unobstructed
// line.
void CSessionManager::RadarScan(const CPlayer& player, std::vector<TRadarBlip>& out) const
{
    CGameWorld* world = GetGameWorld();
    if (!world)
        return;
    std::vector<TViewPoint> views;
    player.CollectViewPoints(views);
    const TBox box = world->GetOctree().GetRootBox();
    std::vector<int32_t> ids;
    ids.reserve(m_RadarRecords.size());
    for (const auto& [id, record] : m_RadarRecords)
        ids.push_back(id);
    // The map's own order is not dependable. Sorting gives the blips a stable order, and when the
    // limit is reached it is the lowest ids that are kept.
    std::sort(ids.begin(), ids.end());
    for (int32_t id : ids) {
        if (out.size() >= MAX_RADAR_BLIPS)
            break;
        const TRadarRecord& record = m_RadarRecords.at(id);
        if (!record.position)
            continue;
        const TVector3& p = *record.position;
        bool shown = false;
        if (record.mode == RADAR_MODE_ALWAYS) {
            shown = true;
        } else if (record.mode == RADAR_MODE_RANGE || record.mode == RADAR_MODE_SIGHT) {
            for (const TViewPoint& view : views) {
                const TVector3 d = p - view.centre;
                // Compares squares to avoid a square root: a radius of 200 admits squared
                // distances up to 40000.
                if (d.Dot(d) > view.radius * view.radius)
                    continue;
                if (record.mode == RADAR_MODE_RANGE) {
                    shown = true;
                    break;
                }
                RayInfo ray(view.centre, p);
                CBoundedObject* hit = nullptr;
                // The object is visible when the ray from the view point to it hits nothing in the
                // sight mask. What was hit does not matter, so hit is not read; a blocked line
                // leaves the remaining view points to be tried.
                if (!world->GetOctree().QueryRay(&ray, &hit, RADAR_SIGHT_MASK, false, 0.0f)) {
                    shown = true;
                    break;
                }
            }
        }
        if (!shown)
            continue;
        TRadarBlip blip;
        blip.x = RadarCoordinate(p.x, box.min.x, box.max.x - box.min.x);
        blip.y = RadarCoordinate(p.y, box.min.y, box.max.y - box.min.y);
        blip.kind = static_cast<uint8_t>(record.kind & 0xFF);
        const auto* team = dynamic_cast<CTeam*>(world->FindObject(record.teamId));
        // A record without a team gets index 0, the same as the neutral team.
        blip.teamIndex = team ? static_cast<uint8_t>(team->m_TeamIndex) : 0;
        out.push_back(blip);
    }
}

void CSessionManager::BroadcastRadar()
{
    CGameWorld* world = GetGameWorld();
    if (!world)
        return;
    const std::vector<int32_t> ids = m_PlayerIds;
    for (int32_t id : ids) {
        auto* player = dynamic_cast<CPlayer*>(world->FindObject(id));
        // The local player is let in explicitly, so that a machine's own user gets blips even
        // without a network connection.
        if (!player || !(player->IsConnected() || id == m_LocalPlayerId))
            continue;
        TRadarMessage radar;
        RadarScan(*player, radar.blips);
        // Reliable but not critical, so a connection still on hold after joining does not carry
        // it.
        world->SendMessage(player->m_ConnectionId, BuildMessage(*world, m_Id, SESSION_MSG_RADAR, radar), true, false);
    }
}

// Sends objects that are both replicated and marked as changed, so an object that has not changed
// costs nothing here.
void CSessionManager::BroadcastChangedObjects()
{
    CGameWorld* world = GetGameWorld();
    if (!world)
        return;
    for (int32_t id : world->GetRegisteredIds()) {
        CGameObject* object = world->FindObject(id);
        if (!object || (object->m_Flags & OBJECT_REPLICATED) == 0 || (object->m_Flags & OBJECT_STATE_CHANGED) == 0 ||
            object->IsPendingDelete())
            continue;
        // Cleared before the state is built, and also when the object returns no message. The
        // object is then considered again only after its next change.
        object->m_Flags &= ~OBJECT_STATE_CHANGED;
        if (TMessageHeader* state = object->GetStateMessage(false))
            world->SendMessage(0, state, true, (object->m_Flags & OBJECT_NONCRITICAL) == 0);
    }
}

void CSessionManager::Update(float dt)
{
    // While the session waits or shows a snapshot, triggers, radar and broadcasts all stand still
    // and their timers keep their values.
    if (m_State != SESSION_STATE_RUNNING)
        return;
    TickTriggers();
    if (m_RadarClient)
        m_RadarClient->Advance(dt);
    m_RadarTimer += dt;
    if (m_RadarTimer > RADAR_INTERVAL) {
        // Starts again from zero and drops the excess, unlike the broadcast timer below, which
        // carries it over.
        m_RadarTimer = 0.0f;
        BroadcastRadar();
    }
    if (m_ViewTarget)
        m_ViewTarget->Tick(dt);
    if (IsHost()) {
        m_UpdateTimer += dt;
        if (m_UpdateTimer >= m_UpdateInterval) {
            // At most one broadcast is made per update. With an interval of 0.1 and a step of 0.25
            // the remaining 0.15 makes the next update broadcast too.
            m_UpdateTimer -= m_UpdateInterval;
            BroadcastChangedObjects();
        }
    }
}
