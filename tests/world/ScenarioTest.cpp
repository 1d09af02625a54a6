// The scenario scripts: holding on popups, the goals and deadlines of each challenge, the winter games' progress,
// the tutorial's steps, and the record through a saved game.
#include "core/ByteArchive.h"
#include "play/CorvaneLayer.h"
#include "tests/world/WorldFixture.h"
#include "world/CorvaneElement.h"
#include "world/SaveGame.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// Popups the scripts put up, recorded instead of shown; one may be open at a time, as on screen.
struct TShownPopup
{
    // The kind the script passed to show. A status reminder has no kind of its own and is recorded
    // as -1, which keeps it apart from the message kinds 0, 1 and 3 that the tests expect.
    int32_t kind;
    std::string text;
};
struct TFakePopups
{
    std::vector<TShownPopup> shown;
    int32_t statusShown = 0;
    // The record whose popup is open, or null. It is kept as the pointer the script passed and
    // compared by address, so a popup opened for one resort's record does not count as open for
    // another's.
    const TScenarioRecord* open = nullptr;
};
// The hook lambdas below capture nothing, so they reach the current recorder through this pointer.
// One installer may live at a time: a second would take the pointer over and leave it null when
// destroyed.
TFakePopups* Fake = nullptr;

// Swaps the program's popup hooks for recording ones and puts the old ones back at the end of the
// scope. The tests declare it before the resort, so the resort is destroyed while the recording
// hooks are still in place.
class CFakePopupsInstalled
{
public:
    // The hooks are copied before the body overwrites them; the destructor needs that copy to
    // restore them.
    CFakePopupsInstalled() : m_Saved(CSkiLogicLayer::ScenarioPopups())
    {
        Fake = &m_Popups;
        CSkiLogicLayer::TScenarioPopups& p = CSkiLogicLayer::ScenarioPopups();
        p.show = [](int32_t kind, const char* text, TScenarioRecord* record) {
            // A null text is recorded as an empty string, since a std::string must not be built
            // from a null pointer.
            Fake->shown.push_back({kind, text ? text : ""});
            Fake->open = record;
            return true;
        };
        p.showStatus = [](TScenarioRecord* record) {
            ++Fake->statusShown;
            Fake->shown.push_back({-1, ""});
            Fake->open = record;
            return true;
        };
        p.isOpen = [](const TScenarioRecord* record) { return Fake->open == record; };
        p.close = [](TScenarioRecord*) { Fake->open = nullptr; };
    }
    ~CFakePopupsInstalled()
    {
        CSkiLogicLayer::ScenarioPopups() = m_Saved;
        Fake = nullptr;
    }
    TFakePopups& Popups() { return m_Popups; }
    // The player answers the open message with its first button.
    void PressOk(CSkiLogicLayer& L)
    {
        // A failed assertion here returns from PressOk only; the calling test runs on with the
        // step unchanged.
        ASSERT_NE(m_Popups.open, nullptr);
        // Answering a message moves the record to the next step number, so a message shown at step
        // 4 continues at step 5. The step is raised directly and the popup cleared by hand,
        // without going through SetScenarioStep, which closes popups itself.
        ++L.ScenarioForPopups()->m_Step;
        m_Popups.open = nullptr;
    }
    // Needs at least one recorded popup: back() on an empty vector is undefined.
    const TShownPopup& Last() const { return m_Popups.shown.back(); }

private:
    CSkiLogicLayer::TScenarioPopups m_Saved;
    TFakePopups m_Popups;
};

// An element that answers to a facility name (what the scripts look for).
CCorvaneElement* Build(CSkiLogicLayer& L, const std::string& name)
{
    auto* element = new CCorvaneElement();
    element->SetName(name);
    EXPECT_TRUE(L.AddElement(element));
    return element;
}

int32_t Step(CSkiLogicLayer& L) { return L.GetScenario().m_Step; }

struct TRatingCase
{
    const char* name;
    int32_t number;
    // The rating must rise above this value; a rating equal to it leaves the challenge waiting.
    float goal;
    // In each row the warning comes at six sevenths of the last safe day: 84 of 98, 120 of 140 and
    // 210 of 245.
    int32_t firstWarningDay;
    int32_t lastSafeDay; // the last day that does not fail
    const char* warning;
    const char* success;
    const char* failure;
};

