// Recipe language (one command per line, "#" starts a comment; coordinates in metres, z up):
//   mesh NAME                          the root mesh; its file is NAME.mesh
//   frames N                           vertex animation frames of the current mesh (positions repeat per frame)
//   from F                             following primitives appear from frame F on (before it they shrink to a speck
//                                      at their centre): snow that comes with the snow variants; "from 0" ends that
//   slope N FLAT DZ X0 X1              N frames of a piece that tilts with the ground: in frame f every vertex
//                                      is raised by (FLAT - f) x DZ x t, t its place from X0 (0) to X1 (1)
//   material NAME COLOR [texture FILE] an ARGB colour (hex) and an optional texture file name
//   part BONE | part -                 following primitives move with that bone (skinned), or with nothing
//   box MAT X0 Y0 Z0 X1 Y1 Z1          an axis-aligned box
//   cylinder MAT X Y Z R H SEGMENTS    an upright cylinder standing on (X, Y, Z)
//   cone MAT X Y Z R H SEGMENTS        an upright cone standing on (X, Y, Z)
//   attach NAME X Y Z                  a named attach point
//   attachobject KIND X Y Z KEYS...    an attach object (text, sound, sprite, smoke or particlesystem) at a point,
//                                      its block compiled from the keyword text that follows
//   bounds X0 Y0 Z0 X1 Y1 Z1           a box that replaces the computed bounds
//   bone NAME PARENT|- X Y Z           a bone at an offset from its parent
//   sequence NAME ID MODE START LENGTH FPS      a transform track in the sequence list
//   clip NAME MODE START LENGTH FPS             a named group record followed by its transform track (the form
//                                               people meshes give every sequence the game looks up by name)
//   key BONE FRAME DX DY DZ AX AY AZ DEGREES    a pose key: offset and rotation about an axis
//   lod THRESHOLD ... end              a level-of-detail sub-mesh used at projected sizes up to THRESHOLD
//   submesh ATTACH [X Y Z] ... end     a sub-mesh hanging from attach point (or bone) ATTACH, placed at X Y Z
//   name NAME                          renames the current mesh (sub-meshes are found by name: "wheel1", ...)
// Physics nodes (a mesh with a "physics" line loads as a rigid-body model):
//   physics [FIELD VALUE...]           the physical parameters: gravity X Y Z, lineardrag X Y Z, angulardrag X Y Z,
//                                      restspeed V, restspin X Y Z, breakloose V, mass V, material NAME
//   mass M R X Y Z                     a point mass M of radius R
//   sphere R X Y Z                     a collision sphere
//   convex X Y Z X Y Z ...             a convex piece through the points (at least four)
//   convexbox X0 Y0 Z0 X1 Y1 Z1        a convex piece through the corners of a box
//   wheel X Y Z [FIELD VALUE...]       a wheel block, its node at the suspension's far end: damping V,
//                                      stiffness V, wheelmass V, loadshare V, tyre NAME, slide NAME, show 0|1,
//                                      pose 0|1
// Vehicle and item nodes (a mesh with a "vehicle" line loads as a vehicle model):
//   vehicle [FIELD VALUES...]          the drive record: drive 0..3, steer MAX RATE RETURN FASTRATE FASTRETURN,
//                                      rearsteer R, torque SPEED TORQUE (once per curve point, ascending),
//                                      boost CAPACITY START RECHARGE FACTOR FORCE, handbrake V, torquefactor V,
//                                      jump V, throttleramp V, analog MIN EXPONENT BLENDREST BLENDFAST,
//                                      fuel START CAPACITY USE
//   vehiclebody [FIELD VALUE...]       the body record: maxdamage V (and its inverse), heat V, fireheat V,
//                                      burntime V, heatfactor V, impact V, impactfactor V
//   vehicleitems CAPACITY              the item record's inventory capacity
//   mount item N X Y Z | mount general X Y Z    an item mount for item type N, or a general one
//   muzzle X Y Z [ELEVATION]           a muzzle point (items, turret barrels), its X axis raised by ELEVATION degrees
//   flags HEX                          mesh flag bits added to the current mesh (0x2: a turret's turning head)
//   marker KIND X Y Z                  a data-less node of a kind that game objects look up by kind (a walker's
//                                      centre offset 55, eye 102 and death view 103)
//   centre X Y Z                       the centre-of-mass node a free body's start frame is moved back by
//   sound NAME FILE                    an entry of the mesh's sound table (FILE under data/sounds/)
//   force X Y Z STRENGTH KIND MODE [axis X Y Z] [up X Y Z] [wing LOWER UPPER OFFSET THROTTLELIFT]
//                                      a force node: its axis (default +x) and up direction (default +z) give its
//                                      frame, KIND the control it follows, MODE how it pushes
//   hitch X Y Z                        where a towed vehicle is hitched
//   lamp NAME MATERIAL FILE            a switched light: the material's texture when off, FILE when on
//   paint FILE RRGGBB                  a plain texture the compiler writes beside the mesh
#include "tools/meshcompiler/MeshCompiler.h"

#include "core/ByteWriter.h"
#include "core/MathUtil.h"
#include "core/Orientation.h"
#include "core/StringUtil.h"
#include "physics/ForceNode.h"
#include "physics/PhysicsMaterial.h"
#include "physics/RigidBodyModel.h"
#include "physics/RigidBodyNodes.h"
#include "physics/VehicleModel.h"
#include "physics/WheelModel.h"
#include "render/Texture.h"
#include "scene/AnimSequence.h"
#include "scene/AttachObject.h"
#include "scene/KeyframeController.h"
#include "scene/Light.h"
#include "scene/Mesh.h"
#include "scene/NormalTable.h"
#include "scene/Skeleton.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <sstream>

