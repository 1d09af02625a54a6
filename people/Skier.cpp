// The least of the guest that the resort model needs: state, values, arrival and the per-tick hook.
#include "people/Skier.h"

#include "core/ByteReader.h"
#include "core/ByteWriter.h"
#include "core/DebugPrintf.h"
#include "core/Random.h"
#include "world/ResortStats.h"
#include "world/SkiLogicLayer.h"

CSkier* SelectedSkier = nullptr;
CSkier* DialogSkier = nullptr;

void CSkierStateMachine::SetState(int32_t topState, int32_t propelState, bool resetSubState)
{
    m_TopState = topState;
    m_PropelState = propelState;
    if (resetSubState) {
        m_SubState = 0;
        m_SubStateTicks = 0;
        m_SubStateState = 0;
    }
}

void CSkierStateMachine::SetSubState(int32_t subState, bool resetPropulsion)
{
    m_PreviousSubState = m_SubState;
    m_SubStateTicks = 0;
    m_SubStateState = 0;
    m_SubState = subState;
    m_PropulsionReset = resetPropulsion;
}

CSkier::CSkier() { m_ClassId = CLASS_ID_SKIER; }

bool CSkier::UpdateGuest(CSkiLogicLayer* layer, float dt)
{
    // Deciding, moving and paying belong to the guest simulation; here a guest only lives until removed.
    return !m_Removed;
}

CCorvaneElement* CSkier::GetTargetElement(CSkiLogicLayer* layer) const
{
    return m_TargetId != 0 && layer ? layer->FindAny(m_TargetId) : nullptr;
}

TVector3 CSkier::GetFacing() const { return m_Direction; }

void CSkier::LeavePark() { m_StateMachine.SetState(TOP_LEVEL_SKIER_LEAVING_PARK, 0, true); }

void CSkier::FallOffLift(int32_t liftId)
{
    m_FellFromLiftId = liftId;
    m_StateMachine.m_PropelState = 6;
}

void SpawnArrivingSkier(CSkiLogicLayer* layer, float dt)
{
    if (!layer || !layer->GetStats())
        return;
    const float rate = layer->GetStats()->GetArrivalRate(*layer) * layer->m_WorldParams.m_ArrivalFactor;
    if (rate <= 0.0f)
        return;
    const float r = static_cast<float>(GameRand()) / static_cast<float>(GAME_RAND_MAX);
    if (r >= rate * dt)
        return;
    auto* skier = new CSkier();
    skier->m_Kind = GameRand() % 2;
    skier->SetName(skier->m_Kind == SKIER_KIND_SKIER ? "Skier" : "Boarder");
    // Guests come in at the resort entrance in the grid's first corner.
    const float x = 1021.0f;
    const float y = 1021.0f;
    skier->m_Position.Set(x, y, layer->GetHeightAt(x, y, nullptr, false));
    skier->m_Direction.Set(0.0f, 1.0f, 0.0f);
    if (!layer->AddSkier(skier)) {
        delete skier;
        return;
    }
    layer->UpdateElementCell(skier);
}

int32_t BoarderNameCounter = 1;
int32_t SkierNameCounter = 1;

bool CSkier::Write(CByteWriter& file, CSkiLogicLayer* layer)
{
    file.WriteI32(SKIER_RECORD_VERSION);
    WriteBaseBlock(file, layer);
    file.WriteF32(m_Position.x);
    file.WriteF32(m_Position.y);
    file.WriteF32(m_Position.z);
    file.WriteI32(m_Kind);
    file.WriteF32(m_Speed);
    file.WriteBool(m_KnockedDown);
    file.WriteI32(m_MotionState);
    file.WriteBool(m_Buried);
    file.WriteBool(m_PlayerGuest);
    for (int32_t v : {m_LineSpot, m_TargetId, m_SecondTargetId, m_FellFromLiftId, m_LiftId})
        file.WriteI32(v);
    const CSkierStateMachine& sm = m_StateMachine;
    for (int32_t v : {sm.m_TopState, sm.m_PropelState, sm.m_SubState, sm.m_PreviousSubState, sm.m_SubStateTicks,
                      sm.m_SubStateState})
        file.WriteI32(v);
    const CSkierStats& st = m_Stats;
    for (float v : {st.m_Hunger, st.m_Energy, st.m_Injury, st.m_Warmth, st.m_Boredom, st.m_SafetyConcern, st.m_Cash,
                    st.m_Bladder, st.m_Satisfaction, st.m_PriceTolerance})
        file.WriteF32(v);
    file.WriteI32(st.m_Ability);
    file.WriteI32(st.m_UsedStructure);
    return true;
}

bool CSkier::Read(CByteReader& file, CSkiLogicLayer* layer)
{
    const int32_t version = file.ReadI32();
    if (!file.IsOk())
        return false;
    if (version != SKIER_RECORD_VERSION) {
        // Records carry no length: one that cannot be read leaves the rest of the file unreadable.
        DebugPrintf("CSkier::Read: unknown guest record version %d\n", version);
        file.Fail();
        return false;
    }
    if (!ReadBaseBlock(file, layer))
        return false;
    m_Position.x = file.ReadF32();
    m_Position.y = file.ReadF32();
    m_Position.z = file.ReadF32();
    m_Kind = file.ReadI32();
    m_Speed = file.ReadF32();
    m_KnockedDown = file.ReadBool();
    m_MotionState = file.ReadI32();
    m_Buried = file.ReadBool();
    m_PlayerGuest = file.ReadBool();
    for (int32_t* v : {&m_LineSpot, &m_TargetId, &m_SecondTargetId, &m_FellFromLiftId, &m_LiftId})
        *v = file.ReadI32();
    CSkierStateMachine& sm = m_StateMachine;
    for (int32_t* v : {&sm.m_TopState, &sm.m_PropelState, &sm.m_SubState, &sm.m_PreviousSubState,
                       &sm.m_SubStateTicks, &sm.m_SubStateState})
        *v = file.ReadI32();
    CSkierStats& st = m_Stats;
    for (float* v : {&st.m_Hunger, &st.m_Energy, &st.m_Injury, &st.m_Warmth, &st.m_Boredom, &st.m_SafetyConcern,
                     &st.m_Cash, &st.m_Bladder, &st.m_Satisfaction, &st.m_PriceTolerance})
        *v = file.ReadF32();
    st.m_Ability = file.ReadI32();
    st.m_UsedStructure = file.ReadI32();
    // A guest record is a guest's: another class id would make the registries treat it as something else.
    if (!file.IsOk() || m_ClassId != CLASS_ID_SKIER) {
        file.Fail();
        return false;
    }
    return true;
}
