// The least of the guest that the resort model needs: state, values, arrival and the per-tick hook.
#include "people/Skier.h"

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

namespace {

template <typename TArchive>
bool SerializeGuest(TArchive& ar, TArchived<TArchive, CSkier>& s, TArchived<TArchive, CSkiLogicLayer>* layer)
{
    if (!CCorvaneElement::SerializeMoverPrologue(ar, s, layer, SKIER_RECORD_VERSION, CLASS_ID_SKIER, "CSkier::Read",
                                                 "guest record"))
        return false;
    ar.I32(s.m_Kind);
    ar.F32(s.m_Speed);
    ar.Bool(s.m_KnockedDown);
    ar.I32(s.m_MotionState);
    ar.Bool(s.m_Buried);
    ar.Bool(s.m_PlayerGuest);
    for (auto* v : {&s.m_LineSpot, &s.m_TargetId, &s.m_SecondTargetId, &s.m_FellFromLiftId, &s.m_LiftId})
        ar.I32(*v);
    auto& sm = s.m_StateMachine;
    for (auto* v : {&sm.m_TopState, &sm.m_PropelState, &sm.m_SubState, &sm.m_PreviousSubState, &sm.m_SubStateTicks,
                    &sm.m_SubStateState})
        ar.I32(*v);
    auto& st = s.m_Stats;
    for (auto* v : {&st.m_Hunger, &st.m_Energy, &st.m_Injury, &st.m_Warmth, &st.m_Boredom, &st.m_SafetyConcern,
                    &st.m_Cash, &st.m_Bladder, &st.m_Satisfaction, &st.m_PriceTolerance})
        ar.F32(*v);
    ar.I32(st.m_Ability);
    ar.I32(st.m_UsedStructure);
    return ar.Ok();
}

} // namespace

bool CSkier::Write(CByteWriter& file, CSkiLogicLayer* layer)
{
    CSaveArchive ar(file);
    return SerializeGuest(ar, *this, layer);
}

bool CSkier::Read(CByteReader& file, CSkiLogicLayer* layer)
{
    CLoadArchive ar(file);
    return SerializeGuest(ar, *this, layer);
}
