// A class of the same name in an anonymous namespace belongs to this file alone.
#include "hub/Hub.h"

namespace {

class CWidget
{
public:
    int m_Local = 0;
};

} // namespace

namespace lanes {
namespace {
struct TPart
{
};
} // namespace
} // namespace lanes