// The texts are compared whole, spaces and line breaks included, so a change to a script's wording
// has to be made here as well.
const TRatingCase RATING_CASES[] = {
    {"two stars", SCENARIO_TWO_STAR, 300.0f, 84, 98,
     "You're running low on time!\n\nYou'll need more buildings and/or lifts and run markers to achive two stars.",
     "Congratulations, you are well on your way to becoming a ski resort quennet.\n\n *** Challenge Completed ***",
     "You're out of time! Looks like you need a little more practice... try this challenge again!!\n\n *** "
     "Challenge Failed ***"},
    {"three stars", SCENARIO_THREE_STAR, 500.0f, 120, 140,
     "You're running low on time!\n\n*Hint: The key to improving your rating is not just building structures, you "
     "must also keep your skiers happy.",
     "Congratulations, you've achieve three-stars. If you think you can handle it, you may be ready for the "
     "ultimate challenge -- the Five Star Challenge.\n\n *** Challenge Completed ***",
     "You're out of time! Looks like you need a little more practice... try this challenge again!!\n\n *** "
     "Challenge Failed ***"},
    {"five stars", SCENARIO_FIVE_STAR, 900.0f, 210, 245,
     "You're running low on time!\n\nYou'll need one of almost everything (buildings, lifts, run markers, jumps) to "
     "achieve a five star rating.",
     "Congratulations, you are a true ski quennet.  You've completed this most difficult challenge successfully.\n\n"
     " *** Challenge Completed ***",
     "You're out of time! This is the ultimate challenge... try harder next time!!\n\n *** Challenge Failed ***"},
};

// The steps run from 0, the intro, through 1, waiting for the goal, and 2, the success message, to
// 3, where nothing holds the tick any more.
TEST(Scenario, RatingChallengesCompleteOnlyAboveTheGoal)
{
    for (const TRatingCase& c : RATING_CASES) {
        SCOPED_TRACE(c.name);
        CFakePopupsInstalled popups;
        CTestResort resort(9);
        CSkiLogicLayer& L = resort.PlayLayer();
        L.SetScenario(c.number, 0);
        // The intro holds the tick, however often it runs, and is shown once.
        EXPECT_TRUE(L.RunScenario());
        EXPECT_TRUE(L.RunScenario());
        ASSERT_EQ(popups.Popups().shown.size(), 1u);
        EXPECT_EQ(popups.Last().kind, 1);
        popups.PressOk(L);
        // Exactly on the goal, for example 300.0 for two stars, the step stays at 1; 300.1 below
        // moves it to 2.
        resort.Stats().m_Rating = c.goal;
        EXPECT_FALSE(L.RunScenario());
        EXPECT_EQ(Step(L), 1);
        EXPECT_EQ(popups.Last().kind, -1); // the reminder waits while the goal is pending
        resort.Stats().m_Rating = c.goal + 0.1f;
        L.RunScenario();
        EXPECT_EQ(Step(L), 2);
        // Leaving step 1 has closed the reminder. The success message is not up yet: it is shown
        // by the run after the one that changed the step.
        EXPECT_EQ(popups.Popups().open, nullptr);
        EXPECT_TRUE(L.RunScenario());
        EXPECT_EQ(popups.Last().kind, 0);
        EXPECT_EQ(popups.Last().text, c.success);
        popups.PressOk(L);
        // Completed: free play from here on.
        EXPECT_FALSE(L.RunScenario());
        EXPECT_EQ(Step(L), 3);
    }
}

