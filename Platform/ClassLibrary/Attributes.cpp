#include "Platform/ClassLibrary/Attributes.h"

#include <vector>
#include "Platform/ClassLibrary/Enum.h"
#include "Platform/ScriptRuntime/Exception.h"
#include "Platform/ScriptRuntime/Reflection.h"

namespace System
{
namespace AttributeQueriesDetail
{
// Whether attributes of this class reach subclasses: its own usage attribute decides (the
// nearest one up its chain), and without one they do.
bool IsInherited(managed::Class* attributeClass)
{
    for (managed::Class* klass = attributeClass; klass != nullptr; klass = klass->GetParent())
        for (const managed::AttributeInfo& info : klass->GetAttributes())
            if (info.type() == AttributeUsageAttribute::StaticClass())
                return managed::Cast<AttributeUsageAttribute>(info.create())->m_Inherited;
    return true;
}

// The matching attribute entries of the class and, with inherit, of its bases, in order.
std::vector<const managed::AttributeInfo*> Collect(const managed::Ref<Type>& type, const managed::Ref<Type>& attributeType, bool inherit)
{
    managed::Class* klass = type->GetRuntimeClass();
    if (attributeType.IsNull())
        managed::Raise<ArgumentNullException>(managed::Str("attributeType"));
    managed::Class* wanted = attributeType->GetRuntimeClass();
    std::vector<const managed::AttributeInfo*> found;
    for (managed::Class* current = klass; current != nullptr; current = inherit ? current->GetParent() : nullptr)
    {
        for (const managed::AttributeInfo& info : current->GetAttributes())
        {
            managed::Class* attributeClass = info.type();
            if (attributeClass == nullptr || !attributeClass->IsSubclassOf(wanted))
                continue;
            if (current == klass || IsInherited(attributeClass))
                found.push_back(&info);
        }
    }
    return found;
}
}

bool AttributeQueries::IsDefined(const managed::Ref<Type>& type, const managed::Ref<Type>& attributeType, bool inherit)
{
    return !AttributeQueriesDetail::Collect(type, attributeType, inherit).empty();
}

managed::Ref<managed::Array<managed::Ref<Object>>> AttributeQueries::GetCustomAttributes(
    const managed::Ref<Type>& type, const managed::Ref<Type>& attributeType, bool inherit)
{
    const std::vector<const managed::AttributeInfo*> found = AttributeQueriesDetail::Collect(type, attributeType, inherit);
    managed::Ref<managed::Array<managed::Ref<Object>>> result = managed::NewArray<managed::Ref<Object>>(static_cast<int32_t>(found.size()));
    for (size_t i = 0; i < found.size(); ++i)
        result[static_cast<int32_t>(i)] = found[i]->create();
    return result;
}
}

KELVO_REFLECT_FLAGS_ENUM_IN(System::AttributeTargets, managed::kCorlibName, {"Class", System::AttributeTargets::Class},
    {"Struct", System::AttributeTargets::Struct}, {"Enum", System::AttributeTargets::Enum}, {"Method", System::AttributeTargets::Method},
    {"Property", System::AttributeTargets::Property}, {"Field", System::AttributeTargets::Field},
    {"Interface", System::AttributeTargets::Interface}, {"All", System::AttributeTargets::All});
KELVO_REFLECT_IN(System::AttributeUsageAttribute, managed::kCorlibName)
{
    KELVO_FIELD(m_AttributeTarget).Private();
    KELVO_FIELD(m_AllowMultiple).Private();
    KELVO_FIELD(m_Inherited).Private();
}
KELVO_REFLECT_IN(System::Runtime::CompilerServices::FixedBufferAttribute, managed::kCorlibName)
{
    KELVO_FIELD(elementType).Private();
    KELVO_FIELD(length).Private();
}
