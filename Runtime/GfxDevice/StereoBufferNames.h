#pragma once
// The name ids of the built-in stereo constant buffers, as every device binds its stereo
// support with them.

#include "Runtime/GfxDevice/SinglePassStereo.h"

StereoConstantBufferIds GetBuiltinStereoConstantBufferIds();
