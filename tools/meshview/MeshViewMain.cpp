// meshview FILE.mesh OUT.bmp [--size W H] [--yaw RAD] [--pitch RAD] [--fog]: draws the mesh lit through the
// software back end and saves the frame.
#include "scene/Mesh.h"
#include "scene/MeshInstance.h"
#include "tools/meshview/MeshView.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

// Renders one mesh file to a bitmap without a window. The two paths come first and the options
// after them; once these are checked, the mesh is loaded, wrapped in an instance, framed by its
// world bounds, drawn once and saved.
int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: meshview FILE.mesh OUT.bmp [--size W H] [--yaw RAD] [--pitch RAD] [--fog]\n");
        return 2;
    }
    TMeshViewOptions options;
    for (int i = 3; i < argc; ++i) {
        // Both values must be there: a trailing "--size 320" fails this test and ends in the
        // unknown argument branch. The same holds for the angles.
        if (!std::strcmp(argv[i], "--size") && i + 2 < argc) {
            options.m_Width = std::atoi(argv[++i]);
            options.m_Height = std::atoi(argv[++i]);
        } else if (!std::strcmp(argv[i], "--yaw") && i + 1 < argc) {
            options.m_Yaw = float(std::atof(argv[++i]));
        } else if (!std::strcmp(argv[i], "--pitch") && i + 1 < argc) {
            options.m_Pitch = float(std::atof(argv[++i]));
        } else if (!std::strcmp(argv[i], "--fog")) {
            options.m_Fog = true;
        } else {
            std::fprintf(stderr, "meshview: unknown argument '%s'\n", argv[i]);
            return 2;
        }
    }
    // atoi gives 0 for text that is no number, so such sizes are refused here too.
    if (options.m_Width < 16 || options.m_Height < 16 || options.m_Width > 4096 || options.m_Height > 4096) {
        std::fprintf(stderr, "meshview: size out of range\n");
        return 2;
    }
    CMesh mesh;
    if (!mesh.Load(argv[1], nullptr, 0, false, false)) {
        std::fprintf(stderr, "meshview: cannot load '%s'\n", argv[1]);
        return 1;
    }
    // Declared after the mesh it points to, so it is destroyed before it.
    CMeshInstance instance;
    instance.Init(&mesh);
    CMeshView view(options);
    const TBox bounds = instance.GetWorldBounds();
    // Half the box's diagonal: a 2 x 2 x 2 box gives about 1.73, which puts the camera about 4.5
    // away at the default distance. The lower limit keeps the camera off the centre when the
    // bounds have no size.
    const float radius = std::max(0.5f * (bounds.max - bounds.min).Length(), 0.01f);
    view.FrameBounds(bounds.Center(), radius);
    if (!view.Draw({&instance}))
        return 1;
    view.SaveBmp(argv[2]);
    return 0;
}
