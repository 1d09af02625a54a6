// A layer with one fault of each kind among declarations that are none.
#pragma once

class CSkiLogicLayer;

// int32_t m_Outside = 0;
struct TOutside
{
    int32_t m_Outside = 0;
};

class CSkiLogicLayer : public CRootGameLogic
{
    int32_t m_Hidden = 0;

public:
    // int32_t m_Commented = 0;
    void SetHidden(int32_t hidden) { m_Hidden = hidden; }
    int32_t Sum(int32_t a, int32_t b = m_Hidden) const;
    int32_t Twice() const
    {
        int32_t m_Local = m_Hidden;
        return m_Local * 2;
    }
    struct THooks
    {
        void (*hook)(CSkiLogicLayer& layer) = nullptr;
        int32_t m_Nested = 0;
    };
    std::array<float, MAX_KIND + 1> m_Public = {};

protected:
    friend class CPlayLayer;
    const char* m_Shared = nullptr;

private:
    CImageRef m_Private;
    TVector3 m_Braced{0.5f, 0.2f, -1.0f};
    float m_Lengths[4] = {};
};

struct TAfter
{
    int32_t m_After = 0;
};
