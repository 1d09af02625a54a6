// The view target marker.
#include "objects/ViewTargetMarker.h"

#include "core/Camera.h"
#include "core/InputMan.h"
#include "core/RayInfo.h"
#include "hub/GameObject.h"
#include "hub/GameWorld.h"
#include "hub/GenericCam.h"
#include "hub/SessionLink.h"
#include "net/DamageInfo.h"

// Keeps track of the object under the pointer by casting rays from the camera. Tick hands the
// world's current camera to Update, which either picks afresh or, between picks, checks that the
// target id still resolves and reads its damage. Pick stores id and hit object together and
// restarts the hold time, so a target survives picks that hit nothing until that time runs out.
void CViewTargetMarker::Tick(float dt)
{
    CGenericCam* camera = m_World ? m_World->GetCurrentCamera() : nullptr;
    Update(dt, camera ? camera->GetView() : nullptr);
}

void CViewTargetMarker::Update(float dt, const CCamera* camera)
{
    if (!m_World)
        return;
    m_PickTimer += dt;
    if (m_PickTimer >= VIEW_TARGET_PICK_INTERVAL && !m_Locked) {
        m_HoldTimer += m_PickTimer;
        m_PickTimer = 0.0f;
        // With exact half-second steps, the eighth pick after a hit sees 4.0 and keeps the target;
        // the ninth sees 4.5 and clears it before picking again.
        if (m_HoldTimer > VIEW_TARGET_HOLD_TIME) {
            m_TargetId = 0;
            m_HitObject = nullptr;
        }
        Pick(camera);
    } else {
        CGameObject* target = m_TargetId != 0 ? m_World->FindObject(m_TargetId) : nullptr;
        if (m_TargetId != 0 && !target) {
            m_TargetId = 0;
            m_HitObject = nullptr;
            m_Locked = false;
        } else if (auto* damage = dynamic_cast<CDamageInfo*>(target)) {
            m_TargetHealth = damage->m_MaxDamage != 0.0f ? damage->m_Damage / damage->m_MaxDamage : 0.0f;
        }
    }
    if (m_HitObject) {
        m_Box = m_HitObject->m_Box;
        if (IsInOctree())
            m_World->GetOctree().UpdateObject(this);
    }
}

void CViewTargetMarker::Pick(const CCamera* camera)
{
    if (!camera || !m_World)
        return;
    float mx = 0.0f, my = 0.0f;
    if (CInputMan* input = m_World->GetInputMan())
        input->GetMouseNormalized(mx, my);
    const COrientation& f = camera->m_Frame;
    // The direction is not normalized: with mx = 1, my = 0 and m_TanHalf = 0.5 it is X - 0.5 Y, so
    // the range of 100 is measured along the view axis.
    const TVector3 dir = f.m_XAxis + f.m_YAxis * (-mx * camera->m_TanHalf) + f.m_ZAxis * (-my * camera->m_TanHalf);
    // The player's own avatar is looked through, not picked.
    CGameObject* avatar = nullptr;
    CSessionManager* session = m_World->GetSessionManager();
    if (session && GetSessionLink())
        avatar = m_World->FindObject(GetSessionLink()->GetLocalAvatarId(session));
    auto* avatarBox = dynamic_cast<CBoundedObject*>(avatar);
    // Only the bits that were set are saved, so restoring them cannot switch on a bit that was
    // off.
    const uint32_t saved = avatarBox ? avatarBox->m_Flags & VIEW_TARGET_PICK_MASK : 0;
    if (avatarBox)
        avatarBox->m_Flags &= ~VIEW_TARGET_PICK_MASK;
    const uint32_t ownSaved = m_Flags & VIEW_TARGET_PICK_MASK;
    m_Flags &= ~VIEW_TARGET_PICK_MASK;
    RayInfo ray(f.m_Position, f.m_Position + dir * VIEW_TARGET_PICK_RANGE);
    CBoundedObject* hit = nullptr;
    m_World->GetOctree().QueryRay(&ray, &hit, VIEW_TARGET_PICK_MASK, true, 0.0f);
    m_Flags |= ownSaved;
    if (avatarBox)
        avatarBox->m_Flags |= saved;
    auto* object = dynamic_cast<CGameObject*>(hit);
    if (!object || object == avatar)
        return;
    if (object->m_Id != m_TargetId)
        m_PreviousTargetId = m_TargetId;
    m_TargetId = object->m_Id;
    m_HitObject = hit;
    m_HoldTimer = 0.0f;
}
