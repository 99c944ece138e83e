#pragma once
// The engine's native services for the iOS shell. The OpenGL ES device reaches the context
// services and the present callback through GLESShellServices (installed by
// InstallEngineServices; one function per pair of names: CreateMasterGraphicsContextGLES is
// InitMasterContextGLES, MakeMasterGraphicsContextCurrentGLES is MakeMainContextCurrentGLES,
// and so on); the shell calls the player-setting getters; the advertising-identifier request
// asks FillAdvertisingIdentifier. Only two context references are kept (master and main,
// never released); the back-buffer blitter is one process-wide record.
//
// The context services run on the thread that drives the OpenGL ES device; the rest on the
// main thread.

#include <cstdint>
#include "Runtime/GfxDevice/KelvoFrameStats.h"
#include "Runtime/Utilities/CoreString.h"

class EAGLContext;
struct BackbufferBlitter;

// ---- OpenGL ES context services
// Keeps the master context, lets the main display make its surface, keeps the main display's
// context (asking twice), makes it current (none allowed), updates the implicit camera
// aspects and zeroes the blitter. Answers whether a master context exists; without one every
// step still runs.
bool InitMasterContextGLES(int32_t requestedLevel);
// Always true.
bool IsContextValidGLES();
// Always true; the context never has to be recreated here.
bool CheckContextResetGLES(bool& mustRecreate);
// Makes the kept main context current (fetched while none is kept; none allowed); always true.
bool MakeMainContextCurrentGLES();
void ClearCurrentContextGLES();
EAGLContext* GetCurrentContextGLES();
EAGLContext* GetMasterContextGLES();
// The blitter, built on first use with sRGB conversion when the colour space is linear and
// the device writes sRGB; later requests keep that flag.
BackbufferBlitter& GetBackbufferBlitterGLES();
void ReleaseBackbufferBlitterGLES();
// Fills a KelvoFrameStats from the device's counters and hands it to the shell's present.
void PresentCallbackGLES();

// ---- player settings
uint8_t GetHideHomeButton();
int32_t GetDeferSystemGesturesMode();

// ---- script API services
// From the main thread the process ends (ReportManagedExceptionAndCrash); elsewhere nothing.
void EndProcessOnUnhandledScriptException(const char* typeName, const char* message, const char* stackTrace);

// ---- advertising identifier
// The system's identifier (empty without the framework) and the tracking flag; always true.
bool FillAdvertisingIdentifier(core::string& identifier, bool& trackingEnabled);

// Installs the services: the OpenGL ES device's shell services and the advertising query.
void InstallEngineServices();

// ---- public for tests
// Forgets the two context references and zeroes the blitter record (without releasing it).
void ResetEngineServicesForTests();
