#pragma once
// Object references in serialized form, for all five transfer kinds.
//
// In a stream a reference is the pair (m_FileID "int", m_PathID "SInt64"): which of the
// file's external files, and which object in it. In a type tree it is a node of type
// "PPtr<" + referenced class name + ">" holding those two fields. With transfer flag
// kReadWriteFromSerializedFile the pair goes through the persistent manager; without it
// (memory streams between live objects) the instance id travels as the file id and the
// path id is 0. A null reference is (0, 0).
//
// Two reference forms:
// - PPtr<T> (PPtr.h): the instance id; reading stores the id, nothing is loaded.
// - DirectRef<T>: the object pointer itself, for code that keeps one (component lists).
//   Reading resolves the id at once: null when there is no such object or it is not of
//   class T. On a loading thread (flag kLoadingThreadTransfer) only objects that are live
//   or read but not integrated are found; nothing is loaded.
//
// Component lists of game objects: ComponentPair {type index, DirectRef<Kelvo::Component>}
// ("ComponentPair" holding "component"), and the old form OldComponentPair ("pair" of
// "first" class id and "second" reference) that stored game objects of version 4 and older
// hold.

#include <cstddef>
#include <cstdint>
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/ClassIDs.h"
#include "Runtime/BaseClasses/EngineClassTable.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "serialize/PersistentManager.h"
#include "serialize/SerializeTraits.h"

namespace Kelvo
{
class Component;
}
class Font;
class Material;
class MonoBehaviour;
class OcclusionCullingData;
class OcclusionPortal;
class Renderer;
class RenderTexture;
class ShaderVariantCollection;
class Sprite;
class Texture;
class Texture2D;

// The class record a reference to T checks against and names in type trees.
template<class T>
struct ReferenceClass
{
    static const RTTI& GetType() { return T::GetTypeStatic(); }
};
// Known from the class table, so component references work where the class is only declared.
template<>
struct ReferenceClass<Kelvo::Component>
{
    static const RTTI& GetType() { return GetEngineClassType(kClassIDComponent); }
};
template<>
struct ReferenceClass<Texture>
{
    static const RTTI& GetType() { return GetEngineClassType(kClassIDTexture); }
};
template<>
struct ReferenceClass<Texture2D>
{
    static const RTTI& GetType() { return GetEngineClassType(kClassIDTexture2D); }
};
template<>
struct ReferenceClass<Font>
{
    static const RTTI& GetType() { return GetEngineClassType(kClassIDFont); }
};
template<>
struct ReferenceClass<Sprite>
{
    static const RTTI& GetType() { return GetEngineClassType(kClassIDSprite); }
};
// Referenced by the graphics settings and scene records before their classes exist here.
#define KELVO_REFERENCE_CLASS_FROM_TABLE(Class, ClassID)                          \
    template<>                                                                    \
    struct ReferenceClass<Class>                                                  \
    {                                                                             \
        static const RTTI& GetType() { return GetEngineClassType(ClassID); }      \
    }
KELVO_REFERENCE_CLASS_FROM_TABLE(Material, kClassIDMaterial);
KELVO_REFERENCE_CLASS_FROM_TABLE(MonoBehaviour, kClassIDMonoBehaviour);
KELVO_REFERENCE_CLASS_FROM_TABLE(OcclusionCullingData, kClassIDOcclusionCullingData);
KELVO_REFERENCE_CLASS_FROM_TABLE(OcclusionPortal, kClassIDOcclusionPortal);
KELVO_REFERENCE_CLASS_FROM_TABLE(Renderer, kClassIDRenderer);
KELVO_REFERENCE_CLASS_FROM_TABLE(RenderTexture, kClassIDRenderTexture);
KELVO_REFERENCE_CLASS_FROM_TABLE(ShaderVariantCollection, kClassIDShaderVariantCollection);
#undef KELVO_REFERENCE_CLASS_FROM_TABLE

