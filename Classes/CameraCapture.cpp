#include "Classes/CameraCapture.h"

int32_t GetCameraCaptureDeviceCount()
{
    return 0;
}

void* OpenCameraCapture(int32_t, int32_t, int32_t, int32_t)
{
    return nullptr;
}

void CloseCameraCapture(void*) {}
void StartCameraCapture(void*) {}
void PauseCameraCapture(void*) {}
void StopCameraCapture(void*) {}

bool IsCameraCapturePlaying(const void*)
{
    return false;
}

void GetCameraCaptureFrameSize(const void*, int32_t&, int32_t&) {}

int32_t GetCameraCaptureVideoRotationAngle(const void*)
{
    return 0;
}

bool IsCameraCaptureVerticallyMirrored(const void*)
{
    return false;
}

bool DidCameraCaptureUpdateThisFrame(const void*)
{
    return false;
}
