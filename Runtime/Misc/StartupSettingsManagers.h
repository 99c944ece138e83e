#pragma once
// The two settings managers that start-up loads early (slots 6 and 11 of the manager table).
// Their classes belong to the rendering code; this header keeps the start-up code's include.

#include "Runtime/Graphics/GraphicsSettings.h"
#include "Runtime/Graphics/QualitySettings.h"
