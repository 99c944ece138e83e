#pragma once
// MeshFilter: the component that holds a game object's mesh reference ("m_Mesh") and hands it to
// the MeshRenderer of the same game object whenever it changes: on its own load, when a
// component is added ("OnDidAddComponent", so a renderer added later gets the mesh), on
// SetSharedMesh, and when its game object is being destroyed (the renderer's mesh goes to 0
// first). Each hand-over ends with "OnMeshFilterChanged" to the game object.
//
// Stored form: the component's fields, then "m_Mesh" (PPtr<Mesh>). Main thread only.

#include <cstdint>
#include "Runtime/BaseClasses/Component.h"
#include "Runtime/BaseClasses/PPtr.h"

class Mesh;
class MeshRenderer;

class MeshFilter final : public Kelvo::Component
{
    KELVO_DECLARE_OBJECT(MeshFilter, Kelvo::Component)
public:
    MeshFilter(MemLabelId label, CreationMode mode);

    static void InitializeClass();

    void OnAfterLoad(AfterLoadMode mode) override;
    // A game object being destroyed takes its renderer's mesh away first.
    void WillDestroyComponent() override;

    // Stores the reference, gives it to the renderer, sends "OnMeshFilterChanged".
    void SetSharedMesh(int32_t meshID);
    int32_t GetSharedMesh() const { return m_Mesh.GetInstanceID(); }
    // This filter's own copy of its mesh (made once); the renderer keeps its static batch info.
    Mesh* GetInstantiatedMesh();
    // Gives the renderer the mesh when it has another one; always sends "OnMeshFilterChanged".
    void AssignMeshToRenderer();
    void OnDidAddComponent(Kelvo::Component* component);

protected:
    ~MeshFilter() override = default;

private:
    MeshRenderer* GetRenderer() const;
    void SendChanged();

    PPtr<Mesh> m_Mesh;
};
