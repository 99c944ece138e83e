#pragma once
// The shell's own parts behind the neighbours seam: the engine view and its surface, the view
// controllers and orientation, the splash screen and the touch module. The process entry
// installs them before the application loop starts; parts still built elsewhere keep the
// seam's "none" answers. Main thread only.

// Installs the parts as the shell's neighbours (once; a second call changes nothing).
void InstallShellParts();
