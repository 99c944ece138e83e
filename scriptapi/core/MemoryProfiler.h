#pragma once
// The script hooks around a memory capture (namespace KelvoEngine.Profiling.Memory.Experimental).
// Before the capture the engine calls PrepareMetadata: the create-metadata handlers fill a
// MetaData and it is serialized into bytes that travel with the snapshot. After the capture
// the engine calls FinalizeSnapshot, which hands the snapshot's path and result to the
// finished handler registered for this capture (at most once).
//
// Serialized metadata, every integer 32-bit little-endian, strings as UTF-16 code units low
// byte first without terminator: content length (characters), content, platform length,
// platform; with a screenshot its raw data length, raw data, width and height; then the
// screenshot's texture format, or 0 without one.

#include <cstdint>
#include "Platform/ClassLibrary/Delegates.h"
#include "Platform/ScriptRuntime/ScriptRuntime.h"
#include "scriptapi/core/Texture.h"

namespace KelvoEngine::Profiling::Memory::Experimental
{
class MetaData : public System::Object
{
    KELVO_CLASS(MetaData, System::Object)
public:
    managed::Ref<System::String> content;
    managed::Ref<System::String> platform;
    managed::Ref<Texture2D> screenshot; // may be null
};

class MemoryProfiler : public System::Object
{
    KELVO_CLASS(MemoryProfiler, System::Object)
public:
    using CreateMetaDataHandler = System::Action<managed::Ref<MetaData>>;
    using SnapshotFinishedHandler = System::Action<managed::Ref<System::String>, bool>;

    // Handlers filling the metadata of every capture, oldest first.
    static void add_createMetaData(const managed::Ref<CreateMetaDataHandler>& value);
    static void remove_createMetaData(const managed::Ref<CreateMetaDataHandler>& value);
    // The handler told about the next capture's end (replaces the one set before).
    static void SetSnapshotFinishedHandler(const managed::Ref<SnapshotFinishedHandler>& value);

    // ---- entries the engine calls by name
    // Without a create-metadata handler an empty array; else the serialized metadata.
    static managed::Ref<managed::Array<uint8_t>> PrepareMetadata();
    // Takes the finished handler out of its slot first, then calls it (if one was set).
    static void FinalizeSnapshot(managed::Ref<System::String> path, bool result);
};
}