namespace {

constexpr float PI_F = 3.14159265358979f;
constexpr float KEY_FRAMES_PER_SECOND = 30.0f;
constexpr int MAX_SEGMENTS = 64;
constexpr int32_t LOD_NODE_TYPE = 0;

struct TMaterial
{
    uint32_t color = 0xFFFFFFFFu;
    int32_t slot = -1;
};

// A shape outside its frame keeps this share of its size, about its centre.
constexpr float FRAME_SHAPE_SPECK = 0.001f;

struct TBuild
{
    CMesh* mesh = nullptr;
    std::vector<TVector3> positions;
    std::vector<int32_t> vertexBone;
    std::vector<TMeshTriangle> faces;
    std::vector<TMeshFace> records;
    std::vector<TMeshUV> uvs;
    uint32_t frames = 1;
    bool slope = false;
    float slopeFlat = 0.0f, slopeStep = 0.0f, slopeX0 = 0.0f, slopeX1 = 1.0f;
    // Shapes that exist in one frame only ("inframe N"): their vertex range and frame. In the other frames they
    // shrink to a speck at their centre, so a frame sequence can move a part without a skeleton.
    struct TFrameShape
    {
        size_t first = 0, end = 0;
        uint32_t frame = 0;
        // "from F": the shape shows in frame F and every later one.
        bool onward = false;
    };
    std::vector<TFrameShape> frameShapes;
};

struct TCompiler
{
    std::string source;
    std::string error;
    int line = 0;
    std::unique_ptr<CMesh> root;
    std::map<std::string, TMaterial> materials;
    std::vector<std::string> textures;
    std::vector<TPaintedTexture> paints;
    std::vector<TBuild> stack;
    std::vector<TBuild> finished;
    int32_t part = -1;
    // The frame the shapes being read belong to, -1 for all frames.
    int32_t inFrame = -1;
    // The first frame the shapes being read show in ("from F"), 0 for all frames.
    uint32_t fromFrame = 0;
    std::vector<std::pair<std::string, COrientation>> boneRest;
    std::map<std::string, std::vector<std::pair<float, COrientation>>> keys;

    bool Fail(const std::string& text)
    {
        error = source + ":" + std::to_string(line) + ": " + text;
        return false;
    }

    TBuild& Top() { return stack.back(); }

    uint32_t AddVertex(const TVector3& p)
    {
        Top().positions.push_back(p);
        Top().vertexBone.push_back(part);
        return uint32_t(Top().positions.size() - 1);
    }

    int32_t AddUV(float u, float v)
    {
        Top().uvs.push_back({u, v});
        return int32_t(Top().uvs.size() - 1);
    }

    // Corners in counter-clockwise order seen from outside; stored the other way round, which is the winding
    // the engine's face normal ((p2 - p0) x (p1 - p0)) turns outward.
    void AddTriangle(const TMaterial& m, uint32_t a, uint32_t b, uint32_t c, int32_t ua = -1, int32_t ub = -1,
                     int32_t uc = -1)
    {
        TMeshTriangle t;
        t.v[0] = uint16_t(a), t.v[1] = uint16_t(c), t.v[2] = uint16_t(b);
        Top().faces.push_back(t);
        TMeshFace f;
        f.m_Slot = m.slot;
        const int32_t uv[3] = {ua, uc, ub};
        for (int k = 0; k < 3; ++k) {
            f.m_Corners[k].m_Color = m.color;
            f.m_Corners[k].m_UVIndex = m.slot >= 0 ? uv[k] : -1;
        }
        Top().records.push_back(f);
    }

    void AddQuad(const TMaterial& m, uint32_t a, uint32_t b, uint32_t c, uint32_t d)
    {
        int32_t u0 = -1, u1 = -1, u2 = -1, u3 = -1;
        if (m.slot >= 0) {
            u0 = AddUV(0, 0), u1 = AddUV(1, 0), u2 = AddUV(1, 1), u3 = AddUV(0, 1);
        }
        AddTriangle(m, a, b, c, u0, u1, u2);
        AddTriangle(m, a, c, d, u0, u2, u3);
    }

    void Box(const TMaterial& m, TVector3 lo, TVector3 hi)
    {
        uint32_t v[8];
        for (int i = 0; i < 8; ++i)
            v[i] = AddVertex({(i & 1) ? hi.x : lo.x, (i & 2) ? hi.y : lo.y, (i & 4) ? hi.z : lo.z});
        AddQuad(m, v[0], v[2], v[3], v[1]); // bottom (-z)
        AddQuad(m, v[4], v[5], v[7], v[6]); // top (+z)
        AddQuad(m, v[0], v[1], v[5], v[4]); // -y
        AddQuad(m, v[2], v[6], v[7], v[3]); // +y
        AddQuad(m, v[0], v[4], v[6], v[2]); // -x
        AddQuad(m, v[1], v[3], v[7], v[5]); // +x
    }

    void Round(const TMaterial& m, TVector3 base, float r, float h, int segments, bool cone)
    {
        std::vector<uint32_t> bottom, top;
        for (int i = 0; i < segments; ++i) {
            const float a = 2.0f * PI_F * float(i) / float(segments);
            bottom.push_back(AddVertex({base.x + r * std::cos(a), base.y + r * std::sin(a), base.z}));
            if (!cone)
                top.push_back(AddVertex({base.x + r * std::cos(a), base.y + r * std::sin(a), base.z + h}));
        }
        const uint32_t centre = AddVertex(base);
        const uint32_t apex = AddVertex({base.x, base.y, base.z + h});
        for (int i = 0; i < segments; ++i) {
            const int j = (i + 1) % segments;
            AddTriangle(m, centre, bottom[size_t(j)], bottom[size_t(i)]);
            if (cone) {
                AddTriangle(m, bottom[size_t(i)], bottom[size_t(j)], apex);
            } else {
                AddQuad(m, bottom[size_t(i)], bottom[size_t(j)], top[size_t(j)], top[size_t(i)]);
                AddTriangle(m, apex, top[size_t(i)], top[size_t(j)]);
            }
        }
    }

    void AddNamedNode(int32_t type, const std::string& name, const TVector3& position)
    {
        CMeshNode node;
        node.m_Type = type;
        node.m_Transform.m_Position = position;
        node.SetData(name.c_str(), uint32_t(name.size() + 1));
        Top().mesh->AddNode(node, false);
    }

