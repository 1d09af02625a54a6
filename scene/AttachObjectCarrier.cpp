// The attach-object carrier.
#include "scene/AttachObjectCarrier.h"

// Deletes the listed attach objects with the carrier and passes each update and drawing pass to
// them in list order, so every entry must be a live object made with new.
CAttachObjectCarrier::~CAttachObjectCarrier()
{
    for (CAttachObject* object : m_AttachObjects)
        delete object;
}

void CAttachObjectCarrier::UpdateAttachObjects(float dt)
{
    for (CAttachObject* object : m_AttachObjects)
        object->Update(dt);
}

void CAttachObjectCarrier::RenderAttachObjects(CMeshRenderer* context)
{
    for (CAttachObject* object : m_AttachObjects)
        object->Render(context);
}
