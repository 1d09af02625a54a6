// The ".psys" compiler and definitions that arrive as bytes: any text compiles to a definition whose bytes pass
// the byte check, a system bound to it runs and draws without fault, and any bytes are either refused or run too.
#include "core/Camera.h"
#include "core/Orientation.h"
#include "scene/MeshRenderer.h"
#include "scene/ParticleModule.h"
#include "scene/ParticleSystem.h"
#include "scene/ParticleSystemDef.h"
#include "scene/ParticleSystemLoader.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

extern "C" void FuzzSeedInputs(std::vector<std::vector<uint8_t>>& seeds)
{
    const char* texts[] = {
        "name = Spray sourceArt = a.tga MaxParticlesLowDetail = 20 DefaultParticleSize = 0.3 DefaultLifespan = 0.5 "
        "MaxEmitScalar = 2 VolumeGenerator = { ParticlesPerSecond = 50 EmitCount = 2 EmitDimensions = 1 "
        "GeometryType = SPHERE timing = { 1 + function( type=NOISE, P, period=2 ) } } "
        "InitialVelocity = { BoundaryOffset = 0, 0, 1 RelativeEmitDirection } PositionUpdater = { } "
        "AlphaFunction = { function( type=LINEAR_RISE, amp=255 ) } StandardRenderer = { }",
        "name = Self MaxParticlesLowDetail = 30 MaxEmitScalar = 1 DefaultLifespan = 2 ClipParticlesWithinRange "
        "Range = 2 ParticleSpawner = { SpawnRate = 3 MaxSpawnCount = 2 NumSpawnedAtOnce = 2 SpawnSystemName = Self "
        "InheritSpawnCounter SpawnRateModifier = { 1 } } 3DRotation = { MaxInitialRotationalVelocity = 3 } "
        "MotionBlurRenderer = { StreakDelay = 0.2 MaxSegments = 4 } FixedDirectionRenderer = { OrientType = World }",
        "MaxParticlesLowDetail = 10 MaxEmitScalar = 1 StretchAmount = { 2 } 2DRotation = { } "
        "ColorBlendFunction = { DestColor1 = 1, 2, 3 Timing = { function( type=(0, 1, 0) ) } } "
        "ParticleCollision = { BounceFactor = 1 } LinearDrag = { DragConstant = -2 } DirectedRenderer = { }",
    };
    for (const char* t : texts)
        seeds.emplace_back(t, t + strlen(t));
}

namespace {
void Run(const CParticleSystemDef* def)
{
    CParticleSystem system;
    system.Init(def, nullptr, COrientation(), 1.0f);
    CCamera camera;
    camera.m_Frame.m_Position = TVector3(-20.0f, 0.0f, 0.0f);
    CMeshRenderer context;
    context.Setup(nullptr, &camera, nullptr, nullptr, 0);
    context.BeginFrame(nullptr, nullptr, false);
    COrientation frame;
    for (int tick = 0; tick < 12; ++tick) {
        system.EmitParticle(frame, TVector3(1.0f, 0.0f, 0.0f), 1.0f, nullptr, 0xFFFFFFFFu);
        system.Update(0.033f);
        system.Render(&context);
        if (system.GetLiveCount() > system.GetCap() || system.GetLiveCount() > MAX_PARTICLES_PER_SYSTEM)
            abort();
        context.m_DeferredCount = 0;
        context.m_DeferredVertexCount = 0;
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ParticleSeedRand(static_cast<uint32_t>(size));
    std::unique_ptr<CParticleSystemDef> def(CParticleSystemLoader::Compile("fuzz.psys", data, size));
    if (def) {
        const std::vector<uint8_t>& bytes = def->GetBytes();
        // What the compiler writes is always a well-formed definition.
        std::unique_ptr<CParticleSystemDef> again(CParticleSystemDef::FromBytes(bytes.data(), bytes.size()));
        if (!again)
            abort();
        Run(def.get());
    }
    // The same bytes taken as a definition from a mesh: refused, or safe to run.
    std::unique_ptr<CParticleSystemDef> raw(CParticleSystemDef::FromBytes(data, size));
    if (raw)
        Run(raw.get());
    return 0;
}