    bool Begin(std::unique_ptr<CMesh> mesh)
    {
        TBuild b;
        b.mesh = mesh.get();
        if (stack.empty()) {
            root = std::move(mesh);
        } else {
            CMesh* parent = Top().mesh;
            if (parent->m_SubMeshes.size() >= MAX_MESH_SUBMESHES)
                return Fail("too many sub-meshes");
            b.mesh->m_Parent = parent;
            b.mesh->m_Root = parent->m_Root;
            parent->m_SubMeshes.push_back(std::move(mesh));
        }
        stack.push_back(std::move(b));
        return true;
    }

    bool Finish()
    {
        TBuild& b = Top();
        CMesh& mesh = *b.mesh;
        if (b.positions.size() > MAX_MESH_VERTICES)
            return Fail("more than " + std::to_string(MAX_MESH_VERTICES) + " vertices");
        mesh.m_VertexCount = uint32_t(b.positions.size());
        mesh.m_FaceCount = uint32_t(b.faces.size());
        mesh.m_Faces = b.faces;
        mesh.m_FaceRecords = b.records;
        mesh.m_UVs = b.uvs;
        mesh.m_UVCount = uint32_t(b.uvs.size());
        mesh.m_FrameCount = b.frames;
        for (const TBuild::TFrameShape& shape : b.frameShapes)
            if (shape.onward && shape.frame >= b.frames)
                return Fail("a primitive 'from' frame " + std::to_string(shape.frame) + " of a mesh of " +
                            std::to_string(b.frames) + " frames never shows");
        mesh.m_AllPositions.clear();
        for (uint32_t f = 0; f < b.frames; ++f) {
            std::vector<TVector3> positions = b.positions;
            for (const TBuild::TFrameShape& shape : b.frameShapes) {
                const bool shows = shape.onward ? f >= shape.frame : f == shape.frame;
                if (shows || shape.end <= shape.first)
                    continue;
                TVector3 centre;
                for (size_t v = shape.first; v < shape.end; ++v)
                    centre += b.positions[v];
                centre = centre * (1.0f / static_cast<float>(shape.end - shape.first));
                for (size_t v = shape.first; v < shape.end; ++v)
                    positions[v] = centre + (b.positions[v] - centre) * FRAME_SHAPE_SPECK;
            }
            mesh.m_AllPositions.insert(mesh.m_AllPositions.end(), positions.begin(), positions.end());
        }
        if (b.slope) {
            const size_t count = b.positions.size();
            for (uint32_t f = 0; f < b.frames; ++f)
                for (size_t v = 0; v < count; ++v) {
                    TVector3& p = mesh.m_AllPositions[f * count + v];
                    const float t = std::clamp((p.x - b.slopeX0) / (b.slopeX1 - b.slopeX0), 0.0f, 1.0f);
                    p.z += (b.slopeFlat - float(f)) * b.slopeStep * t;
                }
        }
        for (auto& frames : mesh.m_NodeFrames)
            if (!frames.empty())
                frames.resize(b.frames, frames.front());
        if (mesh.m_FaceCount > 0) {
            mesh.RebuildFaceNormals();
            mesh.BuildSmoothNormals(b.frames == 1 ? MESH_CREASE_ONE_FRAME : MESH_CREASE_ANIMATED);
            mesh.BuildVertexNormals();
            mesh.BuildMaterialGroups();
        }
        mesh.m_Flags |= MESH_FLAG_VERTEX_NORMALS;
        mesh.ComputeDerivedBounds();
        finished.push_back(std::move(b));
        stack.pop_back();
        return true;
    }

    bool Skin()
    {
        // Bones and their keys belong to the root; a skinned vertex keeps its position in its bone's rest space.
        CMesh& mesh = *root;
        if (boneRest.empty())
            return true;
        auto skeleton = std::make_unique<CSkeleton>();
        std::vector<COrientation> restSkin;
        for (size_t i = 0; i < boneRest.size(); ++i) {
            TSkeletonBone bone;
            bone.m_Name = boneRest[i].first;
            bone.m_Rest = boneRest[i].second;
            bone.m_Parent = skeletonParents[i];
            COrientation skin = bone.m_Rest;
            if (bone.m_Parent >= 0)
                restSkin[size_t(bone.m_Parent)].Compose(skin, bone.m_Rest);
            restSkin.push_back(skin);
            skeleton->m_Bones.push_back(bone);
        }
        const TBuild& b = finished.back();
        skeleton->m_VertexCount = mesh.m_VertexCount;
        skeleton->m_FirstInfluence.assign(1, 0);
        for (uint32_t v = 0; v < mesh.m_VertexCount; ++v) {
            const int32_t bone = v < b.vertexBone.size() ? b.vertexBone[v] : -1;
            if (bone >= 0) {
                TBoneInfluence in;
                in.m_Bone = uint16_t(bone);
                in.m_Position = restSkin[size_t(bone)].WorldToLocal(mesh.m_AllPositions[v]);
                in.m_Normal = NearestNormalIndex(restSkin[size_t(bone)].WorldToLocalDir(mesh.GetVertexNormal(v)));
                in.m_Weight = 1.0f;
                skeleton->m_Influences.push_back(in);
            }
            skeleton->m_FirstInfluence.push_back(uint16_t(skeleton->m_Influences.size()));
        }
        mesh.m_Skeleton = std::move(skeleton);
        auto set = std::make_unique<CKeyframeSet>();
        for (const auto& [name, list] : keys) {
            auto c = std::make_unique<CKeyframeController>();
            c->m_Name = name;
            c->m_FirstValue = KEY_FRAMES_PER_SECOND;
            c->m_KeyTimePerFrame = 1.0f / KEY_FRAMES_PER_SECOND;
            for (const auto& [time, pose] : list) {
                TPositionKey p;
                p.m_Time = time;
                p.m_Position = pose.m_Position;
                c->m_PositionKeys.push_back(p);
                TRotationKey r;
                r.m_Time = time;
                TMatrix m;
                r.m_Rotation.FromMatrix(pose.GetMatrix(m));
                c->m_RotationKeys.push_back(r);
                c->m_SecondValue = std::max(c->m_SecondValue, time);
            }
            c->ComputeInverseSpans();
            set->m_Controllers.push_back(std::move(c));
        }
        if (!set->m_Controllers.empty())
            mesh.m_Keyframes = std::move(set);
        return true;
    }

