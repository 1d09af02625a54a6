// The world's render targets.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

// Owns render targets through unique_ptr. The forward declaration is enough because the
// constructor, destructor and Clear are defined where the type is complete.
class CRenderTarget;

class CRenderTargetList
{
public:
    std::vector<std::unique_ptr<CRenderTarget>> m_Targets;
    uint32_t m_Words[2] = {0, 0};

    CRenderTargetList();
    ~CRenderTargetList();
    CRenderTargetList(const CRenderTargetList&) = delete;
    CRenderTargetList& operator=(const CRenderTargetList&) = delete;

    void Clear();
};
