// Playback modes, fades, transform classes, keyframe evaluation and reduction, events and skin blending.
#include "core/MathUtil.h"
#include "scene/AnimSequence.h"
#include "scene/KeyframeController.h"
#include "scene/NormalTable.h"
#include "scene/Skeleton.h"
#include "scene/SkeletonNodeInstance.h"
#include "scene/XFormNode.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Checks the path from a playback clock to a pose. A sequence maps running time to a time inside
// its track, frame rate and start frame turn that into a frame, and a keyframe controller
// evaluates its keys there. Nodes hold the clock and the fade and pass world transforms down to
// their children; skin blending combines bone transforms per vertex. World and skin transforms are
// refreshed on demand, so some tests also look at the flag that marks one as stale. Small helpers
// build the tracks, groups and keys that several cases share.
CAnimSequence Track(int32_t mode, float duration, float fps)
{
    CAnimSequence s;
    s.Reset();
    s.m_Mode = mode;
    s.m_Duration = duration;
    s.m_InverseDuration = 1.0f / duration;
    s.m_FramesPerSecond = fps;
    return s;
}

TEST(AnimSequenceTest, ResetRecord)
{
    CAnimSequence s;
    s.m_Name = "x";
    s.m_Kind = 3;
    s.Reset();
    EXPECT_EQ(s.m_Name, "Uninitialized");
    EXPECT_EQ(s.m_Kind, ANIM_KIND_TRANSFORM);
    EXPECT_EQ(s.m_Length, 1);
    EXPECT_FLOAT_EQ(s.m_FramesPerSecond, 30.0f);
    // One frame at 30 frames a second lasts 1/30 s, whose inverse is 30.
    EXPECT_FLOAT_EQ(s.m_InverseDuration, 30.0f);
}

// ONCE holds the last frame, not the end: 1 s at 30 fps stops at 1 - 1/30 = 29/30. LOOP wraps, so
// 5 s in a 2 s track is 1. PING_PONG repeats every two durations and runs back in the second half:
// 3.5 gives 4 - 3.5 = 0.5. The backwards modes subtract from the duration, and BACKWARDS_ONCE
// stops one frame above zero, 0.1 at 10 fps. Mode 9 is unknown and clamps to 0..duration with no
// frame taken off.
TEST(AnimSequenceTest, PlaybackModes)
{
    struct TCase
    {
        int32_t mode;
        float duration, fps, t, expected;
    } cases[] = {
        {ANIM_MODE_ONCE, 1, 30, -0.5f, 0},
        {ANIM_MODE_ONCE, 1, 30, 0.5f, 0.5f},
        {ANIM_MODE_ONCE, 1, 30, 29.0f / 30.0f, 29.0f / 30.0f},
        {ANIM_MODE_ONCE, 1, 30, 1.0f, 29.0f / 30.0f},
        {ANIM_MODE_ONCE, 1, 30, 7.0f, 29.0f / 30.0f},
        {ANIM_MODE_LOOP, 2, 30, 5.0f, 1.0f},
        {ANIM_MODE_LOOP, 2, 30, 0.5f, 0.5f},
        {ANIM_MODE_PING_PONG, 2, 30, 3.0f, 1.0f},
        {ANIM_MODE_PING_PONG, 2, 30, 5.0f, 1.0f},
        {ANIM_MODE_PING_PONG, 2, 30, 3.5f, 0.5f},
        {ANIM_MODE_PING_PONG, 2, 30, 4.5f, 0.5f},
        {ANIM_MODE_LOOP_BACKWARDS, 2, 30, 0.0f, 2.0f},
        {ANIM_MODE_LOOP_BACKWARDS, 2, 30, 1.999f, 0.001f},
        {ANIM_MODE_BACKWARDS_ONCE, 1, 10, 0.95f, 0.1f},
        {ANIM_MODE_BACKWARDS_ONCE, 1, 10, 5.0f, 0.1f},
        {ANIM_MODE_BACKWARDS_ONCE, 1, 10, 0.25f, 0.75f},
        {ANIM_MODE_BACKWARDS_ONCE, 1, 10, -3.0f, 1.0f},
        {9, 2, 30, 3.0f, 2.0f},
        {9, 2, 30, -1.0f, 0.0f},
    };
    for (const auto& c : cases) {
        const CAnimSequence s = Track(c.mode, c.duration, c.fps);
        EXPECT_NEAR(s.MapTime(c.t), c.expected, 2e-4f) << "mode " << c.mode << " t " << c.t;
    }
}

