// A guest's route: the facilities to use on the way to a target, as element ids in travel order (the lifts to
// ride, then the target). Search builds it with an A* search over a small graph of the guest, every usable lift
// and the target, all joined to each other, whose costs favour riding lifts over climbing.
#pragma once

#include "core/ByteArchive.h"
#include "core/Vector3.h"

#include <cstdint>
#include <vector>

class CCorvaneElement;
class CSkier;
class CResortModel;

// Far more than a resort holds; a saved route that claims more is refused.
constexpr int32_t MAX_ROUTE_IDS = 65536;

class CSkierAquireObjectPath
{
public:
    // False when no element has the id or the (resolved) target is removed, the route then unchanged; true with
    // the route rebuilt: [lifts in riding order..., resolved target, requested target].
    bool Search(CSkier* guest, int32_t targetId);
    // The element's position in the route (0 = front), -1 when absent.
    int32_t IndexOf(const CResortModel* layer, const CCorvaneElement* element) const;
    // Takes out the ids whose element has gone (a demolished lift, a saved id written as 0), each with a debug
    // line; false when the route's final target is among them (the guest must choose again).
    bool DropMissing(const CResortModel* layer);
    void Clear() { m_Route.clear(); }

    // The record: route count and ids, second count and ids; an id whose element has gone is written as 0.
    void Write(CByteWriter& file, const CResortModel* layer) const;
    bool Read(CByteReader& file);
    template <typename TArchive>
    static bool Serialize(TArchive& ar, TArchived<TArchive, CSkierAquireObjectPath>& path, const CResortModel* layer);

    std::vector<int32_t> m_Route;
    // Saved and loaded with the route; nothing fills or reads it.
    std::vector<int32_t> m_SecondList;
};

// The cost of moving between two points: climbing is dear, descending cheaper the steeper it is.
float MoveCost(const TVector3& a, const TVector3& b);
// Moving from one element's exit to the other's join point, plus a lift's ride and wait.
float RouteEdgeCost(CCorvaneElement* from, CCorvaneElement* to);
// The distance estimate from one element's exit to the target's join point.
float RouteEstimate(CCorvaneElement* from, CCorvaneElement* target);