    std::vector<int32_t> skeletonParents;
    CAnimSequenceList sequences;

    bool Shape(const std::string& word, std::istringstream& in)
    {
        auto need = [&](bool ok) { return ok ? true : Fail("bad arguments to '" + word + "'"); };
        std::string mat;
        if (!(in >> mat) || !materials.count(mat))
            return Fail("unknown material in '" + word + "'");
        const TMaterial& m = materials[mat];
        if (word == "box") {
            TVector3 a, b;
            if (!(in >> a.x >> a.y >> a.z >> b.x >> b.y >> b.z))
                return need(false);
            Box(m, {std::min(a.x, b.x), std::min(a.y, b.y), std::min(a.z, b.z)},
                {std::max(a.x, b.x), std::max(a.y, b.y), std::max(a.z, b.z)});
            return true;
        }
        TVector3 p;
        float r = 0, h = 0;
        int segments = 0;
        if (!(in >> p.x >> p.y >> p.z >> r >> h >> segments) || segments < 3 || segments > MAX_SEGMENTS)
            return need(false);
        Round(m, p, r, h, segments, word == "cone");
        return true;
    }

    bool Command(const std::string& word, std::istringstream& in)
    {
        auto need = [&](bool ok) { return ok ? true : Fail("bad arguments to '" + word + "'"); };
        if (word == "mesh") {
            std::string name;
            if (!(in >> name) || !stack.empty() || root)
                return Fail("'mesh NAME' must come once, first");
            auto mesh = std::make_unique<CMesh>();
            mesh->m_Name = name;
            return Begin(std::move(mesh));
        }
        if (stack.empty())
            return Fail("'" + word + "' before 'mesh'");
        if (word == "frames") {
            uint32_t n = 0;
            return need(bool(in >> n) && n >= 1 && n <= MAX_MESH_FRAMES) && ((Top().frames = n), true);
        }
        if (word == "slope") {
            uint32_t n = 0;
            TBuild& b = Top();
            if (!(in >> n >> b.slopeFlat >> b.slopeStep >> b.slopeX0 >> b.slopeX1) || n < 1 || n > MAX_MESH_FRAMES ||
                !(b.slopeX1 > b.slopeX0))
                return need(false);
            b.frames = n;
            b.slope = true;
            return true;
        }
        if (word == "material") {
            std::string name, color, key, file;
            if (!(in >> name >> color))
                return need(false);
            TMaterial m;
            m.color = uint32_t(std::stoul(color, nullptr, 16));
            if (in >> key) {
                if (key != "texture" || !(in >> file))
                    return need(false);
                if (file.size() >= MESH_TEXTURE_NAME_BYTES)
                    return Fail("texture name '" + file + "' is longer than 31 characters");
                m.slot = int32_t(textures.size());
                textures.push_back(file);
            }
            materials[name] = m;
            return true;
        }
        if (word == "part") {
            std::string bone;
            if (!(in >> bone))
                return need(false);
            part = -1;
            if (bone == "-")
                return true;
            for (size_t i = 0; i < boneRest.size(); ++i)
                if (boneRest[i].first == bone)
                    part = int32_t(i);
            return part >= 0 || Fail("unknown bone '" + bone + "'");
        }
        if (word == "inframe") {
            // inframe N: the shapes that follow exist in frame N only; "inframe -" ends that.
            std::string arg;
            if (!(in >> arg))
                return need(false);
            if (arg == "-") {
                inFrame = -1;
                return true;
            }
            const int32_t n = std::atoi(arg.c_str());
            return need(n >= 0 && static_cast<uint32_t>(n) < MAX_MESH_FRAMES) && ((inFrame = n), true);
        }
        if (word == "from") {
            uint32_t f = 0;
            return need(bool(in >> f) && f < MAX_MESH_FRAMES) && ((fromFrame = f), true);
        }
        if (word == "box" || word == "cylinder" || word == "cone") {
            if (inFrame < 0 && fromFrame > 0) {
                const size_t first = Top().positions.size();
                const bool ok = Shape(word, in);
                Top().frameShapes.push_back({first, Top().positions.size(), fromFrame, true});
                return ok;
            }
            if (inFrame >= 0) {
                const size_t first = Top().positions.size();
                const bool ok = Shape(word, in);
                Top().frameShapes.push_back({first, Top().positions.size(), static_cast<uint32_t>(inFrame), false});
                return ok;
            }
            return Shape(word, in);
        }
        if (word == "marker") {
            int32_t kind = 0;
            TVector3 p;
            if (!(in >> kind >> p.x >> p.y >> p.z) || kind <= 0)
                return need(false);
            AddDataNode(kind, p, {});
            return true;
        }
        if (word == "attach") {
            std::string name;
            TVector3 p;
            if (!(in >> name >> p.x >> p.y >> p.z))
                return need(false);
            AddNamedNode(MESH_NODE_ATTACH_POINT, name, p);
            return true;
        }
        if (word == "attachobject") {
            std::string kind, keywordText;
            TVector3 p;
            if (!(in >> kind >> p.x >> p.y >> p.z))
                return need(false);
            std::getline(in, keywordText);
            CMeshNode node;
            node.m_Type = MESH_NODE_ATTACH_OBJECTS;
            node.m_Transform.m_Position = p;
            std::vector<uint8_t> data;
            if (!CompileAttachNode({{kind, keywordText}}, Top().mesh, node.m_Transform, data))
                return need(false);
            node.SetData(data.data(), uint32_t(data.size()));
            Top().mesh->AddNode(node, false);
            return true;
        }
        if (word == "light") {
            // light KIND X Y Z R G B RANGE: a light marker (kind 3 a point light), its record in the node's data.
            CLightDef def;
            TVector3 p;
            if (!(in >> def.m_Kind >> p.x >> p.y >> p.z >> def.m_Color[0] >> def.m_Color[1] >> def.m_Color[2] >>
                  def.m_Range) ||
                def.m_Kind < LIGHT_AMBIENT || def.m_Kind > LIGHT_SPOT || def.m_Range < 0.0f)
                return need(false);
            def.m_Position = p;
            def.m_InnerRange = def.m_Range * 0.5f;
            CByteWriter bytes;
            def.Write(bytes);
            CMeshNode node;
            node.m_Type = MESH_NODE_LIGHT;
            node.m_Transform.m_Position = p;
            node.SetData(bytes.Bytes().data(), uint32_t(bytes.Bytes().size()));
            Top().mesh->AddNode(node, false);
            return true;
        }
        if (word == "bounds") {
            TBox b;
            if (!(in >> b.min.x >> b.min.y >> b.min.z >> b.max.x >> b.max.y >> b.max.z))
                return need(false);
            CMeshNode node;
            node.m_Type = MESH_NODE_BOUNDS;
            const float values[6] = {b.min.x, b.min.y, b.min.z, b.max.x, b.max.y, b.max.z};
            node.SetData(values, sizeof values);
            Top().mesh->AddNode(node, false);
            return true;
        }
        if (word == "bone") {
            std::string name, parent;
            TVector3 p;
            if (!(in >> name >> parent >> p.x >> p.y >> p.z) || stack.size() != 1)
                return Fail("'bone NAME PARENT X Y Z' belongs to the root mesh");
            int32_t parentIndex = -1;
            if (parent != "-") {
                for (size_t i = 0; i < boneRest.size(); ++i)
                    if (boneRest[i].first == parent)
                        parentIndex = int32_t(i);
                if (parentIndex < 0)
                    return Fail("unknown parent bone '" + parent + "'");
            }
            COrientation rest;
            rest.m_Position = p;
            boneRest.emplace_back(name, rest);
            skeletonParents.push_back(parentIndex);
            return true;
        }
        if (word == "sequence") {
            CAnimSequence s;
            s.Reset();
            float fps = 0;
            if (!(in >> s.m_Name >> s.m_Id >> s.m_Mode >> s.m_StartFrame >> s.m_Length >> fps) || fps <= 0 ||
                s.m_Length <= 0)
                return need(false);
            s.m_Kind = ANIM_KIND_TRANSFORM;
            s.m_FramesPerSecond = fps;
            s.m_Duration = float(s.m_Length) / fps;
            s.m_InverseDuration = 1.0f / s.m_Duration;
            sequences.Add(s);
            return true;
        }
        if (word == "clip") {
            CAnimSequence track;
            track.Reset();
            float fps = 0;
            if (!(in >> track.m_Name >> track.m_Mode >> track.m_StartFrame >> track.m_Length >> fps) || fps <= 0 ||
                track.m_Length <= 0 || track.m_Name.size() >= ANIM_SEQUENCE_NAME_BYTES)
                return need(false);
            track.m_Kind = ANIM_KIND_TRANSFORM;
            track.m_FramesPerSecond = fps;
            track.m_Duration = float(track.m_Length) / fps;
            track.m_InverseDuration = 1.0f / track.m_Duration;
            track.m_Id = int32_t(sequences.GetCount()) + 1;
            CAnimSequence group = track;
            group.m_Kind = ANIM_KIND_GROUP;
            group.m_Extra = 1;
            sequences.Add(group);
            track.m_Id = int32_t(sequences.GetCount()) + 1;
            sequences.Add(track);
            return true;
        }
        if (word == "key") {
            std::string bone;
            float frame = 0, degrees = 0;
            TVector3 d, axis;
            if (!(in >> bone >> frame >> d.x >> d.y >> d.z >> axis.x >> axis.y >> axis.z >> degrees))
                return need(false);
            COrientation pose;
            if (axis.Normalize())
                pose.RotateAboutAxis(axis, degrees * PI_F / 180.0f);
            pose.m_Position = d;
            auto& list = keys[bone];
            const float time = frame / KEY_FRAMES_PER_SECOND;
            if (!list.empty() && time <= list.back().first)
                return Fail("keys of '" + bone + "' must come in increasing frames");
            list.emplace_back(time, pose);
            return true;
        }
        if (word == "lod" || word == "submesh") {
            std::string arg;
            if (!(in >> arg))
                return need(false);
            CMeshNode node;
            if (word == "lod") {
                const float threshold = std::stof(arg);
                node.m_Type = LOD_NODE_TYPE;
                node.SetData(&threshold, sizeof threshold);
            } else {
                node.m_Type = MESH_NODE_ATTACH_POINT;
                node.SetData(arg.c_str(), uint32_t(arg.size() + 1));
                for (const auto& [name, rest] : boneRest)
                    if (name == arg)
                        node.m_Transform.m_Position = rest.m_Position;
                TVector3 at;
                if (in >> at.x) {
                    if (!(in >> at.y >> at.z))
                        return need(false);
                    node.m_Transform.m_Position = at;
                }
            }
            CMesh* parent = Top().mesh;
            const int32_t index = parent->AddNode(node, false);
            auto mesh = std::make_unique<CMesh>();
            mesh->m_Name = parent->m_Name + "-" + char('a' + parent->m_SubMeshes.size());
            if (word == "lod")
                mesh->m_Flags |= MESH_FLAG_LOD;
            parent->m_AttachNodes.push_back(uint32_t(index));
            return Begin(std::move(mesh));
        }
        if (word == "end") {
            if (stack.size() < 2)
                return Fail("'end' without 'lod' or 'submesh'");
            return Finish();
        }
        if (word == "flags") {
            uint32_t bits = 0;
            if (!(in >> std::hex >> bits >> std::dec))
                return need(false);
            Top().mesh->m_Flags |= bits;
            return true;
        }
        if (word == "name") {
            std::string name;
            if (!(in >> name))
                return need(false);
            Top().mesh->m_Name = name;
            return true;
        }
        if (word == "physics" || word == "mass" || word == "sphere" || word == "convex" || word == "convexbox" ||
            word == "wheel")
            return PhysicsCommand(word, in);
        if (word == "vehicle" || word == "vehiclebody" || word == "vehicleitems" || word == "mount" || word == "muzzle")
            return VehicleCommand(word, in);
        if (word == "centre" || word == "sound" || word == "force" || word == "hitch" || word == "lamp" ||
            word == "paint")
            return BodyCommand(word, in);
        return Fail("unknown command '" + word + "'");
    }