TEST(Scenario, RatingChallengesWarnOnceThenFail)
{
    for (const TRatingCase& c : RATING_CASES) {
        SCOPED_TRACE(c.name);
        CFakePopupsInstalled popups;
        CTestResort resort(9);
        CSkiLogicLayer& L = resort.PlayLayer();
        // The second argument is the starting step, so the intro is skipped and the script begins
        // by waiting for the goal.
        L.SetScenario(c.number, 1);
        resort.Stats().m_Day = c.firstWarningDay - 1;
        L.RunScenario();
        EXPECT_EQ(Step(L), 1);
        resort.Stats().m_Day = c.firstWarningDay;
        L.RunScenario();
        ASSERT_EQ(Step(L), 4);
        // The warning does not hold the simulation.
        EXPECT_FALSE(L.RunScenario());
        EXPECT_EQ(popups.Last().kind, 3);
        EXPECT_EQ(popups.Last().text, c.warning);
        popups.PressOk(L);
        L.RunScenario(); // step 5 goes back to waiting
        EXPECT_EQ(Step(L), 1);
        // For two stars this is day 98, well past the warning day 84. The step must stay at 1
        // because the warning has already been given and the deadline is passed only on day 99.
        resort.Stats().m_Day = c.lastSafeDay;
        L.RunScenario();
        EXPECT_EQ(Step(L), 1) << "a second warning or an early failure";
        resort.Stats().m_Day = c.lastSafeDay + 1;
        L.RunScenario();
        ASSERT_EQ(Step(L), 6);
        // The failure message holds the tick, unlike the warning, although both are of kind 3.
        EXPECT_TRUE(L.RunScenario());
        EXPECT_EQ(popups.Last().text, c.failure);
        EXPECT_EQ(popups.Last().kind, 3);
    }
    // Past both thresholds in one tick the failure wins.
    CFakePopupsInstalled popups;
    CTestResort resort(9);
    CSkiLogicLayer& L = resort.PlayLayer();
    L.SetScenario(SCENARIO_TWO_STAR, 1);
    // Day 99 is beyond both the warning day 84 and the last safe day 98, and no warning has been
    // given in this fresh record. Step 6 rather than 4 shows that the deadline takes precedence.
    resort.Stats().m_Day = 99;
    L.RunScenario();
    EXPECT_EQ(Step(L), 6);
}

