// The ram's outing: sighting, the choice of a victim, the charge, the hit and the way back into cover.
#include "people/Ram.h"

#include "core/DebugPrintf.h"
#include "core/SoundMan.h"
#include "people/Skier.h"
#include "world/ResortModel.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr int32_t NEWS_RAM_LOOSE = 19;
// Larger than RAM_REACH, so when no guest qualifies the reach test at the end of FindVictim fails
// and 0 comes back.
constexpr float NO_VICTIM_DISTANCE = 9999.0f;
constexpr const char* RAM_SOUND = "data/sounds/other/ram.wav";
constexpr const char* HIT_SOUND = "data/sounds/other/hitbyram.wav";

} // namespace

// Slot 2 "Run", 7 "idle", 10 and 11 "Flail", 15 "Ram", 34 "run", 58 "Yell"; every other slot walks.
TAnimationNames RAM_ANIMATION_NAMES = {
    "walk", "walk", "Run",  "walk", "walk", "walk", "walk", "idle", "walk", "walk", "Flail", "Flail", "walk",
    "walk", "walk", "Ram",  "walk", "walk", "walk", "walk", "walk", "walk", "walk", "walk",  "walk",  "walk",
    "walk", "walk", "walk", "walk", "walk", "walk", "walk", "walk", "run",  "walk", "walk",  "walk",  "walk",
    "walk", "walk", "walk", "walk", "walk", "walk", "walk", "walk", "walk", "walk", "walk",  "walk",  "walk",
    "walk", "walk", "walk", "walk", "walk", "walk", "Yell", "walk", "walk", "walk", "walk",  "walk",
};

int32_t CRam::NameCounter = 0;

// The top state says where a guest is heading and the sub-state whether he is still on his way.
// Both have to match, so one who has already arrived is left alone.
bool IsRamTarget(const CSkier& guest)
{
    if (guest.m_Kind != SKIER_KIND_SKIER && guest.m_Kind != SKIER_KIND_SNOWBOARDER)
        return false;
    const TVector3& p = guest.m_Position;
    // One coordinate at the limit is enough. A guest at (1200, 300) can be charged, one at (1100,
    // 1100) cannot, as both values are below 1150.
    if (!(p.x >= RAM_SAFE_CORNER || p.y >= RAM_SAFE_CORNER))
        return false;
    const int32_t top = guest.m_StateMachine.m_TopState;
    const int32_t sub = guest.m_StateMachine.m_SubState;
    // This is a range over the enum, so a state inserted between the two ends becomes a target as
    // well.
    const bool toBuilding = (top >= TOP_LEVEL_SKIER_RENTING_SKIES && top <= TOP_LEVEL_SKIER_IN_CLASS) ||
                            top == TOP_LEVEL_SKIER_GETTING_FIRST_AID || top == TOP_LEVEL_SKIER_GETTING_WARMTH ||
                            top == TOP_LEVEL_SKIER_GETTING_REST;
    return (toBuilding && sub == BUILDING_VISIT_WALKING) ||
           (top == TOP_LEVEL_SKIER_GOING_TO_LIFT && sub == LIFT_VISIT_WALKING) ||
           (top == TOP_LEVEL_SKIER_GOING_TO_JUMP && sub == JUMP_VISIT_WALKING);
}

CRam::CRam() : CWildAnimal(STAFF_TYPE_RAM) { m_PreviewFrame = RAM_PREVIEW_FRAME; }

CRam::~CRam() { --NameCounter; }

void CRam::Init(CResortModel* layer, float x, float y, bool loading)
{
    InitKind(layer, x, y, loading, RAM_MESH_SLOT, &RAM_ANIMATION_NAMES, "Ram", NameCounter);
}