namespace ObjectReferenceTransfer
{
// The pair a reference to instanceID is written as: through the persistent manager when
// remapping ((0, 0) when it has none or there is no manager), else (instanceID, 0).
FileAndPathID InstanceIDToStored(int32_t instanceID, bool remap);
// The instance id of a stored pair: through the persistent manager when remapping (0 for
// (0, 0) or without a manager), else the file id.
int32_t StoredToInstanceID(int32_t fileID, int64_t pathID, bool remap);
// The object of an id when it is of class type, else null. Threaded: only live objects and
// objects read but not integrated; otherwise the PPtr dereference (which may load).
Object* Resolve(int32_t instanceID, const RTTI& type, bool threaded);
// "PPtr<" + the class name + ">" into buffer (cut to fit; always terminated).
const char* FormatTypeName(const RTTI& type, char* buffer, size_t size);

template<class T>
const char* TypeName()
{
    // Each kind copies or compares the name before it asks again, so one buffer per class
    // and thread is enough.
    static thread_local char buffer[128];
    return FormatTypeName(ReferenceClass<T>::GetType(), buffer, sizeof(buffer));
}

// Transfers the two fields of one reference. Returns true when instanceID received a new
// value (reading kinds, and remapping with write-back).
template<class TransferFunction>
bool TransferFields(int32_t& instanceID, TransferFunction& transfer)
{
    if constexpr (TransferFunction::IsRemapping())
    {
        transfer.TransferReferenceID(instanceID);
        return transfer.IsWritingBack();
    }
    else if constexpr (TransferFunction::IsReading())
    {
        int32_t fileID = 0;
        int64_t pathID = 0;
        transfer.Transfer(fileID, "m_FileID", kReferenceFieldMetaFlags);
        transfer.Transfer(pathID, "m_PathID", kReferenceFieldMetaFlags);
        instanceID = StoredToInstanceID(fileID, pathID, transfer.NeedsInstanceIDRemapping());
        return true;
    }
    else
    {
        FileAndPathID stored;
        if constexpr (!TransferFunction::IsBuildingTypeTree())
            stored = InstanceIDToStored(instanceID, transfer.NeedsInstanceIDRemapping());
        transfer.Transfer(stored.fileID, "m_FileID", kReferenceFieldMetaFlags);
        transfer.Transfer(stored.pathID, "m_PathID", kReferenceFieldMetaFlags);
        return false;
    }
}

// Resolution of a freshly read id looks on the loading thread only when the pair came
// from a file read there.
template<class TransferFunction>
bool ResolvesThreaded(const TransferFunction& transfer)
{
    if constexpr (TransferFunction::IsReading())
        return transfer.NeedsInstanceIDRemapping() && transfer.IsLoadingThread();
    else
        return false;
}
}

// A reference that keeps the object pointer.
template<class T>
class DirectRef
{
public:
    DirectRef() : m_Object(nullptr) {}
    DirectRef(T* object) : m_Object(object) {}

    T* Get() const { return static_cast<T*>(m_Object); }
    operator T*() const { return Get(); }
    T* operator->() const { return Get(); }
    DirectRef& operator=(T* object)
    {
        m_Object = object;
        return *this;
    }

    Object* GetObjectPtr() const { return m_Object; }
    bool IsNull() const { return m_Object == nullptr; }
    // 0 for none.
    int32_t GetInstanceID() const { return m_Object != nullptr ? m_Object->GetInstanceID() : 0; }

    // The object of the id (null when absent or not of class T), stored in out.
    static Object* ResolveTyped(DirectRef& out, int32_t instanceID, bool threaded)
    {
        out.m_Object = ObjectReferenceTransfer::Resolve(instanceID, ReferenceClass<T>::GetType(), threaded);
        return out.m_Object;
    }

