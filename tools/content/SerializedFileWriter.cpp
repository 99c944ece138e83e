#include "tools/content/SerializedFileWriter.h"

#include <bit>
#include <cstring>
#include "Runtime/BaseClasses/ClassIDs.h"
#include "Runtime/Utilities/KelvoVersion.h"
#include "serialize/SerializedFile.h"
#include "serialize/TypeTree.h"

namespace SerializedFileWriterDetail
{
constexpr uint32_t kHeaderSize = 20;
constexpr uint8_t kLittleEndian = 0;
constexpr uint8_t kTypeTreesPresent = 1;
constexpr uint8_t kNotStripped = 0;
// External entries: the builder records no asset GUID and no asset kind.
constexpr int32_t kExternalAssetType = 0;

// Little-endian appends (the reader takes little-endian as its own order).
void PutBytes(std::vector<uint8_t>& out, const void* data, size_t size)
{
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    out.insert(out.end(), bytes, bytes + size);
}

template<class T>
void Put(std::vector<uint8_t>& out, T value)
{
    static_assert(std::endian::native == std::endian::little, "the writer lays out little-endian files on a little-endian machine");
    PutBytes(out, &value, sizeof(T));
}

void PutString(std::vector<uint8_t>& out, const char* text)
{
    PutBytes(out, text, std::strlen(text) + 1);
}

void PutHash(std::vector<uint8_t>& out, const Hash128& hash)
{
    for (uint32_t word : hash.hashData.u32)
        Put(out, word);
}

void PutBigEndian32(std::vector<uint8_t>& out, uint32_t value)
{
    const uint8_t bytes[4] = {uint8_t(value >> 24), uint8_t(value >> 16), uint8_t(value >> 8), uint8_t(value)};
    PutBytes(out, bytes, 4);
}

// Zero bytes up to a multiple of `alignment` counted from the start of `out`.
void PadTo(std::vector<uint8_t>& out, size_t alignment)
{
    while (out.size() % alignment != 0)
        out.push_back(0);
}

bool HasScriptID(int32_t classID, int16_t scriptTypeIndex)
{
    return classID == -1 || classID == kClassIDMonoBehaviour || scriptTypeIndex >= 0;
}
}

std::vector<uint8_t> SerializedFileWriter::StoreFlat(const TypeTree& tree)
{
    using namespace SerializedFileWriterDetail;
    std::vector<uint8_t> out;
    const dynamic_array<TypeTreeNode>& nodes = tree.GetNodes();
    const dynamic_array<char>& strings = tree.GetLocalStrings();
    Put(out, static_cast<uint32_t>(nodes.size()));
    Put(out, static_cast<uint32_t>(strings.size()));
    // The node record is the stored record; on this machine its byte order is the file's.
    if (!nodes.empty())
        PutBytes(out, nodes.data(), nodes.size() * sizeof(TypeTreeNode));
    if (!strings.empty())
        PutBytes(out, strings.data(), strings.size());
    return out;
}

uint32_t SerializedFileWriter::FindOrAddType(int32_t classID, int16_t scriptTypeIndex, const Hash128& scriptID, const TypeTree& tree)
{
    std::vector<uint8_t> stored = StoreFlat(tree);
    for (size_t i = 0; i < m_Types.size(); ++i)
    {
        const Type& t = m_Types[i];
        if (t.classID == classID && t.scriptTypeIndex == scriptTypeIndex && t.storedTree == stored)
            return static_cast<uint32_t>(i);
    }
    Type added;
    added.classID = classID;
    added.scriptTypeIndex = scriptTypeIndex;
    added.scriptID = scriptID;
    added.typeHash = ComputeHash128(stored.data(), stored.size());
    added.storedTree = std::move(stored);
    m_Types.push_back(std::move(added));
    return static_cast<uint32_t>(m_Types.size() - 1);
}

