#include "serialize/SerializedFile.h"

#include <algorithm>
#include <cstring>
#include <utility>
#include "Runtime/BaseClasses/ClassIDs.h"
#include "Runtime/BaseClasses/RuntimeTypeRegistry.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Utilities/KelvoVersion.h"
#include "Runtime/Utilities/Word.h"
#include "serialize/AfterLoadQueue.h"
#include "serialize/SwapEndianBytes.h"

namespace SerializedFileDetail
{
constexpr uint32_t kHeaderSize = 20;
constexpr int32_t kScriptedLayoutClassID = 0x7C90B5B3;
constexpr int64_t kDefaultResourcesTerrainScript = 12000;
const char* const kDefaultResourcesPath = "library/kelvo default resources";
constexpr GUID kDefaultResourcesGUID(0, 0, 14, 0);

constinit RTTI g_FormerClassIDsAttributeIdentity;
constinit RTTI g_FormerClassIDAttributeIdentity;

// (former id, current id), sorted by former id; null until built.
typedef std::pair<int32_t, int32_t> FormerClassID;
dynamic_array<FormerClassID>* g_FormerClassIDs = nullptr;

// A moving cursor over the metadata block; every read is bounded by its end.
template<bool kSwap>
struct MetadataCursor
{
    const uint8_t* begin;
    const uint8_t* cursor;
    const uint8_t* end;

    size_t Left() const { return static_cast<size_t>(end - cursor); }

    template<class T>
    bool Read(T& value)
    {
        if (Left() < sizeof(T))
            return false;
        std::memcpy(&value, cursor, sizeof(T));
        cursor += sizeof(T);
        if constexpr (kSwap)
            SwapEndianBytes(value);
        return true;
    }

    // Up to a NUL (consumed) or the end of the block.
    void ReadString(core::string* out)
    {
        const uint8_t* nul = static_cast<const uint8_t*>(std::memchr(cursor, 0, Left()));
        const uint8_t* stop = nul != nullptr ? nul : end;
        if (out != nullptr)
            out->assign(reinterpret_cast<const char*>(cursor), static_cast<size_t>(stop - cursor));
        cursor = nul != nullptr ? nul + 1 : end;
    }

    // Zero bytes up to the next multiple of 4 from the start of the metadata.
    bool Align()
    {
        const size_t padding = (4 - static_cast<size_t>(cursor - begin) % 4) % 4;
        if (Left() < padding)
            return false;
        cursor += padding;
        return true;
    }

    bool ReadWords(uint32_t (&words)[4])
    {
        for (uint32_t& w : words)
        {
            if (!Read(w))
                return false;
        }
        return true;
    }
};

// A count that could not fit into what is left of the metadata is damaged.
bool CountFits(int32_t count, size_t minimumEntryBytes, size_t left)
{
    return count >= 0 && static_cast<uint64_t>(count) * minimumEntryBytes <= left;
}

size_t MinimumTypeEntryBytes(int32_t version)
{
    return 4 + (version >= 16 ? 1 : 0) + (version >= 17 ? 2 : 0) + (version >= 13 ? 16 : 0);
}

size_t MinimumObjectEntryBytes(int32_t version)
{
    size_t bytes = (version >= 14 ? 8 : 4) + 12;
    if (version <= 15)
        bytes += 2;
    if (version <= 10)
        bytes += 2;
    if (version >= 11 && version <= 16)
        bytes += 2;
    if (version == 15 || version == 16)
        bytes += 1;
    return bytes;
}

size_t MinimumExternalEntryBytes(int32_t version)
{
    return 1 + (version >= 6 ? 1 : 0) + (version >= 5 ? 20 : 0);
}

uint32_t ReadBigEndian32(const uint8_t* p)
{
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}

// The last type index recorded for a raw class id (versions up to 15), or 0.
uint32_t LookUpRawClassID(const dynamic_array<std::pair<int32_t, uint32_t>>& sorted, int32_t rawClassID)
{
    const std::pair<int32_t, uint32_t>* upper = std::upper_bound(sorted.begin(), sorted.end(), rawClassID,
        [](int32_t id, const std::pair<int32_t, uint32_t>& e) { return id < e.first; });
    if (upper == sorted.begin() || (upper - 1)->first != rawClassID)
        return 0;
    return (upper - 1)->second;
}
}

