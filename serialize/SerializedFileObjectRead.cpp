// Reading one object's data out of an opened serialized file.

#include <cstring>
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/Logging/LogAssert.h"
#include "serialize/AfterLoadQueue.h"
#include "serialize/BinaryTransfer.h"
#include "serialize/SerializedFile.h"
#include "serialize/TypeTreeReadTransfer.h"
#include "serialize/TypeTreeTransfer.h"

namespace SerializedFileObjectReadDetail
{
LayoutMismatchScriptNameFunction g_ScriptNameFunction = nullptr;

bool SameNodeLayout(const TypeTreeIterator& a, const TypeTreeIterator& b)
{
    const TypeTreeNode& x = a.GetNode();
    const TypeTreeNode& y = b.GetNode();
    return x.m_Version == y.m_Version && x.m_Level == y.m_Level && x.m_IsArray == y.m_IsArray && x.m_ByteSize == y.m_ByteSize &&
        (x.m_MetaFlag & kAlignBytesFlag) == (y.m_MetaFlag & kAlignBytesFlag) && std::strcmp(a.Name(), b.Name()) == 0 &&
        std::strcmp(a.Type(), b.Type()) == 0;
}
}

LayoutMismatchScriptNameFunction SetLayoutMismatchScriptNameFunction(LayoutMismatchScriptNameFunction function)
{
    LayoutMismatchScriptNameFunction previous = SerializedFileObjectReadDetail::g_ScriptNameFunction;
    SerializedFileObjectReadDetail::g_ScriptNameFunction = function;
    return previous;
}

bool CompareTypeTreeLayouts(TypeTreeIterator stored, TypeTreeIterator generated)
{
    if (stored.IsNull() || generated.IsNull())
        return stored.IsNull() && generated.IsNull();
    // Depth-first order is node order; a subtree is its root and the deeper nodes after it.
    const TypeTree& a = *stored.GetTree();
    const TypeTree& b = *generated.GetTree();
    const uint8_t rootLevelA = stored.GetNode().m_Level;
    const uint8_t rootLevelB = generated.GetNode().m_Level;
    size_t i = stored.GetIndex();
    size_t j = generated.GetIndex();
    for (bool first = true;; first = false)
    {
        const bool endA = i >= a.GetNodeCount() || (!first && a.GetNode(i).m_Level <= rootLevelA);
        const bool endB = j >= b.GetNodeCount() || (!first && b.GetNode(j).m_Level <= rootLevelB);
        if (endA || endB)
            return endA && endB;
        if (!SerializedFileObjectReadDetail::SameNodeLayout(TypeTreeIterator(&a, i), TypeTreeIterator(&b, j)))
            return false;
        ++i;
        ++j;
    }
}

void ReportLayoutMismatch(const RTTI* type, int32_t expectedBytes, int32_t readBytes, Object* object)
{
    const int32_t instanceID = object != nullptr ? object->GetInstanceID() : 0;
    if (type == nullptr)
    {
        DebugStringToFileFormat(__LINE__, kLogModeErrorFatal, instanceID,
            "Mismatched serialization in an unknown class. (Read %d bytes but expected %d bytes)", readBytes, expectedBytes);
        return;
    }
    if (IsScriptHostType(*type))
    {
        core::string name("script unknown or not yet loaded");
        if (object != nullptr && SerializedFileObjectReadDetail::g_ScriptNameFunction != nullptr)
        {
            const core::string scriptName = SerializedFileObjectReadDetail::g_ScriptNameFunction(*object);
            if (!scriptName.empty())
            {
                name = "probably ";
                name.append(scriptName.c_str());
                name.append("?");
            }
        }
        DebugStringToFileFormat(__LINE__, kLogModeErrorFatal, instanceID,
            "A scripted object (%s) has a different serialization layout when loading. (Read %d bytes but expected %d bytes)\nDid you #ifdef KELVO_EDITOR a section of your serialized properties in any of your scripts?",
            name.c_str(), readBytes, expectedBytes);
        return;
    }
    if (type->factory != nullptr)
    {
        DebugStringToFileFormat(__LINE__, kLogModeErrorFatal, instanceID,
            "Mismatched serialization in the builtin class '%s'. (Read %d bytes but expected %d bytes)", type->className, readBytes, expectedBytes);
        return;
    }
    DebugStringToFileFormat(__LINE__, kLogModeErrorFatal, instanceID,
        "Mismatched serialization in the unknown class with type id '%d'. (Read %d bytes but expected %d bytes)", type->persistentClassID, readBytes,
        expectedBytes);
}

