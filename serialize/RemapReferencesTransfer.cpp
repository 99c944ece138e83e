#include "serialize/RemapReferencesTransfer.h"

#include <algorithm>
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/PPtr.h"

RemapReferencesTransfer::RemapReferencesTransfer(TransferFlags flags, bool writeBack)
    : TransferBase(flags)
    , m_Functor(nullptr)
    , m_MetaFlagStack(kMemTempAlloc)
    , m_CurrentMetaFlags(kNoTransferMetaFlags)
    , m_WriteBack(writeBack)
{
    m_MetaFlagStack.reserve(4);
    m_MetaFlagStack.push_back(0);
}

void RemapReferencesTransfer::PushMetaFlag(TransferMetaFlags flags)
{
    const uint32_t combined = static_cast<uint32_t>(flags) | m_MetaFlagStack.back();
    m_MetaFlagStack.push_back(combined);
    m_CurrentMetaFlags = static_cast<TransferMetaFlags>(combined);
}

void RemapReferencesTransfer::PopMetaFlag()
{
    // The bottom entry stays: unpaired pops cannot empty the stack.
    if (m_MetaFlagStack.size() > 1)
        m_MetaFlagStack.pop_back();
    m_CurrentMetaFlags = static_cast<TransferMetaFlags>(m_MetaFlagStack.back());
}

int32_t RemapReferencesTransfer::TransferReferenceID(int32_t& instanceID)
{
    if (m_Functor == nullptr)
        return instanceID;
    const int32_t newID = m_Functor->GenerateInstanceID(instanceID, m_CurrentMetaFlags);
    if (m_WriteBack)
        instanceID = newID;
    return newID;
}

bool InstanceIDSet::insert(int32_t instanceID)
{
    int32_t* position = std::lower_bound(m_IDs.begin(), m_IDs.end(), instanceID);
    if (position != m_IDs.end() && *position == instanceID)
        return false;
    m_IDs.insert(position, instanceID);
    return true;
}

bool InstanceIDSet::contains(int32_t instanceID) const
{
    return std::binary_search(m_IDs.begin(), m_IDs.end(), instanceID);
}

int32_t IDCollectorFunctor::GenerateInstanceID(int32_t oldInstanceID, TransferMetaFlags metaFlags)
{
    if ((metaFlags & kStrongReference) == 0)
        return oldInstanceID;
    Object* object = PPtr<Object>::Deref(oldInstanceID);
    if (object == nullptr)
        return oldInstanceID;
    if (!m_IDs.insert(oldInstanceID))
        return oldInstanceID;
    RemapReferencesTransfer transfer(kNoTransferFlags, false);
    transfer.SetGenerateIDFunctor(this);
    object->TransferRemapReferences(transfer);
    return oldInstanceID;
}

void CollectReferencedObjects(Object& object, InstanceIDSet& ids)
{
    IDCollectorFunctor collector(ids);
    collector.GenerateInstanceID(object.GetInstanceID(), kStrongReference);
}
