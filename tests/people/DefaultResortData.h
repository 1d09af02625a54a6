// The default data set's tables and people meshes, read from the game folder for a test that builds a resort
// from them; everything is set back when it goes.
#pragma once

#include "facilities/FacilityFactory.h"
#include "facilities/FacilityHooks.h"
#include "facilities/Lift.h"
#include "facilities/LiftMeshShapes.h"
#include "facilities/RunMarker.h"
#include "facilities/Structure.h"
#include "people/GuestHooks.h"
#include "people/Skier.h"
#include "people/SkierSettings.h"
#include "scene/Mesh.h"

#include <cctype>
#include <memory>
#include <string>
#include <vector>

namespace people_test {

inline std::string LowerCase(std::string s)
{
    for (char& c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// The tables and people meshes of the game folder for one run.
class CDefaultData
{
public:
    CDefaultData(const std::string& game, float secondsPerDay)
    {
        LoadLiftDefinitionsFrom(game + "/data/scenery/lifts.ini", secondsPerDay, nullptr);
        LoadStructureDefinitionsFrom(game, secondsPerDay);
        LoadRunMarkerDefinitionsFrom(game + "/data/scenery/runmarker.ini", nullptr);
        SetLiftShapeSource(MakeMeshFileShapeSource(game + "/data/scenery/lifts"));
        InstallFacilityFactory();
        ReadSkierSettings(game + "/data/scenery/skiers.ini");
        for (int32_t slot = 0; slot < PEOPLE_MESHES; ++slot) {
            auto mesh = std::make_unique<CMesh>();
            if (mesh->Load(game + "/" + LowerCase(GetPeopleMeshPath(slot)), nullptr, 0, false, false))
                SetPeopleMeshSequences(slot, mesh->GetSequenceList());
            m_Meshes.push_back(std::move(mesh));
        }
    }
    ~CDefaultData()
    {
        for (int32_t slot = 0; slot < PEOPLE_MESHES; ++slot)
            SetPeopleMeshSequences(slot, nullptr);
        SetLiftShapeSource(nullptr);
        ClearStructureDefinitions();
        ClearLiftDefinitions();
        ClearRunMarkerDefinitions();
        GetSkierSettings() = TSkierSettings();
    }
    CDefaultData(const CDefaultData&) = delete;
    CDefaultData& operator=(const CDefaultData&) = delete;

private:
    std::vector<std::unique_ptr<CMesh>> m_Meshes;
};

} // namespace people_test
