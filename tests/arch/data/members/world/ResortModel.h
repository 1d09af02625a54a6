// A model with a public field and a stranger among its friends; the layer is the friend it may have.
#pragma once

class CResortModel
{
public:
    int32_t GetCount() const { return m_Count; }
    int32_t m_Open = 0;

protected:
    explicit CResortModel(CSkiWorld* world);

private:
    friend class CSkiLogicLayer;
    friend class CStranger;

    int32_t m_Count = 0;
};
