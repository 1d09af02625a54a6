// The view target marker: picks twice a second along the view, looks through the player's own avatar, holds a
// target for 4 s, forgets one that vanished, follows its box and reads its health.
#include "objects/ViewTargetMarker.h"
#include "core/Camera.h"
#include "hub/GameWorld.h"
#include "net/DamageInfo.h"
#include "net/Player.h"
#include "net/SessionManager.h"

#include <gtest/gtest.h>

namespace {

class CBox : public CGameObject, public CBoundedObject, public CDamageInfo
{
public:
    explicit CBox(const TVector3& centre)
    {
        SetFlags(true, false, false, false, false, true, false);
        m_Box.FromCenterRadius(centre, 1.0f);
        CBoundedObject::m_Flags = VIEW_TARGET_PICK_MASK;
        m_MaxDamage = 100.0f;
    }
};

class ViewTargetMarkerTest : public ::testing::Test
{
protected:
    ViewTargetMarkerTest() : m_World(nullptr, nullptr), m_Marker(&m_World)
    {
        m_World.SetNetworkMode(1);
        m_Session = m_World.GetSessionManager();
        m_Session->Setup(3, 1, true, true, false, nullptr, nullptr, false);
        m_Session->JoinLocalPlayer("", 0, 0);
        m_World.GetOctree().Init(TBox(TVector3(-200, -200, -200), TVector3(200, 200, 200)));
        // Looking along +x from the origin, the pointer in the middle.
        m_Camera.m_Frame = COrientation();
    }
    CBox* Add(const TVector3& centre)
    {
        auto* box = new CBox(centre);
        m_World.AddObject(box, -1);
        return box;
    }
    void Run(float seconds)
    {
        for (float t = 0.0f; t < seconds - 1e-4f; t += 0.1f)
            m_Marker.Update(0.1f, &m_Camera);
    }

    CGameWorld m_World;
    CSessionManager* m_Session = nullptr;
    CCamera m_Camera;
    CViewTargetMarker m_Marker;
};

TEST_F(ViewTargetMarkerTest, PicksTheObjectAlongTheViewEveryHalfSecondAndLooksThroughTheAvatar)
{
    CBox* avatar = Add(TVector3(5, 0, 0));
    CBox* ahead = Add(TVector3(20, 0, 0));
    Add(TVector3(150, 0, 0)); // beyond the pick range
    CPlayer* player = m_Session->GetLocalPlayer();
    ASSERT_NE(player, nullptr);
    player->AddAvatar(avatar->m_Id);
    player->m_CurrentAvatar = 0;

    Run(0.4f);
    EXPECT_EQ(m_Marker.m_TargetId, 0) << "no pick before half a second";
    Run(0.1f);
    EXPECT_EQ(m_Marker.m_TargetId, ahead->m_Id);
    EXPECT_EQ(m_Marker.m_HitObject, ahead);
    EXPECT_EQ(m_Marker.m_Box, ahead->m_Box) << "the marker takes its target's box";
    EXPECT_EQ(avatar->CBoundedObject::m_Flags & VIEW_TARGET_PICK_MASK, VIEW_TARGET_PICK_MASK);

    // Another object moves into the view: it becomes the target, the old one the previous target.
    CBox* nearer = Add(TVector3(10, 0, 0));
    Run(0.5f);
    EXPECT_EQ(m_Marker.m_TargetId, nearer->m_Id);
    EXPECT_EQ(m_Marker.m_PreviousTargetId, ahead->m_Id);

    // Health between picks comes from the target's damage.
    nearer->m_Damage = 25.0f;
    Run(0.1f);
    EXPECT_FLOAT_EQ(m_Marker.m_TargetHealth, 0.25f);
}

TEST_F(ViewTargetMarkerTest, HoldsATargetOutOfViewForFourSecondsAndForgetsOneThatVanished)
{
    CBox* box = Add(TVector3(20, 0, 0));
    Run(0.5f);
    ASSERT_EQ(m_Marker.m_TargetId, box->m_Id);
    m_Camera.m_Frame.RotateAboutZ(3.0f); // looking away
    Run(4.0f);
    EXPECT_EQ(m_Marker.m_TargetId, box->m_Id) << "held for 4 s";
    Run(0.5f);
    EXPECT_EQ(m_Marker.m_TargetId, 0) << "dropped after 4 s without a pick";

    m_Camera.m_Frame = COrientation();
    Run(0.5f);
    ASSERT_EQ(m_Marker.m_TargetId, box->m_Id);
    m_Marker.m_Locked = true;
    box->MarkDeleted();
    m_World.Tick(0.033f);
    m_Marker.Update(0.1f, &m_Camera);
    EXPECT_EQ(m_Marker.m_TargetId, 0);
    EXPECT_EQ(m_Marker.m_HitObject, nullptr);
    EXPECT_FALSE(m_Marker.m_Locked);
}

TEST_F(ViewTargetMarkerTest, ALockedMarkerDoesNotPick)
{
    CBox* box = Add(TVector3(20, 0, 0));
    m_Marker.m_Locked = true;
    Run(1.0f);
    EXPECT_EQ(m_Marker.m_TargetId, 0);
    m_Marker.m_Locked = false;
    Run(0.5f);
    EXPECT_EQ(m_Marker.m_TargetId, box->m_Id);
}

} // namespace
