// libjpeg glue: an error exit that jumps back to the caller, and memory source and destination.
#include "render/JpegCodec.h"

#include "core/DebugPrintf.h"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <jpeglib.h>

namespace {

// Wraps libjpeg so that its fatal errors become a false return. The public functions check
// arguments and own the heap blocks, while Compress and Decompress hold the libjpeg objects and
// the setjmp point. On an error JpegErrorExit prints the message and jumps back to that point,
// where the libjpeg object is destroyed. The public function then frees its block and names the
// image concerned.
struct TJpegError
{
    // Must stay the first member: JpegErrorExit receives only a pointer to this manager and casts
    // it back to the whole struct to reach recovery.
    jpeg_error_mgr manager;
    jmp_buf recovery;
};

constexpr int JPEG_MESSAGE_CHARS = 200;
constexpr int JPEG_QUALITY = 80;

// libjpeg does not expect its error_exit to return, and its default one ends the process, so
// control has to leave by longjmp.
[[noreturn]] void JpegErrorExit(j_common_ptr info)
{
    char message[JPEG_MESSAGE_CHARS + JMSG_LENGTH_MAX];
    (*info->err->format_message)(info, message);
    // Cuts the text at 197 characters, so that the two appended characters and the terminator end
    // within 200.
    message[JPEG_MESSAGE_CHARS - 3] = '\0';
    strcat(message, ".\n");
    DebugPrintf("%s", message);
    longjmp(reinterpret_cast<TJpegError*>(info->err)->recovery, 1);
}

void ReportFailure(const char* what, const char* imageName)
{
    if (imageName && *imageName)
        DebugPrintf("Previous error pertains to: %s on image %s.\n", what, imageName);
    else
        DebugPrintf("Previous error pertains to: %s.\n", what);
}

// Kept free of objects with destructors: longjmp passes over this frame.
bool Compress(unsigned char** buffer, unsigned long* size, const uint8_t* rgb, int32_t width, int32_t height)
{
    jpeg_compress_struct info;
    TJpegError error;
    info.err = jpeg_std_error(&error.manager);
    error.manager.error_exit = JpegErrorExit;
    // Armed before the first libjpeg call that can fail. An error in any later call comes back
    // here with a nonzero value.
    if (setjmp(error.recovery)) {
        jpeg_destroy_compress(&info);
        return false;
    }
    jpeg_create_compress(&info);
    // With a null buffer and zero size libjpeg allocates the output itself and grows it as needed.
    // The caller owns the result and releases it with free.
    jpeg_mem_dest(&info, buffer, size);
    info.image_width = static_cast<JDIMENSION>(width);
    info.image_height = static_cast<JDIMENSION>(height);
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    // The defaults depend on in_color_space, so that is set first. They also reset the quality, so
    // jpeg_set_quality has to follow.
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, JPEG_QUALITY, TRUE);
    jpeg_start_compress(&info, TRUE);
    // jpeg_write_scanlines advances next_scanline, which drives the loop. Rows are tightly packed:
    // at width 100, row 2 starts at byte 600.
    while (info.next_scanline < info.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(rgb + static_cast<size_t>(info.next_scanline) * width * 3);
        jpeg_write_scanlines(&info, &row, 1);
    }
    // Writes out the remaining data and stores the final buffer and size, so neither is valid
    // before this call.
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    return true;
}

bool Decompress(const uint8_t* data, size_t size, uint8_t* dest, int32_t width, int32_t height)
{
    jpeg_decompress_struct info;
    TJpegError error;
    info.err = jpeg_std_error(&error.manager);
    error.manager.error_exit = JpegErrorExit;
    if (setjmp(error.recovery)) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    jpeg_create_decompress(&info);
    // The stream is read in place, not copied, so data must stay valid until decoding ends.
    jpeg_mem_src(&info, const_cast<unsigned char*>(data), static_cast<unsigned long>(size));
    jpeg_read_header(&info, TRUE);
    // Reading the header sets default decoding parameters, so these choices must come after it and
    // before the start. The fast integer transform gives up some accuracy for speed.
    info.dct_method = JDCT_IFAST;
    info.out_color_space = JCS_RGB;
    jpeg_start_decompress(&info);
    // A stream of another size or layout would not fit its level.
    if (info.output_width != static_cast<JDIMENSION>(width) || info.output_height != static_cast<JDIMENSION>(height) ||
        info.output_components != 3) {
        DebugPrintf("JPEG stream is %u x %u x %d, expected %d x %d x 3.\n", info.output_width, info.output_height,
                    info.output_components, width, height);
        jpeg_destroy_decompress(&info);
        return false;
    }
    const size_t rowBytes = static_cast<size_t>(width) * 3;
    // The row comes from libjpeg's image pool, so it is released with the object, also after an
    // error jump.
    JSAMPARRAY row = (*info.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&info), JPOOL_IMAGE,
                                               static_cast<JDIMENSION>(rowBytes), 1);
    while (info.output_scanline < info.output_height) {
        // Saved first because jpeg_read_scanlines advances output_scanline.
        const JDIMENSION y = info.output_scanline;
        jpeg_read_scanlines(&info, row, 1);
        memcpy(dest + y * rowBytes, row[0], rowBytes);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return true;
}

} // namespace

bool JpegCompressRGB(std::vector<uint8_t>& out, const uint8_t* rgb, int32_t width, int32_t height,
                     const char* imageName)
{
    if (!rgb || width <= 0 || height <= 0)
        return false;
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    const bool ok = Compress(&buffer, &size, rgb, width, height);
    // Appended only after success, so a failure leaves out unchanged.
    if (ok && buffer)
        out.insert(out.end(), buffer, buffer + size);
    free(buffer);
    if (!ok)
        ReportFailure("JPEG Compression failed", imageName);
    return ok;
}

bool JpegDecompressRGB(const uint8_t* data, size_t size, uint8_t* dest, int32_t width, int32_t height,
                       const char* imageName)
{
    if (!data || size == 0 || !dest || width <= 0 || height <= 0) {
        ReportFailure("JPEG Decompression failed", imageName);
        return false;
    }
    // Decoded into a scratch block first so that a stream failing half way leaves the level untouched.
    const size_t bytes = static_cast<size_t>(width) * height * 3;
    uint8_t* scratch = static_cast<uint8_t*>(malloc(bytes));
    if (!scratch)
        return false;
    // An error jump ends inside Decompress, so control returns here either way and scratch is
    // freed.
    const bool ok = Decompress(data, size, scratch, width, height);
    if (ok)
        memcpy(dest, scratch, bytes);
    free(scratch);
    if (!ok)
        ReportFailure("JPEG Decompression failed", imageName);
    return ok;
}
