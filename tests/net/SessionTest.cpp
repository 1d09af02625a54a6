// The local session of the ski game and the session layer's rules: joins, teams, text, victory, the radar, the
// host's broadcast cadence, triggers, and the message codec that never trusts a message's bytes.
#include "core/BoundedObject.h"
#include "hub/GameWorld.h"
#include "hub/SessionLink.h"
#include "net/MessageManager.h"
#include "net/Player.h"
#include "net/RadarClient.h"
#include "net/ResourceContainer.h"
#include "net/SessionLink.h"
#include "net/SessionManager.h"
#include "net/SessionMessages.h"
#include "net/Team.h"
#include "net/Triggers.h"
#include "tests/DebugCapture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// A world in local mode with the ski game's session: three teams, one local player.
class CSkiSession
{
public:
    // The constructor leaves a running session behind. The order is mode, setup, join: the join
    // needs the teams that Setup makes and the limit it sets.
    CSkiSession() : m_World(nullptr, nullptr)
    {
        m_World.SetNetworkMode(1);
        m_Session = m_World.GetSessionManager();
        // Three teams, a limit of one player, joins accepted and, in the fifth argument, no
        // password required. The limit is used up by the join that follows, so a test that joins
        // again with this fixture meets a full session.
        m_Session->Setup(3, 1, true, true, false, nullptr, nullptr, false);
        // Empty name, bandwidth 0 and team index 0. Index 0 asks for no particular team, so the
        // session picks the smallest one from index 1 up.
        m_Session->JoinLocalPlayer("", 0, 0);
    }
    CGameWorld m_World;
    // Points at the session manager that m_World hands out; the fixture does not own it and must
    // not delete it.
    CSessionManager* m_Session = nullptr;
};

// Copies a message out of the world's scratch buffer.
std::vector<uint8_t> Bytes(const TMessageHeader* message)
{
    // The size field covers the header as well as the payload, so copying that many bytes from the
    // header's address takes the whole message. The copy is the caller's own and can be altered or
    // received more than once.
    const auto* p = reinterpret_cast<const uint8_t*>(message);
    return std::vector<uint8_t>(p, p + message->size);
}

// A whole message (header and payload) as a peer might send it.
std::vector<uint8_t> Message(int32_t target, uint8_t type, const std::vector<uint8_t>& payload)
{
    // The header is packed: size in bytes 0 to 3, target in 4 to 7, type in byte 8, payload from
    // byte 9. A payload of 60 bytes therefore makes a message of 69, the figure the drop lines
    // further down report.
    std::vector<uint8_t> bytes(MESSAGE_PAYLOAD_OFFSET);
    const int32_t size = static_cast<int32_t>(MESSAGE_PAYLOAD_OFFSET + payload.size());
    std::memcpy(bytes.data(), &size, 4);
    std::memcpy(bytes.data() + 4, &target, 4);
    bytes[8] = type;
    bytes.insert(bytes.end(), payload.begin(), payload.end());
    return bytes;
}

// The result points into the vector's own storage, so it holds only while the vector lives and is
// not resized.
TMessageHeader* AsMessage(std::vector<uint8_t>& bytes) { return reinterpret_cast<TMessageHeader*>(bytes.data()); }

// Overwrites four bytes in the machine's own byte order, without a bounds check: the caller keeps
// at + 4 within the vector. It uses memcpy because the offsets passed in, such as 9, 66 and 74,
// are not multiples of four.
void PutI32(std::vector<uint8_t>& bytes, size_t at, int32_t v) { std::memcpy(bytes.data() + at, &v, 4); }

// A game object with a box: what the radar and the start positions see.
class CBoxObject : public CGameObject, public CBoundedObject
{
public:
    CBoxObject(const TVector3& centre, float radius)
    {
        SetFlags(true, false, false, false, false, true, false);
        m_Box.FromCenterRadius(centre, radius);

        // The qualified name selects the flags of the bounded-object base. They are set to the
        // very mask that the start position query uses, so a box placed on a start position counts
        // as occupying it.
        CBoundedObject::m_Flags = START_POSITION_QUERY_MASK;
    }
};

// An object the world can find by id and that is also a resource container, which is what a team's
// list of resource members refers to.
class CContainerObject : public CGameObject, public CResourceContainer
{
public:
    CContainerObject() { SetFlags(true, false, false, false, false, true, false); }
};

} // namespace

