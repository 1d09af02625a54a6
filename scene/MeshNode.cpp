// Mesh node records.
#include "scene/MeshNode.h"

#include <cstring>

void CMeshNode::SetData(const void* source, uint32_t length)
{
    m_Data.clear();
    if (source == nullptr || length == 0)
        return;
    const auto* bytes = static_cast<const uint8_t*>(source);
    m_Data.assign(bytes, bytes + length);
}

std::string CMeshNode::GetDataString() const
{
    // A node without data has no string (and no pointer to hand to strnlen).
    if (m_Data.empty())
        return {};
    const auto* text = reinterpret_cast<const char*>(m_Data.data());
    return std::string(text, strnlen(text, m_Data.size()));
}