int32_t SerializedType::GetClassID() const
{
    return m_Type != nullptr ? m_Type->persistentClassID : -1;
}

// ---------------------------------------------------------------------------------------

SerializedFile::SerializedFile(MemLabelId label)
    : m_Types(label)
    , m_Label(label)
    , m_SceneValue(kInitialSceneValue)
    , m_ReadOffset(0)
    , m_ReadEnd(0)
    , m_Objects(label)
    , m_SwapEndianess(false)
    , m_KeepLoaded(false)
    , m_LoadedAsStream(false)
    , m_HasTypeTrees(false)
    , m_ReportedUnreadable(false)
    , m_Options(0)
    , m_TargetPlatform(-2)
    , m_FormatVersion(0)
    , m_ScriptTypes(label)
    , m_Externals(label)
    , m_Reader(nullptr)
    , m_RefCount(1)
{
}

SerializedFile::~SerializedFile()
{
    if (m_Reader != nullptr)
        KELVO_DELETE(m_Reader, m_Label);
    m_ResourceImages.DestroyAll();
    ClearTables();
}

SerializedFile* CreateSerializedFile(MemLabelId label)
{
    return KELVO_NEW(SerializedFile, label)(label);
}

void SerializedFile::Release()
{
    if (m_RefCount.fetch_sub(1, std::memory_order_acq_rel) != 1)
        return;
    const MemLabelId label = m_Label;
    this->~SerializedFile();
    KELVO_FREE(label, this);
}

void SerializedFile::ClearTables()
{
    for (SerializedType& t : m_Types)
    {
        if (t.m_OldType != nullptr)
            KELVO_DELETE(t.m_OldType, kMemTypeTree);
    }
    m_Types.clear_dealloc();
    m_Objects.clear_dealloc();
    m_ScriptTypes.clear_dealloc();
    m_Externals.clear_dealloc();
}

core::string SerializedFile::GetPathName() const
{
    return m_Reader != nullptr ? m_Reader->GetPathName() : core::string();
}

void SerializedFile::LogDamaged(const char* reason)
{
    ErrorStringMsg("The serialized file '%s' is damaged: %s.", GetPathName().c_str(), reason);
}

// ---------------------------------------------------------------------------------------
// Opening

int32_t SerializedFile::OpenForReading(const core::string& path, const ResourceImageGroup* resourceImages, uint32_t options, uint32_t readOffset, int64_t readEnd)
{
    using namespace SerializedFileDetail;
    m_ReadOffset = readOffset;
    if (m_Reader != nullptr)
        KELVO_DELETE(m_Reader, m_Label);
    ClearTables();
    m_Reader = KELVO_NEW(FileCacherRead, m_Label)(m_Label, path, kReaderBlockSize, 0);
    // The images belong to the file from here on, whatever the outcome.
    m_ResourceImages.DestroyAll();
    if (resourceImages != nullptr)
        m_ResourceImages = *resourceImages;

    const uint64_t length = m_Reader->GetFileLength64();
    int32_t result;
    if (length > kSerializedFileMaximumLength)
        result = kSerializedFileTooLarge;
    else
    {
        // A read end past the file would only read zeros: the file ends where it ends.
        m_ReadEnd = readEnd < 0 || static_cast<uint64_t>(readEnd) > length ? length : static_cast<uint64_t>(readEnd);
        m_Options = options | kSerializedFileAlwaysOption;
        result = ParseHeader();
        if (result == kSerializedFileOpened)
            return result;
    }

    ClearTables();
    switch (result)
    {
        case kSerializedFileTooLarge:
        {
            const uint64_t maximum = kSerializedFileMaximumLength + 1;
            ErrorStringMsg("Serialized file size of %s (%llu bytes) exceeds maximum. File name: '%s'.  Serialized files over %s (%llu bytes) cannot be loaded by the player.  Some likely ways to reduce this are utilizing asset bundles, re-balancing asset locations, or limiting their serialized size e.g. limiting the maximum texture sizes.",
                FormatBytes(static_cast<int64_t>(length)).c_str(), static_cast<unsigned long long>(length), path.c_str(),
                FormatBytes(static_cast<int64_t>(maximum)).c_str(), static_cast<unsigned long long>(maximum));
            break;
        }
        case kSerializedFileNewerVersion:
            ErrorStringMsg("Failed to load '%s' because it was serialized with a newer version of Kelvo. (Has a higher SerializedFile version)", path.c_str());
            break;
        default:
            ErrorStringMsg("Unknown error occurred while loading '%s'.", path.c_str());
            break;
    }
    return result;
}