TEST(Session, TheSkiGamesLocalSessionRunsWithThreeTeamsAndOneLocalPlayer)
{
    // The capture has to exist before the fixture, because the join line counted at the end of the
    // setup checks is written inside the fixture's constructor.
    CDebugCapture capture;
    CSkiSession s;
    CSessionManager& session = *s.m_Session;
    EXPECT_EQ(session.m_Id, 1);
    EXPECT_EQ(session.m_State, SESSION_STATE_RUNNING);
    ASSERT_EQ(session.m_TeamIds.size(), 3u);
    EXPECT_EQ(session.GetTeam(0)->m_Name, "Neutral");
    for (int32_t i = 0; i < 3; ++i)
        EXPECT_EQ(session.GetTeam(i)->m_TeamIndex, i);
    ASSERT_EQ(session.m_PlayerIds.size(), 1u);
    CPlayer* local = session.GetLocalPlayer();
    ASSERT_NE(local, nullptr);
    EXPECT_EQ(local->m_OwnerId, session.GetTeamId(1)); // the smallest team of index 1 and up
    EXPECT_EQ(session.GetTeam(1)->m_Members.front(), local->m_Id);
    EXPECT_EQ(local->m_Rate, 0.0f); // bandwidth 0
    ASSERT_NE(session.m_RadarClient, nullptr);
    EXPECT_EQ(capture.Count("CSessionManager: Handling Player Join...\n"), 1);

    // The world's tick updates the session: triggers, the radar clock, and blips once the radar timer passes 1 s.
    const int32_t triggerTicks = GetTriggerTickCount();
    // Starts the radar clock from a known zero so that the tick counts below can be worked out by
    // hand.
    session.m_RadarClient->m_Clock = 0.0f;
    // Thirty ticks of 0.033 s make 0.99 s, just short of the one second at which blips are sent,
    // so the clock has only been adding up.
    for (int tick = 0; tick < 30; ++tick)
        s.m_World.Tick(0.033f);
    EXPECT_EQ(GetTriggerTickCount(), triggerTicks + 30);
    EXPECT_NEAR(session.m_RadarClient->m_Clock, 30 * 0.033f, 1e-4f); // no blips yet
    // Tick 31 reaches 1.023 s and restarts the clock at zero, dropping the excess; tick 32 then
    // leaves 0.033. Had the 0.023 been carried over, the clock would read 0.056.
    for (int tick = 0; tick < 2; ++tick)
        s.m_World.Tick(0.033f);
    // The 31st tick passed 1 s: the blips (none) arrived and the clock restarted.
    EXPECT_NEAR(session.m_RadarClient->m_Clock, 0.033f, 1e-4f);
    EXPECT_TRUE(session.m_RadarClient->GetBlips().empty());
}

TEST(Session, ASecondJoinIsRefusedAtThePlayerLimit)
{
    CDebugCapture capture;
    CSkiSession s;
    s.m_Session->JoinLocalPlayer("second", 0, 0);
    // The line is written when a join is taken up, before the limit is applied, so the refused
    // join counts as well: one from the fixture and one from here.
    EXPECT_EQ(capture.Count("CSessionManager: Handling Player Join...\n"), 2);
    EXPECT_EQ(s.m_Session->m_PlayerIds.size(), 1u);
    // The local player is still the fixture's, whose name is empty, and not "second".
    EXPECT_EQ(s.m_Session->GetLocalPlayer()->m_Name, "");
    // The refusal (message 1 to the session manager) is taken by nobody: the session keeps its state.
    EXPECT_EQ(s.m_Session->m_State, SESSION_STATE_RUNNING);
}

TEST(Session, JoinRefusalsByReason)
{
    struct TCase
    {
        const char* name;
        bool accepting;
        bool passwordRequired;
        const char* requestPassword;
        bool joins;
    };
    // Each row changes what Setup is given or what the guest sends. The last row shows that a
    // password is ignored when none is required, even though the session has one.
    const TCase cases[] = {
        {"not accepting", false, false, "", false},
        {"wrong password", true, true, "guess", false},
        {"right password", true, true, "secret", true},
        {"no password needed", true, false, "anything", true},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        CDebugCapture capture;
        // A new world for each row, so a player who joined in one row cannot add to the count of
        // the next.
        CGameWorld world(nullptr, nullptr);
        CSessionManager* session = world.GetSessionManager();
        session->Setup(3, 4, c.accepting, true, c.passwordRequired, "resort", "secret", false);
        TJoinRequest request;
        request.name = "guest";
        request.password = c.requestPassword;
        // The request goes through the world as a message to object 1, the session manager's id,
        // because JoinLocalPlayer has no argument for a password.
        world.SendMessage(-1, BuildMessage(world, 1, SESSION_MSG_JOIN_REQUEST, request), true, true);
        EXPECT_EQ(session->m_PlayerIds.size(), c.joins ? 1u : 0u);
    }
}

// A team's size is its number of avatars plus its players who have no avatar yet. Team 0 is never
// a candidate, and of equal teams the lowest index wins.
TEST(Session, FindSmallestTeamCountsAvatarsAndPlayersWithoutOne)
{
    CDebugCapture capture;
    CGameWorld world(nullptr, nullptr);
    CSessionManager* session = world.GetSessionManager();
    session->Setup(3, 8, true, false, false, nullptr, nullptr, false);
    CTeam* team1 = session->GetTeam(1);
    CTeam* team2 = session->GetTeam(2);
    EXPECT_EQ(session->FindSmallestTeam(), team1->m_Id); // both empty: the first
    session->JoinLocalPlayer("a", 0, 1);                 // team index 1 asked for
    EXPECT_EQ(team1->m_Members.size(), 1u);
    EXPECT_EQ(session->FindSmallestTeam(), team2->m_Id);
    // The ids 999 and 998 belong to no object in this world; being on the team's list is enough to
    // count. Team 2 now weighs two against team 1's single player without an avatar.
    team2->AddAvatar(999);
    team2->AddAvatar(998);
    EXPECT_EQ(session->FindSmallestTeam(), team1->m_Id); // one player without avatar against two avatars

    CGameWorld lonely(nullptr, nullptr);
    lonely.GetSessionManager()->Setup(1, 8, true, true, false, nullptr, nullptr, false);
    // With a single team there is nothing from index 1 up to choose, and the result is 0 instead
    // of a team id. Callers have to expect that.
    EXPECT_EQ(lonely.GetSessionManager()->FindSmallestTeam(), 0); // only team 0
}

