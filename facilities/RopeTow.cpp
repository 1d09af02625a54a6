// The rope tow: a lift whose riders are dragged along the ground on tow bars.
#include "core/Random.h"
#include "core/TickLength.h"
#include "facilities/FacilityHooks.h"
#include "facilities/Lift.h"
#include "people/GuestStates.h"
#include "terrain/QuadBucket.h"
#include "world/ResortModel.h"

#include <algorithm>
#include <cmath>

namespace {

// Indexed by the rider's ability: on a steep cell a rider lets go with a chance of one in this
// number, so 1 in 90 at level 0 and 1 in 3000 at level 3.
constexpr int32_t LOSE_HOLD_ODDS[4] = {90, 300, 900, 3000};
constexpr float TOW_BAR_LIFT = 3.0f;

} // namespace

void CRopeTow::CreateChairs()
{
    // The field itself is divided, so this comes before the base call that makes the chairs; a
    // spacing of 30 becomes 10.
    m_ChairSpacing /= 3.0;
    CLift::CreateChairs();
}

// Lays the loop in travel order: bottom station, straight up to the top, back down past the poles,
// then round the bottom piece. MoveChairs measures bars along this order, so points can't be
// appended in another sequence.
void CRopeTow::BuildCable()
{
    m_LoopLength = 0.0;
    m_CablePoints.clear();
    const TVector3 d{m_Exit.m_Position.x - m_Position.x, m_Exit.m_Position.y - m_Position.y, 0.0f};
    if (d.x != 0.0f || d.y != 0.0f)
        SetDirection(d.x, d.y, 0.0f);
    if (!m_Definition)
        return;
    const TLiftPieceShape bottom = GetLiftShape(m_Definition->m_Meshes[LIFT_MESH_BEGIN]);
    const TLiftPieceShape pole = GetLiftShape(m_Definition->m_Meshes[LIFT_MESH_MIDDLE]);
    const TLiftPieceShape top = GetLiftShape(m_Definition->m_Meshes[LIFT_MESH_END]);
    const size_t nb = bottom.m_CablePoints.size(), nt = top.m_CablePoints.size();
    if (nb > 0) {
        m_BottomCableAnchor = PlacePoint(m_Position, bottom.m_CablePoints[nb - 1]);
        AppendCablePoint(m_BottomCableAnchor);
    }
    if (nt > 0) {
        m_TopCableAnchor = PlacePoint(m_Exit.m_Position, top.m_CablePoints[nt - 1]);
        AppendCablePoint(m_TopCableAnchor);
        // This distance ends the uphill haul: MoveChairs tows bars before it and unloads those
        // past it.
        m_UnloadDistance = m_CablePoints.back().m_Distance;
        // The last point is already in the loop, so the count starts below it: with three points
        // this appends 1, then 0.
        for (size_t k = nt - 1; k-- > 0;)
            AppendCablePoint(PlacePoint(m_Exit.m_Position, top.m_CablePoints[k]));
    }
    // Poles carry only the returning cable, so they are walked from last to first.
    if (!pole.m_CablePoints.empty())
        for (auto it = m_Poles.rbegin(); it != m_Poles.rend(); ++it)
            AppendCablePoint(PlacePoint(it->m_Position, pole.m_CablePoints[0]));
    for (size_t k = 0; k + 1 < nb; ++k)
        AppendCablePoint(PlacePoint(m_Position, bottom.m_CablePoints[k]));
    // The gap from the last point back to the first belongs to no appended point, so its length is
    // added here to close the loop.
    if (m_CablePoints.size() > 1)
        m_LoopLength +=
            std::sqrt(std::pow(m_CablePoints.back().m_Position.x - m_CablePoints.front().m_Position.x, 2.0) +
                      std::pow(m_CablePoints.back().m_Position.y - m_CablePoints.front().m_Position.y, 2.0) +
                      std::pow(m_CablePoints.back().m_Position.z - m_CablePoints.front().m_Position.z, 2.0));

    PlaceStationPoints(d, bottom);
}