TEST(AnimSequenceTest, RecordsWithoutDurationRestAtTheStart)
{
    for (int32_t mode = 0; mode <= 5; ++mode) {
        CAnimSequence s = Track(mode, 1, 30);
        s.m_Duration = 0.0f;
        // The inverse of a zero duration in float arithmetic. Zero times infinity is NaN, which is
        // why time 0 gets its own check below.
        s.m_InverseDuration = INFINITY;
        EXPECT_EQ(s.MapTime(2.5f), 0.0f) << mode;
        EXPECT_FALSE(std::isnan(s.MapTime(0.0f))) << mode;
    }
}

CAnimSequenceList GroupList()
{
    CAnimSequenceList list;
    CAnimSequence group = Track(ANIM_MODE_LOOP, 1, 30);
    group.m_Name = "Run";
    group.m_Id = 7;
    group.m_Kind = ANIM_KIND_GROUP;
    // For a group this is the number of following records that belong to it, so the order of the
    // Add calls matters: records 1 to 4 are its tracks and record 5 is outside.
    group.m_Extra = 4;
    list.Add(group);
    CAnimSequence transform = Track(ANIM_MODE_LOOP, 1, 30);
    transform.m_Kind = ANIM_KIND_TRANSFORM;
    transform.m_StartFrame = 10;
    list.Add(transform);
    CAnimSequence event = Track(ANIM_MODE_LOOP, 1, 30);
    event.m_Kind = ANIM_KIND_EVENT;
    // For an event the same field is the id that IsAnimEventActive looks for.
    event.m_Extra = 42;
    event.m_StartFrame = 15;
    event.m_Length = 5;
    list.Add(event);
    CAnimSequence texture = Track(ANIM_MODE_LOOP, 1, 30);
    texture.m_Kind = ANIM_KIND_TEXTURE;
    list.Add(texture);
    CAnimSequence texture2 = texture;
    texture2.m_StartFrame = 3;
    list.Add(texture2);
    CAnimSequence outside = Track(ANIM_MODE_LOOP, 1, 30);
    outside.m_Kind = ANIM_KIND_TEXTURE;
    outside.m_Name = "other";
    list.Add(outside);
    return list;
}

TEST(AnimSequenceTest, GroupTracksAndLookups)
{
    const CAnimSequenceList list = GroupList();
    // The stored name is "Run", so the lookup ignores case.
    const CAnimSequence* group = list.FindByName("run");
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(list.FindById(7), group);
    EXPECT_EQ(list.FindById(8), nullptr);
    EXPECT_EQ(group->FindTrack(ANIM_KIND_TRANSFORM, 0), &list.m_Sequences[1]);
    EXPECT_EQ(group->FindTrack(ANIM_KIND_TEXTURE, 1), &list.m_Sequences[4]);
    // The record after the group's four belongs to nobody.
    EXPECT_EQ(group->FindTrack(ANIM_KIND_TEXTURE, 2), nullptr);
    // A record that is no group answers for itself as track 0 and has no track 1.
    EXPECT_EQ(list.m_Sequences[1].FindTrack(ANIM_KIND_TRANSFORM, 0), &list.m_Sequences[1]);
    EXPECT_EQ(list.m_Sequences[1].FindTrack(ANIM_KIND_TRANSFORM, 1), nullptr);
    // A copy keeps its own links.
    const CAnimSequenceList copy = list;
    // FindTrack must return a record of the list its group lives in. A copied group that still led
    // to the source would give the wrong address, and a dangling one once the source was gone.
    EXPECT_EQ(copy.FindByName("run")->FindTrack(ANIM_KIND_TRANSFORM, 0), &copy.m_Sequences[1]);
    // The block round-trips, and a short one fails.
    const auto bytes = list.Write();
    CAnimSequenceList back;
    ASSERT_TRUE(back.Parse(bytes.data(), bytes.size()));
    EXPECT_EQ(back.GetCount(), 6u);
    EXPECT_EQ(back.m_Sequences[2].m_Extra, 42);
    EXPECT_FALSE(back.Parse(bytes.data(), bytes.size() - 1));
}