TEST(Session, VictoryIsSentOnceWhenOneTeamIsLeftStanding)
{
    CDebugCapture capture;
    CGameWorld world(nullptr, nullptr);
    CSessionManager* session = world.GetSessionManager();
    session->Setup(3, 8, true, true, false, nullptr, nullptr, false);
    // The states are written directly to set the scene. Team 0 is left as Setup made it, and it
    // does not become the winner when both others are defeated.
    session->GetTeam(1)->m_State = TEAM_STATE_DEFEATED;
    session->GetTeam(2)->m_State = TEAM_STATE_DEFEATED;
    session->SendVictory();
    EXPECT_EQ(session->m_Winner, -1); // none left standing
    session->GetTeam(1)->m_State = TEAM_STATE_PLAYING;
    // The first of these two calls finds team 1 alone and records it as m_Winner; the second
    // changes nothing. The single captured line also shows that the earlier call, with no team
    // standing, sent no message.
    session->SendVictory();
    session->SendVictory();
    EXPECT_EQ(session->m_Winner, session->GetTeamId(1));
    EXPECT_EQ(capture.Count("CSessionManager: Sending Victory Message!\n"), 1);
}

TEST(Session, TextLinesReachTheMessageLayer)
{
    CDebugCapture capture;
    CSkiSession s;
    CMessageManager* layer = s.m_Session->m_MessageLayer;
    ASSERT_NE(layer, nullptr);
    s.m_Session->SendText(0, TEXT_CHANNEL_ALL, "Welcome to the resort");
    ASSERT_EQ(layer->GetLines(0).size(), 1u);
    EXPECT_EQ(layer->GetLines(0)[0], "Welcome to the resort");
    // An empty text returns 0 and stores no line. The next call, for field 5, returns the field
    // count. Neither adds to field 0, which still holds the one line from SendText.
    EXPECT_EQ(layer->AddText("", 0), 0);
    EXPECT_EQ(layer->AddText("x", 5), layer->GetFieldCount());
    EXPECT_EQ(layer->GetLines(0).size(), 1u);
}

TEST(Session, TheHostBroadcastsChangedObjectsEveryHalfSecondKeepingTheExcess)
{
    // A host whose transport counts what it is given to send.
    struct TCounting : INetTransport
    {
        void Send(int32_t, TMessageHeader* m, bool, bool) override { types.push_back(m->type); }
        void Update(uint32_t) override {}
        void Shutdown() override {}
        void GetByteCounts(uint32_t out[4]) const override { std::fill(out, out + 4, 0u); }
        std::vector<uint8_t> types;
    };
    struct TLink : CSessionLink
    {
        // Keeps a second pointer to the transport it returns, so the test can reach the object
        // that the world sends through.
        INetTransport* CreateTransport(int32_t mode, CGameWorld*) override
        {
            transport = new TCounting();
            return transport;
        }
        TCounting* transport = nullptr;
    };
    CDebugCapture capture;
    TLink link;
    // The session link is shared by the whole process, so the previous one is kept and put back at
    // the end; otherwise later tests would use a pointer to a dead local.
    ISessionLink* saved = GetSessionLink();
    // Must be installed before the world enters host mode, as the world gets its transport from
    // whichever link is set.
    SetSessionLink(&link);
    {
        // The inner scope ends the world's life while the test's link is still installed; only
        // then is the saved link restored.
        CGameWorld world(nullptr, nullptr);
        world.SetNetworkMode(2);
        CSessionManager* session = world.GetSessionManager();
        session->Setup(3, 8, true, true, false, nullptr, nullptr, false);
        CTeam* team = session->GetTeam(1);
        std::vector<int> fired;
        for (int tick = 1; tick <= 64; ++tick) {
            // The changed mark is used as a probe. It is set before every update and a broadcast
            // clears it, so finding it cleared after Update means that this tick was a broadcast
            // tick.
            team->m_Flags |= OBJECT_STATE_CHANGED;
            link.transport->types.clear();
            // Calls the session directly and not through the world's tick, so only the session's
            // own clock moves, by exactly 0.033 s each time.
            session->Update(0.033f);
            if ((team->m_Flags & OBJECT_STATE_CHANGED) == 0)
                fired.push_back(tick);
        }
        ASSERT_GE(fired.size(), 3u);
        // Fifteen ticks make 0.495 s, still short of the half second; the sixteenth makes 0.528 s.
        EXPECT_EQ(fired[0], 16);
        for (size_t i = 1; i < fired.size(); ++i) {
            // The 0.028 s left over from tick 16 counts towards the next broadcast, so fifteen
            // more ticks reach 0.523 s. Carried on, this gives ticks 16, 31, 46 and 61 within the
            // 64. A gap of 16 comes up when the remainder has shrunk below 0.005 s.
            const int gap = fired[i] - fired[i - 1];
            EXPECT_TRUE(gap == 15 || gap == 16) << gap;
        }
        // Leaves host mode while the test's link is still the installed one, before the world is
        // destroyed.
        world.SetNetworkMode(1);
    }
    SetSessionLink(saved);
}

