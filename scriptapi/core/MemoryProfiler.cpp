#include "scriptapi/core/MemoryProfiler.h"

#include <cstring>
#include "Platform/ScriptRuntime/Reflection.h"
#include "Platform/ScriptRuntime/Static.h"
#include "scriptapi/core/Assert.h"

namespace KelvoEngine::Profiling::Memory::Experimental
{
namespace MemoryProfilerScript
{
struct Statics
{
    managed::Ref<MemoryProfiler::CreateMetaDataHandler> createMetaData;
    managed::Ref<MemoryProfiler::SnapshotFinishedHandler> snapshotFinished;
};
managed::Static<Statics> s_MemoryProfiler;

// Writes through the array's bounds-checked indexer, so a wrong size raises instead of
// writing past the end.
class Writer
{
public:
    explicit Writer(managed::Array<uint8_t>& bytes) : m_Bytes(bytes) {}
    void WriteInt(int32_t value)
    {
        const uint32_t bits = static_cast<uint32_t>(value);
        for (int shift = 0; shift < 32; shift += 8)
            m_Bytes[m_Position++] = static_cast<uint8_t>(bits >> shift);
    }
    void WriteString(const managed::Ref<System::String>& text)
    {
        WriteInt(text->get_Length());
        for (char16_t unit : text->View())
        {
            m_Bytes[m_Position++] = static_cast<uint8_t>(unit & 0xFF);
            m_Bytes[m_Position++] = static_cast<uint8_t>(unit >> 8);
        }
    }
    void WriteBytes(const managed::Array<uint8_t>& data)
    {
        for (int32_t i = 0; i < data.get_Length(); ++i)
            m_Bytes[m_Position++] = data[i];
    }
    int32_t Position() const { return m_Position; }

private:
    managed::Array<uint8_t>& m_Bytes;
    int32_t m_Position = 0;
};
}

void MemoryProfiler::add_createMetaData(const managed::Ref<CreateMetaDataHandler>& value)
{
    managed::AddHandler(MemoryProfilerScript::s_MemoryProfiler->createMetaData, value);
}

void MemoryProfiler::remove_createMetaData(const managed::Ref<CreateMetaDataHandler>& value)
{
    managed::RemoveHandler(MemoryProfilerScript::s_MemoryProfiler->createMetaData, value);
}

void MemoryProfiler::SetSnapshotFinishedHandler(const managed::Ref<SnapshotFinishedHandler>& value)
{
    MemoryProfilerScript::s_MemoryProfiler->snapshotFinished = value;
}

managed::Ref<managed::Array<uint8_t>> MemoryProfiler::PrepareMetadata()
{
    managed::Ref<CreateMetaDataHandler> handler = MemoryProfilerScript::s_MemoryProfiler->createMetaData;
    if (handler == nullptr)
        return managed::NewArray<uint8_t>(0);
    managed::Ref<MetaData> data = managed::New<MetaData>();
    handler->Invoke(data);
    if (data->content.IsNull())
        data->content = System::String::Empty();
    if (data->platform.IsNull())
        data->platform = System::String::Empty();
    const bool withScreenshot = data->screenshot != nullptr;
    managed::Ref<managed::Array<uint8_t>> raw;
    if (withScreenshot)
    {
        raw = data->screenshot->GetRawTextureData();
        if (raw.IsNull())
            raw = managed::NewArray<uint8_t>(0);
    }
    const int32_t stringBytes = 2 * (data->content->get_Length() + data->platform->get_Length());
    const int32_t size = withScreenshot ? stringBytes + 24 + raw->get_Length() : stringBytes + 12;
    managed::Ref<managed::Array<uint8_t>> bytes = managed::NewArray<uint8_t>(size);
    MemoryProfilerScript::Writer writer(*bytes.operator->());
    writer.WriteString(data->content);
    writer.WriteString(data->platform);
    if (withScreenshot)
    {
        writer.WriteInt(raw->get_Length());
        writer.WriteBytes(*raw.operator->());
        writer.WriteInt(data->screenshot->get_width());
        writer.WriteInt(data->screenshot->get_height());
        writer.WriteInt(static_cast<int32_t>(data->screenshot->get_format()));
    }
    else
        writer.WriteInt(0);
    Assertions::Assert::AreEqual(bytes->get_Length(), writer.Position());
    return bytes;
}

void MemoryProfiler::FinalizeSnapshot(managed::Ref<System::String> path, bool result)
{
    managed::Ref<SnapshotFinishedHandler> handler = MemoryProfilerScript::s_MemoryProfiler->snapshotFinished;
    MemoryProfilerScript::s_MemoryProfiler->snapshotFinished = nullptr;
    if (handler != nullptr)
        handler->Invoke(path, result);
}
}

KELVO_REFLECT(KelvoEngine::Profiling::Memory::Experimental::MetaData)
{
    KELVO_FIELD(content);
    KELVO_FIELD(platform);
    KELVO_FIELD(screenshot);
}
KELVO_REFLECT(KelvoEngine::Profiling::Memory::Experimental::MemoryProfiler)
{
    KELVO_METHOD(PrepareMetadata).Private();
    KELVO_METHOD(FinalizeSnapshot).Private();
}
