// A rasterizer test double that records every call the render context makes, with copies of the vertices drawn.
#pragma once

#include "render/RasterizerInterface.h"

#include <string>
#include <vector>

// A draw as it was submitted. Vertices and indices are copies, so the caller may reuse its
// buffers. For entries in m_Lines the indices come in pairs and triangles, culling and zWrite keep
// their defaults.
struct TRecordedDraw
{
    std::vector<TScreenVertex> vertices;
    std::vector<uint16_t> indices;
    int32_t triangles = 0;
    CTexture* texture = nullptr;
    CTexture* texture2 = nullptr;
    float detail = 0.0f;
    bool culling = true;
    // At(1, 2) reads indices[5] and returns the vertex it names. Nothing is range checked, so t
    // must be below triangles and i below 3.
    bool zWrite = true;
    // The vertex of index i of triangle t.
    const TScreenVertex& At(int t, int i) const { return vertices[indices[size_t(t) * 3 + size_t(i)]]; }
};

class CRecordingRasterizer : public CRasterizerInterface
{
public:
    // The three surface getters return this same object, of which the constructor sets only width
    // and height.
    SurfaceInfo m_Info;
    // Call names in order of arrival. Draws add an entry here too, so a test can check which state
    // changes came before them.
    std::vector<std::string> m_Calls;
    std::vector<TRecordedDraw> m_Draws;
    std::vector<TRecordedDraw> m_Lines;
    // The last state set, copied into each triangle draw.
    bool m_Culling = true;
    bool m_ZWrite = true;
    // The answer to IsCullingEnabled, set by the test. EnableCulling does not change it, and the
    // query leaves no entry in m_Calls.
    bool m_CullingQueryResult = true;
    uint32_t m_FogColor = 0;

    CRecordingRasterizer(uint32_t width = 640, uint32_t height = 480)
    {
        m_Info.width = width;
        m_Info.height = height;
    }
    SurfaceInfo* GetFrameBufferInfo() override { return &m_Info; }
    SurfaceInfo* LockBackBuffer() override { return &m_Info; }
    SurfaceInfo* LockFrontBuffer() override { return &m_Info; }
    bool GetBackBufferDC(TSurfaceView*) override { return false; }
    void ReleaseBackBufferDC(TSurfaceView*) override {}
    bool GetFrontBufferDC(TSurfaceView*) override { return false; }
    void ReleaseFrontBufferDC(TSurfaceView*) override {}
    bool BeginScene(CCamera*) override
    {
        m_Calls.push_back("BeginScene");
        return true;
    }
    void EndScene() override { m_Calls.push_back("EndScene"); }
    void SetFogParams(CFogParams*) override { m_Calls.push_back("SetFogParams"); }
    void SetFogColor(uint32_t color) override
    {
        m_FogColor = color;
        m_Calls.push_back("SetFogColor");
    }
    void Clear(bool, bool, uint32_t) override { m_Calls.push_back("Clear"); }
    void EnableFog(bool on) override { m_Calls.push_back(on ? "EnableFog(1)" : "EnableFog(0)"); }
    void EnablePerspectiveCorrection(bool on) override { m_Calls.push_back(on ? "Perspective(1)" : "Perspective(0)"); }
    void EnableBilinearMagnification(bool on) override { m_Calls.push_back(on ? "Bilinear(1)" : "Bilinear(0)"); }
    void EnableCulling(bool on) override
    {
        m_Culling = on;
        m_Calls.push_back(on ? "Culling(1)" : "Culling(0)");
    }
    bool IsCullingEnabled() override { return m_CullingQueryResult; }
    void EnableZWrite(bool on) override
    {
        m_ZWrite = on;
        m_Calls.push_back(on ? "ZWrite(1)" : "ZWrite(0)");
    }
    void EnableZTest(bool on, bool w) override
    {
        // Both flags go into the text: on without w is recorded as ZTest(1,0).
        m_Calls.push_back(std::string("ZTest(") + (on ? "1" : "0") + (w ? ",1)" : ",0)"));
    }
    void DrawTriangles(TScreenVertex* v, int32_t n, const uint16_t* idx, int32_t tris, CTexture* t, CTexture* t2,
                       float detail) override
    {
        TRecordedDraw d;
        d.vertices.assign(v, v + n);
        // Three indices per triangle are read, so idx must hold at least tris * 3. They are not
        // checked against n.
        d.indices.assign(idx, idx + tris * 3);
        d.triangles = tris;
        d.texture = t;
        d.texture2 = t2;
        d.detail = detail;
        d.culling = m_Culling;
        d.zWrite = m_ZWrite;
        m_Draws.push_back(std::move(d));
        m_Calls.push_back("DrawTriangles");
    }
    void DrawLines(TScreenVertex* v, int32_t n, const uint16_t* idx, int32_t lines) override
    {
        // Lines go to m_Lines alone, so TotalTriangles and the size of m_Draws are not affected by
        // them.
        TRecordedDraw d;
        d.vertices.assign(v, v + n);
        d.indices.assign(idx, idx + lines * 2);
        m_Lines.push_back(std::move(d));
        m_Calls.push_back("DrawLines");
    }
    int TotalTriangles() const
    {
        int n = 0;
        for (const auto& d : m_Draws)
            n += d.triangles;
        return n;
    }
};
