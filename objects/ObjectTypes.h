// Hands the object factory the makers of every game object this library defines: vehicles (type 4) here, the
// combat objects and the effects through their own registrations, so that creation messages and avatar requests
// make them. Programs and tests that run these objects call it once.
#pragma once

void RegisterObjectTypes();