    void AddDataNode(int32_t type, const TVector3& position, const std::vector<uint8_t>& bytes)
    {
        CMeshNode node;
        node.m_Type = type;
        node.m_Transform.m_Position = position;
        node.SetData(bytes.data(), uint32_t(bytes.size()));
        Top().mesh->AddNode(node, false);
    }

    bool Material(std::istringstream& in, PhysicsMaterial& out)
    {
        std::string name;
        if (!(in >> name))
            return false;
        for (uint32_t i = 0; i < PhysicsMaterialCount(); ++i) {
            if (EqualsNoCase(name, PhysicsMaterialName(i))) {
                CopyPhysicsMaterial(&out, i);
                return true;
            }
        }
        return Fail("unknown physics material '" + name + "'");
    }

    bool VehicleCommand(const std::string& word, std::istringstream& in)
    {
        auto need = [&](bool ok) { return ok ? true : Fail("bad arguments to '" + word + "'"); };
        if (word == "vehicle") {
            TVehicleDriveRecord d;
            int32_t points = 0;
            std::string field;
            while (in >> field) {
                bool ok = true;
                if (field == "drive")
                    ok = bool(in >> d.driveType) && d.driveType >= DRIVE_FRONT && d.driveType <= DRIVE_NONE;
                else if (field == "steer")
                    ok = bool(in >> d.maxSteerAngle >> d.steerRateAtRest >> d.returnRateAtRest >> d.steerRateAtSpeed >>
                              d.returnRateAtSpeed);
                else if (field == "rearsteer")
                    ok = bool(in >> d.rearSteerRatio);
                else if (field == "torque") {
                    TTorquePoint p;
                    ok = points < MAX_TORQUE_POINTS && bool(in >> p.speed >> p.torque) &&
                         (points == 0 || p.speed >= d.torque[points - 1].speed);
                    if (ok)
                        d.torque[points++] = p;
                } else if (field == "boost")
                    ok = bool(in >> d.boostCapacity >> d.boostAtStart >> d.boostRecharge >> d.boostTorqueFactor >>
                              d.boostForce);
                else if (field == "handbrake")
                    ok = bool(in >> d.handbrakeTorque);
                else if (field == "torquefactor")
                    ok = bool(in >> d.torqueFactor);
                else if (field == "jump")
                    ok = bool(in >> d.jumpSpeed);
                else if (field == "throttleramp")
                    ok = bool(in >> d.throttleRamp);
                else if (field == "analog")
                    ok = bool(in >> d.analogMinFactor >> d.analogExponent >> d.analogBlendAtRest >>
                              d.analogBlendAtSpeed);
                else if (field == "fuel")
                    ok = bool(in >> d.fuelAtStart >> d.fuelCapacity >> d.fuelUse);
                else
                    return Fail("unknown vehicle field '" + field + "'");
                if (!ok)
                    return need(false);
            }
            if (points > 0)
                d.torquePointCount = points;
            AddDataNode(MESH_NODE_VEHICLE_PARAMETERS, TVector3(), WriteVehicleDriveRecord(d));
            return true;
        }
        if (word == "vehiclebody") {
            TVehicleBodyRecord b;
            std::string field;
            while (in >> field) {
                bool ok = true;
                if (field == "maxdamage") {
                    ok = bool(in >> b.maximumDamage) && b.maximumDamage > 0.0f;
                    b.inverseMaximum = ok ? 1.0f / b.maximumDamage : b.inverseMaximum;
                } else if (field == "heat")
                    ok = bool(in >> b.heatThreshold);
                else if (field == "fireheat")
                    ok = bool(in >> b.fireHeat);
                else if (field == "burntime")
                    ok = bool(in >> b.fireBurnTime);
                else if (field == "heatfactor")
                    ok = bool(in >> b.heatDamageFactor);
                else if (field == "impact")
                    ok = bool(in >> b.impactThreshold);
                else if (field == "impactfactor")
                    ok = bool(in >> b.impactDamageFactor);
                else
                    return Fail("unknown vehicle body field '" + field + "'");
                if (!ok)
                    return need(false);
            }
            AddDataNode(MESH_NODE_VEHICLE_BODY, TVector3(), WriteVehicleBodyRecord(b));
            return true;
        }
        if (word == "vehicleitems") {
            TVehicleItemRecord r;
            if (!(in >> r.inventoryCapacity) || r.inventoryCapacity < 0)
                return need(false);
            AddDataNode(MESH_NODE_VEHICLE_EXTRA, TVector3(), WriteVehicleItemRecord(r));
            return true;
        }
        TVector3 p;
        if (word == "muzzle") {
            if (!(in >> p.x >> p.y >> p.z))
                return need(false);
            AddDataNode(MESH_NODE_ITEM_MUZZLE, p, {});
            float elevation = 0.0f;
            if (in >> elevation)
                Top().mesh->m_Nodes.back().m_Transform.RotateAboutY(elevation * 3.14159265f / 180.0f);
            return true;
        }
        std::string kind;
        if (!(in >> kind))
            return need(false);
        if (kind == "item") {
            int32_t item = -1;
            if (!(in >> item >> p.x >> p.y >> p.z) || item < 0 || item > 255)
                return need(false);
            AddDataNode(MESH_NODE_ITEM_MOUNT, p, {uint8_t(item)});
            return true;
        }
        if (kind != "general" || !(in >> p.x >> p.y >> p.z))
            return need(false);
        AddDataNode(MESH_NODE_GENERAL_MOUNT, p, {});
        return true;
    }

