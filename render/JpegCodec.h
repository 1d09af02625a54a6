// Baseline JPEG coding of RGB pixel blocks in memory, for the compressed levels of texture files. The only code
// that talks to libjpeg.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// Appends one baseline JPEG (quality 80) of width x height RGB pixels (3 bytes each, rows one after another) to
// out. False, with a line on the debugger output, when libjpeg reports an error.
bool JpegCompressRGB(std::vector<uint8_t>& out, const uint8_t* rgb, int32_t width, int32_t height,
                     const char* imageName);
// Decodes one JPEG stream from data into dest (width x height x 3 bytes). False when the stream is corrupt or is
// not a 3-component image of exactly that size; dest is then left as it was.
bool JpegDecompressRGB(const uint8_t* data, size_t size, uint8_t* dest, int32_t width, int32_t height,
                       const char* imageName);
