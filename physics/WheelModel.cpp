// Wheel models read from wheel sub-meshes.
#include "physics/WheelModel.h"

#include "core/DebugPrintf.h"
#include "scene/Mesh.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

// Also false for NaN, infinity and zero.
bool Positive(float v) { return std::isfinite(v) && v > 0.0f; }

} // namespace

// The defaults are written out as bytes, the record is laid over them and the result is parsed
// once. A short record thus keeps defaults for its tail: 8 bytes replace just damping and
// stiffness. Null or empty data gives the defaults.
TWheelParameters ReadWheelParameters(const uint8_t* data, size_t size)
{
    const TWheelParameters defaults;
    std::vector<uint8_t> block = WriteWheelParameters(defaults);
    if (data && size > 0)
        std::memcpy(block.data(), data, std::min(size, WHEEL_PARAMETER_BYTES));
    TWheelParameters w;
    CByteReader reader(block);
    CLoadArchive ar(reader);
    SerializeWheelParameters(ar, w);
    // The four numbers fall back together, so one bad stiffness also discards a good load share.
    // Damping is no divisor and need only be finite.
    if (!Positive(w.stiffness) || !Positive(w.wheelMass) || !Positive(w.loadShare) || !std::isfinite(w.damping)) {
        DebugPrintf("CWheelModel: wheel block with stiffness %g, mass %g, load share %g; the defaults are used\n",
                    double(w.stiffness), double(w.wheelMass), double(w.loadShare));
        w.damping = defaults.damping;
        w.stiffness = defaults.stiffness;
        w.wheelMass = defaults.wheelMass;
        w.loadShare = defaults.loadShare;
    }
    if (!SanitizePhysicsMaterial(w.tyreMaterial) || !SanitizePhysicsMaterial(w.slideMaterial))
        DebugPrintf("CWheelModel: a tyre material record was mended\n");
    return w;
}

std::vector<uint8_t> WriteWheelParameters(const TWheelParameters& parameters)
{
    CByteWriter writer;
    CSaveArchive ar(writer);
    SerializeWheelParameters(ar, parameters);
    return writer.Bytes();
}

// Uses the first occurrence of word and leaves number untouched when there is none. A word without
// digits after it still succeeds with 0.
bool NumberAfterWord(const char* name, const char* word, int32_t& number)
{
    const char* at = std::strstr(name, word);
    if (!at)
        return false;
    at += std::strlen(word);
    // Key and value are separated as the engine's key = value reader separates them.
    while (*at == ' ' || *at == '\t' || *at == '=' || *at == ',')
        ++at;
    number = int32_t(std::strtol(at, nullptr, 10));
    return true;
}

bool CWheelModel::InitFromMesh(CMesh* wheelMesh)
{
    m_WheelIndex = m_SuspensionIndex = m_AxleIndex = m_DrivetrainIndex = -1;
    int32_t n = 0;
    // An unnumbered wheel keeps 0 and so pairs with unnumbered parts.
    NumberAfterWord(wheelMesh->m_Name.c_str(), "wheel", n);
    CMesh* vehicle = wheelMesh->m_Parent;
    int32_t carrier = -1;
    if (vehicle) {
        for (size_t i = 0; i < vehicle->m_SubMeshes.size(); ++i) {
            const CMesh* sub = vehicle->m_SubMeshes[i].get();
            if (!sub)
                continue;
            int32_t number = 0;
            if (sub == wheelMesh) {
                m_WheelIndex = int32_t(i);
                // Attach nodes run parallel to the sub-meshes; the wheel's own one carries it.
                // Without a valid index the default frame stands in.
                if (i < vehicle->m_AttachNodes.size() && vehicle->m_AttachNodes[i] < vehicle->m_Nodes.size())
                    carrier = int32_t(vehicle->m_AttachNodes[i]);
            } else if (NumberAfterWord(sub->m_Name.c_str(), "suspension", number)) {
                if (number == n)
                    m_SuspensionIndex = int32_t(i);
            } else if (NumberAfterWord(sub->m_Name.c_str(), "axle", number)) {
                if (number == n)
                    m_AxleIndex = int32_t(i);
            } else if (NumberAfterWord(sub->m_Name.c_str(), "drivetrain", number)) {
                if (number == n)
                    m_DrivetrainIndex = int32_t(i);
            }
        }
    }
    const int32_t wheelNode = wheelMesh->FindNodeIndex(MESH_NODE_WHEEL);
    if (wheelNode >= 0) {
        const CMeshNode& node = wheelMesh->m_Nodes[size_t(wheelNode)];
        m_Parameters = ReadWheelParameters(node.GetData(), node.GetDataLength());
    }
    COrientation carrierFrame;
    // A carrier is found just when there is a parent, so vehicle is not null here.
    if (carrier >= 0)
        carrierFrame = vehicle->m_Nodes[size_t(carrier)].m_Transform;
    m_Hub = carrierFrame.m_Position;
    const TVector3 end = wheelNode >= 0
                             ? carrierFrame.LocalToWorld(wheelMesh->m_Nodes[size_t(wheelNode)].m_Transform.m_Position)
                             : m_Hub;
    // The travel runs from the carrier node to the wheel node placed in its frame. The length must
    // be read before Normalize: an end 0.3 below the hub gives 0.3. Without a wheel node it is 0.
    m_SuspensionDir = end - m_Hub;
    m_SuspensionLength = m_SuspensionDir.Length();
    m_SuspensionDir.Normalize();
    // Half the mesh's height along z, so the wheel must be modelled upright.
    m_Radius = 0.5f * (wheelMesh->m_Bounds.max.z - wheelMesh->m_Bounds.min.z);
    // A solid disc about its axle: mass 10 and radius 0.3 give 0.45.
    m_Inertia = 0.5f * m_Parameters.wheelMass * m_Radius * m_Radius;
    return true;
}
