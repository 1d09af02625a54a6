// Bone nodes: skin transforms in the mesh's space, so blended vertices need no instance transform.
#include "scene/SkeletonNodeInstance.h"

// Caches each bone's skin transform and rebuilds it on demand: local composed with pose, then
// placed under the parent bone's skin unless the bone is marked as a root. Setting a pose clears
// the cache of that bone and of the bones below, whose transforms build on it.
const COrientation& CSkeletonNodeInstance::GetSkinTransform()
{
    if (!m_SkinValid) {
        m_SkinValid = true;
        COrientation l;
        m_Local.Compose(l, m_Pose);
        auto* parent = m_RootBone ? nullptr : dynamic_cast<CSkeletonNodeInstance*>(m_Parent);
        if (parent != nullptr)
            parent->GetSkinTransform().Compose(m_Skin, l);
        else
            m_Skin = l;
    }
    return m_Skin;
}

void CSkeletonNodeInstance::InvalidateSkin()
{
    m_SkinValid = false;
    for (CXFormNode* c : m_Children)
        if (auto* bone = dynamic_cast<CSkeletonNodeInstance*>(c))
            bone->InvalidateSkin();
}

void CSkeletonNodeInstance::SetPoseTransform(const COrientation& transform, bool classify)
{
    InvalidateSkin();
    CXFormNode::SetPoseTransform(transform, classify);
}
