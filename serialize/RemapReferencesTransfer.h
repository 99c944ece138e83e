#pragma once
// Reference remapping and collection: the transfer kind that visits every object reference
// an object holds. Class transfer functions skip plain values; each reference goes, with
// the meta flags in force, through a GenerateIDFunctor, and with write-back set the returned
// id replaces the stored one. Used to replace ids when objects are instantiated or loaded,
// to find what a scene keeps alive and to collect unused assets.
//
// Meta flags: Transfer(field, name, F) pushes F (or-ed with the enclosing flags) around any
// field that may hold references, so a reference inside a field flagged 0x40, itself
// flagged 0x1, is visited with 0x41.
//
// Object reference types visit themselves with TransferReferenceID:
//     template<> struct SerializeTraits<MyRef> { ... static void Transfer(MyRef& r, TF& t) { ... } };
//     ... in the remap kind: transfer.TransferReferenceID(r.m_InstanceID);

#include <cstddef>
#include <cstdint>
#include "Runtime/Utilities/dynamic_array.h"
#include "serialize/TransferBase.h"

class Object;

// The reference-visiting callback.
class GenerateIDFunctor
{
public:
    // The new instance id of a reference holding oldInstanceID (0 for none).
    virtual int32_t GenerateInstanceID(int32_t oldInstanceID, TransferMetaFlags metaFlags) = 0;
    virtual ~GenerateIDFunctor() {}
};

class RemapReferencesTransfer : public TransferBase
{
public:
    RemapReferencesTransfer(TransferFlags flags, bool writeBack);

    void SetGenerateIDFunctor(GenerateIDFunctor* functor) { m_Functor = functor; }
    GenerateIDFunctor* GetGenerateIDFunctor() const { return m_Functor; }
    // Whether each returned id replaces the stored reference.
    bool IsWritingBack() const { return m_WriteBack; }

    static constexpr bool IsReading() { return false; }
    static constexpr bool IsWriting() { return false; }
    static constexpr bool IsRemapping() { return true; }
    static constexpr bool IsBuildingTypeTree() { return false; }

    // Pushes (flags | current top) and makes it current; PopMetaFlag undoes one push.
    void PushMetaFlag(TransferMetaFlags flags);
    void PopMetaFlag();
    TransferMetaFlags GetMetaFlags() const { return m_CurrentMetaFlags; }
    size_t GetMetaFlagDepth() const { return m_MetaFlagStack.size(); }

    // One reference: its id goes through the functor with the current meta flags; with
    // write-back the result replaces it. Returns the functor's answer.
    int32_t TransferReferenceID(int32_t& instanceID);

    template<class T>
    void Transfer(T& data, const char* name, TransferMetaFlags metaFlags = kNoTransferMetaFlags)
    {
        if constexpr (SerializeTraits<T>::kMightContainReferences)
        {
            if (SkipsField(metaFlags))
                return;
            if (metaFlags != kNoTransferMetaFlags)
                PushMetaFlag(metaFlags);
            SerializeTraits<T>::Transfer(data, *this);
            if (metaFlags != kNoTransferMetaFlags)
                PopMetaFlag();
        }
    }
    template<class T>
    void TransferWithTypeString(T& data, const char* name, const char*, TransferMetaFlags metaFlags = kNoTransferMetaFlags)
    {
        Transfer(data, name, metaFlags);
    }

    // Plain values hold no references.
    template<class T>
    void TransferBasicData(T&) {}
    void TransferString(core::string&) {}
    void Align() {}
    void TransferTypeless(int32_t* byteCount, const char*, TransferMetaFlags = kNoTransferMetaFlags) { *byteCount = 0; }
    void TransferTypelessData(size_t, const void*) {}
    void TransferStreamingInfo(const char*, StreamingInfo&) {}

    // Containers visit their elements in order.
    template<class Container>
    void TransferSTLStyleArray(Container& data, TransferMetaFlags metaFlags = kNoTransferMetaFlags)
    {
        typedef typename SerializeTraits<Container>::value_type Element;
        if constexpr (SerializeTraits<Element>::kMightContainReferences)
        {
            const size_t count = SerializeContainer::Size(data);
            Element* elements = SerializeContainer::Data(data);
            for (size_t i = 0; i < count; ++i)
                SerializeTraits<Element>::Transfer(elements[i], *this);
        }
    }

private:
    GenerateIDFunctor* m_Functor;
    dynamic_array<uint32_t> m_MetaFlagStack;
    TransferMetaFlags m_CurrentMetaFlags;
    bool m_WriteBack;
};

// An ordered set of instance ids (a sorted array).
class InstanceIDSet
{
public:
    explicit InstanceIDSet(MemLabelId label = kMemSerialization) : m_IDs(label) {}
    // True when the id was not there before.
    bool insert(int32_t instanceID);
    bool contains(int32_t instanceID) const;
    size_t size() const { return m_IDs.size(); }
    bool empty() const { return m_IDs.empty(); }
    void clear() { m_IDs.clear(); }
    const int32_t* begin() const { return m_IDs.begin(); }
    const int32_t* end() const { return m_IDs.end(); }

private:
    dynamic_array<int32_t> m_IDs;
};

// Collects the ids of objects reachable through references flagged kStrongReference,
// loading them when needed. Ids are never changed; each object is visited once per set, so
// reference cycles end.
class IDCollectorFunctor : public GenerateIDFunctor
{
public:
    explicit IDCollectorFunctor(InstanceIDSet& ids) : m_IDs(ids) {}
    int32_t GenerateInstanceID(int32_t oldInstanceID, TransferMetaFlags metaFlags) override;

private:
    InstanceIDSet& m_IDs;
};

// The object and everything it reaches through kStrongReference references.
void CollectReferencedObjects(Object& object, InstanceIDSet& ids);