    bool BodyCommand(const std::string& word, std::istringstream& in)
    {
        auto need = [&](bool ok) { return ok ? true : Fail("bad arguments to '" + word + "'"); };
        TVector3 p;
        if (word == "centre" || word == "hitch") {
            if (!(in >> p.x >> p.y >> p.z))
                return need(false);
            AddDataNode(word == "centre" ? MESH_NODE_CENTRE_OF_MASS : MESH_NODE_HITCH, p, {});
            return true;
        }
        if (word == "sound") {
            std::string name, file;
            if (!(in >> name >> file))
                return need(false);
            if (name.size() >= 64 || file.size() >= 65)
                return Fail("sound name or file too long");
            std::vector<uint8_t> entry(129, 0);
            std::copy(name.begin(), name.end(), entry.begin());
            std::copy(file.begin(), file.end(), entry.begin() + 64);
            // One table per mesh: later entries join the first table node.
            const int32_t table = Top().mesh->FindNodeIndex(MESH_NODE_SOUND_TABLE);
            if (table >= 0) {
                CMeshNode& node = Top().mesh->m_Nodes[size_t(table)];
                std::vector<uint8_t> bytes = node.m_Data;
                bytes.insert(bytes.end(), entry.begin(), entry.end());
                node.SetData(bytes.data(), uint32_t(bytes.size()));
            } else {
                AddDataNode(MESH_NODE_SOUND_TABLE, TVector3(), entry);
            }
            return true;
        }
        if (word == "force") {
            TForceNodeRecord r;
            if (!(in >> p.x >> p.y >> p.z >> r.strength >> r.controlKind >> r.applyMode) || r.controlKind < 0 ||
                r.controlKind >= FORCE_NODE_CONTROL_KINDS || r.applyMode < 0 || r.applyMode >= FORCE_NODE_APPLY_MODES)
                return need(false);
            TVector3 axis{1, 0, 0}, up{0, 0, 1};
            std::string field;
            while (in >> field) {
                bool ok = true;
                if (field == "axis")
                    ok = bool(in >> axis.x >> axis.y >> axis.z) && axis.Normalize();
                else if (field == "up")
                    ok = bool(in >> up.x >> up.y >> up.z) && up.Normalize();
                else if (field == "wing") {
                    ok = bool(in >> r.lowerBound >> r.upperBound >> r.liftOffset >> r.throttleLift);
                    r.wingFlag = FORCE_NODE_WING;
                } else
                    return Fail("unknown force field '" + field + "'");
                if (!ok)
                    return need(false);
            }
            TVector3 side = Cross(up, axis);
            if (!side.Normalize())
                return Fail("a force node's axis and up direction must differ");
            CMeshNode node;
            node.m_Type = MESH_NODE_FORCE;
            node.m_Transform.Set(axis, side, Cross(axis, side), p);
            const auto bytes = WriteForceNodeRecord(r);
            node.SetData(bytes.data(), uint32_t(bytes.size()));
            Top().mesh->AddNode(node, false);
            return true;
        }
        if (word == "paint") {
            std::string file, color;
            if (!(in >> file >> color) || file.size() >= MESH_TEXTURE_NAME_BYTES)
                return need(false);
            paints.push_back({file, uint32_t(std::stoul(color, nullptr, 16)) | 0xFF000000u});
            return true;
        }
        // lamp NAME MATERIAL FILE: a two-frame texture track (off, on) on the material's slot.
        std::string name, material, file;
        if (!(in >> name >> material >> file) || name.size() >= 64 || file.size() >= MESH_TEXTURE_NAME_BYTES)
            return need(false);
        const auto found = materials.find(material);
        if (found == materials.end() || found->second.slot < 0)
            return Fail("lamp material '" + material + "' has no texture");
        const uint32_t slot = uint32_t(found->second.slot);
        const uint32_t on = uint32_t(textures.size());
        textures.push_back(file);
        std::vector<uint8_t> data(76 + 8, 0);
        std::copy(name.begin(), name.end(), data.begin());
        const uint32_t words[3] = {2, slot, 0};
        std::memcpy(data.data() + 64, words, sizeof words);
        std::memcpy(data.data() + 76, &slot, 4);
        std::memcpy(data.data() + 80, &on, 4);
        AddDataNode(MESH_NODE_TEXTURE_ANIMATION, TVector3(), data);
        return true;
    }

