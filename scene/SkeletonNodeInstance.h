// One bone of one mesh instance: a transform node that caches its skin transform (bone to mesh space).
#pragma once

#include "scene/XFormNode.h"

class CSkeletonNodeInstance : public CXFormNode
{
public:
    COrientation m_Skin;
    bool m_SkinValid = false;
    bool m_RootBone = false;

    const COrientation& GetSkinTransform();
    void SetPoseTransform(const COrientation& transform, bool classify) override;
    // Clears the cached skin here and in every bone node below.
    void InvalidateSkin();
};
