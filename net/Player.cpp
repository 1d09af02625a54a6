// The player.
#include "net/Player.h"

void CPlayer::ReleaseControl(int32_t objectId)
{
    if (m_AvatarId == objectId)
        m_AvatarId = 0;
}
