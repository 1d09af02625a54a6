// An art pack: the sprites, frames and images of one screen, tray or dialog.
#pragma once

class CSpriteSet
{
public:
    bool Load(const char* path) { return false; }
    // Converts the loaded images when the display pixel format changed.
    void Reload() {}
};
