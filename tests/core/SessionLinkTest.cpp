// The world and its objects reach the session layer only through the installed session link: what a host sends
// goes to the right connections, and a world without a session layer stays a working single local world.
#include "hub/SessionLink.h"
#include "core/MessageHeader.h"
#include "hub/GameObject.h"
#include "hub/GameWorld.h"
#include "net/Player.h"
#include "net/SessionLink.h"
#include "net/SessionManager.h"
#include "platform/DebugOutput.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

// Records the connections a host transport was asked to send to.
class CRecordingTransport : public INetTransport
{
public:
    explicit CRecordingTransport(std::vector<int32_t>* sent) : m_Sent(sent) {}
    void Send(int32_t connection, TMessageHeader*, bool, bool) override { m_Sent->push_back(connection); }
    void Update(uint32_t) override {}
    void Shutdown() override {}
    void GetByteCounts(uint32_t out[4]) const override
    {
        for (int i = 0; i < 4; ++i)
            out[i] = 0;
    }

private:
    std::vector<int32_t>* m_Sent;
};

class CRecordingLink : public CSessionLink
{
public:
    INetTransport* CreateTransport(int32_t mode, CGameWorld*) override
    {
        return mode == 2 ? new CRecordingTransport(&m_Sent) : nullptr;
    }
    std::vector<int32_t> m_Sent;
};

// Installs a link for one test and puts the previous one back.
class CScopedLink
{
public:
    explicit CScopedLink(ISessionLink* link) : m_Saved(GetSessionLink()) { SetSessionLink(link); }
    ~CScopedLink() { SetSessionLink(m_Saved); }

private:
    ISessionLink* m_Saved;
};

class CQuietOutput
{
public:
    CQuietOutput()
    {
        PlatformSetDebugEcho(false);
        PlatformSetDebugSink([](const char*) {});
    }
    ~CQuietOutput()
    {
        PlatformSetDebugSink({});
        PlatformSetDebugEcho(true);
    }
};

CPlayer* AddPlayer(CGameWorld& world, CSessionManager& session, int32_t connection, bool excluded)
{
    auto* player = new CPlayer();
    player->SetFlags(true, false, false, false, false, false, false);
    player->m_ConnectionId = connection;
    player->m_Disconnected = excluded;
    world.AddObject(player, -1); // it joins the session's players itself
    EXPECT_NE(std::find(session.m_PlayerIds.begin(), session.m_PlayerIds.end(), player->m_Id),
              session.m_PlayerIds.end());
    return player;
}

} // namespace

TEST(SessionLink, HostBroadcastGoesToEveryConnectedPlayerButTheLocalAndTheExcluded)
{
    CQuietOutput quiet;
    CRecordingLink link;
    CScopedLink scoped(&link);
    CGameWorld world(nullptr, nullptr);
    CSessionManager* session = world.GetSessionManager();
    ASSERT_NE(session, nullptr);
    world.SetNetworkMode(2);

    CPlayer* local = AddPlayer(world, *session, 7, false);
    session->m_LocalPlayerId = local->m_Id;
    AddPlayer(world, *session, 11, false);
    AddPlayer(world, *session, 12, true);  // its connection was lost
    AddPlayer(world, *session, 0, false);  // no connection
    AddPlayer(world, *session, -2, false); // connection not made yet
    AddPlayer(world, *session, 13, false);
    link.m_Sent.clear(); // adding the players announced them

    TMessageHeader* message = world.AllocMessage(sizeof(TMessageHeader));
    message->size = static_cast<int32_t>(sizeof(TMessageHeader));
    message->target = 1;
    world.SendMessage(0, message, true, true);
    EXPECT_EQ(link.m_Sent, (std::vector<int32_t>{11, 13}));

    // A message to one connection goes there alone.
    world.SendMessage(12, message, true, true);
    EXPECT_EQ(link.m_Sent, (std::vector<int32_t>{11, 13, 12}));
    world.SetNetworkMode(1);
}

TEST(SessionLink, OwnerChainQueriesAnswerThroughTheLink)
{
    CQuietOutput quiet;
    CGameWorld world(nullptr, nullptr);
    CSessionManager* session = world.GetSessionManager();
    ASSERT_NE(session, nullptr);
    CPlayer* player = AddPlayer(world, *session, 0, false);
    auto* avatar = new CGameObject();
    avatar->SetFlags(true, false, false, false, false, false, false);
    world.AddObject(avatar, -1);
    avatar->m_OwnerId = player->m_Id;
    EXPECT_EQ(avatar->GetOwnerPlayerId(), player->m_Id);
    EXPECT_EQ(avatar->GetOwnerSessionPlayerId(), player->m_Id);
    EXPECT_FALSE(avatar->IsLocalPlayerAvatar());
    session->m_LocalPlayerId = player->m_Id;
    player->AddAvatar(avatar->m_Id);
    EXPECT_TRUE(avatar->IsLocalPlayerAvatar());
}

TEST(SessionLink, AWorldWithoutASessionLayerIsASingleLocalWorld)
{
    CQuietOutput quiet;
    CScopedLink scoped(nullptr);
    CGameWorld world(nullptr, nullptr);
    EXPECT_EQ(world.GetSessionManager(), nullptr);
    EXPECT_EQ(world.FindObject(1), nullptr);
    EXPECT_EQ(world.CreateObject(2), nullptr);

    auto* object = new CGameObject();
    object->SetFlags(true, false, false, false, false, false, false);
    const int32_t id = world.AddObject(object, -1);
    EXPECT_NE(id, 0);
    EXPECT_EQ(world.FindObject(id), object);
    object->m_OwnerId = id;
    EXPECT_EQ(object->GetOwnerPlayerId(), -1);
    EXPECT_EQ(object->GetOwnerTeam(), nullptr);
    EXPECT_EQ(object->GetOwnerTeamId(), -1);
    EXPECT_FALSE(object->IsLocalPlayerAvatar());

    // A host without a transport has nobody to send to.
    world.SetNetworkMode(2);
    TMessageHeader* message = world.AllocMessage(sizeof(TMessageHeader));
    message->size = static_cast<int32_t>(sizeof(TMessageHeader));
    message->target = id;
    world.SendMessage(0, message, true, true);
    world.HandlePlayerDisconnect(3);
    world.SetNetworkMode(1);
}
