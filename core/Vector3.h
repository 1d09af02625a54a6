// Interim: the smallest point and box records the world needs until the math library lands.
#pragma once
struct TVector3 { float x = 0, y = 0, z = 0; };
