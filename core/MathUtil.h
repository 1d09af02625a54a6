// Free geometric helpers, frame blends and random draws shared by the intersection queries and the game code.
#pragma once

#include "core/Matrix.h"
#include "core/Matrix4.h"
#include "core/Orientation.h"
#include "core/Vector2.h"
#include "core/Vector3.h"
#include "core/Vector4.h"

// The largest float: "no hit" and "no crossing" in the parameters below.
constexpr float MATH_NO_HIT = 3.4028235e38f;

// lo when v is not >= lo (also for NaN), hi when v > hi, else v.
float ClampFloat(float v, float lo, float hi);
// True when value lies between a and b inclusive, in either order.
bool IsBetween(float value, float a, float b);
// plane.x * p.x + plane.y * p.y + plane.z * p.z + plane.w.
float PlaneDistance(const TVector3& p, const TVector4& plane);
// p0 + u (p1 - p0) + v (p2 - p0).
TVector3& ParallelogramPoint(TVector3& out, const TVector2& uv, const TVector3& p0, const TVector3& p1,
                             const TVector3& p2);
// Angle between two vectors in radians; 0 when either has length 0.
float AngleBetween(const TVector3& u, const TVector3& v);
// The largest of the angles between the X, Y and Z axes of two frames.
float MaxAxisAngle(const COrientation& a, const COrientation& b);
// ((b - a) . (p - a)) / |b - a|^2, 0 for a zero segment; not clamped.
float LineParameter(const TVector3& a, const TVector3& b, const TVector3& p);
// (d . v) / |d|^2, 0 for a zero d.
float ProjectionRatio(const TVector3& d, const TVector3& v);
TVector3& ClosestPointOnLine(TVector3& out, const TVector3& a, const TVector3& b, const TVector3& p);
TVector3& ClosestPointOnSegment(TVector3& out, const TVector3& a, const TVector3& b, const TVector3& p);
TVector2& ClosestPointOnSegment2D(TVector2& out, const TVector2& a, const TVector2& b, const TVector2& p);
// Whether p lies in the prism over the triangle along n; edges count as inside, either winding works.
bool PointInTriangle(const TVector3& p, const TVector3& q0, const TVector3& q1, const TVector3& q2, const TVector3& n);
bool IsClockwise2D(float x0, float y0, float x1, float y1, float x2, float y2);
// Crossing of segments p0-p1 and q0-q1: s along p, t along q, out the point; parallel gives s = t = MATH_NO_HIT.
bool SegmentsCross2D(const TVector2& p0, const TVector2& p1, const TVector2& q0, const TVector2& q1, TVector2& out,
                     float& s, float& t);
// Parameter at which the segment enters the sphere (0 when it starts inside), MATH_NO_HIT for a miss.
float SegmentSphereEntry(const TVector3& start, const TVector3& end, const TVector3& centre, float radius);

// Child frame given as axes and offset in frame's space, expressed in frame's parent space.
COrientation& ComposeFrames(const COrientation& frame, const TMatrix& localAxes, const TVector3& localOffset,
                            COrientation& out);
COrientation& ComposeFrames(const COrientation& frame, const COrientation& child, COrientation& out);
// out = p . M, all four components, no division by w.
TVector4 TransformPoint4(const TVector4& p, const TMatrix4& m);
// The point (w = 1) through M, the first three components.
TVector3 TransformPoint4(const TVector3& p, const TMatrix4& m);
// Translation blended linearly, rotation through quaternions; the last column is (0, 0, 0, 1).
TMatrix4& InterpolateMatrix4(TMatrix4& out, const TMatrix4& a, const TMatrix4& b, float t);
// Rotation blended through quaternions; the translation is b's.
TMatrix4& InterpolateRotation4(TMatrix4& out, const TMatrix4& a, const TMatrix4& b, float t);

// Draws from GameRand(). a + rand() mod (b - a) as a floating value; a without drawing when a == b.
double RandomRange(int a, int b);
// In [-x, x]: the sign from the parity of one draw, the magnitude from a second.
double RandomSymmetric(double x);
// A unit vector from two draws.
TVector3& RandomDirection(TVector3& out);