TEST(Session, ATeamSharesItsPoolWithResourceMembersThenPlayers)
{
    CDebugCapture capture;
    CGameWorld world(nullptr, nullptr);
    CSessionManager* session = world.GetSessionManager();
    session->Setup(2, 8, true, true, false, nullptr, nullptr, false);
    CTeam* team = session->GetTeam(1);
    std::vector<CContainerObject*> members;
    for (int i = 0; i < 2; ++i) {
        auto* c = new CContainerObject();
        // Starting from zero makes the amount checked after sharing equal to the share received.
        c->m_Amount = 0.0f;
        world.AddObject(c, -1);
        team->m_ResourceMembers.push_back(c->m_Id);
        members.push_back(c);
    }
    session->JoinLocalPlayer("a", 0, 1);
    // The second player is built by hand and given the team's id in Init, without a join request.
    // It still has to end up in the team's member list, which the size check confirms before
    // anything is shared.
    auto* second = new CPlayer();
    second->Init("b", team->m_Id, 0, 0);
    world.AddObject(second, -1);
    ASSERT_EQ(team->m_Members.size(), 2u);
    // Each container is due 12.5, an eighth of the 100 in the pool. The expected 50 for a player
    // is its final amount, not the share alone.
    team->m_ResourcePool = 100.0f;
    team->ShareResources();
    for (CContainerObject* c : members)
        EXPECT_FLOAT_EQ(c->m_Amount, 12.5f);
    for (int32_t id : team->m_Members)
        EXPECT_FLOAT_EQ(dynamic_cast<CPlayer*>(world.FindObject(id))->m_Amount, 25.0f + 25.0f);
    EXPECT_FLOAT_EQ(team->m_ResourcePool, 0.0f);

    // Nobody below capacity: the pool is discarded.
    for (int32_t id : team->m_Members)
        dynamic_cast<CPlayer*>(world.FindObject(id))->m_Amount = 100.0f;
    // Takes the containers off the list so that the two players, just filled to 100, are the only
    // candidates left.
    team->m_ResourceMembers.clear();
    team->m_ResourcePool = 40.0f;
    team->ShareResources();
    EXPECT_FLOAT_EQ(team->m_ResourcePool, 0.0f);
}

TEST(Session, StartPositionsDefaultAndTheFreeOne)
{
    CDebugCapture capture;
    CGameWorld world(nullptr, nullptr);
    TBox worldBox;
    worldBox.FromPoints(TVector3{0, 0, 0}, TVector3{100, 100, 100});
    // The octree gets its bounds before any object is added. The start position query looks for
    // boxes in it.
    world.GetOctree().Init(worldBox);
    CSessionManager* session = world.GetSessionManager();
    session->Setup(2, 8, true, true, false, nullptr, nullptr, false);
    CTeam* team = session->GetTeam(1);
    // The team has no start positions yet, so it returns a built-in default. That default lies
    // outside this small world box, so it cannot be mistaken for one of the positions added below.
    const TStartPosition* fallback = team->RandomFreeStartPosition();
    ASSERT_NE(fallback, nullptr);
    EXPECT_EQ(fallback->position, (TVector3{1200, 1200, 100}));

    // The positions lie at x = 10, 30, 50 and 70, and a box of radius 2 covers each one except
    // index 2. Only x = 50 stays free, and the boxes are too small to reach a neighbour.
    for (int i = 0; i < 4; ++i) {
        TStartPosition p;
        p.position = TVector3{10.0f + 20.0f * i, 50, 50};
        team->m_StartPositions.push_back(p);
        if (i != 2)
            world.AddObject(new CBoxObject(p.position, 2.0f), -1);
    }
    // The choice is random, so it is drawn repeatedly: each draw must skip the three occupied
    // positions.
    for (int draw = 0; draw < 8; ++draw) {
        const TStartPosition* free = team->RandomFreeStartPosition();
        ASSERT_NE(free, nullptr);
        EXPECT_EQ(free->position.x, 50.0f);
    }
    world.AddObject(new CBoxObject(TVector3{50, 50, 50}, 2.0f), -1);
    // With positions defined but all occupied the result is null, not the default. The default is
    // for an empty list only, so a caller must be ready for null.
    EXPECT_EQ(team->RandomFreeStartPosition(), nullptr);
}

TEST(Session, RadarEncodingAndRangeModes)
{
    CDebugCapture capture;
    CSkiSession s;
    TBox worldBox;
    worldBox.FromPoints(TVector3{0, 0, 0}, TVector3{1000, 2000, 100});
    s.m_World.GetOctree().Init(worldBox);
    CSessionManager& session = *s.m_Session;
    CPlayer& player = *session.GetLocalPlayer();

    // The records carry the address of a position, so these locals stay in scope through the scan.
    // The first lies on the world's upper corner and the second outside the lower one, to reach
    // both ends of the range.
    const TVector3 atMax{1000, 2000, 0}, belowMin{-5, -5, 0}, middle{250, 1000, 0};
    session.AddRadarRecord(100, TRadarRecord{0, &atMax, nullptr, 4, RADAR_MODE_ALWAYS});
    session.AddRadarRecord(101, TRadarRecord{session.GetTeamId(2), &belowMin, nullptr, 7, RADAR_MODE_ALWAYS});
    session.AddRadarRecord(102, TRadarRecord{0, &middle, nullptr, 4, RADAR_MODE_ALWAYS});
    std::vector<TRadarBlip> blips;
    session.RadarScan(player, blips);
    ASSERT_EQ(blips.size(), 3u);
    // A coordinate is its fraction of the world box times 10000, held within 0 to 9999. At the
    // upper edge 1000 / 1000 gives 10000, which becomes 9999; the -5 of the next record becomes 0.
    EXPECT_EQ(blips[0], (TRadarBlip{9999, 9999, 4, 0}));
    // The record was given a team id, but the blip carries the team's index, here 2. Owner 0 in
    // the other records comes out as index 0.
    EXPECT_EQ(blips[1], (TRadarBlip{0, 0, 7, 2}));
    // 250 of 1000 is 2500 and 1000 of 2000 is 5000: each axis is scaled by its own length.
    EXPECT_EQ(blips[2], (TRadarBlip{2500, 5000, 4, 0}));

    // Range mode: shown within 200 of the avatar's centre only, and not at all without an avatar.
    session.m_RadarRecords.clear();
    // The two points straddle the limit: seen from the avatar placed at y = 500 below, one is
    // exactly 200 away and still shown, the other 200.01 away and left out.
    const TVector3 near{500, 700, 50}, far{500, 700.01f, 50};
    session.AddRadarRecord(200, TRadarRecord{0, &near, nullptr, 4, RADAR_MODE_RANGE});
    session.AddRadarRecord(201, TRadarRecord{0, &far, nullptr, 4, RADAR_MODE_RANGE});
    blips.clear();
    session.RadarScan(player, blips);
    EXPECT_TRUE(blips.empty());
    auto* avatar = new CBoxObject(TVector3{500, 500, 50}, 1.0f);
    s.m_World.AddObject(avatar, -1);
    player.AddAvatar(avatar->m_Id);
    // Emptied before the scan so that the size checked next counts this scan's blips alone.
    blips.clear();
    session.RadarScan(player, blips);
    ASSERT_EQ(blips.size(), 1u);
    // Nominally 3500. The expression repeats the float arithmetic and the cut to a whole number,
    // so a product that lands slightly below 3500 would match too.
    EXPECT_EQ(blips[0].y, static_cast<int16_t>(700.0f / 2000.0f * 10000.0f));
}