// The cases give frames 13, 16, 19, 20.2 and, with 1.2 looped to 0.2, 16 again. The offset of 10
// is the start frame of the group's transform track, not of the group record.
TEST(AnimSequenceTest, EventWindowUsesItsTrack)
{
    const CAnimSequenceList list = GroupList();
    CAnimState state;
    state.m_Sequence = list.FindByName("run");
    struct TCase
    {
        float time;
        int active;
    } cases[] = {{0.1f, 0}, {0.2f, 1}, {0.3f, 1}, {0.34f, 0}, {1.2f, 1}};
    // Frame = mapped time x 30 + 10; the event covers frames 15..19.
    for (const auto& c : cases) {
        state.m_Time = c.time;
        EXPECT_EQ(IsAnimEventActive(state, 42), c.active) << c.time;
        EXPECT_EQ(IsAnimEventActive(state, 41), 0);
    }
    CAnimState none;
    EXPECT_EQ(IsAnimEventActive(none, 42), 0);
}

// The class bits pile up: a more general transform also sets the bits of the simpler ones. The
// scaled matrix has no offset, yet its 0x07 contains translation's 0x03, so a set bit does not
// prove that the node is moved.
TEST(XFormNodeTest, ClassifyTransforms)
{
    COrientation identity, translation, scaled, stretched, mirrored;
    translation.m_Position = TVector3(1, 2, 3);
    scaled.SetMatrix(TMatrix().Set(2, 0, 0, 0, 2, 0, 0, 0, 2));
    stretched.SetMatrix(TMatrix().Set(1, 0, 0, 0, 3, 0, 0, 0, 1));
    mirrored.SetMatrix(TMatrix().Set(-1, 0, 0, 0, 1, 0, 0, 0, 1));
    struct TCase
    {
        const COrientation* t;
        uint16_t expected;
    } cases[] = {{&identity, 0x01}, {&translation, 0x03}, {&scaled, 0x07}, {&stretched, 0x0F}, {&mirrored, 0x1F}};
    for (const auto& c : cases) {
        CXFormNode n;
        // True brings the world transform up to date at once; false, used below, leaves it
        // unassigned until it is updated or asked for.
        n.SetLocalTransform(*c.t, true);
        EXPECT_EQ(n.m_LocalClass, c.expected);
        EXPECT_TRUE(n.m_WorldClass & XFORM_ASSIGNED);
    }
    CXFormNode n;
    n.SetLocalTransform(translation, false);
    EXPECT_EQ(n.m_WorldClass & XFORM_ASSIGNED, 0);
    n.UpdateWorldTransform();
    EXPECT_EQ(n.GetWorldTransform().m_Position, TVector3(1, 2, 3));
    EXPECT_TRUE(n.IsTranslationOnly());
}

TEST(XFormNodeTest, MovingAParentRecomputesEveryDescendant)
{
    CXFormNode parent, child, grandchild;
    COrientation offset;
    offset.m_Position = TVector3(1, 0, 0);
    parent.AddChild(&child, offset);
    child.AddChild(&grandchild, offset);
    EXPECT_EQ(grandchild.GetWorldTransform().m_Position, TVector3(2, 0, 0));
    COrientation moved;
    moved.m_Position = TVector3(0, 10, 0);
    moved.RotateAboutZ(3.14159265f / 2.0f);
    // The descendants are only marked here: the flag is cleared down to the grandchild, and
    // GetWorldTransform then rebuilds its transform through the parents.
    parent.SetLocalTransform(moved, false);
    EXPECT_EQ(child.m_WorldClass & XFORM_ASSIGNED, 0);
    EXPECT_EQ(grandchild.m_WorldClass & XFORM_ASSIGNED, 0);
    const TVector3 p = grandchild.GetWorldTransform().m_Position;
    // Two units along the turned parent's X axis (which now lies along y).
    const TVector3 expected = moved.m_Position + moved.m_XAxis * 2.0f;
    EXPECT_NEAR(std::fabs(moved.m_XAxis.y), 1.0f, 1e-6f);
    EXPECT_NEAR(p.x, expected.x, 1e-5f);
    EXPECT_NEAR(p.y, expected.y, 1e-5f);
    EXPECT_EQ(grandchild.GetPreviousWorldTransform().m_Position, TVector3(2, 0, 0));
    EXPECT_FALSE(grandchild.IsTranslationOnly());
}

