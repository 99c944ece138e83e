#include "Runtime/Graphics/MeshFilter.h"

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/BaseClasses/ObjectDefines.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/MeshRenderer.h"
#include "serialize/NameConversionRegistry.h"

MeshFilter::MeshFilter(MemLabelId label, CreationMode mode) : Kelvo::Component(label, mode) {}

void MeshFilter::InitializeClass()
{
    RegisterMessageHandler<&MeshFilter::OnDidAddComponent>(kOnDidAddComponent, &Kelvo::Component::GetTypeStatic());
    // Older files stored the mesh under its earlier name.
    RegisterAllowNameConversion("MeshFilter", "m_LodMesh", "m_Mesh");
}

MeshRenderer* MeshFilter::GetRenderer() const
{
    return GetGameObjectPtr() != nullptr ? GetGameObject().QueryComponent<MeshRenderer>() : nullptr;
}

void MeshFilter::SendChanged()
{
    MessageData none;
    SendMessage(kOnMeshFilterChanged, none);
}

void MeshFilter::OnAfterLoad(AfterLoadMode mode)
{
    Super::OnAfterLoad(mode);
    AssignMeshToRenderer();
}

void MeshFilter::WillDestroyComponent()
{
    if (GetGameObjectPtr() == nullptr || !GetGameObject().IsBeingDestroyed())
        return;
    if (MeshRenderer* renderer = GetRenderer(); renderer != nullptr && renderer->GetSharedMesh() != 0)
        renderer->SetSharedMesh(0);
    SendChanged();
}

void MeshFilter::SetSharedMesh(int32_t meshID)
{
    m_Mesh = PPtr<Mesh>(meshID);
    if (MeshRenderer* renderer = GetRenderer())
        renderer->SetSharedMesh(meshID);
    SendChanged();
}

Mesh* MeshFilter::GetInstantiatedMesh()
{
    Mesh* copy = Mesh::GetInstantiatedMesh(m_Mesh.Get(), *this);
    if (copy == nullptr || copy->GetInstanceID() == m_Mesh.GetInstanceID())
        return copy;
    MeshRenderer* renderer = GetRenderer();
    const uint16_t first = renderer != nullptr ? renderer->GetFirstSubMesh() : 0;
    const uint16_t count = renderer != nullptr ? renderer->GetSubMeshCount() : 0;
    SetSharedMesh(copy->GetInstanceID());
    // The mesh change cleared the slice; the copy holds the same submeshes.
    if (renderer != nullptr)
        renderer->SetStaticBatchInfo(first, count);
    return copy;
}

void MeshFilter::AssignMeshToRenderer()
{
    if (MeshRenderer* renderer = GetRenderer(); renderer != nullptr && renderer->GetSharedMesh() != m_Mesh.GetInstanceID())
        renderer->SetSharedMesh(m_Mesh.GetInstanceID());
    SendChanged();
}

void MeshFilter::OnDidAddComponent(Kelvo::Component*) { AssignMeshToRenderer(); }

template<class TransferFunction>
void MeshFilter::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Mesh, "m_Mesh");
}

KELVO_IMPLEMENT_ENGINE_CLASS(MeshFilter, kClassIDMeshFilter, "Core");
