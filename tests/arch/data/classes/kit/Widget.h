// The first definition of CWidget.
#pragma once

class CBase
{
public:
    virtual ~CBase() = default;
};

class CWidget : public CBase
{
public:
    // A nested class of a name used elsewhere is a member, not a second definition.
    struct TPart
    {
        int id;
    };
    int m_Size = 0;
};
