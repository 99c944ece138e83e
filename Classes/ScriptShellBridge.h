#pragma once
// The shell's answers to the script API's iOS members (the keyboard controller, received
// notifications, the push token), installed as the engine's ScriptShellServices at start-up.
// Main thread only.

// Installs the shell's services; a second call changes nothing.
void InstallScriptShellServices();