TEST(Session, PlayerAvatarSelectionWraps)
{
    CDebugCapture capture;
    CSkiSession s;
    CPlayer& player = *s.m_Session->GetLocalPlayer();
    EXPECT_EQ(player.GetCurrentAvatarId(), 0);
    // The ids 50 to 52 stand for no real objects; the player keeps a list of ids and an index into
    // it, and this test exercises only those two.
    player.AddAvatar(50);
    EXPECT_EQ(player.m_CurrentAvatar, 0); // the first avatar becomes current
    player.AddAvatar(51);
    player.AddAvatar(52);
    player.m_CurrentAvatar = 1;
    player.PreviousAvatar();
    EXPECT_EQ(player.m_CurrentAvatar, 0);
    // Going back from index 0 wraps to the last of the three, and the step forward after it wraps
    // to 0 again.
    player.PreviousAvatar();
    EXPECT_EQ(player.m_CurrentAvatar, 2);
    player.NextAvatar();
    EXPECT_EQ(player.m_CurrentAvatar, 0);
    player.RemoveAvatar(52);
    // After 52 is gone the list is 50, 51 and the index points at its last entry. Removing that
    // entry would leave index 1 past the end of a list of one, so RemoveAvatar pulls it back to 0.
    player.m_CurrentAvatar = 1;
    player.RemoveAvatar(51);
    EXPECT_EQ(player.m_CurrentAvatar, 0); // kept within the list
    EXPECT_EQ(player.GetCurrentAvatarId(), 50);
}

TEST(Session, TriggerMasksAndLookups)
{
    EXPECT_EQ(FindTrigger(-1), nullptr);
    struct TCounter : CTrigger
    {
        void Tick() override { ++ticks; }
        int ticks = 0;
    };
    TCounter every, second, threeOfFour, duplicate;
    every.m_TriggerId = 7;
    second.m_TriggerId = 8;
    // A trigger with a mask runs on ticks where the tick count has at least one of the mask's bits
    // set. Mask 1 thus runs on every other tick, and mask 3 on three ticks of four, skipping the
    // multiples of four.
    second.m_TickMask = 1;
    threeOfFour.m_TriggerId = 9;
    threeOfFour.m_TickMask = 3;
    duplicate.m_TriggerId = 7;
    for (CTrigger* t : std::initializer_list<CTrigger*>{&every, &second, &threeOfFour, &duplicate})
        AddTrigger(t);
    // Two triggers share id 7, and the lookup returns the one that was added first.
    EXPECT_EQ(FindTrigger(7), &every);
    EXPECT_EQ(FindTrigger(-1), nullptr);
    // Start from a count that is a multiple of four so the masks line up.
    while (GetTriggerTickCount() % 4 != 0)
        TickTriggers();
    // The aligning loop above may already have run the triggers, so the counters go back to zero
    // before the measured ticks.
    every.ticks = second.ticks = threeOfFour.ticks = 0;
    for (int i = 0; i < 8; ++i)
        TickTriggers();
    EXPECT_EQ(every.ticks, 8);
    // Of eight ticks in a row, four have an odd count, and six are not multiples of four.
    EXPECT_EQ(second.ticks, 4);
    EXPECT_EQ(threeOfFour.ticks, 6);
    // The registry is global and holds plain pointers to these locals, so each must be removed
    // before the function returns. Afterwards id 7 is unknown, the duplicate included.
    for (CTrigger* t : std::initializer_list<CTrigger*>{&every, &second, &threeOfFour, &duplicate})
        RemoveTrigger(t);
    EXPECT_EQ(FindTrigger(7), nullptr);
}

// ---- The codec ----------------------------------------------------------------------------------------------