TEST(Scenario, WinterGamesNameWhatIsStillMissing)
{
    struct Case
    {
        const char* name;
        std::vector<std::string> built;
        const char* progress; // nullptr: no progress popup
        int32_t stepAfter;
    };
    // Step 4 shows progress, step 2 follows when all three facilities stand, and step 1 means
    // nothing new to report. The name "RaceCourse 1" shows that a numbered race course counts too.
    const Case cases[] = {
        {"nothing yet", {}, nullptr, 1},
        {"race course", {"RaceCourse 1"}, "Good Job!\nNow on to the Jump and Half Pipe.", 4},
        {"half-pipe", {"HalfPipe"}, "Good Job!\nNow on to the Race Course and Jump.", 4},
        {"race course and jump",
         {"RaceCourse", "Jump"},
         "Good Job!\nNow you just need the Half Pipe to complete the challenge",
         4},
        {"all three", {"RaceCourse", "Jump", "HalfPipe"}, nullptr, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CFakePopupsInstalled popups;
        CTestResort resort(9);
        CSkiLogicLayer& L = resort.PlayLayer();
        L.SetScenario(SCENARIO_WINTER_GAMES, 1);
        for (const std::string& name : c.built)
            Build(L, name);
        L.RunScenario();
        EXPECT_EQ(Step(L), c.stepAfter);
        if (c.progress) {
            EXPECT_FALSE(L.RunScenario());
            EXPECT_EQ(popups.Last().text, c.progress);
            EXPECT_EQ(popups.Last().kind, 0);
            // Answered, the same count is not reported again.
            popups.PressOk(L);
            // The first run takes step 5 back to 1; the second looks at the facilities again and
            // must stay there, because their number has not grown.
            L.RunScenario();
            L.RunScenario();
            EXPECT_EQ(Step(L), 1);
        }
        // Seen bits: race course 1, half-pipe 2, jump 4.
        int32_t seen = 0;
        // rfind with position 0 tests for a prefix, so "RaceCourse 1" sets bit 1. A race course
        // and a jump give 1 | 4 = 5.
        for (const std::string& name : c.built)
            seen |= name.rfind("RaceCourse", 0) == 0 ? 1 : name == "HalfPipe" ? 2 : 4;
        // The mask keeps the three facility bits and leaves any other flags in the record out of
        // the comparison.
        EXPECT_EQ(L.GetScenario().m_Flags & 7, seen);
    }
    // A week before the end the warning depends on the count reported; at the end the games are over.
    CFakePopupsInstalled popups;
    CTestResort resort(9);
    CSkiLogicLayer& L = resort.PlayLayer();
    L.SetScenario(SCENARIO_WINTER_GAMES, 1);
    resort.Stats().m_Day = 105;
    L.RunScenario();
    ASSERT_EQ(Step(L), 6);
    EXPECT_FALSE(L.RunScenario());
    EXPECT_EQ(popups.Last().kind, 3);
    EXPECT_EQ(popups.Last().text, "Only 1 week (7 minutes) left, and you are not even close to ready!\nYou might "
                                  "consider liquidating some of your extra buildings for the needed cash!");
    popups.PressOk(L);
    L.RunScenario();
    EXPECT_EQ(Step(L), 1);
    resort.Stats().m_Day = 113;
    L.RunScenario();
    ASSERT_EQ(Step(L), 8);
    // Unlike a failed rating challenge, the end of the games shows its message without holding the
    // tick.
    EXPECT_FALSE(L.RunScenario());
    EXPECT_EQ(popups.Last().text,
              "You're out of time! \nAll that work for nothing, try again next time.\n\n*** Challenge Over ***\n");
}

// Message steps are left by PressOk, while waiting steps are left by a run that finds their
// condition met. That is why most stages below need a run to show the message, an answer, and
// another run to check the condition.
TEST(Scenario, TutorialStepsWaitForWhatTheyAskFor)
{
    CFakePopupsInstalled popups;
    CTestResort resort(17);
    CSkiLogicLayer& L = resort.PlayLayer();
    L.SetScenario(SCENARIO_TUTORIAL, 0);
    EXPECT_TRUE(L.RunScenario());
    EXPECT_EQ(resort.Stats().m_Cash, 20000.0);
    popups.PressOk(L);
    L.RunScenario(); // the reminder, then straight on
    EXPECT_EQ(Step(L), 2);
    EXPECT_TRUE(L.RunScenario());
    popups.PressOk(L);
    L.RunScenario();
    EXPECT_EQ(Step(L), 3);
    Build(L, "Generator");
    L.RunScenario();
    EXPECT_EQ(Step(L), 4);
    L.RunScenario();
    popups.PressOk(L);
    L.RunScenario();
    EXPECT_EQ(Step(L), 5);
    // Step 5 waits for the grid to be switched on, so the test changes the play layer's setting
    // directly, as no popup answer would do.
    L.Play().SetShowGrid(true);
    L.RunScenario();
    EXPECT_EQ(Step(L), 6);
    L.RunScenario();
    popups.PressOk(L);
    // The trees inside the entrance must go.
    L.Cells()[static_cast<size_t>(8 * L.GetColumns() + 9)].SetTreeKind(1);
    L.RunScenario();
    EXPECT_EQ(Step(L), 7);
    L.Cells()[static_cast<size_t>(8 * L.GetColumns() + 9)].RemoveTrees();
    L.RunScenario();
    EXPECT_EQ(Step(L), 8);

    // Two kinds of run marker already built: two steps in one tick.
    L.SetScenario(SCENARIO_TUTORIAL, 11);
    Build(L, "Beginner Run");
    Build(L, "Expert Run");
    L.RunScenario();
    EXPECT_EQ(Step(L), 13);
}

TEST(Scenario, SanitationCompletesBelowFiveDirtyCells)
{
    // The two counts lie on either side of the limit: four dirty cells complete the challenge,
    // five leave it waiting at step 2.
    for (int32_t dirty : {4, 5}) {
        SCOPED_TRACE(dirty);
        CFakePopupsInstalled popups;
        CTestResort resort(17);
        CSkiLogicLayer& L = resort.PlayLayer();
        L.SetScenario(SCENARIO_SANITATION, 0);
        // A fixed seed makes the strewn litter the same on every run of the test.
        GameSeedRand(3);
        EXPECT_FALSE(L.RunScenario()); // the litter is strewn without holding
        EXPECT_EQ(Step(L), 1);
        EXPECT_GT(GetSpecialCells().size(), 5u);
        EXPECT_TRUE(L.RunScenario());
        EXPECT_EQ(popups.Last().kind, 3);
        popups.PressOk(L);
        // The strewn litter has to go first so that the dirty cells are exactly those set below.
        // Leftovers would push the count past four and keep step 3 from being reached.
        for (CQuadBucket& cell : L.Cells())
            cell.ClearFlags(CF_DIRTY_SNOW);
        for (int32_t i = 0; i < dirty; ++i)
            L.Cells()[static_cast<size_t>(i * 3)].SetFlags(CF_LITTER);
        L.RunScenario();
        EXPECT_EQ(Step(L), dirty < 5 ? 3 : 2);
    }
    // Running out of money fails it, even on the last day.
    CFakePopupsInstalled popups;
    CTestResort resort(9);
    CSkiLogicLayer& L = resort.PlayLayer();
    L.SetScenario(SCENARIO_SANITATION, 2);
    resort.Stats().m_Cash = -1.0;
    resort.Stats().m_Day = 113;
    // Six littered cells keep the goal of fewer than five out of reach, so the negative cash
    // decides the outcome.
    for (int32_t i = 0; i < 6; ++i)
        L.Cells()[static_cast<size_t>(i)].SetFlags(CF_LITTER);
    L.RunScenario();
    EXPECT_EQ(Step(L), 8);
}

TEST(Scenario, StormAndSasquatchSetTheResortUp)
{
    CFakePopupsInstalled popups;
    CTestResort resort(9);
    CSkiLogicLayer& L = resort.PlayLayer();
    // The clock, the days and the cash history get values other than their reset ones, so that the
    // checks below can tell whether the intro step really started them over.
    resort.Stats().m_GameSeconds = 5000.0f;
    resort.Stats().m_Day = resort.Stats().m_LastDay = 40;
    resort.Stats().m_CashHistory.push_back(1.0f);
    L.SetScenario(SCENARIO_STORM, 0);
    EXPECT_TRUE(L.RunScenario());
    EXPECT_EQ(L.GetPrecipitationAvalancheChance(), 0.95f);
    EXPECT_EQ(L.GetWorldParams().m_PrecipitationFactor, 8.0f);
    EXPECT_EQ(resort.Stats().m_GameSeconds, 0.0f);
    EXPECT_EQ(resort.Stats().m_Day, 0);
    EXPECT_EQ(resort.Stats().m_LastDay, 0);
    EXPECT_TRUE(resort.Stats().m_CashHistory.empty());
    popups.PressOk(L);
    // Just above a rating of 700, which is enough to complete the storm challenge.
    resort.Stats().m_Rating = 700.5f;
    L.RunScenario();
    EXPECT_EQ(Step(L), 2);
    EXPECT_TRUE(L.RunScenario());
    EXPECT_EQ(popups.Last().text, "Well done! You've created a fine resort under the most demanding conditions.  "
                                  "\n\n *** Challenge Completed ***");

    // The storm's success message is still open in the fake at this point. It belongs to the other
    // resort's record, so this resort's intro is shown all the same.
    CTestResort wild(9);
    CSkiLogicLayer& W = wild.PlayLayer();
    W.SetScenario(SCENARIO_SASQUATCH, 0);
    EXPECT_TRUE(W.RunScenario());
    // The odds are one chance in this many, so 300 makes an encounter 60 times as likely as the
    // default 18000. The 9000 set after the control office is built makes it 30 times rarer than
    // during the challenge.
    EXPECT_EQ(W.GetSasquatchOdds(), 300);
    popups.PressOk(W);
    W.RunScenario();
    EXPECT_EQ(Step(W), 1);
    Build(W, "Wildlife Control Office");
    W.RunScenario();
    EXPECT_EQ(Step(W), 2);
    EXPECT_TRUE(W.RunScenario());
    popups.PressOk(W);
    W.RunScenario();
    EXPECT_EQ(W.GetSasquatchOdds(), 9000);
}

TEST(Scenario, NumbersAndStepsOutsideTheScriptsRunAsFreePlay)
{
    // The second value is the step and the third the scenario number. The first three records have
    // numbers without a script, the last two a real script with a step outside it.
    const TScenarioRecord records[] = {
        {0, 0, SCENARIO_FREE_PLAY}, {0, 0, 10}, {0, 0, -3}, {0, -1, SCENARIO_TWO_STAR}, {0, 500, SCENARIO_TUTORIAL}};
    for (const TScenarioRecord& record : records) {
        CFakePopupsInstalled popups;
        CTestResort resort(9);
        CSkiLogicLayer& L = resort.PlayLayer();
        L.SetScenario(record);
        EXPECT_FALSE(L.RunScenario());
        EXPECT_TRUE(popups.Popups().shown.empty());
        // A step outside the script is kept as it is, not clamped or reset.
        EXPECT_EQ(L.GetScenario().m_Step, record.m_Step);
    }
}

TEST(Scenario, TheRecordSurvivesASavedGameAndItsPopupComesBack)
{
    CFakePopupsInstalled popups;
    CTestResort resort(9);
    CSkiLogicLayer& L = resort.PlayLayer();
    L.SetScenario(SCENARIO_WINTER_GAMES, 1);
    Build(L, "RaceCourse");
    L.RunScenario();
    ASSERT_EQ(Step(L), 4);
    EXPECT_FALSE(L.RunScenario());
    ASSERT_NE(popups.Popups().open, nullptr);
    // A copy, so the ticking and saving that follow cannot change the values compared after
    // loading.
    const TScenarioRecord before = L.GetScenario();
    // The test element has no saved form: the resort is saved without it.
    CCorvaneElement* course = L.FindByName("RaceCourse");
    ASSERT_NE(course, nullptr);
    course->Remove();
    resort.Tick(1); // the removed element goes; the open popup holds nothing here (a message without hold)
    CByteWriter w;
    ASSERT_TRUE(CSaveGame::Write(L, w));

    // A separate resort of another size with its own record, so the scenario values checked below
    // have to come from the saved bytes.
    CTestResort other(5);
    CSkiLogicLayer& O = other.PlayLayer();
    CByteReader r(w.Bytes());
    ASSERT_TRUE(CSaveGame::Read(O, r));
    EXPECT_EQ(O.GetScenario().m_Number, before.m_Number);
    EXPECT_EQ(O.GetScenario().m_Step, before.m_Step);
    EXPECT_EQ(O.GetScenario().m_Flags, before.m_Flags);
    // Nothing is open in the loaded resort: the step shows its popup again.
    const size_t shown = popups.Popups().shown.size();
    popups.Popups().open = nullptr;
    O.RunScenario();
    // Counting the popups proves that the message was put up anew; checking the text alone could
    // match the one recorded before saving.
    ASSERT_EQ(popups.Popups().shown.size(), shown + 1);
    EXPECT_EQ(popups.Last().text, "Good Job!\nNow on to the Race Course and Jump.");
}

TEST(Scenario, AStepChangeClosesTheOpenPopup)
{
    CFakePopupsInstalled popups;
    CTestResort resort(9);
    CSkiLogicLayer& L = resort.PlayLayer();
    L.SetScenario(SCENARIO_LIFT_TO_THE_TOP, 0);
    EXPECT_TRUE(L.RunScenario());
    EXPECT_TRUE(L.IsScenarioPopupOpen());
    // Changing the step from outside closes the popup through the close hook, so a message cannot
    // stay on screen for a step the script has left.
    L.SetScenarioStep(1);
    EXPECT_FALSE(L.IsScenarioPopupOpen());
    // The tick holds while a message waits: nothing else of the tick runs.
    L.SetScenario(SCENARIO_LIFT_TO_THE_TOP, 0);
    const float seconds = resort.Stats().m_GameSeconds;
    // The first of these ticks shows the intro and all five are held, so the game clock stands
    // still until the message is answered.
    resort.Tick(5);
    EXPECT_EQ(resort.Stats().m_GameSeconds, seconds);
    popups.PressOk(L);
    resort.Tick(1);
    EXPECT_GT(resort.Stats().m_GameSeconds, seconds);
    Build(L, "High Speed Quad Chair");
    // This tick finds the lift and moves to step 2; the success message appears only on the next
    // one.
    resort.Tick(1);
    EXPECT_EQ(Step(L), 2);
    resort.Tick(1);
    EXPECT_EQ(popups.Last().text, "Congratulations.  You've made it to the top. You're well on your way to becoming "
                                  "a true quennet.\n\n *** Challenge Completed ***");
}

} // namespace
