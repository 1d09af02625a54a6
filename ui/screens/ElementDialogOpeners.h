// Installs the openers through which lifts, jumps and run markers open their info dialogs.
#pragma once

void InstallElementDialogOpeners();