int32_t SerializedFile::ParseHeader()
{
    using namespace SerializedFileDetail;
    if (m_Reader == nullptr || m_ReadOffset > m_ReadEnd || m_ReadEnd - m_ReadOffset < kHeaderSize)
        return kSerializedFileInvalid;
    uint8_t header[kHeaderSize];
    m_Reader->DirectRead(header, m_ReadOffset, kHeaderSize);
    const uint32_t metadataSize = ReadBigEndian32(header);
    const uint32_t fileSize = ReadBigEndian32(header + 4);
    const uint32_t version = ReadBigEndian32(header + 8);
    uint32_t dataOffset = ReadBigEndian32(header + 12);
    if (metadataSize == 0xFFFFFFFFu || version == 1)
        return kSerializedFileInvalid;
    if (version > static_cast<uint32_t>(kSerializedFileNewestVersion))
        return kSerializedFileNewerVersion;
    m_FormatVersion = static_cast<int32_t>(version);

    const uint64_t available = m_ReadEnd - m_ReadOffset;
    uint8_t endianess;
    uint64_t metadataStart;
    uint32_t metadataLength;
    uint64_t dataEnd;
    if (version >= 9)
    {
        if (dataOffset > fileSize || fileSize == 0 || fileSize == 0xFFFFFFFFu)
            return kSerializedFileInvalid;
        if (fileSize > available)
        {
            ErrorStringMsg("The serialized file '%s' is truncated: its header gives a size of %u bytes but only %llu bytes are there.",
                GetPathName().c_str(), fileSize, static_cast<unsigned long long>(available));
            return kSerializedFileInvalid;
        }
        if (static_cast<uint64_t>(kHeaderSize) + metadataSize > fileSize)
        {
            LogDamaged("its metadata does not fit into the file");
            return kSerializedFileInvalid;
        }
        endianess = header[16];
        metadataStart = kHeaderSize;
        metadataLength = metadataSize;
        dataEnd = fileSize;
    }
    else
    {
        if (metadataSize == 0 || metadataSize > fileSize)
            return kSerializedFileInvalid;
        if (fileSize > available)
        {
            ErrorStringMsg("The serialized file '%s' is truncated: its header gives a size of %u bytes but only %llu bytes are there.",
                GetPathName().c_str(), fileSize, static_cast<unsigned long long>(available));
            return kSerializedFileInvalid;
        }
        m_Reader->DirectRead(&endianess, m_ReadOffset + static_cast<uint64_t>(fileSize - metadataSize), 1);
        metadataStart = static_cast<uint64_t>(fileSize - metadataSize) + 1;
        metadataLength = metadataSize - 1;
        dataOffset = 0;
        dataEnd = fileSize - metadataSize;
    }
    if (endianess > 1)
        return kSerializedFileInvalid;
    m_SwapEndianess = endianess != 0;

    uint8_t* metadata = static_cast<uint8_t*>(KELVO_MALLOC(kMemSerialization, metadataLength > 0 ? metadataLength : 1));
    m_Reader->DirectRead(metadata, m_ReadOffset + metadataStart, metadataLength);
    const bool parsed = m_SwapEndianess ? ParseMetadataSwapped(static_cast<int32_t>(version), dataOffset, metadata, metadataLength, dataEnd)
                                        : ParseMetadata(static_cast<int32_t>(version), dataOffset, metadata, metadataLength, dataEnd);
    KELVO_FREE(kMemSerialization, metadata);
    if (!parsed)
        return kSerializedFileInvalid;
    RetypeObjectsAfterLoad();
    return kSerializedFileOpened;
}

bool SerializedFile::ParseMetadata(int32_t version, uint32_t dataOffset, const uint8_t* metadata, size_t size, uint64_t dataEnd)
{
    return ParseMetadataImpl<false>(version, dataOffset, metadata, size, dataEnd);
}

bool SerializedFile::ParseMetadataSwapped(int32_t version, uint32_t dataOffset, const uint8_t* metadata, size_t size, uint64_t dataEnd)
{
    return ParseMetadataImpl<true>(version, dataOffset, metadata, size, dataEnd);
}

