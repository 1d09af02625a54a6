// Which OpenGL renderers the first-start probe counts as hardware.
#include "platform/DisplayProbe.h"

#include <gtest/gtest.h>

// Checks that a renderer name is recognised as software by telltale words in any letter case, even
// inside a longer string such as the zink one. The hardware rows guard against matching too much:
// a Radeon name also mentions LLVM, and an empty name does not count as software.
TEST(DisplayProbe, CpuRasterizersAreNotHardware)
{
    struct TCase
    {
        const char* name;
        bool software;
    };
    const TCase cases[] = {
        {"llvmpipe (LLVM 15.0.6, 256 bits)", true},
        {"LLVMPIPE", true},
        {"softpipe", true},
        {"Software Rasterizer", true},
        {"Mesa X11 swrast", true},
        {"zink Vulkan 1.3(llvmpipe (LLVM 15.0.6, 256 bits) (MESA_LLVMPIPE))", true},
        {"Google SwiftShader", true},
        {"GDI Generic", true},
        {"AMD Radeon RX 6600 (navi23, LLVM 15.0.6, DRM 3.49, 6.1.0-13-amd64)", false},
        {"Mesa Intel(R) UHD Graphics 620 (KBL GT2)", false},
        {"NVIDIA GeForce GTX 1060 6GB/PCIe/SSE2", false},
        {"virgl (llvm-less)", false},
        {"", false},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(PlatformIsSoftwareRenderer(c.name), c.software) << c.name;
}