    bool operator==(const DirectRef& o) const { return m_Object == o.m_Object; }
    bool operator!=(const DirectRef& o) const { return m_Object != o.m_Object; }

private:
    Object* m_Object;
};

template<class T>
struct SerializeTraits<PPtr<T>>
{
    typedef PPtr<T> value_type;
    static const char* GetTypeString(const PPtr<T>* = nullptr) { return ObjectReferenceTransfer::TypeName<T>(); }
    static constexpr bool kIsBasicType = false;
    static constexpr bool kIsContainer = false;
    static constexpr bool kMightContainReferences = true;
    static constexpr int32_t kMinimumByteSize = 12;

    template<class TransferFunction>
    static void Transfer(PPtr<T>& data, TransferFunction& transfer)
    {
        int32_t instanceID = data.GetInstanceID();
        if (ObjectReferenceTransfer::TransferFields(instanceID, transfer))
            data.SetInstanceID(instanceID);
    }
};

template<class T>
struct SerializeTraits<DirectRef<T>>
{
    typedef DirectRef<T> value_type;
    static const char* GetTypeString(const DirectRef<T>* = nullptr) { return ObjectReferenceTransfer::TypeName<T>(); }
    static constexpr bool kIsBasicType = false;
    static constexpr bool kIsContainer = false;
    static constexpr bool kMightContainReferences = true;
    static constexpr int32_t kMinimumByteSize = 12;

    template<class TransferFunction>
    static void Transfer(DirectRef<T>& data, TransferFunction& transfer)
    {
        int32_t instanceID = data.GetInstanceID();
        if (ObjectReferenceTransfer::TransferFields(instanceID, transfer))
            DirectRef<T>::ResolveTyped(data, instanceID, ObjectReferenceTransfer::ResolvesThreaded(transfer));
    }
};

// One entry of a game object's component list: the component and, beside it, its class's
// runtime type index so that type queries need not touch the component. An entry without a
// component has kUndefinedRuntimeTypeIndex, which passes no is-a test.
template<class TComponent>
struct BasicComponentPair
{
    uint32_t typeIndex = RTTI::kUndefinedRuntimeTypeIndex;
    DirectRef<TComponent> component;

    BasicComponentPair() = default;
    explicit BasicComponentPair(TComponent* c) : component(c) { RefreshTypeIndex(); }

    void RefreshTypeIndex()
    {
        const Object* object = component.GetObjectPtr();
        typeIndex = object != nullptr ? object->GetRuntimeTypeIndex() : RTTI::kUndefinedRuntimeTypeIndex;
    }

    static const char* GetTypeString() { return "ComponentPair"; }

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(component, "component");
        if constexpr (TransferFunction::IsReading())
            RefreshTypeIndex();
        else if constexpr (TransferFunction::IsRemapping())
        {
            if (transfer.IsWritingBack())
                RefreshTypeIndex();
        }
    }
};

// The entry of the old component-list form: the class id and the reference.
template<class TComponent>
struct BasicOldComponentPair
{
    int32_t first = 0;
    DirectRef<TComponent> second;

    static const char* GetTypeString() { return "pair"; }

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(first, "first");
        transfer.Transfer(second, "second");
    }
};

// Appends every non-null component of an old-form list with its current type index.
template<class TComponent, size_t A, size_t B>
void AppendComponentsFromOldPairs(const dynamic_array<BasicOldComponentPair<TComponent>, A>& oldPairs,
    dynamic_array<BasicComponentPair<TComponent>, B>& list)
{
    for (const BasicOldComponentPair<TComponent>& pair : oldPairs)
    {
        if (pair.second.GetObjectPtr() == nullptr)
            continue;
        BasicComponentPair<TComponent> entry;
        entry.component = pair.second;
        entry.RefreshTypeIndex();
        list.push_back(entry);
    }
}

typedef BasicComponentPair<Kelvo::Component> ComponentPair;
typedef BasicOldComponentPair<Kelvo::Component> OldComponentPair;
