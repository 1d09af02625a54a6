// The client side of the session transport.
#pragma once

#include <cstdint>

class CGameWorld;
struct TMessageHeader;

class CNetClient
{
public:
    void Bind(CGameWorld* world) { m_World = world; }
    void Send(TMessageHeader* message, bool reliable, bool last) {}
    void Update(uint32_t elapsedMs) {}
    void Shutdown() {}
    // TCP sent, TCP received, UDP sent, UDP received.
    void GetByteCounts(uint32_t out[4]) const
    {
        for (int i = 0; i < 4; ++i)
            out[i] = m_ByteCounts[i];
    }

    uint32_t m_ByteCounts[4] = {};

private:
    CGameWorld* m_World = nullptr;
};
