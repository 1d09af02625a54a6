// A render target of the world: a texture drawn from its own camera, with the objects it owns.
#pragma once

#include "core/BoundedObject.h"
#include "core/Camera.h"

#include <memory>
#include <vector>

class CMeshRenderer;
class CTexture;

class CRenderTarget
{
public:
    CMeshRenderer* m_RenderContext = nullptr;
    // Owned.
    CTexture* m_Texture = nullptr;
    std::vector<std::unique_ptr<CBoundedObject>> m_Objects;
    CCamera m_Camera;

    CRenderTarget() = default;
    CRenderTarget(const CRenderTarget&) = delete;
    CRenderTarget& operator=(const CRenderTarget&) = delete;
    // Lets the back end drop the texture's device copy before the texture goes.
    ~CRenderTarget();
};
