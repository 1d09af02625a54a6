// The session layer as the world and its objects see it. The world hub sits below the session classes (players,
// teams, the session manager and the transports are game objects themselves), so it reaches them only through
// this interface; the session layer implements it and the start-up installs it before the first world is made.
#pragma once

#include <cstdint>
#include <vector>

class CGameObject;
class CGameWorld;
class CPlayer;
class CSessionManager;
class CTeam;
struct TMessageHeader;

// A host or client transport of a network session.
class INetTransport
{
public:
    virtual ~INetTransport() = default;
    // The client has one peer and ignores the connection.
    virtual void Send(int32_t connection, TMessageHeader* message, bool reliable, bool last) = 0;
    virtual void Update(uint32_t elapsedMs) = 0;
    virtual void Shutdown() = 0;
    // TCP sent, TCP received, UDP sent, UDP received.
    virtual void GetByteCounts(uint32_t out[4]) const = 0;
    // A host holds a joining player's connection (only critical reliable messages reach it) until the session
    // releases it; a client's transport has nothing to hold.
    virtual void HoldConnection(int32_t connection) {}
    virtual void ReleaseConnection(int32_t connection) {}
};

class ISessionLink
{
public:
    virtual ~ISessionLink() = default;

    // The object factory: a new object for the type byte of a creation message, null when none is made for it.
    virtual CGameObject* CreateObject(uint8_t objectType) = 0;
    // Forgets the registered item types (the environment reset).
    virtual void ClearItemTypes() = 0;
    // The transport of network mode 2 (host) or 4 (client), bound to the world; null for other modes.
    virtual INetTransport* CreateTransport(int32_t mode, CGameWorld* world) = 0;

    // The object as a session manager, player or team, or null when it is none.
    virtual CSessionManager* AsSessionManager(CGameObject* object) const = 0;
    virtual CPlayer* AsPlayer(CGameObject* object) const = 0;
    virtual CTeam* AsTeam(CGameObject* object) const = 0;

    // Queries on the session (null: there is none, and every query answers no).
    virtual bool IsSessionPlayer(const CSessionManager* session, int32_t id) const = 0;
    virtual bool IsTeamId(const CSessionManager* session, int32_t id) const = 0;
    virtual int32_t GetLocalAvatarId(const CSessionManager* session) const = 0;
    virtual void HandlePlayerDisconnect(CSessionManager* session, int32_t player) = 0;
    // The connections a host broadcast goes to: every player but the local one that has a connection and is not
    // excluded from sends.
    virtual std::vector<int32_t> GetBroadcastConnections(const CSessionManager* session) const = 0;

    // A player's connection (0 or -2: none), and giving up its control of an object.
    virtual int32_t GetConnectionId(const CPlayer* player) const = 0;
    virtual int32_t GetPlayerId(const CPlayer* player) const = 0;
    virtual void ReleaseControl(CPlayer* player, int32_t objectId) = 0;
};

// The installed session layer; null until the start-up (or a test) installs one.
ISessionLink* GetSessionLink();
void SetSessionLink(ISessionLink* link);