TEST(XFormNodeTest, WorldScaleUsesTheApproximateLength)
{
    CXFormNode n;
    COrientation t;
    t.SetMatrix(TMatrix().Set(2, 0, 0, 0, 2, 0, 0, 0, 2));
    n.SetLocalTransform(t, true);
    EXPECT_FLOAT_EQ(n.GetWorldScale(), 2.0f);
    // Only the first row has a length other than 1, so the scale comes from it. The exact length
    // of (0, 3, 4) is 5; the approximation gives 4.75.
    t.SetMatrix(TMatrix().Set(0, 3, 4, 0, 1, 0, 0, 0, 1));
    n.SetLocalTransform(t, true);
    EXPECT_FLOAT_EQ(n.GetWorldScale(), 4.75f);
}

// The fade lasts 0.5 s. 0.3 + 0.25 = 0.55 is a share of 1.1, which drops the previous sequence;
// 0.2 + 0.25 = 0.45 is 0.9 and keeps it. The node's own time advances by 0.25 either way.
TEST(XFormNodeTest, FadesEndWhenTheirShareExceedsOne)
{
    struct TCase
    {
        float elapsed;
        bool stillFading;
    } cases[] = {{0.3f, false}, {0.2f, true}};
    CAnimSequence a = Track(1, 1, 30), b = Track(1, 1, 30);
    for (const auto& c : cases) {
        CXFormNode n;
        n.SetAnimation(&a, 0.0f, 0.0f, false, nullptr);
        n.SetAnimation(&b, 0.0f, 0.5f, false, nullptr);
        EXPECT_EQ(n.m_Anim.m_PreviousSequence, &a);
        n.m_Anim.m_FadeElapsed = c.elapsed;
        n.AdvanceTime(0.25f);
        EXPECT_EQ(n.m_Anim.m_PreviousSequence != nullptr, c.stillFading) << c.elapsed;
        EXPECT_FLOAT_EQ(n.m_Anim.m_Time, 0.25f);
    }
}

TEST(XFormNodeTest, SetAnimationRecursesAroundTheSkippedChild)
{
    CXFormNode root, a, b, bChild;
    COrientation none;
    root.AddChild(&a, none);
    root.AddChild(&b, none);
    b.AddChild(&bChild, none);
    CAnimSequence s = Track(1, 1, 30);
    root.SetAnimation(&s, 0.5f, 0.0f, true, &b);
    EXPECT_EQ(a.m_Anim.m_Sequence, &s);
    EXPECT_EQ(b.m_Anim.m_Sequence, nullptr);
    // Skipping b skips its whole subtree, since the recursion does not enter it.
    EXPECT_EQ(bChild.m_Anim.m_Sequence, nullptr);
    EXPECT_TRUE(root.IsAnimated());
    CXFormNode lone;
    EXPECT_FALSE(lone.IsAnimated());
}

CKeyframeController Controller()
{
    CKeyframeController c;
    c.m_KeyTimePerFrame = 1.0f;
    TPositionKey p0, p1;
    p0.m_Time = 0;
    p0.m_Position = TVector3(0, 0, 0);
    p1.m_Time = 2;
    p1.m_Position = TVector3(4, 0, 0);
    c.m_PositionKeys = {p0, p1};
    TRotationKey r0, r1;
    r0.m_Time = 0;
    r1.m_Time = 1;
    // Quaternions use the half angle: sin and cos of 0.5 describe a turn of 1 radian about z.
    r1.m_Rotation = TQuaternion(0, 0, std::sin(0.5f), std::cos(0.5f));
    c.m_RotationKeys = {r0, r1};
    // Has to follow the last change to the keys, because the stored inverse spans, here 1/2 for
    // the positions and 1 for the rotations, depend on the key times.
    c.ComputeInverseSpans();
    return c;
}

