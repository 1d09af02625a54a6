// The second definition of CWidget: the duplicate the check must name.
#pragma once

#include "kit/Widget.h"

namespace lanes {
// Named namespaces qualify: this is lanes::CWidget, no duplicate.
struct alignas(16) CWidget
{
    float v[4];
};
} // namespace lanes

struct CWidget final
{
    int m_Other = 0;
};

// The part of a world element: a second TPart at namespace scope, but a nested TPart does not clash with it.
struct TPart
{
    char text[8] = "{ }";
};