// Goes through the guests once and keeps the nearest that passes all tests. On equal distances the
// first one met stays.
int32_t CRam::FindVictim() const
{
    if (!m_Layer)
        return 0;
    float best = NO_VICTIM_DISTANCE;
    int32_t victim = 0;
    for (const auto& [id, guest] : m_Layer->GetSkiers()) {
        if (!guest || guest->IsRemoved())
            continue;
        const float d = EstimateLength(*guest->GetPosition() - m_Position);
        // The quick distance comparison comes first, so the other tests run only for a guest
        // nearer than the best so far. Injury of 0.9 or more rules a guest out.
        if (d < best && guest->m_Kind != SKIER_KIND_SKI_INSTRUCTOR && guest->m_Kind != SKIER_KIND_SKI_PATROL &&
            guest->m_Stats.m_Injury < RAM_VICTIM_MAX_INJURY && IsRamTarget(*guest)) {
            best = d;
            victim = id;
        }
    }
    // If the nearest guest is out of reach, so are the others that qualify, which makes one test
    // at the end enough. Exactly 100 still counts.
    return best <= RAM_REACH ? victim : 0;
}

// Runs one tick of the outing: waiting, sighted, choosing, locking on, charging and hitting, then
// another victim or flight. Flight ends in cover and a new wait, or in removal when there is no
// cover. Hiding the ram from outside breaks off the choice, the charge and the hit, because those
// steps test m_Hidden first.
bool CRam::Work(CResortModel* layer, float tickMs)
{
    if (!layer)
        return true;
    CStaffStateMachine& sm = m_StateMachine;
    auto next = [&sm](int32_t subState) { sm.SetSubState(subState, true); };
    switch (sm.m_SubState) {
    case RAM_START: next(RAM_WAITING); break;
    case RAM_WAITING: {
        const int32_t followed = layer->GetFocusElement();
        if (followed == 0) {
            // Matters for the next outing: with m_Hidden still set, RAM_CHOOSE_VICTIM would turn
            // to flight at once.
            SetHidden(false);
            m_Animation.SetAnimation(SKIER_ANIM_NONE);
        } else {
            m_Animation.SetAnimation(layer->FindAny(followed) ? ANIMAL_ANIM_IDLE : SKIER_ANIM_NONE);
        }
        if (InTheOpen()) {
            sm.m_MoveCounter = ANIMAL_SIGHTED_MOVE_COUNTER;
            next(RAM_SIGHTED);
        }
        break;
    }
    case RAM_SIGHTED:
        NoteSighting(layer, NEWS_RAM_LOOSE);
        next(RAM_CHOOSE_VICTIM);
        break;
    case RAM_CHOOSE_VICTIM:
        if (m_Hidden || layer->GetGuestCount() == 0) {
            next(RAM_FLEE);
            break;
        }
        m_TargetId = FindVictim();
        if (m_TargetId == 0) {
            next(RAM_FLEE);
            break;
        }
        m_Animation.SetAnimation(ANIMAL_ANIM_RUN);
        next(RAM_LOCK_ON);
        break;
    case RAM_LOCK_ON: {
        CSoundMan* sound = GetSoundMan();
        // The handle of the last call is kept so that locking on again does not start a second one
        // over it. A ram that is not drawn makes no sound.
        if (m_Drawn && !(sound && m_Voice >= 0 && sound->IsPlaying(m_Voice)))
            m_Voice = PlayOneShot(RAM_SOUND);
        if (m_Hidden) {
            next(RAM_FLEE);
            break;
        }
        CSkier* victim = layer->FindSkier(m_TargetId);
        // The guest may have gone since he was chosen, so the ram starts over from the sighting.
        if (!victim) {
            next(RAM_SIGHTED);
            break;
        }
        // The guest is held before his position is copied. The charge runs to that copied point
        // and is not aimed again, so he has to stay there.
        victim->m_StateMachine.SetState(TOP_LEVEL_SASQUATCH_ABDUCTION, 0, true);
        m_TargetPoint = *victim->GetPosition();
        PlanToTargetPoint(layer);
        next(RAM_CHARGE);
        break;
    }
    case RAM_CHARGE:
        if (m_Hidden) {
            next(RAM_FLEE);
            break;
        }
        if (AnimalRunTo(layer, ANIMAL_ARRIVAL)) {
            // Reset for each charge; otherwise a second victim would never be hit.
            m_HitDone = false;
            next(RAM_HIT);
        }
        break;
    case RAM_HIT: {
        if (m_Hidden) {
            next(RAM_FLEE);
            break;
        }
        CSkier* victim = layer->FindSkier(m_TargetId);
        if (!victim) {
            next(RAM_CHOOSE_VICTIM);
            break;
        }
        m_Animation.SetAnimation(RAM_ANIM_RAM);
        const int32_t length = m_Animation.GetLength();
        // Just past the middle of the butt; a motion too short for that hits on its last frame.
        const int32_t mark = std::min(length / 2 + 1, length - 1);
        if (!m_HitDone && m_Animation.m_Frame >= mark) {
            m_HitDone = true;
            victim->InjureBadly();
            // Taking him out of the held state also keeps RAM_FLEE from sending him back to
            // deciding.
            victim->m_StateMachine.SetState(TOP_LEVEL_SKIER_WOUNDED, 0, true);
            victim->m_Animation.SetAnimation(SKIER_ANIM_FACE_PLANT, true);
            if (m_Drawn)
                PlayOneShot(HIT_SOUND);
            next(m_Hits < layer->GetGuestCount() / 10 ? RAM_CHOOSE_VICTIM : RAM_FLEE);
        }
        break;
    }
    case RAM_FLEE: {
        if (CSkier* victim = m_TargetId > 0 ? layer->FindSkier(m_TargetId) : nullptr)
            // A guest still held for the charge goes back to deciding; one knocked down stays down.
            if (victim->m_StateMachine.m_TopState == TOP_LEVEL_SASQUATCH_ABDUCTION)
                victim->m_StateMachine.SetState(TOP_LEVEL_AQUIRE_OBJECT_DELETE, 0, true);
        m_Animation.SetAnimation(ANIMAL_ANIM_WALK);
        // With no cover to aim for, the ram leaves the resort instead of walking.
        if (!AimAtCover()) {
            next(RAM_GONE);
            break;
        }
        PlanToTargetPoint(layer);
        next(RAM_WALK_TO_COVER);
        break;
    }
    case RAM_WALK_TO_COVER:
        m_Animation.SetAnimation(ANIMAL_ANIM_WALK);
        if (WalkIntoCover(layer))
            next(RAM_HIDDEN);
        break;
    case RAM_HIDDEN:
        HideInCover();
        // Forgotten so that a flight in a later outing does not reach back to this guest.
        m_TargetId = 0;
        next(RAM_WAITING);
        break;
    case RAM_GONE: Remove(); break;
    default: break;
    }
    // The steps end here, RAM_GONE included, so the object has to stay alive through Remove.
    SettleOnGround(layer);
    return true;
}

// ReadKind relies on this order, with the version in front.
void CRam::WriteKind(CByteWriter& file) const
{
    file.WriteI32(RAM_RECORD_VERSION);
    file.WriteI32(m_Hits);
    file.WriteBool(m_Hidden);
}

bool CRam::ReadKind(CByteReader& file, CResortModel* layer)
{
    const int32_t version = file.ReadI32();
    if (!file.IsOk())
        return false;
    // An unknown layout cannot be skipped field by field, so the reader is failed and nothing more
    // is taken from it.
    if (version < 1 || version > RAM_RECORD_VERSION) {
        DebugPrintf("CRam::Read: unknown ram record version %d\n", version);
        file.Fail();
        return false;
    }
    // Version 1 holds nothing further, version 2 adds the hidden flag and version 3 puts the hits
    // in front of it. A version 2 record therefore reads only the flag and leaves m_Hits as it
    // was. A negative count becomes 0.
    if (version >= 3)
        m_Hits = std::max(0, file.ReadI32());
    if (version >= 2)
        m_Hidden = file.ReadBool();
    return file.IsOk();
}
