// What carries attach objects (effects, lights and sounds hung on a mesh's named points): their list, drawn with the
// carrier, and the trigger values they ask their carrier for.
#pragma once

#include <cstdint>
#include <vector>

class CMeshRenderer;

class CAttachObject
{
public:
    virtual ~CAttachObject() = default;
    virtual void Render(CMeshRenderer* context) = 0;
};

class CAttachObjectCarrier
{
public:
    CAttachObjectCarrier() = default;
    CAttachObjectCarrier(const CAttachObjectCarrier&) = delete;
    CAttachObjectCarrier& operator=(const CAttachObjectCarrier&) = delete;
    // The carrier owns its attach objects.
    virtual ~CAttachObjectCarrier()
    {
        for (CAttachObject* object : m_AttachObjects)
            delete object;
    }
    // 1.0 for event type 0 (always on), else 0.0.
    virtual float GetTriggerValue(int32_t eventType) { return eventType == 0 ? 1.0f : 0.0f; }
    void RenderAttachObjects(CMeshRenderer* context)
    {
        for (CAttachObject* object : m_AttachObjects)
            object->Render(context);
    }

    std::vector<CAttachObject*> m_AttachObjects;
};