TEST(SessionMessages, SizesOfTheLayouts)
{
    CDebugCapture capture;
    CGameWorld world(nullptr, nullptr);
    TJoinRequest join;
    join.name = std::string(40, 'n');
    std::vector<uint8_t> bytes = Bytes(BuildMessage(world, 1, SESSION_MSG_JOIN_REQUEST, join));
    ASSERT_EQ(bytes.size(), 81u);
    // The name field starts at byte 17, which puts its 31st and last character at byte 47 and the
    // closing zero at 48.
    EXPECT_EQ(bytes[47], 'n');
    EXPECT_EQ(bytes[48], 0); // the name is cut to 31 characters
    TJoinRequest back;
    ASSERT_TRUE(ReadPayload(AsMessage(bytes), 81, back));
    EXPECT_EQ(back.name, std::string(31, 'n'));

    EXPECT_EQ(Bytes(BuildMessage(world, 5, MSG_CREATE_QUIET, TPlayerState{})).size(), 54u);
    // Nine bytes of header and four for the count; each blip then adds six bytes, so three add 18.
    EXPECT_EQ(Bytes(BuildMessage(world, 1, SESSION_MSG_RADAR, TRadarMessage{})).size(), 13u);
    TRadarMessage radar;
    radar.blips.resize(3);
    EXPECT_EQ(Bytes(BuildMessage(world, 1, SESSION_MSG_RADAR, radar)).size(), 13u + 18u);
    TTeamState team;
    team.players = {1, 2};
    team.avatars = {3};
    team.resourceMembers = {4, 5, 6};
    // The fixed part, with its counts, is 82 bytes. The six ids spread over the three lists take
    // four bytes each.
    EXPECT_EQ(Bytes(BuildMessage(world, 2, MSG_CREATE_QUIET, team)).size(), 82u + 4u * 6u);
    TInventoryMessage inventory;
    inventory.entries.resize(4);
    EXPECT_EQ(Bytes(BuildMessage(world, 9, CONTROL_MSG_INVENTORY, inventory)).size(), 19u + 5u * 4u);
    EXPECT_EQ(Bytes(BuildMessage(world, 1, SESSION_MSG_JOIN_REFUSED, TJoinRefused{})).size(), 11u);
    TTextLine text;
    text.text = "hello";
    // Five characters and 15 other bytes: the header's nine, a four-byte field, the channel byte
    // and the zero that ends the text.
    EXPECT_EQ(Bytes(BuildMessage(world, 1, SESSION_MSG_TEXT, text)).size(), 5u + 15u);
    EXPECT_EQ(Bytes(BuildMessage(world, 5, PLAYER_MSG_VIEW_POSITION, TViewPosition{})).size(), 25u);
    EXPECT_EQ(Bytes(BuildMessage(world, 5, PLAYER_MSG_AVATAR_REQUEST, TAvatarRequest{})).size(), 17u);
    EXPECT_EQ(Bytes(BuildMessage(world, 9, CONTROL_MSG_CONTROLLER_UPDATE, TControllerUpdate{})).size(), 20u);
    EXPECT_EQ(Bytes(BuildMessage(world, 9, CONTROL_MSG_ITEM_USE, TItemUseRequest{})).size(), 27u);
    TVehicleStateMessage vehicle;
    vehicle.vehicle.wheels.resize(4);
    // A wheel is three floats, or 12 bytes, so four wheels add 48.
    EXPECT_EQ(Bytes(BuildMessage(world, 9, MSG_CREATE_QUIET, vehicle)).size(), 104u + 48u);
    vehicle.towing = true;
    vehicle.towed.wheels.resize(2);
    // A towed vehicle adds a second fixed part of 104 bytes, and the wheels of both are counted:
    // four and two make six.
    EXPECT_EQ(Bytes(BuildMessage(world, 9, MSG_CREATE_QUIET, vehicle)).size(), 208u + 12u * 6u);
    TControlStateMessage control;
    control.vehicle.wheels.resize(4);
    EXPECT_EQ(Bytes(BuildMessage(world, 9, CONTROL_MSG_CONTROL_STATE, control)).size(), 104u + 48u);
}

TEST(SessionMessages, PayloadsReadBackAsWritten)
{
    CDebugCapture capture;
    CGameWorld world(nullptr, nullptr);
    TTeamState team;
    team.stamp = 77;
    team.ownerId = 3;
    team.name = "Red";
    team.keyIds[0] = 40;
    team.keyIds[1] = 41;
    team.keyIds[2] = -1;
    team.state = TEAM_STATE_VICTORIOUS;
    team.teamIndex = 1;
    team.players = {5, 6};
    // The empty list sits between two filled ones, so the resource members read back correctly
    // only if the reader handles a count of zero.
    team.avatars = {};
    team.resourceMembers = {9};
    std::vector<uint8_t> bytes = Bytes(BuildMessage(world, 2, MSG_CREATE_QUIET, team));
    // Byte 13 is the fifth of the payload and names the kind of object. Player, team and vehicle
    // states all travel under MSG_CREATE_QUIET, so the message type alone cannot tell them apart.
    EXPECT_EQ(bytes[13], STATE_OBJECT_TEAM);
    TTeamState t;
    ASSERT_TRUE(ReadPayload(AsMessage(bytes), static_cast<uint32_t>(bytes.size()), t));
    EXPECT_EQ(t.stamp, 77);
    EXPECT_EQ(t.ownerId, 3);
    EXPECT_EQ(t.name, "Red");
    EXPECT_EQ(t.keyIds[1], 41);
    EXPECT_EQ(t.state, TEAM_STATE_VICTORIOUS);
    EXPECT_EQ(t.teamIndex, 1);
    EXPECT_EQ(t.players, (std::vector<int32_t>{5, 6}));
    EXPECT_TRUE(t.avatars.empty());
    EXPECT_EQ(t.resourceMembers, (std::vector<int32_t>{9}));

    TVehicleStateMessage vehicle;
    vehicle.vehicle.modelId = 12;
    vehicle.vehicle.damage = 0.25f;
    vehicle.vehicle.motion.position[2] = 3.5f;
    vehicle.vehicle.wheels = {{0.1f, 0.2f, 0.3f}, {1.1f, 1.2f, 1.3f}};
    bytes = Bytes(BuildMessage(world, 9, MSG_CREATE_QUIET, vehicle));
    EXPECT_EQ(bytes[18], 0xCD); // the unused bytes keep the buffer's filler
    TVehicleStateMessage v;
    ASSERT_TRUE(ReadPayload(AsMessage(bytes), static_cast<uint32_t>(bytes.size()), v));
    EXPECT_EQ(v.vehicle.modelId, 12);
    EXPECT_EQ(v.vehicle.motion.position[2], 3.5f);
    ASSERT_EQ(v.vehicle.wheels.size(), 2u);
    EXPECT_EQ(v.vehicle.wheels[1].extension, 1.1f); // extension, rate, spin in the order written
    EXPECT_EQ(v.vehicle.wheels[1].extensionRate, 1.2f);
    EXPECT_EQ(v.vehicle.wheels[1].spin, 1.3f);

    TInventoryMessage inventory;
    inventory.lastUsed = 2;
    // The 0xFFFF and the -1 test the full width of the fields: the count is signed and must come
    // back as -1, not as 65535.
    inventory.entries = {{1, 5, 0xFFFF}, {3, -1, 2}};
    bytes = Bytes(BuildMessage(world, 9, CONTROL_MSG_INVENTORY, inventory));
    TInventoryMessage in;
    ASSERT_TRUE(ReadPayload(AsMessage(bytes), static_cast<uint32_t>(bytes.size()), in));
    ASSERT_EQ(in.entries.size(), 2u);
    EXPECT_EQ(in.entries[1].count, -1);
    EXPECT_EQ(in.entries[1].mount, 2);
}

