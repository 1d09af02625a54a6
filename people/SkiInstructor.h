// A ski or snowboard school's instructor. The class is taught by the instructor's companion guest, whom the
// player sees: it waits at the school while guests enrol, then leads them to a lift's slope and back. The record
// keeps the class (who enrolled, when it starts) and moves the students on: it lines them up behind the
// companion, has them follow its track while the lesson runs and lets them go when it ends.
#pragma once

#include "core/Vector3.h"
#include "people/StaffMember.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

class CSkier;

constexpr int32_t INSTRUCTOR_PREVIEW_FRAME = 12;
constexpr int32_t MAX_CLASS_STUDENTS = 10;
// A class of n students waits 3 / n x this before it starts without being full.
constexpr int32_t CLASS_WAIT_TICKS = 1800;
constexpr float CLASS_SKILL_PER_TICK = 0.00001f;
constexpr int32_t INSTRUCTOR_RECORD_VERSION = 2;
// Students follow the companion's track this far apart (the first one this far behind it).
constexpr float CLASS_TRACK_SPACING = 2.0f;

class CSkiInstructor : public CStaffMember
{
public:
    explicit CSkiInstructor(bool snowboard = false);

    // Follows the companion and moves the class on; false once the companion is gone.
    bool Tick(CResortModel* layer) override;
    void PlaceAt(CResortModel* layer, float x, float y) override;
    std::string GetStatusText(int32_t line) const override;
    // The class is let go and the companion leaves the resort.
    void Quit() override;
    void Init(CResortModel* layer, float x, float y, bool loading) override;
    void SetHome(int32_t id) override;
    // The companion is paid the patrol wage each tick (the record itself books nothing).
    float GetWagePerTick(const CResortModel* layer) const override;
    void WriteKind(CByteWriter& file) const override;
    bool ReadKind(CByteReader& file, CResortModel* layer) override;

    // Refused when the class is full or the companion is not waiting for students; the timer then restarts at
    // 3 / n x 1800 ticks for n students.
    bool AddStudent(int32_t guestId);
    void RemoveStudent(int32_t guestId);
    // Every enrolled guest that still exists is ready (true for an empty class).
    bool AllStudentsReady() const;

    // The class line behind the companion: a student joins at the back; its spot is its place in the line.
    void JoinClassLine(int32_t guestId);
    void LeaveClassLine(int32_t guestId);
    int32_t ClassLinePlace(int32_t guestId) const;
    TVector3 ClassLineSpot(int32_t guestId) const;
    // Some student is still on its way into the line (the companion waits for it before it sets off).
    bool IsClassLiningUp(const CResortModel* layer) const;

    void SetCompanion(const CSkier* companion);
    // The companion guest: an instructor guest (kind 5 or 6) that has not gone; null otherwise.
    CSkier* GetCompanion(const CResortModel* layer) const;
    // Whether the class has been called off (the instructor quit or is leaving).
    bool IsClassCancelled() const;
    bool IsSnowboard() const { return m_Snowboard; }

    int32_t m_CompanionId = -1;
    std::vector<int32_t> m_Students;
    bool m_ClassStarted = false;
    bool m_ClassEnded = false;
    int32_t m_ClassTimer = 0;

    static int32_t NameCounter;

private:
    // The students still in the class: gone guests and guests that left it are dropped.
    void DropLostStudents();
    // Lets every student go: the ones with the instructor ski down to the lesson's end, the others decide again.
    void ReleaseStudents(CResortModel* layer);
    void StartClass(CResortModel* layer, CSkier& companion);
    // The companion's track (newest first, points CLASS_TRACK_SPACING apart) and the students walking it.
    void RecordTrack(const CSkier& companion);
    void LeadClass(CResortModel* layer, const CSkier& companion);
    CSkier* FindStudent(const CResortModel* layer, int32_t id) const;

    bool m_Snowboard = false;
    // Not saved: after a load the line forms again and the track starts from where the companion stands.
    std::vector<int32_t> m_ClassLine;
    // The students following the companion, in the order they joined it (each one a track point further back).
    std::vector<int32_t> m_InClass;
    std::array<TVector3, MAX_CLASS_STUDENTS + 1> m_Track{};
    int32_t m_TrackPoints = 0;
    TVector3 m_LastCompanionPosition;
};
