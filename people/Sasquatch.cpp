// The sasquatch's watch, sighting, way to cover and abduction.
#include "people/Sasquatch.h"

#include "people/Skier.h"
#include "world/ResortModel.h"
#include "world/ResortStats.h"

namespace {

// Drives the sasquatch through one substate per tick: it waits and watches the element in focus,
// and once it stands in the open it is reported, walks to cover, hides and waits again. Work holds
// this as a switch, while walking and cover finding come from CWildAnimal. No case here enters the
// fetch substate; it is set from outside together with m_TargetId, and the abduction then rejoins
// the sighting branch. A preserve on the map, or no cover to aim at, ends in removal.
constexpr int32_t NEWS_SASQUATCH_SIGHTED = 4;
constexpr int32_t NEWS_SASQUATCH_ABDUCTION = 5;
constexpr const char* YELL_SOUND = "data/sounds/other/sasquatch.wav";

// Looked up afresh at each call, so a preserve that is built or lost counts from the next choice
// of cover or abduction.
bool Preserved(const CResortModel& layer) { return layer.FindByName(SASQUATCH_PRESERVE_NAME) != nullptr; }

} // namespace

// Slot 7 "idle", 8 "idle2", 34 "run", 58 "Yell"; every other slot walks.
TAnimationNames SASQUATCH_ANIMATION_NAMES = {
    "walk", "walk", "walk", "walk", "walk", "walk", "walk", "idle", "idle2", "walk", "walk", "walk", "walk",
    "walk", "walk", "walk", "walk", "walk", "walk", "walk", "walk", "walk",  "walk", "walk", "walk", "walk",
    "walk", "walk", "walk", "walk", "walk", "walk", "walk", "walk", "run",   "walk", "walk", "walk", "walk",
    "walk", "walk", "walk", "walk", "walk", "walk", "walk", "walk", "walk",  "walk", "walk", "walk", "walk",
    "walk", "walk", "walk", "walk", "walk", "walk", "Yell", "walk", "walk",  "walk", "walk", "walk",
};

int32_t CSasquatch::NameCounter = 0;

CSasquatch::CSasquatch() : CWildAnimal(STAFF_TYPE_SASQUATCH) { m_PreviewFrame = SASQUATCH_PREVIEW_FRAME; }

CSasquatch::~CSasquatch() { --NameCounter; }

void CSasquatch::Init(CResortModel* layer, float x, float y, bool loading)
{
    InitKind(layer, x, y, loading, SASQUATCH_MESH_SLOT, &SASQUATCH_ANIMATION_NAMES, "Sasquatch", NameCounter);
}

bool CSasquatch::Work(CResortModel* layer, float tickMs)
{
    if (!layer)
        return true;
    CStaffStateMachine& sm = m_StateMachine;
    auto next = [&sm](int32_t subState) { sm.SetSubState(subState, true); };
    // One case runs per call, so a substate set by next() acts on the following tick.
    switch (sm.m_SubState) {
    case SASQUATCH_START: next(SASQUATCH_WAITING); break;
    case SASQUATCH_WAITING: {
        const int32_t followedId = layer->GetFocusElement();
        if (followedId == 0) {
            m_Animation.SetAnimation(SKIER_ANIM_NONE);
        } else if (CCorvaneElement* followed = layer->FindAny(followedId)) {
            TVector3 toward = *followed->GetPosition() - m_Position;
            const float distance = toward.Length();
            // At distance zero there is nothing to normalise; the old facing stays and the
            // division by zero is avoided.
            if (distance > 0.0f)
                m_Direction = toward * (1.0f / distance);
            // The limit is exclusive: at 24.9 units it yells, at exactly 25 it idles.
            m_Animation.SetAnimation(distance < SASQUATCH_YELL_DISTANCE ? ANIMAL_ANIM_YELL : ANIMAL_ANIM_IDLE);
            // Tied to the first frame, so the later frames of the yell do not start the sound
            // again.
            if (m_Animation.m_AnimationIndex == ANIMAL_ANIM_YELL && m_Animation.m_Frame == 0)
                PlayOneShot(YELL_SOUND);
        }
        // Checked whether or not anything is in focus, so losing its trees exposes an unwatched
        // animal too.
        if (InTheOpen()) {
            sm.m_MoveMode = STAFF_MOVE_STAND;
            sm.m_MoveCounter = ANIMAL_SIGHTED_MOVE_COUNTER;
            next(SASQUATCH_SIGHTED);
        }
        break;
    }
    case SASQUATCH_SIGHTED:
        NoteSighting(layer, NEWS_SASQUATCH_SIGHTED);
        next(SASQUATCH_CHOOSE_COVER);
        break;
    case SASQUATCH_CHOOSE_COVER:
        // A preserve wins even when cover was found.
        if (!AimAtCover() || Preserved(*layer)) {
            next(SASQUATCH_GONE);
            break;
        }
        PlanToTargetPoint(layer);
        next(SASQUATCH_WALK_TO_COVER);
        break;
    case SASQUATCH_WALK_TO_COVER:
        if (WalkIntoCover(layer))
            next(SASQUATCH_HIDDEN);
        break;
    case SASQUATCH_HIDDEN:
        HideInCover();
        next(SASQUATCH_WAITING);
        break;
    case SASQUATCH_GONE: Remove(); break;
    case SASQUATCH_FETCH: {
        // The guest may have gone since it was picked; the animal then falls back to the sighting
        // branch and seeks cover.
        CCorvaneElement* guest = m_TargetId > 0 ? layer->FindSkier(m_TargetId) : nullptr;
        if (!guest) {
            next(SASQUATCH_SIGHTED);
            break;
        }
        // The guest's position is copied once, so the walk heads for where the guest stood at this
        // tick.
        m_TargetPoint = *guest->GetPosition();
        PlanToTargetPoint(layer);
        next(SASQUATCH_APPROACH);
        break;
    }
    case SASQUATCH_APPROACH:
        if (AnimalWalkTo(layer, ANIMAL_ARRIVAL))
            next(SASQUATCH_ABDUCT);
        break;
    case SASQUATCH_ABDUCT: {
        // Decides both whether the abduction makes the news and whether the animal then leaves the
        // map or runs for cover.
        const bool preserved = Preserved(*layer);
        if (CCorvaneElement* guest = m_TargetId > 0 ? layer->FindSkier(m_TargetId) : nullptr) {
            guest->Remove();
            m_TargetId = 0;
            if (!preserved)
                if (CResortStats* stats = layer->GetStats())
                    stats->AddNews(NEWS_SASQUATCH_ABDUCTION);
        }
        m_Countdown = SASQUATCH_ABDUCT_COUNTDOWN;
        next(preserved ? SASQUATCH_GONE : SASQUATCH_SIGHTED);
        break;
    }
    default: break;
    }
    SettleOnGround(layer);
    return true;
}

std::string CSasquatch::GetStatusText(int32_t line) const
{
    const CStaffStateMachine& sm = m_StateMachine;
    if (sm.m_State == STAFF_STATE_WORKING) {
        if (sm.m_SubState == SASQUATCH_HIDDEN)
            return "Finding a place to hide...";
        // A range test, so the abduction substates must stay numbered in one run from fetch to
        // abduct.
        if (sm.m_SubState >= SASQUATCH_FETCH && sm.m_SubState <= SASQUATCH_ABDUCT)
            return "Abducting a skier...";
    }
    return CWildAnimal::GetStatusText(line);
}
