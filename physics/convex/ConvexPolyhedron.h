// A convex shape as vertices, edges and faces, each with the planes that bound its Voronoi region (its cone): the
// representation the closest-feature tracking walks.
#pragma once

#include "core/Vector3.h"

#include <cstdint>
#include <list>
#include <memory>
#include <vector>

constexpr int32_t FEATURE_VERTEX = 0;
constexpr int32_t FEATURE_EDGE = 1;
constexpr int32_t FEATURE_FACE = 2;
constexpr size_t FEATURE_NAME_BYTES = 16;

// n.p + d is a point's signed value.
struct TPlane
{
    TVector3 normal;
    float d = 0.0f;

    float Value(const TVector3& p) const { return normal.Dot(p) + d; }
};

struct Feature;

// One boundary plane of a feature's region. A point with a value not below 0 is on the owner's side; below 0 it
// has left towards the neighbour. next, prev and index are set for face cones only (the ring around the face).
struct ConeNode
{
    TPlane* plane = nullptr;
    Feature* neighbour = nullptr;
    ConeNode* next = nullptr;
    ConeNode* prev = nullptr;
    int32_t index = 0;
};

struct Feature
{
    int32_t kind = FEATURE_VERTEX;

    explicit Feature(int32_t k) : kind(k) {}
    virtual ~Feature() = default;
    virtual const char* GetName() const = 0;
};

struct Vertex : Feature
{
    TVector3 coords;
    // The faces' normals around the vertex weighted by their corner angles; normalised by Check.
    TVector3 normal;
    // One node per edge that meets the vertex.
    std::list<ConeNode> cone;
    char name[FEATURE_NAME_BYTES] = {};

    Vertex() : Feature(FEATURE_VERTEX) {}
    const char* GetName() const override { return name; }
    // At most 15 characters are kept.
    void SetName(const char* text);
};

struct Face;

struct Edge : Feature
{
    Vertex* tail = nullptr;
    Vertex* head = nullptr;
    // The face that made the edge, and the one that completed it (null until then).
    Face* left = nullptr;
    Face* right = nullptr;
    float length = 0.0f;
    // Unit direction from tail to head.
    TVector3 u;
    TPlane tailPlane;
    TPlane headPlane;
    TPlane leftPlane;
    TPlane rightPlane;

    Edge() : Feature(FEATURE_EDGE) {}
    // "tail:head", in one buffer shared by all edges (valid until the next call).
    const char* GetName() const override;
};

struct Face : Feature
{
    int32_t vertexCount = 0;
    // Outward unit normal and offset.
    TPlane plane;
    // One node per boundary edge in boundary order, linked into a ring.
    std::list<ConeNode> cone;
    char name[FEATURE_NAME_BYTES] = {};

    Face() : Feature(FEATURE_FACE) {}
    const char* GetName() const override { return name; }
};

class CConvexPolyhedron
{
public:
    // The number of PolyhedronRef handles that hold it.
    int32_t m_RefCount = 0;
    // Each list owns its elements at stable addresses; new ones go at the end.
    std::vector<std::unique_ptr<Vertex>> m_Vertices;
    std::vector<std::unique_ptr<Edge>> m_Edges;
    std::vector<std::unique_ptr<Face>> m_Faces;

    CConvexPolyhedron() = default;
    ~CConvexPolyhedron();
    CConvexPolyhedron(const CConvexPolyhedron&) = delete;
    CConvexPolyhedron& operator=(const CConvexPolyhedron&) = delete;

    // Appends a vertex with an empty cone.
    Vertex* AddVertex(const TVector3& coords, const char* name);
    // vertices: at least three, already in this polyhedron; reversed negates the normal and runs the boundary
    // against the given order.
    void AddFace(const char* name, Vertex* const* vertices, int32_t count, bool reversed);
    // The boundary edge of face from from to to: completes the neighbour's edge or makes a new one.
    void AddEdge(Face* face, Vertex* from, Vertex* to);
    // 0 when consistent; 1 after reporting every non-convex edge and face, or an Euler formula failure.
    int32_t Check();
    // The faces of the hull of the current vertices (the polyhedron holds no faces yet); the vertices inside are
    // removed. 0 on success, 1 when the hull library failed (the vertices stay as they were).
    int32_t BuildHull();
};