bool SerializedFile::ParseTypeEntry(SerializedType& entry, int32_t version, bool typeTreesPresent, const uint8_t*& cursor, const uint8_t* end, int32_t& rawClassID)
{
    return ParseTypeEntryImpl<false>(entry, version, typeTreesPresent, cursor, end, rawClassID);
}

bool SerializedFile::ParseTypeEntrySwapped(SerializedType& entry, int32_t version, bool typeTreesPresent, const uint8_t*& cursor, const uint8_t* end, int32_t& rawClassID)
{
    return ParseTypeEntryImpl<true>(entry, version, typeTreesPresent, cursor, end, rawClassID);
}

template<bool kSwap>
bool SerializedFile::ParseTypeEntryImpl(SerializedType& entry, int32_t version, bool typeTreesPresent, const uint8_t*& cursor, const uint8_t* end, int32_t& rawClassID)
{
    SerializedFileDetail::MetadataCursor<kSwap> c{cursor, cursor, end};
    int32_t classID = 0;
    if (!c.Read(classID))
        return false;
    if (version >= 16)
    {
        if (!c.Read(entry.m_IsStrippedType))
            return false;
    }
    else
    {
        rawClassID = classID;
        entry.m_IsStrippedType = 0;
        entry.m_ScriptTypeIndex = -1;
        if (classID < 0)
            classID = -1;
    }
    entry.m_Type = FindRuntimeTypeByClassId(classID);
    if (version >= 17 && !c.Read(entry.m_ScriptTypeIndex))
        return false;
    if (version >= 13)
    {
        if (classID == -1 || classID == kClassIDMonoBehaviour || entry.m_ScriptTypeIndex >= 0)
        {
            if (!c.ReadWords(entry.m_ScriptID.hashData.u32))
                return false;
        }
        else if (classID == SerializedFileDetail::kScriptedLayoutClassID)
            entry.m_LayoutState = kLayoutDifferent;
        if (!c.ReadWords(entry.m_TypeHash.hashData.u32))
            return false;
    }
    if (typeTreesPresent)
    {
        TypeTree* tree = KELVO_NEW(TypeTree, kMemTypeTree)(kMemTypeTree);
        if (!tree->ReadStored(c.cursor, end, version, kSwap))
        {
            KELVO_DELETE(tree, kMemTypeTree);
            return false;
        }
        entry.m_OldType = tree;
    }
    cursor = c.cursor;
    return true;
}

