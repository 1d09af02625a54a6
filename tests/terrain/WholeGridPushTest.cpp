// The whole-grid height push computes every vertex and cell field, the tree's boxes and the prone cells exactly as
// the cell-by-cell operations do, bit for bit, and the whole-terrain relight every cell's lighting, in day and night
// light, with both projections and on grids whose sides are not a multiple of the four-wide steps; in both builds of
// the row loops (the AVX2 one where the processor has it).
#include "core/LaneClones.h"
#include "core/Random.h"
#include "play/CorvaneLayer.h"
#include "scene/PointLight.h"
#include "terrain/QuadBucket.h"
#include "tests/world/WorldFixture.h"
#include "world/AvalancheManager.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <ostream>
#include <string>
#include <tuple>

namespace {

// Two resorts are built from the same heights and prepared identically; the whole-grid call runs
// on one, the single vertex and cell calls on the other, and the results are compared field by
// field. Floats are compared by their bits, so even a different rounding in the last place fails.
// The fixture selects the build of the row loops through a switch that outlives the test, so it
// must be put back afterwards. The comparison loops stop at the first element that differs, after
// reporting its fields.
struct TPushCase
{
    const char* name;
    int32_t size;
    bool night;
    bool sun;
    bool orthographic;
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name instead of the raw
// bytes of the struct.
void PrintTo(const TPushCase& test, std::ostream* out) { *out << test.name; }

// Reseeds the generator on entry, so the same size and seed give the same heights whichever tests
// ran before. The noise is drawn before the flat-patch branch, which keeps it at one draw per
// height, flat or not.
std::vector<double> RuggedHeights(int32_t size, uint32_t seed)
{
    GameSeedRand(seed);
    return MakeHeights(size, [](int32_t c, int32_t r) {
        // Steep faces falling towards the origin (prone cells), flat patches and noise.
        const double noise = static_cast<double>(GameRand() % 1000) * 0.013;
        // Integer division groups the grid into patches 3 columns by 4 rows, and a patch is flat
        // when its two indices add up to a multiple of 5. For c = 7, r = 13 that is 2 + 3 = 5, so
        // the height is 120.
        if ((c / 3 + r / 4) % 5 == 0)
            return 120.0;
        // Each step in c or r adds 14, with waves and noise on top. At c = 0, r = 4 the sine is
        // zero, which leaves 56 plus at most 12.987 of noise.
        return 14.0 * (c + r) + 30.0 * std::sin(c * 0.7) * std::cos(r * 0.45) + noise;
    });
}

// Must be called with the same case on both layers before anything is compared; whatever differs
// here would show up later as a false mismatch. Both layers are given the same light object.
void Prepare(CSkiLogicLayer& L, const TPushCase& test, CLight* light)
{
    L.SetHasSunLight(test.sun);
    L.SetSunDirection(TVector3(0.45f, -0.3f, -0.84f));
    // The phase is set first, so that the sky light is updated with night already in force. Day
    // cases keep the phase the layer was built with.
    if (test.night) {
        L.SetDayPhase(DAY_PHASE_NIGHT);
        L.UpdateSkyLight();
    }
    // Starts from the layer's own projection and replaces four fields, so the rest keep the values
    // the layer set up.
    TVertexProjection projection = L.Play().GetProjection();
    projection.orthographic = test.orthographic;
    projection.focal = 412.5f;
    projection.orthographicScale = 0.73f;
    projection.depthScale = 1.0f / 3000.0f;
    L.Play().SetProjection(projection);
    TMatrix4 view;
    // The nine rotation and scale elements are all non-zero and differ from one another, so a
    // dropped or swapped term in the wide projection would change the result instead of vanishing
    // in a zero.
    const float c = std::cos(0.6f), s = std::sin(0.6f);
    view.m[0] = c;
    view.m[1] = -s * 0.8f;
    view.m[2] = 0.35f;
    view.m[4] = s;
    view.m[5] = c * 0.9f;
    view.m[6] = -0.2f;
    view.m[8] = -0.4f;
    view.m[9] = 0.25f;
    view.m[10] = 0.95f;
    view.m[12] = -1150.0f;
    view.m[13] = -1020.0f;
    view.m[14] = -1300.0f;
    L.SetViewMatrix(view);
    // Cells lit by lights of their own (at night they light themselves), trees and a tree-line of cells.
    for (size_t i = 0; i < L.Cells().size(); i += 11)
        L.Cells()[i].AddLight(light);
    // The strides 11, 7 and 13 share no factor, so the settings also meet on one cell: cell 66 has
    // the light and the flag, cell 31 the flag and the tree kind, cell 44 the light and the tree
    // kind.
    for (size_t i = 3; i < L.Cells().size(); i += 7)
        L.Cells()[i].SetFlags(CF_TREES);
    for (size_t i = 5; i < L.Cells().size(); i += 13)
        L.Cells()[i].SetTreeKind(4);
}

// What the push does, one operation per vertex and cell, in the order of the operations' own definitions.
void ReferencePush(CSkiLogicLayer& L)
{
    // Every vertex is moved before any cell is touched, because a cell's geometry depends on
    // several vertices and would otherwise mix old and new heights.
    for (int32_t r = 0; r < L.GetVertexRows(); ++r)
        for (int32_t c = 0; c < L.GetVertexColumns(); ++c) {
            CTerrainVertex& v = L.GetVertex(c, r);
            // The origin is added before the narrowing to float; rounding the height first could
            // change the last bit.
            v.m_Position.z = static_cast<float>(L.Height(c, r) + GRID_ORIGIN);
            v.m_NormalDirty = true;
            // The view point has to be current before the screen position, which is given only the
            // projection and not the view matrix.
            v.Project(L.Play().GetViewMatrix());
            v.ComputeScreenPosition(L.Play().GetProjection());
        }
    for (CQuadBucket& cell : L.Cells())
        cell.UpdateGeometry(false);
    // The boxes wait for the new vertex positions and cell geometry, and a single generation value
    // serves the whole rebuild.
    L.GetQuadTreeRoot()->RecomputeSubtreeBoxes(AdvanceBoxGeneration());
    // ComputeNormal is handed the cell array, so this pass has to follow the geometry update of
    // all cells; lighting comes last, once the normals are settled.
    for (CTerrainVertex& v : L.Vertices())
        v.ComputeNormal(L.Cells().data());
    for (CQuadBucket& cell : L.Cells())
        cell.ComputeLighting();
}

// Comparing bits tells 0.0 from -0.0, which == treats as equal, and lets two identical NaNs match,
// which == never does.
uint32_t Bits(float f) { return std::bit_cast<uint32_t>(f); }

// The arguments a and b appear twice in the expansion, the second time only when the check fails,
// so they must have no side effects.
#define EXPECT_SAME_FLOAT(a, b, where) EXPECT_EQ(Bits(a), Bits(b)) << (where) << ": " << (a) << " vs " << (b)
// The do/while makes the three checks one statement, and wrapping the label in std::string lets a
// plain literal be passed as well.
#define EXPECT_SAME_VECTOR(a, b, where)                                                                                \
    do {                                                                                                               \
        EXPECT_SAME_FLOAT((a).x, (b).x, std::string(where) + ".x");                                                    \
        EXPECT_SAME_FLOAT((a).y, (b).y, std::string(where) + ".y");                                                    \
        EXPECT_SAME_FLOAT((a).z, (b).z, std::string(where) + ".z");                                                    \
    } while (0)

// Walks both trees in step and builds a path such as "root/0/2" to name the node that differs.
void ExpectSameBoxes(const CQuadBucketNode* a, const CQuadBucketNode* b, const std::string& where)
{
    EXPECT_SAME_VECTOR(a->m_Box.min, b->m_Box.min, where + " min");
    EXPECT_SAME_VECTOR(a->m_Box.max, b->m_Box.max, where + " max");
    // A fatal check, because the loop below indexes both child lists with the same i. It leaves
    // only this call, so sibling subtrees are still compared.
    ASSERT_EQ(a->m_Children.size(), b->m_Children.size()) << where;
    if (a->IsLeaf())
        return;
    for (size_t i = 0; i < a->m_Children.size(); ++i)
        ExpectSameBoxes(a->m_Children[i], b->m_Children[i], where + "/" + std::to_string(i));
}

// A case and whether the row loops take their AVX2 build.
class WholeGridPush : public ::testing::TestWithParam<std::tuple<TPushCase, bool>>
{
protected:
    void SetUp() override
    {
        // GTEST_SKIP returns from SetUp at once, so the switch is not turned on and the test body
        // does not run.
        if (std::get<1>(GetParam()) && !WideLanesSupported())
            GTEST_SKIP() << "this processor has no AVX2";
        WideLanesEnabled() = std::get<1>(GetParam());
    }
    // Goes back to what the processor supports, so that a narrow case does not leave later tests
    // in the same program on the narrow loops.
    void TearDown() override { WideLanesEnabled() = WideLanesSupported(); }
};

TEST_P(WholeGridPush, MatchesTheCellByCellOperations)
{
    const TPushCase& test = std::get<0>(GetParam());
    const std::vector<double> heights = RuggedHeights(test.size, 7);
    // Declared before the resorts and therefore destroyed after them, so the cells' light outlives
    // both layers.
    CPointLight light;
    CTestResort fast(test.size, &heights);
    CTestResort slow(test.size, &heights);
    CSkiLogicLayer& A = fast.PlayLayer();
    CSkiLogicLayer& B = slow.PlayLayer();
    Prepare(A, test, &light);
    Prepare(B, test, &light);
    // New heights everywhere, so that every field changes.
    for (int32_t c = 0; c < test.size; ++c)
        for (int32_t r = 0; r < test.size; ++r) {
            // The remainder is 0 to 3, so the change is -1.5, 1.75, 5 or 8.25 and never zero. For
            // c = 1, r = 2 it is 13 % 4 = 1, which gives 1.75.
            A.Height(c, r) += 3.25 * ((c * 7 + r * 3) % 4) - 1.5;
            // Copied from A rather than computed again, so both layers hold the same value.
            B.Height(c, r) = A.Height(c, r);
        }
    const int32_t prone = A.ApplyHeights(true);
    ReferencePush(B);
    // ReferencePush does not search for prone cells, so the search runs here, on the finished
    // cells and vertices.
    const int32_t reference = B.GetAvalancheManager()->FindProneCells(
        B.Cells().data(), B.GetColumns(), B.GetRows(), B.GetVertexArray(), B.GetVertexColumns(), B.GetVertexRows());
    // Without this, two empty lists would agree and the comparison of prone cells would prove
    // nothing.
    EXPECT_GT(reference, 0) << "the heights should make some cells prone";
    EXPECT_EQ(prone, reference);
    const auto& fastProne = A.GetAvalancheManager()->m_ProneCells;
    const auto& slowProne = B.GetAvalancheManager()->m_ProneCells;
    ASSERT_EQ(fastProne.size(), slowProne.size());
    // The two lists point into different layers, so the cells are compared by index; their order
    // has to agree too.
    for (size_t i = 0; i < fastProne.size(); ++i)
        EXPECT_EQ(fastProne[i]->m_CellIndex, slowProne[i]->m_CellIndex) << "prone cell " << i;

    for (size_t i = 0; i < A.Vertices().size(); ++i) {
        const CTerrainVertex& a = A.Vertices()[i];
        const CTerrainVertex& b = B.Vertices()[i];
        const std::string where = "vertex " + std::to_string(i);
        EXPECT_SAME_VECTOR(a.m_Position, b.m_Position, where + " position");
        EXPECT_SAME_VECTOR(a.m_Normal, b.m_Normal, where + " normal");
        // Only the whole-grid side is checked: the push must leave no normal marked as out of
        // date.
        EXPECT_FALSE(a.m_NormalDirty) << where;
        EXPECT_SAME_VECTOR(a.m_ViewPoint, b.m_ViewPoint, where + " view point");
        EXPECT_SAME_FLOAT(a.m_InvDepth, b.m_InvDepth, where + " inverse depth");
        EXPECT_SAME_FLOAT(a.m_ScreenX, b.m_ScreenX, where + " screen x");
        EXPECT_SAME_FLOAT(a.m_ScreenY, b.m_ScreenY, where + " screen y");
        EXPECT_SAME_FLOAT(a.m_ScreenDepth, b.m_ScreenDepth, where + " screen depth");
        EXPECT_SAME_FLOAT(a.m_ScreenInvDepth, b.m_ScreenInvDepth, where + " screen 1/w");
        EXPECT_EQ(a.m_PixelX, b.m_PixelX) << where;
        EXPECT_EQ(a.m_PixelY, b.m_PixelY) << where;
        // Stops after the first bad vertex with all its fields reported. HasFailure also counts
        // earlier checks, so a wrong prone count ends the test after vertex 0.
        if (HasFailure())
            return;
    }
    for (size_t i = 0; i < A.Cells().size(); ++i) {
        const CQuadBucket& a = A.Cells()[i];
        const CQuadBucket& b = B.Cells()[i];
        const std::string where = "cell " + std::to_string(i);
        EXPECT_SAME_VECTOR(a.m_UpperNormal, b.m_UpperNormal, where + " upper");
        EXPECT_SAME_VECTOR(a.m_LowerNormal, b.m_LowerNormal, where + " lower");
        EXPECT_SAME_VECTOR(a.m_Centre, b.m_Centre, where + " centre");
        EXPECT_SAME_VECTOR(a.m_TreePosition, b.m_TreePosition, where + " tree");
        for (int32_t k = 0; k < 4; ++k) {
            EXPECT_EQ(a.m_Corners[k].diffuse, b.m_Corners[k].diffuse) << where << " corner " << k;
            EXPECT_EQ(a.GetScreenCorner(k).specular, b.GetScreenCorner(k).specular) << where << " corner " << k;
        }
        EXPECT_EQ(a.m_ShadeLevel, b.m_ShadeLevel) << where;
        if (HasFailure())
            return;
    }
    ExpectSameBoxes(A.GetQuadTreeRoot(), B.GetQuadTreeRoot(), "root");
    // The screen origin follows the first vertex.
    EXPECT_EQ(A.Play().GetScreenOriginX(), static_cast<int32_t>(A.Vertices()[0].m_ScreenX));
}

// No height changes here, so both sides light the geometry the resorts were built with. That
// separates a lighting mismatch from one caused by the height push.
TEST_P(WholeGridPush, RelightMatchesTheCellByCellLighting)
{
    const TPushCase& test = std::get<0>(GetParam());
    const std::vector<double> heights = RuggedHeights(test.size, 11);
    CPointLight light;
    CTestResort fast(test.size, &heights);
    CTestResort slow(test.size, &heights);
    CSkiLogicLayer& A = fast.PlayLayer();
    CSkiLogicLayer& B = slow.PlayLayer();
    Prepare(A, test, &light);
    Prepare(B, test, &light);
    A.RelightTerrain();
    for (CQuadBucket& cell : B.Cells())
        cell.ComputeLighting();
    for (size_t i = 0; i < A.Cells().size(); ++i) {
        for (int32_t k = 0; k < 4; ++k)
            EXPECT_EQ(A.Cells()[i].m_Corners[k].diffuse, B.Cells()[i].m_Corners[k].diffuse) << "cell " << i;
        EXPECT_EQ(A.Cells()[i].m_ShadeLevel, B.Cells()[i].m_ShadeLevel) << "cell " << i;
        if (HasFailure())
            return;
    }
}

TEST_P(WholeGridPush, ProjectingTheGridMatchesTheVertexByVertexProjection)
{
    const TPushCase& test = std::get<0>(GetParam());
    const std::vector<double> heights = RuggedHeights(test.size, 13);
    CPointLight light;
    CTestResort fast(test.size, &heights);
    CTestResort slow(test.size, &heights);
    CSkiLogicLayer& A = fast.PlayLayer();
    CSkiLogicLayer& B = slow.PlayLayer();
    Prepare(A, test, &light);
    Prepare(B, test, &light);
    // The last column and row are inclusive, hence the minus one; the rectangle then covers the
    // same vertices as the loop over B.
    A.ProjectVertices(0, 0, A.GetVertexColumns() - 1, A.GetVertexRows() - 1);
    for (CTerrainVertex& v : B.Vertices()) {
        v.Project(B.Play().GetViewMatrix());
        v.ComputeScreenPosition(B.Play().GetProjection());
    }
    for (size_t i = 0; i < A.Vertices().size(); ++i) {
        const CTerrainVertex& a = A.Vertices()[i];
        const CTerrainVertex& b = B.Vertices()[i];
        const std::string where = "vertex " + std::to_string(i);
        EXPECT_SAME_VECTOR(a.m_ViewPoint, b.m_ViewPoint, where + " view point");
        EXPECT_SAME_FLOAT(a.m_InvDepth, b.m_InvDepth, where + " inverse depth");
        EXPECT_SAME_FLOAT(a.m_ScreenX, b.m_ScreenX, where + " screen x");
        EXPECT_SAME_FLOAT(a.m_ScreenY, b.m_ScreenY, where + " screen y");
        EXPECT_SAME_FLOAT(a.m_ScreenDepth, b.m_ScreenDepth, where + " screen depth");
        EXPECT_SAME_FLOAT(a.m_ScreenInvDepth, b.m_ScreenInvDepth, where + " screen 1/w");
        EXPECT_EQ(a.m_PixelX, b.m_PixelX) << where;
        EXPECT_EQ(a.m_PixelY, b.m_PixelY) << where;
        if (HasFailure())
            return;
    }
}

// Eight cases times two builds give 16 runs of each test. A row of 33 heights has 32 gaps, exactly
// eight steps of four; 32 heights have 31 gaps, seven steps with three left over; 23 heights have
// 22 gaps, five steps with two left over.
INSTANTIATE_TEST_SUITE_P(Cases, WholeGridPush,
                         ::testing::Combine(::testing::Values(TPushCase{"Day", 33, false, true, true},
                                                              TPushCase{"Night", 33, true, true, true},
                                                              TPushCase{"NoSun", 17, false, false, true},
                                                              TPushCase{"Perspective", 33, false, true, false},
                                                              TPushCase{"OddSides", 23, false, true, false},
                                                              TPushCase{"OddSidesNight", 19, true, true, true},
                                                              TPushCase{"OddCells", 32, false, true, true},
                                                              TPushCase{"OddCellsNight", 64, true, true, false}),
                                            ::testing::Bool()),
                         [](const ::testing::TestParamInfo<std::tuple<TPushCase, bool>>& caseInfo) {
                             // GoogleTest requires unique names made of letters, digits and
                             // underscores, so the build is appended to the case name, as in
                             // "DayWide" and "DayNarrow".
                             return std::string(std::get<0>(caseInfo.param).name) +
                                    (std::get<1>(caseInfo.param) ? "Wide" : "Narrow");
                         });

} // namespace
