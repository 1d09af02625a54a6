#include "world/LayerQueries.h"

#include "world/SkiLogicLayer.h"

CCorvaneElement* LayerFindAny(const CSkiLogicLayer* layer, int32_t id) { return layer ? layer->FindAny(id) : nullptr; }

CCorvaneElement* LayerFindByName(const CSkiLogicLayer* layer, const std::string& text)
{
    return layer ? layer->FindByName(text) : nullptr;
}

bool LayerRequiresBuildings(const CSkiLogicLayer* layer) { return layer && layer->GetRequireBuildings(); }

CResortStats* LayerStats(const CSkiLogicLayer* layer) { return layer ? layer->GetStats() : nullptr; }

CSpriteMeshRegistry* LayerSpriteMeshes(const CSkiLogicLayer* layer)
{
    return layer ? layer->GetSpriteMeshRegistry() : nullptr;
}

bool LayerHasTerrain(const CSkiLogicLayer* layer) { return layer && layer->HasTerrain(); }

float LayerGroundHeight(CSkiLogicLayer* layer, float x, float y)
{
    return layer ? layer->GetHeightAt(x, y, nullptr, false) : 0.0f;
}

void LayerApplyHeights(CSkiLogicLayer* layer, bool all)
{
    if (layer)
        layer->ApplyHeights(all);
}

CCorvaneElement* LayerEntrance(const CSkiLogicLayer* layer) { return layer ? layer->GetEntrance() : nullptr; }

bool LayerLevelEnded(const CSkiLogicLayer* layer) { return layer && layer->IsLevelEnded(); }

CSkiWorld* LayerSkiWorld(const CSkiLogicLayer* layer) { return layer ? layer->GetSkiWorld() : nullptr; }

TWorldParams LayerWorldParams(const CSkiLogicLayer* layer) { return layer ? layer->GetWorldParams() : TWorldParams(); }

void LayerSetWorldParams(CSkiLogicLayer* layer, const TWorldParams& params)
{
    if (layer)
        layer->SetWorldParams(params);
}

void LayerSetScenario(CSkiLogicLayer* layer, const TScenarioRecord& scenario)
{
    if (layer)
        layer->SetScenario(scenario);
}

void LayerLetGoOf(CSkiLogicLayer* layer, const CCorvaneElement* element, int32_t elementId)
{
    if (!layer)
        return;
    if (element)
        layer->ReleaseHeld(element);
    if (elementId != 0 && layer->GetFocusElement() == elementId)
        layer->SetFocusElement(0);
}