template<bool kSwap>
bool SerializedFile::ParseMetadataImpl(int32_t version, uint32_t dataOffset, const uint8_t* metadata, size_t size, uint64_t dataEnd)
{
    using namespace SerializedFileDetail;
    MetadataCursor<kSwap> c{metadata, metadata, metadata + size};
    ClearTables();

    // 1. Engine version, target platform, type trees.
    m_EngineVersion.clear();
    m_HasTypeTrees = true;
    if (version >= 7)
        c.ReadString(&m_EngineVersion);
    if (version >= 8)
    {
        if (!c.Read(m_TargetPlatform))
            return false;
        if (m_TargetPlatform != kSerializedFileTargetPlatform)
        {
            ErrorStringMsg("The file can not be loaded because it was created for another build target that is not compatible with this platform.\nPlease make sure to build AssetBundles using the build target platform that it is used by.\nFile's Build target is: %d\n", m_TargetPlatform);
            return false;
        }
    }
    if (version >= 13)
    {
        uint8_t present = 0;
        if (!c.Read(present))
            return false;
        m_HasTypeTrees = present != 0;
    }

    // 2-3. Types.
    int32_t typeCount = 0;
    if (!c.Read(typeCount))
        return false;
    if (version <= 15 && typeCount <= 0)
    {
        ErrorString("Unable to load type information from this file.");
        return false;
    }
    if (!CountFits(typeCount, MinimumTypeEntryBytes(version), c.Left()))
    {
        LogDamaged("its type count exceeds its metadata");
        return false;
    }
    m_Types.resize(static_cast<size_t>(typeCount));
    dynamic_array<std::pair<int32_t, uint32_t>> rawClassIDs(kMemTempAlloc);
    if (version <= 15)
        rawClassIDs.reserve(static_cast<size_t>(typeCount));
    for (int32_t i = 0; i < typeCount; ++i)
    {
        int32_t raw = 0;
        if (!ParseTypeEntryImpl<kSwap>(m_Types[i], version, m_HasTypeTrees, c.cursor, c.end, raw))
            return false;
        if (version <= 15)
            rawClassIDs.push_back(std::make_pair(raw, static_cast<uint32_t>(i)));
    }
    // Equal ids keep their file order, so the last one of a run is the later entry.
    std::stable_sort(rawClassIDs.begin(), rawClassIDs.end(),
        [](const std::pair<int32_t, uint32_t>& a, const std::pair<int32_t, uint32_t>& b) { return a.first < b.first; });

    // 4. Objects.
    if (version >= 7 && version <= 13)
    {
        int32_t reserved = 0;
        if (!c.Read(reserved))
            return false;
    }
    int32_t objectCount = 0;
    if (!c.Read(objectCount))
        return false;
    if (!CountFits(objectCount, MinimumObjectEntryBytes(version), c.Left()))
    {
        LogDamaged("its object count exceeds its metadata");
        return false;
    }
    m_Objects.reserve(static_cast<size_t>(objectCount));

    // 5. One seen flag per type entry (entries added meanwhile start unseen).
    dynamic_array<uint8_t> seen(kMemTempAlloc);
    seen.resize_initialized(m_Types.size(), version >= 17 ? 1 : 0);
    for (int32_t i = 0; i < objectCount; ++i)
    {
        SerializedObjectInfo info{0, 0, 0, 0};
        if (version >= 14)
        {
            if (!c.Align() || !c.Read(info.pathID))
                return false;
        }
        else
        {
            int32_t pathID = 0;
            if (!c.Read(pathID))
                return false;
            info.pathID = pathID;
        }
        uint32_t rawType = 0;
        if (!c.Read(info.byteStart) || !c.Read(info.byteSize) || !c.Read(rawType))
            return false;
        int16_t objectClassID = -1;
        if (version <= 15 && !c.Read(objectClassID))
            return false;
        if (version <= 10)
        {
            uint16_t reserved = 0;
            if (!c.Read(reserved))
                return false;
        }
        int16_t scriptTypeIndex = -1;
        if (version >= 11 && version <= 16 && !c.Read(scriptTypeIndex))
            return false;
        uint8_t stripped = 0;
        if ((version == 15 || version == 16) && !c.Read(stripped))
            return false;

        // Lookups by binary search need the table in ascending order of unique path ids.
        if (!m_Objects.empty() && info.pathID <= m_Objects.back().pathID)
        {
            ErrorStringMsg("The serialized file '%s' is damaged: its object table is not sorted by path id (%lld follows %lld).",
                GetPathName().c_str(), static_cast<long long>(info.pathID), static_cast<long long>(m_Objects.back().pathID));
            return false;
        }

        // 5.1 The type entry of the object.
        uint32_t typeIndex;
        if (version <= 15)
        {
            typeIndex = LookUpRawClassID(rawClassIDs, static_cast<int32_t>(rawType));
            SerializedType& t = m_Types[typeIndex];
            if (t.m_Type == nullptr || t.GetClassID() == -1)
            {
                t.m_Type = FindRuntimeTypeByClassId(objectClassID);
                t.m_LayoutCheckAllowed = 0;
            }
            else if (t.GetClassID() != objectClassID)
            {
                typeIndex = FindOrAddType(FindRuntimeTypeByClassId(objectClassID), stripped, scriptTypeIndex, static_cast<int32_t>(typeIndex));
                m_Types[typeIndex].m_LayoutCheckAllowed = 0;
            }
        }
        else
        {
            if (rawType >= m_Types.size())
            {
                LogDamaged("an object names a type that the file does not have");
                return false;
            }
            typeIndex = rawType;
        }

        // 5.2 / 5.5 The object's bytes lie inside the data region.
        const uint64_t start = static_cast<uint64_t>(dataOffset) + info.byteStart;
        if (start > 0xFFFFFFFFull || start + info.byteSize > 0xFFFFFFFFull || start + info.byteSize > dataEnd)
            return false;
        info.byteStart = static_cast<uint32_t>(start);

        // 5.3 Old script objects keep their script reference in their data.
        if (version <= 10 && m_Types[typeIndex].GetClassID() == kClassIDMonoBehaviour)
        {
            ScriptTypeReference script;
            if (!ExtractScriptReference(m_Types[typeIndex], info, script))
            {
                ErrorString("Script extraction failure");
                return false;
            }
            size_t index = 0;
            while (index < m_ScriptTypes.size() && (m_ScriptTypes[index].localSerializedFileIndex != script.localSerializedFileIndex ||
                                                       m_ScriptTypes[index].localIdentifierInFile != script.localIdentifierInFile))
                ++index;
            if (index == m_ScriptTypes.size())
            {
                if (index > 0x7FFF)
                {
                    LogDamaged("it references more scripts than a type can index");
                    return false;
                }
                m_ScriptTypes.push_back(script);
            }
            scriptTypeIndex = static_cast<int16_t>(index);
        }

        // 5.4 Stripped flag and script index, per type entry from its first object.
        if (version <= 16)
        {
            if (seen.size() < m_Types.size())
                seen.resize_initialized(m_Types.size(), 0);
            if (!seen[typeIndex])
            {
                m_Types[typeIndex].m_IsStrippedType = stripped;
                m_Types[typeIndex].m_ScriptTypeIndex = scriptTypeIndex;
                seen[typeIndex] = 1;
            }
            if (stripped != m_Types[typeIndex].m_IsStrippedType)
            {
                ErrorStringMsg("Invalid serialized file. File: \"%s\"", GetPathName().c_str());
                return false;
            }
            if (scriptTypeIndex != m_Types[typeIndex].m_ScriptTypeIndex)
                typeIndex = FindOrAddType(m_Types[typeIndex].m_Type, stripped, scriptTypeIndex, static_cast<int32_t>(typeIndex));
        }

        info.typeIndex = typeIndex;
        m_Objects.push_back(info);
    }

    // 6. Without type trees the objects must have been written by this engine version.
    if (!m_Objects.empty() && !m_HasTypeTrees && (m_Options & kSerializedFileBuiltinResources) == 0)
    {
        const char* stored = m_EngineVersion.c_str();
        const char* lineFeed = std::strchr(stored, '\n');
        const bool matches = lineFeed != nullptr ? std::strcmp(lineFeed + 1, "2") == 0 : std::strcmp(stored, kKelvoVersionString) == 0;
        if (!matches)
        {
            core::string message("Invalid serialized file version. File: \"");
            message.append(GetPathName().c_str());
            message.append("\". Expected version: ");
            message.append(kKelvoVersionString);
            message.append(". Actual version: ");
            message.append(stored);
            message.append(".");
            ErrorString(message.c_str());
            return false;
        }
    }

    // 7. Script types.
    if (version >= 11)
    {
        int32_t scriptCount = 0;
        if (!c.Read(scriptCount))
            return false;
        if (!CountFits(scriptCount, version >= 14 ? 12 : 8, c.Left()))
        {
            LogDamaged("its script type count exceeds its metadata");
            return false;
        }
        m_ScriptTypes.resize_initialized(static_cast<size_t>(scriptCount), ScriptTypeReference());
        for (ScriptTypeReference& s : m_ScriptTypes)
        {
            if (!c.Read(s.localSerializedFileIndex))
                return false;
            if (version >= 14)
            {
                if (!c.Align() || !c.Read(s.localIdentifierInFile))
                    return false;
            }
            else
            {
                int32_t pathID = 0;
                if (!c.Read(pathID))
                    return false;
                s.localIdentifierInFile = pathID;
            }
        }
    }
    for (const SerializedType& t : m_Types)
    {
        if (t.m_ScriptTypeIndex < -1 || (t.m_ScriptTypeIndex >= 0 && static_cast<size_t>(t.m_ScriptTypeIndex) >= m_ScriptTypes.size()))
        {
            LogDamaged("a type names a script type that the file does not have");
            return false;
        }
    }

    // 8. Externals.
    int32_t externalCount = 0;
    if (!c.Read(externalCount))
        return false;
    if (!CountFits(externalCount, MinimumExternalEntryBytes(version), c.Left()))
    {
        LogDamaged("its external file count exceeds its metadata");
        return false;
    }
    for (int32_t i = 0; i < externalCount; ++i)
    {
        ExternalFileReference& e = m_Externals.emplace_back();
        if (version >= 6)
            c.ReadString(nullptr);
        if (version >= 5)
        {
            if (!c.ReadWords(e.guid.data) || !c.Read(e.type))
                return false;
        }
        c.ReadString(&e.path);
    }

    // 9. User information, then nothing more.
    if (version >= 5)
        c.ReadString(nullptr);
    return c.cursor == c.end;
}

