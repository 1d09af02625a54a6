// Installs the openers through which guests, lifts, jumps and run markers open their info dialogs.
#pragma once

void InstallElementDialogOpeners();
