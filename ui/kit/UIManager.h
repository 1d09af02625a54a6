// The widgets of one UI layer: hit-testing, keyboard focus, drawing into the locked back buffer.
#pragma once

struct SurfaceInfo;

class CUIManager
{
public:
    virtual ~CUIManager() = default;
    virtual void Draw(const SurfaceInfo& view, int x, int y) {}
    virtual void OnMouse(int x, int y, bool down) {}
    virtual void OnKey(int virtualKey, int character) {}
    virtual void Update(float elapsedMs) {}
};
