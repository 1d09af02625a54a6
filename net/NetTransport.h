// What the host and the client transports share: the world they deliver to and the four byte counters the
// world's network report reads. The game runs its sessions locally, so sending and polling move nothing.
#pragma once

#include "hub/SessionLink.h"

#include <cstdint>

class CGameWorld;
struct TMessageHeader;

class CNetTransport : public INetTransport
{
public:
    void Bind(CGameWorld* world) { m_World = world; }
    void Send(int32_t connection, TMessageHeader* message, bool reliable, bool last) override {}
    void Update(uint32_t elapsedMs) override {}
    void Shutdown() override {}
    void GetByteCounts(uint32_t out[4]) const override
    {
        for (int i = 0; i < 4; ++i)
            out[i] = m_ByteCounts[i];
    }

    uint32_t m_ByteCounts[4] = {};

private:
    CGameWorld* m_World = nullptr;
};
