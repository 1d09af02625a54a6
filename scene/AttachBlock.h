// Reading and writing the fields of attach-object blocks, which sit unaligned inside mesh node data.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

template <class T>
T AttachField(const uint8_t* block, size_t at)
{
    T v;
    std::memcpy(&v, block + at, sizeof(T));
    return v;
}

template <class T>
void PutAttachField(std::vector<uint8_t>& block, size_t base, size_t at, const T& v)
{
    if (block.size() < base + at + sizeof(T))
        block.resize(base + at + sizeof(T), 0);
    std::memcpy(block.data() + base + at, &v, sizeof(T));
}
