// Game object flags and the owner chain.
#include "hub/GameObject.h"

#include "hub/GameWorld.h"
#include "hub/SessionLink.h"

#include <algorithm>

namespace {

// Owner chains come from the network: a cycle must not hang the walk.
constexpr int MAX_OWNER_CHAIN = 64;

} // namespace

// Sets each bit it has an argument for and leaves the others, such as OBJECT_PENDING_DELETE and
// OBJECT_PLAYER_AVATAR, as they were. A replicated object gets OBJECT_SECOND_LIST whatever
// secondList says, because the world updates a registered object only when that bit is set.
void CGameObject::SetFlags(bool replicated, bool broadcast, bool periodic, bool playerOwned, bool bit20,
                           bool secondList, bool bit100)
{
    auto set = [this](uint32_t bit, bool on) { m_Flags = on ? (m_Flags | bit) : (m_Flags & ~bit); };
    if (replicated) {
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

namespace {

// Walks the owner ids from the object's own owner: the first id the test accepts, or -1. The walk also ends at an
// id that names no object (after testing it).
template <typename TTest>
int32_t FindOnOwnerChain(int32_t ownerId, TTest accept)
{
    CGameWorld* world = GetGameWorld();
    if (!world)
        return -1;
    int32_t id = ownerId;
    for (int i = 0; i < MAX_OWNER_CHAIN; ++i) {
        CGameObject* owner = world->FindObject(id);
        // The test comes before the null check, so an id can be accepted although no object has it
        // here. With the owners 7, then 3, then -1, the ids are tested in that order.
        if (accept(id, owner))
            return id;
        if (!owner)
            return -1;
        id = owner->m_OwnerId;
    }
    return -1;
}

CSessionManager* Session()
{
    CGameWorld* world = GetGameWorld();
    return world ? world->GetSessionManager() : nullptr;
}

} // namespace

CTeam* CGameObject::GetOwnerTeam() const
{
    ISessionLink* link = GetSessionLink();
    if (!link)
        return nullptr;
    // The walk yields an id, so the team is looked up once more to return its pointer.
    const int32_t id =
        FindOnOwnerChain(m_OwnerId, [link](int32_t, CGameObject* owner) { return link->AsTeam(owner) != nullptr; });
    return id == -1 ? nullptr : link->AsTeam(GetGameWorld()->FindObject(id));
}

int32_t CGameObject::GetOwnerPlayerId() const
{
    ISessionLink* link = GetSessionLink();
    if (!link)
        return -1;
    return FindOnOwnerChain(m_OwnerId,
                            [link](int32_t, CGameObject* owner) { return link->AsPlayer(owner) != nullptr; });
}

int32_t CGameObject::GetOwnerSessionPlayerId() const
{
    CSessionManager* session = Session();
    if (!session)
        return -1;
    // A session manager is only found through the link, so the link is not null here. The test
    // uses the id alone and, unlike GetOwnerPlayerId, does not need the owner's object to exist.
    ISessionLink* link = GetSessionLink();
    return FindOnOwnerChain(m_OwnerId,
                            [link, session](int32_t id, CGameObject*) { return link->IsSessionPlayer(session, id); });
}

int32_t CGameObject::GetOwnerTeamId() const
{
    CSessionManager* session = Session();
    if (!session)
        return -1;
    ISessionLink* link = GetSessionLink();
    return FindOnOwnerChain(m_OwnerId,
                            [link, session](int32_t id, CGameObject*) { return link->IsTeamId(session, id); });
}

bool CGameObject::IsLocalPlayerAvatar() const
{
    CSessionManager* session = Session();
    // Id 0 is the value before registration, so it is turned away before the comparison.
    return session && m_Id != 0 && GetSessionLink()->GetLocalAvatarId(session) == m_Id;
}
