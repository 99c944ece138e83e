// The typed list lookups of components and game objects pass the engine the search flags of
// each form, and the component forms go through the component's game object.

#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "Platform/ClassLibrary/List.h"
#include "Platform/ScriptRuntime/InternalCall.h"
#include "Platform/ScriptRuntime/Reflection.h"
#include "scriptapi/core/Component.h"
#include "scriptapi/core/Tests/FakeEngineCalls.h"
#include "scriptapi/core/Transform.h"

namespace ComponentListLookupTestsDetail
{
using KelvoEngine::Behaviour;
using KelvoEngine::Component;
using KelvoEngine::GameObject;
using managed::Ref;
typedef System::Collections::Generic::List<Ref<Behaviour>> BehaviourList;

// What the engine was asked, one line per call: receiver, type, flags, list.
std::vector<std::string> g_Calls;
const System::Object* g_List = nullptr;

Ref<System::Object> GetComponentsInternal(GameObject* self, System::Type* type, int32_t typedArray, int32_t recursive, int32_t includeInactive,
    int32_t parents, System::Object* list)
{
    g_Calls.push_back(std::string(self->m_CachedPtr != nullptr ? "object " : "? ") + managed::ToUtf8(type->get_Name()) + " " +
        std::to_string(typedArray) + std::to_string(recursive) + std::to_string(includeInactive) + std::to_string(parents) +
        (list == g_List ? " list" : " other"));
    return Ref<System::Object>();
}

void GetComponentsForList(Component*, System::Type* type, System::Object* list)
{
    g_Calls.push_back("component " + managed::ToUtf8(type->get_Name()) + (list == g_List ? " list" : " other"));
}
}

namespace
{
using namespace ComponentListLookupTestsDetail;
typedef std::vector<std::string> Lines;

TEST(ComponentListLookupTests, EachFormPassesItsFlags)
{
    FakeEngineCalls::Register();
    managed::RegisterInternalCall("KelvoEngine.GameObject::GetComponentsInternal", &GetComponentsInternal);
    managed::RegisterInternalCall("KelvoEngine.Component::GetComponentsForListInternal", &GetComponentsForList);
    Ref<GameObject> owner = FakeEngineCalls::MakeAlive<GameObject>();
    Ref<Component> component = FakeEngineCalls::MakeAlive<Component>();
    FakeEngineCalls::Owners()[component.Get()] = owner;
    Ref<BehaviourList> list = managed::New<BehaviourList>();
    g_List = list.Get();
    g_Calls.clear();

    owner->GetComponents<Behaviour>(list);
    owner->GetComponentsInChildren<Behaviour>(true, list);
    owner->GetComponentsInChildren<Behaviour>(false, list);
    owner->GetComponentsInParent<Behaviour>(true, list);
    component->GetComponents<Behaviour>(list);
    component->GetComponentsInChildren<Behaviour>(list);
    component->GetComponentsInChildren<Behaviour>(true, list);
    component->GetComponentsInParent<Behaviour>(false, list);
    const Lines expected = {
        "object Behaviour 0010 list",
        "object Behaviour 1110 list",
        "object Behaviour 1100 list",
        "object Behaviour 1111 list",
        "component Behaviour list",
        "object Behaviour 1100 list",
        "object Behaviour 1110 list",
        "object Behaviour 1101 list",
    };
    EXPECT_EQ(expected, g_Calls);
    FakeEngineCalls::Owners().erase(component.Get());
    g_List = nullptr;
}
}
