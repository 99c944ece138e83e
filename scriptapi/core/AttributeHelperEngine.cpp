#include "scriptapi/core/AttributeHelperEngine.h"

#include "Platform/ClassLibrary/Attributes.h"
#include "Platform/ClassLibrary/List.h"
#include "Platform/ScriptRuntime/Reflection.h"
#include "scriptapi/core/Attributes.h"
#include "scriptapi/core/Component.h"

namespace KelvoEngine
{
namespace AttributeHelperEngineDetail
{
// The static state: one-element arrays of the three attribute types the queries read, made
// by the static constructor.
struct Statics
{
    managed::Ref<managed::Array<managed::Ref<System::Type>>> disallowMultipleTypes =
        managed::NewArray<managed::Ref<System::Type>>({managed::TypeOf<SingleInstanceComponentAttribute>()});
    managed::Ref<managed::Array<managed::Ref<System::Type>>> executeInEditModeTypes =
        managed::NewArray<managed::Ref<System::Type>>({managed::TypeOf<ExecuteInEditMode>()});
    managed::Ref<managed::Array<managed::Ref<System::Type>>> requireComponentTypes =
        managed::NewArray<managed::Ref<System::Type>>({managed::TypeOf<RequiresComponentsAttribute>()});
};
managed::Static<Statics> s_Statics;

// The next class of the chain: the base class, or null past its end.
managed::Ref<System::Type> NextInChain(const managed::Ref<System::Type>& type)
{
    managed::Ref<System::Type> parent = type->get_BaseType();
    if (parent.IsNull() || parent->GetRuntimeClass() == MonoBehaviour::StaticClass())
        return nullptr;
    return parent;
}

bool IsDirectlyBelowMonoBehaviour(const managed::Ref<System::Type>& type)
{
    managed::Ref<System::Type> parent = type->get_BaseType();
    return !parent.IsNull() && parent->GetRuntimeClass() == MonoBehaviour::StaticClass();
}
}

managed::Ref<System::Type> AttributeHelperEngine::GetParentTypeDisallowingMultipleInclusion(const managed::Ref<System::Type>& type)
{
    using namespace AttributeHelperEngineDetail;
    managed::Ref<System::Type> result;
    for (managed::Ref<System::Type> current = type; !current.IsNull() && current->GetRuntimeClass() != MonoBehaviour::StaticClass();
         current = NextInChain(current))
    {
        if (System::AttributeQueries::IsDefined(current, managed::TypeOf<SingleInstanceComponentAttribute>(), true))
            result = current;
    }
    return result;
}

managed::Ref<managed::Array<managed::Ref<System::Type>>> AttributeHelperEngine::GetRequiredComponents(const managed::Ref<System::Type>& type)
{
    using namespace AttributeHelperEngineDetail;
    using TypeRef = managed::Ref<System::Type>;
    managed::Ref<System::Collections::Generic::List<TypeRef>> list;
    for (TypeRef current = type; !current.IsNull() && current->GetRuntimeClass() != MonoBehaviour::StaticClass();
         current = NextInChain(current))
    {
        managed::Ref<managed::Array<managed::Ref<System::Object>>> attributes =
            System::AttributeQueries::GetCustomAttributes(current, managed::TypeOf<RequiresComponentsAttribute>(), false);
        for (int32_t i = 0; i < attributes->get_Length(); ++i)
        {
            managed::Ref<RequiresComponentsAttribute> attribute = managed::Cast<RequiresComponentsAttribute>(managed::Ref<System::Object>(attributes[i]));
            if (list.IsNull() && attributes->get_Length() == 1 && IsDirectlyBelowMonoBehaviour(current))
                return managed::NewArray<TypeRef>({attribute->type0, attribute->type1, attribute->type2});
            if (list.IsNull())
                list = managed::New<System::Collections::Generic::List<TypeRef>>();
            for (const TypeRef& required : {attribute->type0, attribute->type1, attribute->type2})
                if (!required.IsNull())
                    list->Add(required);
        }
    }
    return list.IsNull() ? nullptr : list->ToArray();
}

int32_t AttributeHelperEngine::ExecutionModeOf(const managed::Ref<System::Type>& type)
{
    if (System::AttributeQueries::IsDefined(type, managed::TypeOf<ExecuteAlways>(), false))
        return 2;
    if (System::AttributeQueries::IsDefined(type, managed::TypeOf<ExecuteInEditMode>(), false))
        return 1;
    return 0;
}

int32_t AttributeHelperEngine::CheckIsEditorScript(const managed::Ref<System::Type>& type)
{
    using namespace AttributeHelperEngineDetail;
    for (managed::Ref<System::Type> current = type; !current.IsNull() && current->GetRuntimeClass() != MonoBehaviour::StaticClass();
         current = NextInChain(current))
    {
        const int32_t mode = ExecutionModeOf(current);
        if (mode > 0)
            return mode;
    }
    return 0;
}

int32_t AttributeHelperEngine::GetDefaultExecutionOrderFor(const managed::Ref<System::Type>& type)
{
    managed::Ref<managed::Array<managed::Ref<System::Object>>> attributes =
        System::AttributeQueries::GetCustomAttributes(type, managed::TypeOf<DefaultExecutionOrder>(), true);
    if (attributes->get_Length() == 0)
        return 0;
    return managed::Cast<DefaultExecutionOrder>(managed::Ref<System::Object>(attributes[0]))->get_order();
}
}

KELVO_REFLECT(KelvoEngine::AttributeHelperEngine)
{
    KELVO_METHOD(GetParentTypeDisallowingMultipleInclusion);
    KELVO_METHOD(GetRequiredComponents);
    KELVO_METHOD(CheckIsEditorScript);
    KELVO_METHOD(GetDefaultExecutionOrderFor);
    KELVO_METHOD(ExecutionModeOf).Private();
}