bool SerializedFile::ExtractScriptReference(const SerializedType& type, const SerializedObjectInfo& object, ScriptTypeReference& out)
{
    if (m_Reader == nullptr || type.m_OldType == nullptr || type.m_OldType->Root().IsNull())
        return false;
    uint64_t offset = 0;
    for (TypeTreeIterator child = type.m_OldType->Root().Children(); !child.IsNull(); child = child.Next())
    {
        if (std::strcmp(child.Name(), "m_Script") == 0)
        {
            // The reference must lie inside the object's own bytes.
            if (offset + 8 > object.byteSize)
                return false;
            int32_t words[2];
            m_Reader->DirectRead(words, m_ReadOffset + static_cast<uint64_t>(object.byteStart) + offset, 8);
            if (m_SwapEndianess)
            {
                SwapEndianBytes(words[0]);
                SwapEndianBytes(words[1]);
            }
            out.localSerializedFileIndex = words[0];
            out.localIdentifierInFile = words[1];
            return true;
        }
        const TypeTreeNode& node = child.GetNode();
        if (node.m_ByteSize < 0)
            return false;
        offset += static_cast<uint64_t>(node.m_ByteSize);
        if (node.m_MetaFlag & kAlignBytesFlag)
            offset = (offset + 3) & ~uint64_t(3);
    }
    return false;
}

