// The session: object 1 of every world. It holds the session's settings, the teams and players, the session
// state, the radar and the on-screen message layer; it admits players, relays text lines, decides victory, sends
// radar blips once a second and, on a host, the state of changed objects.
#pragma once

#include "core/Vector3.h"
#include "hub/GameObject.h"

#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

class CMessageManager;
class CPlayer;
class CRadarClient;
class CTeam;
struct TJoinRequest;
struct TRadarBlip;
struct TSessionSnapshot;
struct TTextLine;

constexpr int32_t SESSION_STATE_NONE = 0;
constexpr int32_t SESSION_STATE_WAITING = 1;
constexpr int32_t SESSION_STATE_RUNNING = 2;
constexpr int32_t SESSION_STATE_SNAPSHOT = 3;
constexpr float SESSION_UPDATE_INTERVAL = 0.5f;
constexpr float RADAR_INTERVAL = 1.0f;
constexpr uint32_t RADAR_RECORD_BUCKETS = 100;
// Radar record modes: always shown, within range of a viewpoint, within range and in sight.
constexpr int32_t RADAR_MODE_ALWAYS = 0;
constexpr int32_t RADAR_MODE_RANGE = 1;
constexpr int32_t RADAR_MODE_SIGHT = 2;
// Octree flags of what blocks the radar's line of sight.
constexpr uint32_t RADAR_SIGHT_MASK = 0x40000;

// An object shown on the radar; the position is the object's own, read live.
struct TRadarRecord
{
    int32_t teamId = 0;
    const TVector3* position = nullptr;
    const TVector3* velocity = nullptr;
    int32_t kind = 0;
    int32_t mode = RADAR_MODE_ALWAYS;
};

// The on-screen target marker of the view, as the session manager owns and ticks it; the marker itself lives with
// the items (objects/ViewTargetMarker.h).
class IViewTargetMarker
{
public:
    virtual ~IViewTargetMarker() = default;
    virtual void Tick(float dt) {}
};

class CSessionManager : public CGameObject
{
public:
    CSessionManager();
    ~CSessionManager() override;

    bool HandleMessage(int32_t sender, TMessageHeader* message) override;
    void Update(float dt) override;
    const char* GetName() override { return "<Session Manager>"; }
    virtual void SendVictory();

    void Setup(int32_t teamCount, int32_t playerLimit, bool accepting, bool autoTeam, bool passwordRequired,
               const char* name, const char* password, bool startWaiting);
    void CreateTeams(int32_t n);
    void SetStateRunning();
    void SetStateWaiting();
    void ApplySnapshot(const TSessionSnapshot& snapshot, const TMessageHeader* message);

    CPlayer* GetLocalPlayer() const;
    CTeam* GetTeam(int32_t index) const;
    int32_t GetTeamId(int32_t index) const;
    bool IsTeamId(int32_t id) const;
    void AddTeamId(int32_t id);
    void AddPlayerId(int32_t id);
    void RemovePlayerId(int32_t id);
    int32_t FindSmallestTeam() const;
    void JoinLocalPlayer(const char* name, int32_t bandwidth, int32_t teamIndex);
    void SendText(int32_t addressee, uint8_t channel, const char* text);
    // Sends a line on its channel: to the team or player that addressee names, or to everybody.
    void RelayText(int32_t addressee, const TTextLine& line);
    void RemoveDisconnectedPlayer(int32_t connection);
    void HandlePlayerDisconnect(int32_t player) { RemovePlayerId(player); }
    int32_t CountRemotePlayers() const;

    // The radar: records by object id, the blips one player sees, and the broadcast to every player.
    void AddRadarRecord(int32_t id, const TRadarRecord& record);
    void RemoveRadarRecord(int32_t id);
    void RadarScan(const CPlayer& player, std::vector<TRadarBlip>& out) const;
    void BroadcastRadar();

    int32_t m_State = SESSION_STATE_NONE;
    float m_UpdateInterval = SESSION_UPDATE_INTERVAL;
    float m_UpdateTimer = 0.0f;
    std::vector<uint8_t> m_Snapshot; // the last snapshot message as received
    bool m_Accepting = false;
    bool m_AutoTeam = false;
    bool m_PasswordRequired = false;
    int32_t m_PlayerLimit = 0;
    std::string m_SessionName;
    std::string m_Password;
    int32_t m_Winner = 0;
    int32_t m_SessionValue = 0;
    int32_t m_LocalPlayerId = -1;
    std::vector<int32_t> m_TeamIds;
    std::vector<int32_t> m_PlayerIds;
    std::unordered_map<int32_t, TRadarRecord> m_RadarRecords;
    std::unique_ptr<CRadarClient> m_RadarClient;
    float m_RadarTimer = 0.0f;
    std::unique_ptr<IViewTargetMarker> m_ViewTarget;
    CMessageManager* m_MessageLayer = nullptr;

private:
    void HandlePlayerJoin(int32_t sender, const TJoinRequest& request);
    void HandleLocalPlayer(int32_t id);
    void HandleText(int32_t sender, TTextLine line);
    void Refuse(int32_t sender, int16_t reason);
    void BroadcastChangedObjects();

    // The message layer this session made itself (when there was none), deleted with it.
    std::unique_ptr<CMessageManager> m_OwnedMessageLayer;
};
