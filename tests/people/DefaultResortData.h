// The default data set's tables and people meshes, read from the game folder for a test that builds a resort
// from them (everything is set back when it goes), and the small valley resort the resort tests build with them.
#pragma once

#include "facilities/FacilityFactory.h"
#include "facilities/FacilityHooks.h"
#include "facilities/Lift.h"
#include "facilities/LiftMeshShapes.h"
#include "facilities/RunMarker.h"
#include "facilities/Structure.h"
#include "people/GuestHooks.h"
#include "people/Skier.h"
#include "scene/Mesh.h"
#include "tests/world/WorldFixture.h"
#include "world/ResortModel.h"
#include "world/SkierSettings.h"

#include <gtest/gtest.h>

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

// A lift of the definition from its bottom cell up to its top cell; the layer owns it.
inline CLift* BuildLift(CResortModel& L, int32_t key, int32_t col, int32_t row, int32_t topCol, int32_t topRow)
{
    std::unique_ptr<CLift> lift(CreateLiftForDefinition(key));
    EXPECT_TRUE(lift->InitFromDefinition(&L, key, 10.0f, 10.0f));
    lift->PlaceAt(&L, col * CELL_SIZE, row * CELL_SIZE);
    lift->UpdatePlacement(&L);
    EXPECT_FALSE(lift->Commit(&L));
    lift->PlaceAt(&L, topCol * CELL_SIZE, topRow * CELL_SIZE);
    lift->UpdatePlacement(&L);
    EXPECT_TRUE(lift->Commit(&L)) << lift->m_HelpText;
    return lift.release();
}

inline CStructure* BuildStructure(CResortModel& L, int32_t type, int32_t col, int32_t row)
{
    auto s = std::make_unique<CStructure>();
    EXPECT_TRUE(s->InitFromDefinition(&L, type, 0, col * CELL_SIZE, row * CELL_SIZE)) << type;
    s->PlaceAt(&L, col * CELL_SIZE, row * CELL_SIZE);
    s->UpdatePlacement(&L);
    EXPECT_TRUE(s->Commit(&L)) << type;
    return s.release();
}

inline CRunMarker* BuildMarker(CResortModel& L, int32_t index, int32_t col, int32_t row)
{
    auto marker = std::make_unique<CRunMarker>();
    EXPECT_TRUE(marker->InitFromDefinition(&L, index, 10.0f, 10.0f));
    marker->PlaceAt(&L, col * CELL_SIZE, row * CELL_SIZE);
    marker->UpdatePlacement(&L);
    EXPECT_TRUE(marker->Commit(&L)) << index;
    return marker.release();
}

// A 64-cell mountain falling toward high columns: gentle rows below 22, steeper rows above 42.
inline double MountainHeight(int32_t c, int32_t r)
{
    const double grade = r < 22 ? 0.8 : (r < 42 ? 3.0 : 6.0);
    return 50.0 + grade * (64 - c);
}

// On that mountain: three chair lifts up the three grades, a run at the foot of each, and the buildings guests
// need.
inline void BuildValleyResort(CResortModel& L)
{
    BuildLift(L, 1, 56, 10, 30, 10);
    BuildLift(L, 2, 56, 32, 30, 32);
    BuildLift(L, 1, 56, 52, 34, 52);
    BuildMarker(L, 0, 58, 14);
    BuildMarker(L, 1, 58, 36);
    BuildMarker(L, 2, 58, 56);
    BuildMarker(L, 3, 58, 60);
    BuildStructure(L, STRUCTURE_RESTAURANT, 60, 20);
    BuildStructure(L, STRUCTURE_BATHROOM, 60, 26);
    BuildStructure(L, STRUCTURE_RENTAL, 60, 4);
    BuildStructure(L, STRUCTURE_WARMUP_HUT, 60, 44);
}

} // namespace people_test
