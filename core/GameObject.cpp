// Game object flags and the owner chain.
#include "core/GameObject.h"

#include "core/GameWorld.h"
#include "net/Player.h"
#include "net/SessionManager.h"
#include "net/Team.h"

#include <algorithm>

namespace {

// Owner chains come from the network: a cycle must not hang the walk.
constexpr int MAX_OWNER_CHAIN = 64;

} // namespace

// Rewrites only the flags named here; other bits in m_Flags keep their values.
void CGameObject::SetFlags(bool replicated, bool broadcast, bool periodic, bool playerOwned, bool bit20,
                           bool secondList, bool bit100)
{
    auto set = [this](uint32_t bit, bool on) { m_Flags = on ? (m_Flags | bit) : (m_Flags & ~bit); };
    if (replicated) {
        // A replicated object is put on the second list whatever secondList says: replicated true
        // with secondList false still sets OBJECT_SECOND_LIST.
        m_Flags |= OBJECT_REPLICATED | OBJECT_SECOND_LIST;
    } else {
        m_Flags &= ~OBJECT_REPLICATED;
        set(OBJECT_SECOND_LIST, secondList);
    }
    set(OBJECT_BROADCAST, broadcast);
    set(OBJECT_PERIODIC, periodic);
    set(OBJECT_PLAYER_OWNED, playerOwned);
    set(OBJECT_NET_BIT_20, bit20);
    set(OBJECT_NONCRITICAL, bit100);
}

// Climbs from m_OwnerId, not from this object, so a team asking for its owner team does not start
// with itself. The object's type decides, without asking the session.
CTeam* CGameObject::GetOwnerTeam() const
{
    CGameWorld* world = GetGameWorld();
    if (!world)
        return nullptr;
    int32_t id = m_OwnerId;
    // Looks at 64 owners at most; a team that is the 65th link gives null, just like a broken
    // chain.
    for (int i = 0; i < MAX_OWNER_CHAIN; ++i) {
        CGameObject* owner = world->FindObject(id);
        if (!owner)
            return nullptr;
        if (auto* team = dynamic_cast<CTeam*>(owner))
            return team;
        id = owner->m_OwnerId;
    }
    return nullptr;
}

// The same climb as GetOwnerTeam, stopping at the nearest CPlayer. It needs a world but no
// session.
int32_t CGameObject::GetOwnerPlayerId() const
{
    CGameWorld* world = GetGameWorld();
    if (!world)
        return -1;
    int32_t id = m_OwnerId;
    for (int i = 0; i < MAX_OWNER_CHAIN; ++i) {
        CGameObject* owner = world->FindObject(id);
        if (!owner)
            return -1;
        if (dynamic_cast<CPlayer*>(owner))
            return owner->m_Id;
        id = owner->m_OwnerId;
    }
    return -1;
}

// Goes by the session's list of player ids instead of object types.
int32_t CGameObject::GetOwnerSessionPlayerId() const
{
    CGameWorld* world = GetGameWorld();
    CSessionManager* session = world ? world->GetSessionManager() : nullptr;
    if (!session)
        return -1;
    int32_t id = m_OwnerId;
    for (int i = 0; i < MAX_OWNER_CHAIN; ++i) {
        // The id is tested before the object is looked up, so a listed player is found even when
        // the world has no object for it.
        if (std::find(session->m_PlayerIds.begin(), session->m_PlayerIds.end(), id) != session->m_PlayerIds.end())
            return id;
        CGameObject* owner = world->FindObject(id);
        if (!owner)
            return -1;
        id = owner->m_OwnerId;
    }
    return -1;
}

// Counterpart of GetOwnerTeam that asks the session about each id first, so it can name a team
// whose object is absent.
int32_t CGameObject::GetOwnerTeamId() const
{
    CGameWorld* world = GetGameWorld();
    CSessionManager* session = world ? world->GetSessionManager() : nullptr;
    if (!session)
        return -1;
    int32_t id = m_OwnerId;
    for (int i = 0; i < MAX_OWNER_CHAIN; ++i) {
        if (session->IsTeamId(id))
            return id;
        CGameObject* owner = world->FindObject(id);
        if (!owner)
            return -1;
        id = owner->m_OwnerId;
    }
    return -1;
}

bool CGameObject::IsLocalPlayerAvatar() const
{
    CGameWorld* world = GetGameWorld();
    CSessionManager* session = world ? world->GetSessionManager() : nullptr;
    CPlayer* local = session ? session->GetLocalPlayer() : nullptr;
    // Id 0 never matches; otherwise an object with id 0 would pass as the avatar while m_AvatarId
    // is 0.
    return local && local->m_AvatarId == m_Id && m_Id != 0;
}
