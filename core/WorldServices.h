// What the engine's base services (input, sound, resources) ask of the game world: the size of its view, its
// resource library and the data folder of its resources. The world sits above these services, so it implements
// this interface and installs itself as the current world; the services never see the world's own type.
#pragma once

#include <cstdint>
#include <string>

class CResourceLibrary;

class IWorldServices
{
public:
    virtual ~IWorldServices() = default;
    // The size of the frame the pointer coordinates are given in.
    virtual int32_t GetViewWidth() const = 0;
    virtual int32_t GetViewHeight() const = 0;
    // Null while the world has no library.
    virtual CResourceLibrary* GetResourceLibrary() const = 0;
    // Resource paths that are not found as given are looked up under this folder's data tree (empty: as given).
    virtual const std::string& GetBaseDirectory() const = 0;
};

// The current world; null when there is none.
IWorldServices* GetWorldServices();
void SetWorldServices(IWorldServices* world);
