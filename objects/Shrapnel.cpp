/*
 * Moves a short-lived sprite ballistically through the world and fades it out. Launch must come
 * first: it picks the texture and sets the lifetime that Update counts down and Render turns into
 * opacity. Update ends the object by marking it deleted, so one never launched, whose life starts
 * at -1, goes on its first update.
 */
#include "objects/Shrapnel.h"

#include "core/ResourceLibrary.h"
#include "hub/GameWorld.h"
#include "objects/EffectMath.h"
#include "scene/ContactEffects.h"
#include "scene/MeshRenderer.h"

#include <algorithm>
#include <cmath>

namespace {

const char* const ROCK_SPRITES[3] = {"data/textures/rock1_sprite.tga", "data/textures/rock2_sprite.tga",
                                     "data/textures/rock3_sprite.tga"};

} // namespace

CShrapnel::CShrapnel()
{
    SetFlags(false, false, false, false, false, true, false);
    SetQueryFlags(true, false, false, false, false);
}

void CShrapnel::Launch(const TVector3& point, const TVector3& velocity, float radius, int32_t /*kind*/, float lifetime)
{
    // The min covers a draw of exactly 1.0, which would give index 3, one past the last sprite.
    const int32_t pick = std::min(static_cast<int32_t>(EffectUniform() * 3.0f), 2);
    const CGameWorld* world = GetGameWorld();
    CResourceLibrary* library = world ? world->GetResourceLibrary() : nullptr;
    m_TextureId = library ? library->Find(ROCK_SPRITES[pick]) : -1;
    m_SpinRate = EffectSigned() * SHRAPNEL_MAX_SPIN;
    m_Angle = 0.0f;
    m_LifeLeft = lifetime;
    m_InverseLife = lifetime > 0.0f ? 1.0f / lifetime : 0.0f;
    COrientation frame;
    frame.m_Position = point;
    Init(frame, velocity, radius, nullptr, -1.0f, 0.0f);
}

void CShrapnel::Update(float dt)
{
    m_LifeLeft -= dt;
    if (m_LifeLeft <= 0.0f) {
        MarkDeleted();
        return;
    }
    m_Velocity.z -= SHRAPNEL_GRAVITY * dt;
    MoveAndCollide(GetWorldEnvironment(), dt, false, MOVE_START_DEPTH, nullptr);
    const CGameWorld* world = GetGameWorld();
    CContactEffects* effects = world ? world->GetContactEffects() : nullptr;
    // The smoke threshold climbs from 2 * dt at launch to 8 * dt at the end of life, so the trail
    // thickens with age, and the dt factor keeps the rate independent of tick length.
    if (effects != nullptr && EffectUniform() < (8.0f - 6.0f * m_LifeLeft * m_InverseLife) * dt)
        effects->GetPuffSystem().AddEmitter(PUFF_SMOKE, m_Frame.m_Position, m_Velocity * -1.0f, 2, 1.0f,
                                            2.0f * m_Radius, 1.0f, nullptr);
    m_Angle += dt * m_SpinRate;
}

void CShrapnel::Render(CMeshRenderer* context)
{
    if (context == nullptr)
        return;
    const CGameWorld* world = GetGameWorld();
    CResourceLibrary* library = world ? world->GetResourceLibrary() : nullptr;
    auto* texture = library && m_TextureId >= 0 ? static_cast<CTexture*>(library->Get(m_TextureId)) : nullptr;
    // Clamped before the cast, because converting a negative float to unsigned is undefined. Half
    // the life left gives 127.5, cut to 127, so the colour is 0x7FFFFFFF.
    const float alpha = std::clamp(m_LifeLeft * m_InverseLife * 255.0f, 0.0f, 255.0f);
    context->DrawSpriteClipped(m_Frame.m_Position, std::cos(m_Angle), std::sin(m_Angle), m_Radius, texture,
                               (static_cast<uint32_t>(alpha) << 24) | 0x00FFFFFFu);
}
