// The on-screen message layer: session text lines, player warnings and triggered texts go into its text fields.
// At most one is the current message manager: the first made registers itself, and unregisters when it goes.
#pragma once

#include "hub/UIActionLayer.h"

#include <cstdint>
#include <string>
#include <vector>

// The lines a text field keeps; older lines scroll away.
constexpr size_t MESSAGE_FIELD_LINES = 6;
constexpr int32_t MESSAGE_MANAGER_FIELDS = 1;

class CMessageManager : public CUIActionLayer
{
public:
    CMessageManager();
    ~CMessageManager() override;

    void Update(float dt) override;
    void Draw(CMeshRenderer* renderContext, SurfaceInfo** view) override;
    const char* GetName() override { return "CMessageManager"; }

    // Appends a line to text field index: 0 when added (or when text is empty), the field count when the index is
    // not a field of the layer.
    int32_t AddText(const char* text, int32_t index);
    // The lines of a field (empty for an index that is none).
    const std::vector<std::string>& GetLines(int32_t index) const;
    int32_t GetFieldCount() const { return static_cast<int32_t>(m_Fields.size()); }
    void ClearField(int32_t index);
    void ClearAll();

    bool m_KeepOnTop = true;

private:
    std::vector<std::vector<std::string>> m_Fields;
};

CMessageManager* GetMessageManager();
