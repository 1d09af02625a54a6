// A team: its players, their avatars and its resource members, its state, up to three key objects (the first is
// the base whose loss defeats the team), the shared resource pool and the start positions of new avatars.
#pragma once

#include "core/Vector3.h"
#include "hub/GameObject.h"

#include <cstdint>
#include <list>
#include <string>
#include <vector>

class CPlayer;
struct TTeamState;

constexpr int32_t TEAM_STATE_PLAYING = 2;
constexpr int32_t TEAM_STATE_VICTORIOUS = 3;
constexpr int32_t TEAM_STATE_DEFEATED = 4;
constexpr float TEAM_SHARE_INTERVAL = 1.9f;
// Where an avatar starts when its team has no start positions.
constexpr float DEFAULT_START_X = 1200.0f;
constexpr float DEFAULT_START_Y = 1200.0f;
constexpr float DEFAULT_START_Z = 100.0f;
// Octree flags of the objects that occupy a start position.
constexpr uint32_t START_POSITION_QUERY_MASK = 0x8000;

struct TStartPosition
{
    float rotation[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    TVector3 position{0, 0, 0};
    int32_t value = 0;
};

// Team colours by team index, as stored bytes.
extern const uint8_t TEAM_COLORS[8][4];

class CTeam : public CGameObject
{
public:
    CTeam();

    void OnAdded(bool announce) override;
    bool HandleMessage(int32_t sender, TMessageHeader* message) override;
    TMessageHeader* GetStateMessage(bool full) override;
    void Update(float dt) override;
    const char* GetName() override { return "<Team>"; }

    void ApplyState(const TTeamState& state);
    void AddAvatar(int32_t id);
    void RemoveAvatar(int32_t id);
    void AddMember(int32_t id);
    void RemoveMember(int32_t id);
    CPlayer* GetMember(size_t i) const;
    void SendDefeat();
    void ShareResources();
    // A start position whose surroundings are free, drawn at random; the default position without any; null when
    // every one is taken.
    const TStartPosition* RandomFreeStartPosition();

    std::list<int32_t> m_Members;
    std::list<int32_t> m_Avatars;
    int32_t m_KeyIds[3] = {-1, -1, -1};
    TVector3 m_KeyCentres[3] = {};
    std::vector<TStartPosition> m_StartPositions;
    std::list<int32_t> m_ResourceMembers;
    float m_ResourcePool = 0.0f;
    float m_ShareTimer = TEAM_SHARE_INTERVAL;
    std::string m_Name;
    int32_t m_State = TEAM_STATE_PLAYING;
    int32_t m_TeamIndex = 0;

private:
    TStartPosition m_DefaultStart;
};