// At one frame per second and one key time per frame, the sequences start at key times 0 and 2, so
// they pose x = 0 and x = 4. Half of the 1 s fade gives 2. Another 0.6 s takes the fade to 1.1 and
// ends it, and frame 2.6 lies past the last key, which holds x = 4.
TEST(KeyframeTest, FadeBlendsFromThePreviousPoseToTheNew)
{
    const CKeyframeController c = Controller();
    CAnimSequence from = Track(ANIM_MODE_ONCE, 10, 1), to = Track(ANIM_MODE_ONCE, 10, 1);
    to.m_StartFrame = 2;
    CXFormNode n;
    // c is a const object, so a write through this pointer would be undefined behaviour; the
    // controller may only be read while the node animates.
    n.m_Anim.m_Controller = const_cast<CKeyframeController*>(&c);
    n.SetAnimation(&from, 0.0f, 0.0f, false, nullptr);
    n.SetAnimation(&to, 0.0f, 1.0f, false, nullptr);
    n.Animate();
    EXPECT_NEAR(n.m_Pose.m_Position.x, 0.0f, 1e-5f);
    n.m_Anim.m_FadeElapsed = 0.5f;
    n.Animate();
    EXPECT_NEAR(n.m_Pose.m_Position.x, 2.0f, 1e-5f);
    n.AdvanceTime(0.6f);
    n.Animate();
    EXPECT_NEAR(n.m_Pose.m_Position.x, 4.0f, 1e-5f);
}

TEST(KeyframeTest, PositionsAndRotations)
{
    const CKeyframeController c = Controller();
    COrientation out;
    c.Evaluate(-1.0f, out);
    EXPECT_EQ(out.m_Position, TVector3(0, 0, 0));
    c.Evaluate(1.0f, out);
    EXPECT_NEAR(out.m_Position.x, 2.0f, 1e-6f);
    c.Evaluate(5.0f, out);
    EXPECT_EQ(out.m_Position, TVector3(4, 0, 0));
    // At e = 1 the next rotation key comes back exactly.
    c.Evaluate(1.0f, out);
    TMatrix expected;
    c.m_RotationKeys[1].m_Rotation.ToMatrix(expected);
    TMatrix got;
    EXPECT_EQ(out.GetMatrix(got), expected);
    CKeyframeController one;
    TPositionKey k;
    k.m_Time = 3.0f;
    k.m_Position = TVector3(1, 2, 3);
    one.m_PositionKeys = {k};
    for (float t : {-5.0f, 3.0f, 100.0f}) {
        one.Evaluate(t, out);
        EXPECT_EQ(out.m_Position, TVector3(1, 2, 3));
        // out still carries the turned axes of the evaluation above, so this shows that a
        // controller without rotation keys writes the identity instead of leaving them.
        EXPECT_EQ(out.m_XAxis, TVector3(1, 0, 0));
    }
}

TEST(KeyframeTest, ScalarKeys)
{
    CKeyframeController c;
    EXPECT_EQ(c.EvaluateScalar(3.0f), 1.0f);
    TScalarKey a, b;
    a.m_Time = 1.0f;
    a.m_Value = 0.2f;
    // A key ramps to its own end value, not to the next key's value: halfway, 0.2 + 0.5 x 0.4 =
    // 0.4. At time 3 the result jumps to b's 0.9.
    a.m_EndValue = 0.6f;
    b.m_Time = 3.0f;
    b.m_Value = 0.9f;
    c.m_ScalarKeys = {a, b};
    c.ComputeInverseSpans();
    EXPECT_FLOAT_EQ(c.EvaluateScalar(0.0f), 0.2f);
    EXPECT_FLOAT_EQ(c.EvaluateScalar(2.0f), 0.4f);
    EXPECT_FLOAT_EQ(c.EvaluateScalar(3.0f), 0.9f);
    EXPECT_FLOAT_EQ(c.EvaluateScalar(9.0f), 0.9f);
}

