/*
 * Forwards each call to the resort model behind a null check, keeping no state of its own. Without
 * a layer the queries return a neutral value and the setters do nothing. Only LayerLetGoOf
 * combines several model calls.
 */
#include "world/LayerQueries.h"

#include "world/ResortModel.h"

CCorvaneElement* LayerFindAny(const CResortModel* layer, int32_t id) { return layer ? layer->FindAny(id) : nullptr; }

CCorvaneElement* LayerFindByName(const CResortModel* layer, const std::string& text)
{
    return layer ? layer->FindByName(text) : nullptr;
}

bool LayerRequiresBuildings(const CResortModel* layer) { return layer && layer->GetRequireBuildings(); }

CResortStats* LayerStats(const CResortModel* layer) { return layer ? layer->GetStats() : nullptr; }

CSpriteMeshRegistry* LayerSpriteMeshes(const CResortModel* layer)
{
    return layer ? layer->GetSpriteMeshRegistry() : nullptr;
}

bool LayerHasTerrain(const CResortModel* layer) { return layer && layer->HasTerrain(); }

float LayerGroundHeight(CResortModel* layer, float x, float y)
{
    // A missing layer gives 0, which looks the same as ground at height 0; LayerHasTerrain is
    // false in the first case.
    return layer ? layer->GetHeightAt(x, y, nullptr, false) : 0.0f;
}

void LayerApplyHeights(CResortModel* layer, bool all)
{
    if (layer)
        layer->ApplyHeights(all);
}

CCorvaneElement* LayerEntrance(const CResortModel* layer) { return layer ? layer->GetEntrance() : nullptr; }

bool LayerLevelEnded(const CResortModel* layer) { return layer && layer->IsLevelEnded(); }

CSkiWorld* LayerSkiWorld(const CResortModel* layer) { return layer ? layer->GetSkiWorld() : nullptr; }

// The fallback record is not all zeros: its factors are 1.0, so multiplying by them changes
// nothing.
TWorldParams LayerWorldParams(const CResortModel* layer) { return layer ? layer->GetWorldParams() : TWorldParams(); }

void LayerSetWorldParams(CResortModel* layer, const TWorldParams& params)
{
    if (layer)
        layer->SetWorldParams(params);
}

void LayerSetScenario(CResortModel* layer, const TScenarioRecord& scenario)
{
    if (layer)
        layer->SetScenario(scenario);
}

void LayerLetGoOf(CResortModel* layer, const CCorvaneElement* element, int32_t elementId)
{
    if (!layer)
        return;
    if (element)
        layer->ReleaseHeld(element);
    // The focus is cleared only while it still names this id: with the focus on 12, a call for 7
    // leaves it at 12.
    if (elementId != 0 && layer->GetFocusElement() == elementId)
        layer->SetFocusElement(0);
}