    bool PhysicsCommand(const std::string& word, std::istringstream& in)
    {
        auto need = [&](bool ok) { return ok ? true : Fail("bad arguments to '" + word + "'"); };
        if (word == "physics") {
            TRigidBodyParameters p;
            std::string field;
            while (in >> field) {
                bool ok = true;
                if (field == "gravity")
                    ok = bool(in >> p.gravity.x >> p.gravity.y >> p.gravity.z);
                else if (field == "lineardrag")
                    ok = bool(in >> p.linearDrag.x >> p.linearDrag.y >> p.linearDrag.z);
                else if (field == "angulardrag")
                    ok = bool(in >> p.angularDrag.x >> p.angularDrag.y >> p.angularDrag.z);
                else if (field == "restspeed")
                    ok = bool(in >> p.restSpeed);
                else if (field == "restspin")
                    ok = bool(in >> p.restSpin.x >> p.restSpin.y >> p.restSpin.z);
                else if (field == "breakloose")
                    ok = bool(in >> p.breakLooseImpulse);
                else if (field == "mass")
                    ok = bool(in >> p.mass);
                else if (field == "material")
                    ok = Material(in, p.material);
                else
                    return Fail("unknown physics field '" + field + "'");
                if (!ok)
                    return need(false);
            }
            AddDataNode(MESH_NODE_PHYSICAL_PARAMETERS, TVector3(), WriteRigidBodyParameters(p));
            return true;
        }
        if (word == "mass") {
            TPointMassNode m;
            TVector3 p;
            if (!(in >> m.mass >> m.radius >> p.x >> p.y >> p.z) || m.mass <= 0.0f || m.radius < 0.0f)
                return need(false);
            AddDataNode(MESH_NODE_POINT_MASSES, p, WritePointMassNode(m));
            return true;
        }
        if (word == "sphere") {
            TSphereNode sphere;
            TVector3 p;
            if (!(in >> sphere.radius >> p.x >> p.y >> p.z) || sphere.radius < 0.0f)
                return need(false);
            AddDataNode(MESH_NODE_BOUNDING_SPHERES, p, WriteSphereNode(sphere));
            return true;
        }
        if (word == "convex" || word == "convexbox") {
            TConvexPieceNode piece;
            if (word == "convexbox") {
                TVector3 a, b;
                if (!(in >> a.x >> a.y >> a.z >> b.x >> b.y >> b.z))
                    return need(false);
                const TBox box({std::min(a.x, b.x), std::min(a.y, b.y), std::min(a.z, b.z)},
                               {std::max(a.x, b.x), std::max(a.y, b.y), std::max(a.z, b.z)});
                for (int corner = 0; corner < 8; ++corner)
                    piece.points.push_back(box.GetCorner(corner));
            } else {
                std::vector<float> values;
                float v = 0;
                while (in >> v)
                    values.push_back(v);
                if (!in.eof() || values.size() % 3 != 0 || values.size() < 3 * size_t(CONVEX_PIECE_MIN_POINTS) ||
                    values.size() > 3 * size_t(CONVEX_PIECE_MAX_POINTS))
                    return need(false);
                for (size_t i = 0; i < values.size(); i += 3)
                    piece.points.push_back({values[i], values[i + 1], values[i + 2]});
            }
            AddDataNode(MESH_NODE_CONVEX_PIECES, TVector3(), WriteConvexPieceNode(piece));
            return true;
        }
        TWheelParameters w;
        TVector3 p;
        if (!(in >> p.x >> p.y >> p.z))
            return need(false);
        std::string field;
        while (in >> field) {
            bool ok = true;
            int flag = 0;
            if (field == "damping")
                ok = bool(in >> w.damping);
            else if (field == "stiffness")
                ok = bool(in >> w.stiffness) && w.stiffness > 0.0f;
            else if (field == "wheelmass")
                ok = bool(in >> w.wheelMass) && w.wheelMass > 0.0f;
            else if (field == "loadshare")
                ok = bool(in >> w.loadShare) && w.loadShare > 0.0f;
            else if (field == "tyre") {
                ok = Material(in, w.tyreMaterial);
                w.slideMaterial = TWheelParameters::SlidingTyre(w.tyreMaterial);
            } else if (field == "slide")
                ok = Material(in, w.slideMaterial);
            else if (field == "show")
                ok = bool(in >> flag) && ((w.showWheel = uint8_t(flag != 0)), true);
            else if (field == "pose")
                ok = bool(in >> flag) && ((w.poseWheelNode = uint8_t(flag != 0)), true);
            else
                return Fail("unknown wheel field '" + field + "'");
            if (!ok)
                return need(false);
        }
        AddDataNode(MESH_NODE_WHEEL, p, WriteWheelParameters(w));
        return true;
    }
};

} // namespace

