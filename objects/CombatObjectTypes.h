// Hands the factory the makers of the combat objects built here: creatures (type 5), pickups (6) and shields (17).
#pragma once

void RegisterCombatObjectTypes();
