// Render targets owned by the world.
#pragma once

class CRenderTargetList
{
public:
    void Clear() {}
};