std::unique_ptr<CMesh> CompileMeshRecipe(const std::string& text, const std::string& sourceName, std::string& error)
{
    return CompileMeshRecipe(text, sourceName, error, nullptr);
}

std::unique_ptr<CMesh> CompileMeshRecipe(const std::string& text, const std::string& sourceName, std::string& error,
                                         std::vector<TPaintedTexture>* paints)
{
    TCompiler c;
    c.source = sourceName;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        ++c.line;
        const size_t hash = line.find('#');
        if (hash != std::string::npos)
            line.resize(hash);
        std::istringstream in(line);
        std::string word;
        if (!(in >> word))
            continue;
        bool ok = false;
        try {
            ok = c.Command(word, in);
        } catch (const std::exception&) {
            ok = c.Fail("bad number in '" + word + "'");
        }
        if (!ok) {
            error = c.error;
            return nullptr;
        }
    }
    if (!c.root || c.stack.size() != 1) {
        error = sourceName + ": " + (c.root ? "missing 'end'" : "no 'mesh'");
        return nullptr;
    }
    if (!c.Finish() || !c.Skin()) {
        error = c.error;
        return nullptr;
    }
    CMesh& root = *c.root;
    root.m_TextureNames = c.textures;
    root.m_TextureCount = uint32_t(c.textures.size());
    root.m_SlotCount = root.m_TextureCount;
    if (root.m_TextureCount > MAX_MESH_TEXTURES) {
        error = sourceName + ": too many textures";
        return nullptr;
    }
    root.ComputeTextureCoverage();
    if (paints)
        *paints = c.paints;
    if (c.sequences.GetCount() > 0) {
        CMeshNode node;
        node.m_Type = MESH_NODE_SEQUENCES;
        const auto bytes = c.sequences.Write();
        node.SetData(bytes.data(), uint32_t(bytes.size()));
        root.AddNode(node, false);
    }
    return std::move(c.root);
}

std::vector<TCompiledMeshFile> WriteCompiledMesh(const CMesh& mesh, const std::string& fileName)
{
    std::vector<TCompiledMeshFile> out;
    out.push_back({fileName, mesh.Write()});
    for (uint32_t i = 0; i < mesh.m_SubMeshes.size(); ++i) {
        if (!mesh.m_SubMeshes[i])
            continue;
        for (auto& file : WriteCompiledMesh(*mesh.m_SubMeshes[i], CMesh::SubMeshPath(fileName, i)))
            out.push_back(std::move(file));
    }
    return out;
}

bool WritePaintedTexture(const TPaintedTexture& paint, const std::string& path)
{
    constexpr uint32_t SIDE = 8;
    std::vector<uint32_t> pixels(SIDE * SIDE, paint.m_Color);
    CTexture texture;
    if (!texture.CreateFromPixels(pixels.data(), 4, SIDE, SIDE, 0x00FF0000u, 0x0000FF00u, 0x000000FFu, 0xFF000000u,
                                  TEXTURE_REQUEST_SQUARE | TEXTURE_REQUEST_POWER_OF_TWO, paint.m_FileName.c_str()))
        return false;
    return texture.SaveBin(path.c_str(), 0);
}
