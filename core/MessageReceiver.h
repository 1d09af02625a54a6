// Something game messages are delivered to.
#pragma once

#include "core/MessageHeader.h"

#include <cstdint>

class CMessageReceiver
{
public:
    virtual ~CMessageReceiver() = default;
    virtual void ReceiveMessage(int32_t sender, TMessageHeader* message) {}
    virtual void HandleSystemMessage(const int32_t* words) {}
};
