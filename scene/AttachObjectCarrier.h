// What carries attach objects: their list, updated and drawn with the carrier, and the event values the objects
// ask their carrier for.
#pragma once

#include "scene/AttachObject.h"

#include <cstdint>
#include <vector>

class CMeshRenderer;

class CAttachObjectCarrier
{
public:
    CAttachObjectCarrier() = default;
    CAttachObjectCarrier(const CAttachObjectCarrier&) = delete;
    CAttachObjectCarrier& operator=(const CAttachObjectCarrier&) = delete;
    // The carrier owns its attach objects.
    virtual ~CAttachObjectCarrier();
    // 1.0 for event type 0 (always on), else 0.0; carriers with richer states answer more.
    virtual float GetTriggerValue(int32_t eventType) { return eventType == 0 ? 1.0f : 0.0f; }
    void UpdateAttachObjects(float dt);
    void RenderAttachObjects(CMeshRenderer* context);

    std::vector<CAttachObject*> m_AttachObjects;
};