void SerializedFile::ReadObjectData(int64_t pathID, int32_t, bool makePersistent, TypeTree** outTypeTree, bool* outReadThroughTypeTree, Object& object)
{
    if (outReadThroughTypeTree != nullptr)
        *outReadThroughTypeTree = false;
    if (outTypeTree != nullptr)
        *outTypeTree = nullptr;
    const SerializedObjectInfo* info = FindObject(pathID);
    if (info == nullptr || m_Reader == nullptr)
        return;
    SerializedType& type = m_Types[info->typeIndex];

    // Once per type entry: does the stored layout equal the class's current one?
    if (m_HasTypeTrees && type.m_LayoutCheckAllowed != 0 && type.m_LayoutState == kLayoutNotCompared)
    {
        if (type.m_OldType == nullptr)
            type.m_LayoutState = kLayoutDifferent;
        else
        {
            TypeTree generated(kMemTypeTree);
            GenerateTypeTree(object, generated, static_cast<TransferFlags>(m_Options | kBuildTypeTreeForLayoutCheck));
            type.m_LayoutState = CompareTypeTreeLayouts(type.m_OldType->Root(), generated.Root()) ? kLayoutEqual : kLayoutDifferent;
        }
    }

    uint32_t flags = m_Options | kReadWriteFromSerializedFile | kLoadingThreadTransfer;
    if (m_SwapEndianess)
        flags |= kSwapEndianess;
    object.SetPersistentFlag(makePersistent);
    const size_t start = static_cast<size_t>(info->byteStart) + m_ReadOffset;
    const size_t byteSize = info->byteSize;

    if (type.m_OldType != nullptr && (type.m_LayoutState != kLayoutEqual || m_SwapEndianess))
    {
        TypeTreeReadTransfer transfer;
        transfer.BeginObject(type.m_OldType->Root(), static_cast<int64_t>(start), static_cast<int64_t>(byteSize), static_cast<TransferFlags>(flags), object.GetMemoryLabel());
        transfer.GetCachedReader().InitRead(*m_Reader, start, byteSize);
        transfer.GetCachedReader().SetResourceImages(&m_ResourceImages);
        object.ResetToDefaults();
        object.TransferSafeRead(transfer);
        const size_t readBytes = transfer.GetCachedReader().GetRequestedEnd() - start;
        if (readBytes > byteSize)
            ReportLayoutMismatch(type.m_Type, static_cast<int32_t>(byteSize), static_cast<int32_t>(readBytes), &object);
        else if (transfer.HasFailed())
        {
            // Damaged counts inside the stored data were refused; say so instead of leaving
            // a half-read object unexplained.
            DebugStringToFileFormat(__LINE__, kLogModeErrorFatal, object.GetInstanceID(),
                "The data of object %lld in '%s' is damaged; it was read only in part.", static_cast<long long>(pathID), GetPathName().c_str());
        }
        if (outReadThroughTypeTree != nullptr)
            *outReadThroughTypeTree = true;
    }
    else if (type.m_OldType == nullptr && m_SwapEndianess)
    {
        // The direct reader knows no byte order: without a stored tree nothing can be read.
        if (!m_ReportedUnreadable)
        {
            ErrorStringMsg("The objects of '%s' can not be read: the file is big-endian and holds no type trees. They keep their default values.",
                GetPathName().c_str());
            m_ReportedUnreadable = true;
        }
    }
    else
    {
        BinaryReadTransfer transfer;
        transfer.SetupRead(static_cast<TransferFlags>(flags), object.GetMemoryLabel());
        transfer.GetCachedReader().InitRead(*m_Reader, start, byteSize);
        transfer.GetCachedReader().SetResourceImages(&m_ResourceImages);
        object.TransferRead(transfer);
        const size_t readBytes = transfer.GetCachedReader().GetRequestedEnd() - start;
        if (readBytes != byteSize)
            ReportLayoutMismatch(type.m_Type, static_cast<int32_t>(byteSize), static_cast<int32_t>(readBytes), &object);
    }

    if (outTypeTree != nullptr)
        *outTypeTree = type.m_OldType;
    // Objects of the built-in resources are hidden whatever they stored; the header is
    // written directly, classes that react to new hide flags are not told.
    if (m_Options & kSerializedFileBuiltinResources)
        object.Object::SetHideFlags(63);
}
