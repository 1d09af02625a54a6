// Hands the factory the makers of the combat objects built here: creatures (type 5), pickups (6), mortar shells
// (10), bullets (11), missiles (12), mines (13), shields (17) and turrets (18).
#pragma once

void RegisterCombatObjectTypes();