// ---------------------------------------------------------------------------------------
// Types

uint32_t SerializedFile::FindOrAddType(const RTTI* type, uint8_t stripped, int16_t scriptTypeIndex, int32_t baseIndex)
{
    const int32_t classID = type != nullptr ? type->persistentClassID : -1;
    for (size_t i = 0; i < m_Types.size(); ++i)
    {
        const SerializedType& t = m_Types[i];
        if (t.GetClassID() != classID || t.m_IsStrippedType != stripped || t.m_ScriptTypeIndex != scriptTypeIndex)
            continue;
        if (baseIndex < 0 || m_Types[static_cast<size_t>(baseIndex)].GetClassID() == classID)
            return static_cast<uint32_t>(i);
    }
    SerializedType added;
    added.m_Type = type;
    added.m_IsStrippedType = stripped;
    added.m_ScriptTypeIndex = scriptTypeIndex;
    if (baseIndex >= 0 && static_cast<size_t>(baseIndex) < m_Types.size())
    {
        const SerializedType& base = m_Types[static_cast<size_t>(baseIndex)];
        if (base.m_TypeHash.IsValid())
        {
            if (base.m_OldType != nullptr)
                added.m_OldType = KELVO_NEW(TypeTree, kMemTypeTree)(*base.m_OldType);
            added.m_TypeHash = base.m_TypeHash;
        }
    }
    m_Types.push_back(added);
    return static_cast<uint32_t>(m_Types.size() - 1);
}

void SerializedFile::RetypeObjectsAfterLoad()
{
    using namespace SerializedFileDetail;
    for (SerializedObjectInfo& object : m_Objects)
    {
        const uint32_t index = object.typeIndex;
        const SerializedType t = m_Types[index];
        if (t.m_Type != nullptr && !IsScriptHostType(*t.m_Type))
        {
            const int32_t current = GetCurrentClassId(t.GetClassID());
            if (current != t.GetClassID())
                object.typeIndex = FindOrAddType(FindRuntimeTypeByClassId(current), t.m_IsStrippedType, -1, static_cast<int32_t>(index));
            continue;
        }
        if (t.m_ScriptTypeIndex < 0 || static_cast<size_t>(t.m_ScriptTypeIndex) >= m_ScriptTypes.size())
            continue;
        const ScriptTypeReference& script = m_ScriptTypes[static_cast<size_t>(t.m_ScriptTypeIndex)];
        if (script.localSerializedFileIndex < 1 || static_cast<size_t>(script.localSerializedFileIndex) > m_Externals.size())
            continue;
        const ExternalFileReference& external = m_Externals[static_cast<size_t>(script.localSerializedFileIndex - 1)];
        const bool defaultResources = std::strcmp(external.path.c_str(), kDefaultResourcesPath) == 0 || external.guid == kDefaultResourcesGUID;
        if (defaultResources && script.localIdentifierInFile == kDefaultResourcesTerrainScript)
            object.typeIndex = FindOrAddType(FindRuntimeTypeByClassId(kClassIDTerrain), t.m_IsStrippedType, -1, static_cast<int32_t>(index));
    }
}

