// The message layer.
#include "net/MessageManager.h"

#include "hub/GameWorld.h"

namespace {

// Keeps a short history of lines for each text field and publishes one layer through a global
// pointer. The constructor claims the pointer only while it is free, and the destructor releases
// it only if it still points to that layer; a second layer is not promoted when the first goes.
CMessageManager* g_MessageManager = nullptr;
// GetLines returns a reference, so its empty answer must outlive the call.
const std::vector<std::string> NO_LINES;

} // namespace

CMessageManager* GetMessageManager() { return g_MessageManager; }

CMessageManager::CMessageManager() : m_Fields(MESSAGE_MANAGER_FIELDS)
{
    if (!g_MessageManager)
        g_MessageManager = this;
}

CMessageManager::~CMessageManager()
{
    if (g_MessageManager == this)
        g_MessageManager = nullptr;
}

void CMessageManager::Update(float dt)
{
    CUIActionLayer::Update(dt);
    if (m_KeepOnTop)
        if (CGameWorld* world = GetGameWorld())
            world->BringLayerIntoFocus();
}

void CMessageManager::Draw(CMeshRenderer* renderContext, SurfaceInfo** view)
{
    CUIActionLayer::Draw(renderContext, view);
}

int32_t CMessageManager::AddText(const char* text, int32_t index)
{
    if (index < 0 || index >= GetFieldCount())
        return GetFieldCount();
    if (!text || !*text)
        return 0;
    std::vector<std::string>& lines = m_Fields[static_cast<size_t>(index)];
    lines.emplace_back(text);
    // The oldest lines go first: a seventh line pushes out the first and leaves six.
    if (lines.size() > MESSAGE_FIELD_LINES)
        lines.erase(lines.begin(), lines.end() - MESSAGE_FIELD_LINES);
    return 0;
}

const std::vector<std::string>& CMessageManager::GetLines(int32_t index) const
{
    return index >= 0 && index < GetFieldCount() ? m_Fields[static_cast<size_t>(index)] : NO_LINES;
}

void CMessageManager::ClearField(int32_t index)
{
    if (index >= 0 && index < GetFieldCount())
        m_Fields[static_cast<size_t>(index)].clear();
}

void CMessageManager::ClearAll()
{
    for (auto& lines : m_Fields)
        lines.clear();
}
