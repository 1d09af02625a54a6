// Hands the combat effects' object types (7 explosion, 8 flame spurt, 9 fire) to the object factory, so that a
// creation message for one of them makes it.
#pragma once

void RegisterEffectObjectTypes();
