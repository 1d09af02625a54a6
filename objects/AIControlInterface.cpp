// The control interface's defaults.
#include "objects/AIControlInterface.h"

CAIControlInterface::~CAIControlInterface() { m_Controller.reset(); }

void CAIControlInterface::MoveBy(const TVector3& offset, uint32_t flags, float throttle)
{
    const COrientation* frame = GetFrame();
    if (!frame)
        return;
    // The target is fixed in world space at the moment of the call, so it does not move along with
    // the object.
    SteerTowards(frame->m_Position + offset, flags, throttle, MOVE_BY_ARRIVAL_RADIUS);
}

void CAIControlInterface::UpdateController(float dt)
{
    if (m_Controller)
        m_Controller->Update(dt);
}
