// A plain jump for tests of resorts without lifts: an element of the jump class whose line the guests read
// through their facility hook, so that arriving guests find something to ski. The hook and the lines live while
// the object does.
#pragma once

#include "facilities/SkierLine.h"
#include "people/GuestHooks.h"
#include "world/CorvaneElement.h"
#include "world/ResortModel.h"

#include <deque>

// Stays placed while the layer ticks.
class CTestJumpElement : public CCorvaneElement
{
public:
    bool Tick(CResortModel*) override { return !m_Removed; }
};

class CTestJumps
{
public:
    CTestJumps()
    {
        Current() = this;
        GetGuestFacilityHooks().jump = [](CCorvaneElement* element, TGuestJump& out) {
            CTestJumps* self = Current();
            const int32_t index = element->m_InfoValue;
            if (!self || index < 0 || index >= static_cast<int32_t>(self->m_Lines.size()))
                return false;
            out.line = &self->m_Lines[static_cast<size_t>(index)];
            out.kind = 0;
            return true;
        };
    }
    ~CTestJumps()
    {
        // The guests may be gone with their resort already: the lines forget them without a word to them.
        for (CSkierLine& line : m_Lines)
            line.Queue().clear();
        GetGuestFacilityHooks().jump = nullptr;
        Current() = nullptr;
    }
    CTestJumps(const CTestJumps&) = delete;
    CTestJumps& operator=(const CTestJumps&) = delete;

    // A jump at world (x, y); the layer owns the element.
    CCorvaneElement* Add(CResortModel& layer, float x, float y)
    {
        auto* jump = new CTestJumpElement();
        jump->m_ClassId = CLASS_ID_JUMP;
        jump->m_InfoValue = static_cast<int32_t>(m_Lines.size());
        // Far above the ids a test's resort hands out, which start again at every settings load.
        jump->m_ElementId = 1000000 + jump->m_InfoValue;
        jump->m_Position.Set(x, y, layer.GetHeightAt(x, y, nullptr, false));
        m_Lines.emplace_back();
        m_Lines.back().AddWaypoint(jump->m_Position);
        if (!layer.AddElement(jump)) {
            delete jump;
            return nullptr;
        }
        return jump;
    }

private:
    static CTestJumps*& Current()
    {
        static CTestJumps* current = nullptr;
        return current;
    }
    std::deque<CSkierLine> m_Lines;
};