void CRopeTow::MoveChairs()
{
    if (m_CablePoints.empty() || m_LoopLength <= 0.0)
        return;
    const bool terrain = m_Layer && m_Layer->HasTerrain();
    for (size_t k = 0; k < m_Chairs.size(); ++k) {
        CLiftChairInstance& bar = m_Chairs[k];
        // One correction each way brings the sum into a single lap: in a loop of 100, offset 80
        // with the cable at 30 gives 110, then 10. Exactly 0 becomes the full length and so counts
        // as the lap's end.
        double d = bar.m_LoopOffset + m_CablePosition;
        if (d <= 0.0)
            d += m_LoopLength;
        if (d > m_LoopLength)
            d -= m_LoopLength;
        CQuadBucket* before = bar.m_Cell;
        PlaceChair(bar, d);
        const bool towing = d < m_UnloadDistance;
        if (towing && terrain)
            bar.m_Position.z = m_Layer->GetHeightAt(bar.m_Position.x, bar.m_Position.y, nullptr, false);
        // Comparing cells makes the test run once per cell entered, not on each tick.
        if (m_ChairsMade && terrain && bar.m_Cell != before && bar.m_Cell && !bar.m_Riders.empty()) {
            TVector3 normal{0.0f, 0.0f, 1.0f};
            m_Layer->GetNormalAtPoint(bar.m_Position.x, bar.m_Position.y, &normal, false);
            const int32_t r = GameRand() % 1000;
            // Steeper ground passes more often: with normal.z at 0.6 the factor is 0.25, so rolls
            // above about 200 of 999 pass, while at 0.85 or more none do.
            if (static_cast<float>(r) * (1.0f - normal.z - 0.15f) > 50.0f) {
                // Walking backwards keeps the indexes still to be visited valid after an erase.
                for (size_t i = bar.m_Riders.size(); i-- > 0;) {
                    CSkier* rider = bar.m_Riders[i];
                    const int32_t level = GuestAbility(*rider);
                    if (GameRand() % LOSE_HOLD_ODDS[level] == 0) {
                        GuestLosesTowHold(*rider);
                        bar.m_Riders.erase(bar.m_Riders.begin() + static_cast<std::ptrdiff_t>(i));
                    }
                }
            }
        }
        if (!bar.m_Riders.empty()) {
            // Riders stay at this height while the bar alone is raised, so it is copied before the
            // lift is added.
            const TVector3 ground = bar.m_Position;
            bar.m_Position.z += TOW_BAR_LIFT;
            for (CSkier* rider : bar.m_Riders) {
                TowGuest(*rider, ground);
                const TVector3 span{m_TopCableAnchor.x - m_BottomCableAnchor.x,
                                    m_TopCableAnchor.y - m_BottomCableAnchor.y,
                                    m_TopCableAnchor.z - m_BottomCableAnchor.z};
                if (span.x != 0.0f || span.y != 0.0f || span.z != 0.0f)
                    GuestElement(rider)->SetDirection(span.x, span.y, span.z);
            }
        }
        if (d > m_UnloadDistance) {
            // UnloadChair has to take a rider off the bar on each call, or this loop would not
            // end.
            while (!bar.m_Riders.empty())
                UnloadChair(static_cast<int32_t>(k));
        } else if (d < m_Speed * TICK_SECONDS) {
            // Loading is open only within one tick's travel of the start; a refused load ends the
            // attempt, leaving the queue for a later bar.
            while (static_cast<int32_t>(bar.m_Riders.size()) < m_Capacity && !m_Line.Queue().empty())
                if (!LoadChair(static_cast<int32_t>(k)))
                    break;
        }
    }
}

void CRopeTow::PrepareGround()
{
    if (!m_Layer || !m_Layer->HasTerrain())
        return;
    m_Layer->SetSelection(Footprint(false));
    m_Layer->ClearTrees();
    m_Layer->ClearSelection();
}
