// The populated resort's building and warm-up, out of the benchmarks that only run it.
#include "bench/BenchPopulatedResort.h"

#include "bench/BenchResortTick.h"

namespace bench_resort {

// Builds the resort from the default data set and runs it past the first choices, into the steady round of queues,
// rides, runs and meals, until the buffers the guests reuse have grown. False when the data set is missing.
bool PopulateResort(TPopulatedResort& r, const std::string& game, int32_t guestTarget, int32_t liftTarget,
                    int32_t buildingTarget, int32_t warmUpTicks)
{
    CResortModel& L = *r.resort.model;
    CResortStats& stats = *L.GetStats();
    LoadLiftDefinitionsFrom(game + "/data/scenery/lifts.ini", stats.m_SecondsPerDay, nullptr);
    LoadStructureDefinitionsFrom(game, stats.m_SecondsPerDay);
    LoadRunMarkerDefinitionsFrom(game + "/data/scenery/runmarker.ini", nullptr);
    SetLiftShapeSource(MakeMeshFileShapeSource(game + "/data/scenery/lifts"));
    InstallFacilityFactory();
    ReadSkierSettings(game + "/data/scenery/skiers.ini");
    for (int32_t slot = 0; slot < PEOPLE_MESHES; ++slot) {
        auto mesh = std::make_unique<CMesh>();
        if (mesh->Load(game + "/" + LowerCase(GetPeopleMeshPath(slot)), nullptr, 0, false, false))
            SetPeopleMeshSequences(slot, mesh->GetSequenceList());
        r.meshes.push_back(std::move(mesh));
    }
    stats.m_Cash = 1.0e9;
    // Lifts climb toward higher columns on this map: bands of ten lifts 62 columns apart, a run at the foot of
    // each lift, and the buildings in the columns between one band's tops and the next band's runs. Four bands fill
    // the map; more than 40 lifts stand 15 to a band, closer together.
    constexpr int32_t BAND_PITCH = 62;
    const int32_t liftsPerBand = liftTarget > 40 ? 15 : 10;
    const int32_t liftPitch = liftTarget > 40 ? 15 : 23;
    const int32_t bands = std::max(1, (liftTarget + liftsPerBand - 1) / liftsPerBand);
    for (int32_t i = 0; i < liftTarget; ++i) {
        const int32_t band = i % bands;
        const int32_t col = 10 + BAND_PITCH * band;
        const int32_t row = 12 + liftPitch * (i / bands);
        r.lifts += BuildLift(L, (i / bands + band) % 3 + 1, col, row, col + 28) ? 1 : 0;
        r.markers += BuildMarker(L, (i / bands + band) % 4, col - 6, row + 3) ? 1 : 0;
    }
    constexpr int32_t TYPE_COUNT = static_cast<int32_t>(sizeof(BUILDING_TYPES) / sizeof(BUILDING_TYPES[0]));
    for (int32_t slot = 0; slot < 3 * 31 * bands && r.buildings < buildingTarget; ++slot) {
        const int32_t band = slot % bands;
        const int32_t col = 10 + BAND_PITCH * band + 33 + 7 * (slot / bands % 3);
        const int32_t row = 4 + 8 * (slot / bands / 3);
        r.buildings += BuildStructure(L, BUILDING_TYPES[r.buildings % TYPE_COUNT], col, row) ? 1 : 0;
    }
    // The guests spread over the map, deciding what to do.
    GameSeedRand(7);
    PlaceGuests(r, guestTarget);
    if (r.lifts == 0 || r.buildings == 0)
        return false;
    stats.m_GuestCapacity = guestTarget;
    for (int32_t t = 0; t < warmUpTicks; ++t)
        Tick(r);
    return true;
}

} // namespace bench_resort
