#pragma once
// The table types of the object system: the instance-id map (id -> Object*) and the
// per-type object sets (sets of Object*). Both use the open-addressing scheme of
// OpenAddressingTable.h.

#include <cstdint>
#include "Runtime/BaseClasses/OpenAddressingTable.h"

class Object;

struct InstanceIDHashTraits
{
    static uint32_t Hash(int32_t instanceID) { return JenkinsIntegerHash(static_cast<uint32_t>(instanceID)); }
    static bool Equal(int32_t a, int32_t b) { return a == b; }
    static constexpr int kStartShift = 3;
};

struct ObjectPointerHashTraits
{
    // The low 32 bits of (address x 0x5497FDB5).
    static uint32_t Hash(Object* object)
    {
        return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(object) * 0x5497FDB5ull);
    }
    static bool Equal(Object* a, Object* b) { return a == b; }
    static constexpr int kStartShift = 4;
};

typedef OpenAddressingTable<int32_t, Object*, InstanceIDHashTraits> InstanceIDMap;
typedef OpenAddressingTable<Object*, OpenAddressingNoValue, ObjectPointerHashTraits> TypeObjectSet;

// Bucket count of the process-wide instance-id map, so that loading a scene does not
// rebuild it repeatedly.
constexpr uint32_t kInstanceIDMapInitialBuckets = 65536;
// Number of per-type object sets (one per runtime type index).
constexpr uint32_t kTypeObjectSetCount = 1024;