TEST(KeyframeTest, ReductionKeepsTheEndsOfAStraightLine)
{
    CKeyframeController c;
    for (int i = 0; i < 10; ++i) {
        TPositionKey k;
        k.m_Time = float(i);
        k.m_Position = TVector3(float(i) * 2.0f, 1.0f, -float(i));
        c.m_PositionKeys.push_back(k);
    }
    c.ComputeInverseSpans();
    c.ReduceKeys(0.001f, 0.001f);
    ASSERT_EQ(c.m_PositionKeys.size(), 2u);
    EXPECT_EQ(c.m_PositionKeys[1].m_Time, 9.0f);
    // The first key now reaches to time 9, so its span has to be recomputed after the removal; the
    // last key has no successor and keeps 0.
    EXPECT_FLOAT_EQ(c.m_PositionKeys[0].m_InverseSpan, 1.0f / 9.0f);
    EXPECT_EQ(c.m_PositionKeys[1].m_InverseSpan, 0.0f);
    // A bend in the middle keeps the key at the bend.
    CKeyframeController bent;
    for (int i = 0; i < 5; ++i) {
        TPositionKey k;
        k.m_Time = float(i);
        // x runs to 2 and stops, then y rises, so (2, 0) at time 2 is the corner and the one inner
        // key that its neighbours cannot replace.
        k.m_Position = TVector3(float(std::min(i, 2)), float(std::max(0, i - 2)), 0);
        bent.m_PositionKeys.push_back(k);
    }
    bent.ComputeInverseSpans();
    bent.ReduceKeys(0.01f, 0.01f);
    ASSERT_EQ(bent.m_PositionKeys.size(), 3u);
    EXPECT_EQ(bent.m_PositionKeys[1].m_Time, 2.0f);
}

TEST(SkeletonTest, BlendingOverBones)
{
    CSkeleton s;
    s.m_Bones.resize(2);
    s.m_Bones[1].m_Parent = 0;
    s.m_VertexCount = 3;
    // Vertex 0 has no influences and falls back to its rest data, vertex 1 has influence 0, and
    // vertex 2 has influences 1 and 2, whose weights add up to 1.
    s.m_FirstInfluence = {0, 0, 1, 3};
    TBoneInfluence a;
    a.m_Bone = 0;
    a.m_Position = TVector3(1, 0, 0);
    a.m_Weight = 1.0f;
    a.m_Normal = NearestNormalIndex(TVector3(0, 0, 1));
    s.m_Influences.push_back(a);
    TBoneInfluence up = a, down = a;
    up.m_Normal = down.m_Normal = NearestNormalIndex(TVector3(0, 0, 1));
    up.m_Weight = down.m_Weight = 0.5f;
    down.m_Bone = 1;
    s.m_Influences.push_back(up);
    s.m_Influences.push_back(down);
    CSkeletonNodeInstance b0, b1;
    b0.m_RootBone = true;
    COrientation moved;
    moved.m_Position = TVector3(0, 5, 0);
    b0.SetPoseTransform(moved, false);
    b0.AddChild(&b1, COrientation());
    // The second bone turns everything around, so its influence's normal comes out exactly opposite.
    COrientation flip;
    flip.SetMatrix(TMatrix().Set(-1, 0, 0, 0, -1, 0, 0, 0, -1));
    b1.SetPoseTransform(flip, false);
    const TVector3 rest[3] = {{7, 7, 7}, {0, 0, 0}, {0, 0, 0}};
    CSkeletonNodeInstance* bones[2] = {&b0, &b1};
    TVector3 p;
    s.BlendPosition(0, bones, rest, p);
    EXPECT_EQ(p, TVector3(7, 7, 7));
    s.BlendPosition(1, bones, rest, p);
    EXPECT_EQ(p, TVector3(1, 5, 0));
    // The child bone inherits its parent's skin; a later pose on the parent reaches it.
    s.BlendPosition(2, bones, rest, p);
    // The two halves land at (1, 5, 0) and (-1, 5, 0), whose mean is (0, 5, 0).
    EXPECT_EQ(p, TVector3(0, 5, 0));
    moved.m_Position = TVector3(0, 0, 2);
    b0.SetPoseTransform(moved, false);
    // So far only the flag shows the change; BlendPosition below rebuilds the child's skin from
    // the new parent pose.
    EXPECT_FALSE(b1.m_SkinValid);
    s.BlendPosition(2, bones, rest, p);
    EXPECT_EQ(p, TVector3(0, 0, 2));
    // Two influences with opposite normals sum to zero, and the division by an approximate length of 0 uses 1.
    TVector3 n;
    const uint16_t vertexNormals[3] = {5, 6, 7};
    s.BlendNormal(2, bones, vertexNormals, n);
    EXPECT_NEAR(n.Length(), 0.0f, 1e-5f);
    s.BlendNormal(0, bones, vertexNormals, n);
    EXPECT_EQ(n, NormalTableEntry(5));
    EXPECT_EQ(s.FindBone(""), 0);
    EXPECT_EQ(s.FindBone("nothing"), -1);
}

} // namespace