// ---------------------------------------------------------------------------------------
// Lookups

const SerializedObjectInfo* SerializedFile::FindObject(int64_t pathID) const
{
    const SerializedObjectInfo* found = std::lower_bound(m_Objects.begin(), m_Objects.end(), pathID,
        [](const SerializedObjectInfo& o, int64_t id) { return o.pathID < id; });
    return found != m_Objects.end() && found->pathID == pathID ? found : nullptr;
}

bool SerializedFile::GetProduceInfo(int64_t pathID, const RTTI*& type, ScriptTypeReference& script, MemLabelId& label) const
{
    const SerializedObjectInfo* info = FindObject(pathID);
    if (info == nullptr)
        return false;
    const SerializedType& t = m_Types[info->typeIndex];
    type = t.m_Type;
    if (t.m_ScriptTypeIndex >= 0)
        script = m_ScriptTypes[static_cast<size_t>(t.m_ScriptTypeIndex)];
    else
    {
        script.localSerializedFileIndex = -1;
        script.localIdentifierInFile = 0;
    }
    label = m_Label;
    return true;
}

// ---------------------------------------------------------------------------------------
// Class ids

const RTTI* FindRuntimeTypeByClassId(int32_t classID)
{
    if (classID == -1)
        return nullptr;
    RuntimeTypeRegistry* registry = GetRuntimeTypeRegistryPtr();
    if (registry == nullptr)
        return nullptr;
    if (const RTTI* type = registry->FindTypeByPersistentClassId(classID))
        return type;
    return registry->GetUnregisteredPlaceholder(classID);
}

const RTTI& GetFormerClassIDsAttributeIdentity()
{
    return SerializedFileDetail::g_FormerClassIDsAttributeIdentity;
}

const RTTI& GetFormerClassIDAttributeIdentity()
{
    return SerializedFileDetail::g_FormerClassIDAttributeIdentity;
}

void BuildFormerClassIdTable()
{
    using namespace SerializedFileDetail;
    ClearFormerClassIdTable();
    RuntimeTypeRegistry* registry = GetRuntimeTypeRegistryPtr();
    if (registry == nullptr)
        return;
    dynamic_array<FormerClassID>* table = KELVO_NEW(dynamic_array<FormerClassID>, kMemSerialization)(kMemSerialization);
    registry->ForEachRegisteredType([&](const RTTI& type) {
        if (const int32_t* list = static_cast<const int32_t*>(type.FindAttribute(g_FormerClassIDsAttributeIdentity)))
        {
            for (int32_t i = 0; i < list[0]; ++i)
                table->push_back(FormerClassID(list[1 + i], type.persistentClassID));
        }
        if (const int32_t* single = static_cast<const int32_t*>(type.FindAttribute(g_FormerClassIDAttributeIdentity)))
            table->push_back(FormerClassID(*single, type.persistentClassID));
    });
    std::sort(table->begin(), table->end());
    g_FormerClassIDs = table;
}

void ClearFormerClassIdTable()
{
    using namespace SerializedFileDetail;
    if (g_FormerClassIDs != nullptr)
        KELVO_DELETE(g_FormerClassIDs, kMemSerialization);
}

int32_t GetCurrentClassId(int32_t classID)
{
    using namespace SerializedFileDetail;
    if (classID < 0)
        return -1;
    if (g_FormerClassIDs == nullptr)
        return classID;
    const FormerClassID* found = std::lower_bound(g_FormerClassIDs->begin(), g_FormerClassIDs->end(), classID,
        [](const FormerClassID& e, int32_t id) { return e.first < id; });
    return found != g_FormerClassIDs->end() && found->first == classID ? found->second : classID;
}

bool IsClassIdReplaced(const RTTI* type)
{
    return type != nullptr && GetCurrentClassId(type->persistentClassID) != type->persistentClassID;
}
