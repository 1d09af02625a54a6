// The world's short-lived impact effects: the contact table that fires a particle system when two physics
// materials meet in an impact, a rolling or a sliding contact, the puff system and the streak list.
#pragma once

#include "core/Vector3.h"
#include "scene/PuffSystem.h"
#include "scene/StreakList.h"

#include <cstdint>
#include <vector>

class CBoundedObject;
class CMeshRenderer;
class CParticleSystem;
class CResourceLibrary;

constexpr int32_t CONTACT_STATIC = 0;
constexpr int32_t CONTACT_IMPACT = 1;
constexpr int32_t CONTACT_ROLLING = 2;
constexpr int32_t CONTACT_SLIDING = 3;
constexpr const char* CONTACT_EFFECTS_FILE = "data\\particles\\contacteffects\\contacteffects.ini";

// What a trigger needs of a contact: where it is, the materials of the two objects (-1 when an object carries
// none), the other object (the tag object, already the one it stands for) and the colour of its surface there.
struct TContactEffectInfo
{
    TVector3 m_Point;
    TVector3 m_Normal;
    int32_t m_OwnMaterial = -1;
    int32_t m_OtherMaterial = -1;
    CBoundedObject* m_Other = nullptr;
    uint32_t m_OtherColor = 0xFFFFFFFFu;
};

class CContactEffects
{
public:
    struct TElement
    {
        int32_t m_Kind;
        CParticleSystem* m_System;
    };

    // Reads the contact file when there is a library and loadFile is set; without a library the table stays empty.
    explicit CContactEffects(CResourceLibrary* library = nullptr, bool loadFile = true);
    ~CContactEffects();
    CContactEffects(const CContactEffects&) = delete;
    CContactEffects& operator=(const CContactEffects&) = delete;

    // Reads the contact file (or the given text) into the table.
    void LoadContactParticles(const char* path = CONTACT_EFFECTS_FILE);
    void ParseContactParticles(const char* text);

    void Update(float dt);
    void Render(CMeshRenderer* context);
    // Whether Render would draw anything: puffs, streaks or particles of a tag-render system.
    bool HasAnythingToDraw() const;
    void OnImpact(const TContactEffectInfo& contact, const TVector3& vector, float strength, float dt);
    void OnRolling(const TContactEffectInfo& contact, const TVector3& vector, float scale, float dt);
    void OnSliding(const TContactEffectInfo& contact, const TVector3& vector, float ignored, float dt);
    void Trigger(int32_t kind, const TContactEffectInfo& contact, const TVector3& vector, float strength, float dt);

    CPuffSystem& GetPuffSystem() { return m_Puffs; }
    CStreakList& GetStreakList() { return m_Streaks; }
    const std::vector<TElement>& GetElements(int32_t a, int32_t b) const;
    const std::vector<CParticleSystem*>& GetSystems() const { return m_Systems; }

private:
    CResourceLibrary* m_Library = nullptr;
    std::vector<CParticleSystem*> m_Systems;
    int32_t m_MaterialCount = 0;
    std::vector<std::vector<TElement>> m_Table;
    CPuffSystem m_Puffs;
    CStreakList m_Streaks;
};