int16_t SerializedFileWriter::FindOrAddScriptType(int32_t localFileIndex, int64_t pathID)
{
    for (size_t i = 0; i < m_ScriptTypes.size(); ++i)
    {
        if (m_ScriptTypes[i].localFileIndex == localFileIndex && m_ScriptTypes[i].pathID == pathID)
            return static_cast<int16_t>(i);
    }
    m_ScriptTypes.push_back(ScriptType{localFileIndex, pathID});
    return static_cast<int16_t>(m_ScriptTypes.size() - 1);
}

void SerializedFileWriter::AddExternal(const std::string& path)
{
    m_Externals.push_back(path);
}

bool SerializedFileWriter::AddObject(int64_t pathID, uint32_t typeIndex, const uint8_t* data, size_t size)
{
    if (!m_Objects.empty() && pathID <= m_Objects.back().pathID)
        return false;
    if (typeIndex >= m_Types.size())
        return false;
    ObjectEntry entry;
    entry.pathID = pathID;
    entry.typeIndex = typeIndex;
    entry.data.assign(data, data + size);
    m_Objects.push_back(std::move(entry));
    return true;
}

std::vector<uint8_t> SerializedFileWriter::WriteMetadata(const std::vector<uint32_t>& objectStarts) const
{
    using namespace SerializedFileWriterDetail;
    std::vector<uint8_t> md;
    PutString(md, kKelvoVersionString);
    Put(md, kSerializedFileTargetPlatform);
    Put(md, kTypeTreesPresent);

    Put(md, static_cast<int32_t>(m_Types.size()));
    for (const Type& t : m_Types)
    {
        Put(md, t.classID);
        Put(md, kNotStripped);
        Put(md, t.scriptTypeIndex);
        if (HasScriptID(t.classID, t.scriptTypeIndex))
            PutHash(md, t.scriptID);
        PutHash(md, t.typeHash);
        PutBytes(md, t.storedTree.data(), t.storedTree.size());
    }

    Put(md, static_cast<int32_t>(m_Objects.size()));
    for (size_t i = 0; i < m_Objects.size(); ++i)
    {
        const ObjectEntry& o = m_Objects[i];
        PadTo(md, 4);
        Put(md, o.pathID);
        Put(md, objectStarts[i]);
        Put(md, static_cast<uint32_t>(o.data.size()));
        Put(md, o.typeIndex);
    }

    Put(md, static_cast<int32_t>(m_ScriptTypes.size()));
    for (const ScriptType& s : m_ScriptTypes)
    {
        Put(md, s.localFileIndex);
        PadTo(md, 4);
        Put(md, s.pathID);
    }

    Put(md, static_cast<int32_t>(m_Externals.size()));
    for (const std::string& path : m_Externals)
    {
        PutString(md, "");
        PutHash(md, Hash128());
        Put(md, kExternalAssetType);
        PutString(md, path.c_str());
    }
    // No user information.
    PutString(md, "");
    return md;
}

std::vector<uint8_t> SerializedFileWriter::Write() const
{
    using namespace SerializedFileWriterDetail;
    std::vector<uint8_t> data;
    std::vector<uint32_t> starts;
    for (const ObjectEntry& o : m_Objects)
    {
        PadTo(data, kObjectAlignment);
        starts.push_back(static_cast<uint32_t>(data.size()));
        data.insert(data.end(), o.data.begin(), o.data.end());
    }
    const std::vector<uint8_t> md = WriteMetadata(starts);
    const size_t unaligned = kHeaderSize + md.size();
    const size_t dataOffset = (unaligned + kDataOffsetAlignment - 1) / kDataOffsetAlignment * kDataOffsetAlignment;

    std::vector<uint8_t> file;
    PutBigEndian32(file, static_cast<uint32_t>(md.size()));
    PutBigEndian32(file, static_cast<uint32_t>(dataOffset + data.size()));
    PutBigEndian32(file, static_cast<uint32_t>(kVersion));
    PutBigEndian32(file, static_cast<uint32_t>(dataOffset));
    const uint8_t endianAndReserved[4] = {kLittleEndian, 0, 0, 0};
    PutBytes(file, endianAndReserved, 4);
    file.insert(file.end(), md.begin(), md.end());
    file.resize(dataOffset, 0);
    file.insert(file.end(), data.begin(), data.end());
    return file;
}
