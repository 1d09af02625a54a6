// Hands the object factory the makers of the game objects this library defines (type 4, vehicles), so that
// creation messages and avatar requests make them. Programs and tests that run these objects call it once.
#pragma once

void RegisterObjectTypes();
