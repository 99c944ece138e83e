#pragma once
// Keeps transform access arrays in step with their transforms. An array that stores a
// transform's (hierarchy, index) registers that slot here under the transform's instance
// id; when the transform's entry moves (hierarchy kind 1) every registered slot gets the
// new pair, and when it is destroyed (kind 8) every slot becomes (null, 0) and the
// registrations of that transform are dropped. In both cases the array's changed flag is
// set. Main thread only.
//
// Two hierarchy systems, "kTransformAccessArrayChangeHandle" (kind 1) and
// "kTransformAccessArrayDestroyHandle" (kind 8), are registered by the transform
// registries' start-up record and unregistered at shut-down.

#include <cstdint>
#include "Runtime/Transform/TransformAccess.h"

// Where an array keeps one transform's pair, and the flag that tells the array a pair
// changed. Both must stay valid until the place is unregistered (or its transform is
// destroyed, which drops it).
struct TransformAccessArrayPlace
{
    TransformAccess* slot;
    bool* arrayChanged;
};

// Enters the place under the transform's instance id, writes the transform's current pair
// into the slot and makes its entry interesting to both systems. False (logged) when the
// transform has no instance id or no hierarchy, or the tracking is not running.
bool RegisterTransformAccessArrayPlace(Transform& transform, const TransformAccessArrayPlace& place);
// Removes the registrations of that slot under the instance id. Returns how many.
int UnregisterTransformAccessArrayPlace(int32_t instanceID, const TransformAccess* slot);
// Registered places of an instance id (diagnostics and tests).
int CountTransformAccessArrayPlaces(int32_t instanceID);

// The two system handles (-1 while the tracking is not running).
int32_t GetTransformAccessArrayChangeSystem();
int32_t GetTransformAccessArrayDestroySystem();

// Start-up and shut-down, run by the transform registries' start-up record after the
// dispatches exist and before they go.
void InitializeTransformAccessArrayTracking();
void CleanupTransformAccessArrayTracking();