TEST(SessionMessages, BrokenMessagesAreRefusedAndTheSessionIsUnchanged)
{
    struct TCase
    {
        const char* name;
        std::vector<uint8_t> message;
        const char* line; // what the session manager says
    };
    // A join request needs 72 bytes of payload, as the 81-byte message above shows; this one has
    // 60.
    std::vector<uint8_t> shortJoin = Message(1, SESSION_MSG_JOIN_REQUEST, std::vector<uint8_t>(60, 0));
    std::vector<uint8_t> radarPastEnd = Message(1, SESSION_MSG_RADAR, std::vector<uint8_t>(4 + 6, 0));
    PutI32(radarPastEnd, 9, 2); // two blips, bytes for one
    std::vector<uint8_t> radarNegative = Message(1, SESSION_MSG_RADAR, std::vector<uint8_t>(4, 0));
    // A negative count has to be refused on its own account: compared as a signed number, it would
    // look smaller than the bytes available.
    PutI32(radarNegative, 9, -1);
    // The length is right for 340 blips, 9 + 4 + 2040 = 2053 bytes, so only the cap of 339 can be
    // the reason for refusing it.
    std::vector<uint8_t> radarOverCap = Message(1, SESSION_MSG_RADAR, std::vector<uint8_t>(4 + 6 * 340, 0));
    PutI32(radarOverCap, 9, 340); // all its bytes, one past the cap
    // Four bytes, the channel byte 2, then "hi" without the closing zero the reader looks for.
    std::vector<uint8_t> textWithoutEnd = Message(1, SESSION_MSG_TEXT, {0, 0, 0, 0, 2, 'h', 'i'});
    std::vector<uint8_t> shortSnapshot = Message(1, SESSION_MSG_SNAPSHOT, std::vector<uint8_t>(8, 0));
    const TCase cases[] = {
        {"join request cut short", shortJoin, "CSessionManager: dropping a join request of 69 bytes\n"},
        {"radar count past the end", radarPastEnd, "CSessionManager: dropping radar blips of 19 bytes\n"},
        {"negative radar count", radarNegative, "CSessionManager: dropping radar blips of 13 bytes\n"},
        {"radar count over its cap", radarOverCap, "CSessionManager: dropping radar blips of 2053 bytes\n"},
        {"text without its end", textWithoutEnd, "CSessionManager: dropping a text line of 16 bytes\n"},
        {"snapshot too short", shortSnapshot, "CSessionManager: dropping a session snapshot of 17 bytes\n"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        CDebugCapture capture;
        CSkiSession s;
        s.m_Session->m_RadarClient->SetBlips(nullptr, 0);
        // Set after SetBlips, which restarts the clock. If a broken message got through to the
        // radar client, the clock would be restarted again and no longer read 5.
        s.m_Session->m_RadarClient->m_Clock = 5.0f;
        std::vector<uint8_t> bytes = c.message;
        s.m_World.ReceiveMessage(0, AsMessage(bytes));
        EXPECT_EQ(capture.Count(c.line), 1) << capture.Text();
        EXPECT_EQ(s.m_Session->m_State, SESSION_STATE_RUNNING);
        EXPECT_EQ(s.m_Session->m_PlayerIds.size(), 1u);
        EXPECT_EQ(s.m_Session->m_RadarClient->m_Clock, 5.0f); // no blips taken
        EXPECT_TRUE(s.m_Session->m_MessageLayer->GetLines(0).empty());
    }
}

TEST(SessionMessages, ATeamStateWithCountsPastItsEndIsRefused)
{
    CDebugCapture capture;
    CGameWorld world(nullptr, nullptr);
    TTeamState team;
    team.players = {1, 2, 3};
    std::vector<uint8_t> bytes = Bytes(BuildMessage(world, 2, MSG_CREATE_QUIET, team));
    // Byte 66 holds the player count. The message is 82 + 12 = 94 bytes long, and a fourth id
    // would need 98.
    PutI32(bytes, 66, 4); // four players claimed, three there
    TTeamState t;
    EXPECT_FALSE(ReadPayload(AsMessage(bytes), static_cast<uint32_t>(bytes.size()), t));
    // The true count goes back first, so the next refusal is due to the -1 in another list's count
    // at byte 74 and nothing else.
    PutI32(bytes, 66, 3);
    PutI32(bytes, 74, -1);
    EXPECT_FALSE(ReadPayload(AsMessage(bytes), static_cast<uint32_t>(bytes.size()), t));
    PutI32(bytes, 74, 0);
    // With both counts restored the same bytes are accepted, which shows that the counts alone
    // caused the refusals.
    EXPECT_TRUE(ReadPayload(AsMessage(bytes), static_cast<uint32_t>(bytes.size()), t));
    EXPECT_EQ(t.players.size(), 3u);
}

TEST(SessionMessages, AHostTakesFromAClientOnlyWhatAClientSends)
{
    struct TQuiet : INetTransport
    {
        void Send(int32_t, TMessageHeader*, bool, bool) override {}
        void Update(uint32_t) override {}
        void Shutdown() override {}
        void GetByteCounts(uint32_t out[4]) const override { std::fill(out, out + 4, 0u); }
    };
    struct TLink : CSessionLink
    {
        INetTransport* CreateTransport(int32_t, CGameWorld*) override { return new TQuiet(); }
    };
    CDebugCapture capture;
    TLink link;
    ISessionLink* saved = GetSessionLink();
    SetSessionLink(&link);
    {
        CGameWorld world(nullptr, nullptr);
        world.SetNetworkMode(2);
        CSessionManager* session = world.GetSessionManager();
        session->Setup(3, 4, true, true, false, nullptr, nullptr, false);
        // A waiting message with no payload. It is well formed, so it is dropped for coming from a
        // client connection and not for its contents.
        std::vector<uint8_t> waiting = Message(1, SESSION_MSG_WAITING, {});
        world.ReceiveMessage(7, AsMessage(waiting)); // a client trying to freeze the host
        EXPECT_EQ(session->m_State, SESSION_STATE_RUNNING);
        EXPECT_EQ(capture.Count("CSessionManager: dropping message type 20 from connection 7\n"), 1);

        TJoinRequest request;
        request.name = "visitor";
        // Kept as a copy because the same bytes are received twice below.
        std::vector<uint8_t> join = Bytes(BuildMessage(world, 1, SESSION_MSG_JOIN_REQUEST, request));
        world.ReceiveMessage(7, AsMessage(join));
        ASSERT_EQ(session->m_PlayerIds.size(), 1u);
        auto* player = dynamic_cast<CPlayer*>(world.FindObject(session->m_PlayerIds[0]));
        ASSERT_NE(player, nullptr);
        EXPECT_EQ(player->m_ConnectionId, 7);
        // The limit is four players, so this join is not refused for lack of room: a connection
        // gets one player and no more.
        world.ReceiveMessage(7, AsMessage(join)); // the same connection again
        EXPECT_EQ(session->m_PlayerIds.size(), 1u);

        // Another connection cannot mark this player ready; its own can.
        std::vector<uint8_t> ready = Message(player->m_Id, PLAYER_MSG_READY, {});
        // The ready message names the player by its object id, which any peer could write. What
        // decides is the connection it arrived on, compared with the player's m_ConnectionId of 7.
        world.ReceiveMessage(8, AsMessage(ready));
        EXPECT_FALSE(player->m_Ready);
        world.ReceiveMessage(7, AsMessage(ready));
        EXPECT_TRUE(player->m_Ready);
        world.SetNetworkMode(1);
    }
    SetSessionLink(saved);
}

TEST(Session, AHostHoldsAJoiningConnectionUntilTheSnapshotReleasesIt)
{
    // A host transport that records holds and releases.
    struct THolding : INetTransport
    {
        void Send(int32_t, TMessageHeader*, bool, bool) override {}
        void Update(uint32_t) override {}
        void Shutdown() override {}
        void GetByteCounts(uint32_t out[4]) const override { std::fill(out, out + 4, 0u); }
        // A hold is recorded as the connection's number and a release as its negative, so one list
        // keeps both kinds of call in the order they came.
        void HoldConnection(int32_t connection) override { calls.push_back(connection); }
        void ReleaseConnection(int32_t connection) override { calls.push_back(-connection); }
        std::vector<int32_t> calls;
    };
    struct TLink : CSessionLink
    {
        INetTransport* CreateTransport(int32_t, CGameWorld*) override
        {
            transport = new THolding();
            return transport;
        }
        THolding* transport = nullptr;
    };
    CDebugCapture capture;
    TLink link;
    ISessionLink* saved = GetSessionLink();
    SetSessionLink(&link);
    {
        CGameWorld world(nullptr, nullptr);
        world.SetNetworkMode(2);
        CSessionManager* session = world.GetSessionManager();
        session->Setup(3, 8, true, true, false, nullptr, nullptr, false);
        // The host's own player is never held; a remote one is, once its join is answered.
        session->JoinLocalPlayer("host", 1000, 0);
        EXPECT_TRUE(link.transport->calls.empty());
        TJoinRequest join;
        join.name = "remote";
        join.bandwidth = 1000;
        // The payload is written by the codec and wrapped by the local helper, giving a request as
        // it would arrive from connection 77.
        std::vector<uint8_t> request = Message(1, SESSION_MSG_JOIN_REQUEST, WritePayload(join));
        world.ReceiveMessage(77, AsMessage(request));
        EXPECT_EQ(link.transport->calls, std::vector<int32_t>{77});
        // The session's snapshot frees every remote player's connection.
        TSessionSnapshot snapshot;
        std::vector<uint8_t> message = Message(1, SESSION_MSG_SNAPSHOT, WritePayload(snapshot));
        // Received with connection -1 and not 77, since a snapshot is not something the host
        // accepts from a client.
        world.ReceiveMessage(-1, AsMessage(message));
        // Exactly one hold and then one release. The host's own player, though in the session as
        // well, adds no call.
        EXPECT_EQ(link.transport->calls, (std::vector<int32_t>{77, -77}));
        world.SetNetworkMode(1);
    }
    SetSessionLink(saved);
}
