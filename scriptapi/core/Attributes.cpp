#include "scriptapi/core/Attributes.h"

#include "Platform/ScriptRuntime/Reflection.h"
#include "scriptapi/core/KelvoString.h"

namespace KelvoEngine
{
using namespace managed::literals;

bool DefaultArgumentValueAttribute::Equals(const managed::Ref<System::Object>& other)
{
    managed::Ref<DefaultArgumentValueAttribute> that = managed::As<DefaultArgumentValueAttribute>(other);
    if (that.IsNull())
        return false;
    if (DefaultValue.IsNull())
        return that->DefaultValue.IsNull();
    return DefaultValue->Equals(that->DefaultValue);
}

int32_t DefaultArgumentValueAttribute::GetHashCode()
{
    return DefaultValue.IsNull() ? Super::GetHashCode() : DefaultValue->GetHashCode();
}

bool TrackedReference::op_Equality(const managed::Ref<TrackedReference>& x, const managed::Ref<TrackedReference>& y)
{
    if (x.IsNull() && y.IsNull())
        return true;
    if (y.IsNull())
        return x->m_Ptr == nullptr;
    if (x.IsNull())
        return y->m_Ptr == nullptr;
    return x->m_Ptr == y->m_Ptr;
}

bool TrackedReference::Equals(const managed::Ref<System::Object>& o)
{
    return op_Equality(managed::As<TrackedReference>(o), managed::Ref<TrackedReference>(this));
}

managed::Ref<System::String> Resolution::ToString() const
{
    return KelvoString::Format(u"{0} x {1} @ {2}Hz"_s, m_Width, m_Height, m_RefreshRate);
}

BootConfigData::BootConfigData(void* nativeHandle)
{
    if (nativeHandle == nullptr)
        managed::Raise<System::ArgumentException>(u"A boot configuration needs its native object"_s);
    m_Ptr = nativeHandle;
}
}

KELVO_REFLECT(KelvoEngine::ExcludedFromDocumentationAttribute) {}
KELVO_REFLECT(KelvoEngine::ClassMarkerAttribute) {}
KELVO_REFLECT(KelvoEngine::ComponentMarkerAttribute) {}
KELVO_REFLECT(KelvoEngine::EffectMarkerAttribute) {}
KELVO_REFLECT(KelvoEngine::SingleInstanceComponentAttribute) {}
KELVO_REFLECT(KelvoEngine::ExecuteAlways) {}
KELVO_REFLECT(KelvoEngine::ExecuteInEditMode) {}
KELVO_REFLECT(KelvoEngine::EngineMemberMarkerAttribute) {}
KELVO_REFLECT(KelvoEngine::InspectorPropertyAttribute) {}
KELVO_REFLECT(KelvoEngine::HideInInspector) {}
KELVO_REFLECT(KelvoEngine::SerializeField) {}
KELVO_REFLECT(KelvoEngine::ISerializationCallbackReceiver)
{
    KELVO_METHOD(OnBeforeSerialize);
    KELVO_METHOD(OnAfterDeserialize);
}
KELVO_REFLECT(KelvoEngine::DefaultArgumentValueAttribute)
{
    KELVO_FIELD(DefaultValue).Private();
}
KELVO_REFLECT(KelvoEngine::TooltipTextAttribute)
{
    KELVO_FIELD(tooltip);
}
KELVO_REFLECT(KelvoEngine::MultilineTextAreaAttribute)
{
    KELVO_FIELD(minLines);
    KELVO_FIELD(maxLines);
}
KELVO_REFLECT(KelvoEngine::ColorFieldAttribute)
{
    KELVO_FIELD(showAlpha);
    KELVO_FIELD(hdr);
    KELVO_FIELD(minBrightness);
    KELVO_FIELD(maxBrightness);
    KELVO_FIELD(minExposure);
    KELVO_FIELD(maxExposure);
}
KELVO_REFLECT(KelvoEngine::ValueRangeAttribute)
{
    KELVO_FIELD(min);
    KELVO_FIELD(max);
}
KELVO_REFLECT(KelvoEngine::FieldHeaderAttribute)
{
    KELVO_FIELD(header);
}
KELVO_REFLECT(KelvoEngine::ApiCompatibilityVersionAttribute)
{
    KELVO_FIELD(m_Version).Private();
}
KELVO_REFLECT(KelvoEngine::ReturnTypeRuleAttribute)
{
    KELVO_FIELD(m_Rule).Private();
}
KELVO_REFLECT(KelvoEngine::ComponentMenuAttribute)
{
    KELVO_FIELD(m_MenuPath).Private();
    KELVO_FIELD(m_Order).Private();
}
KELVO_REFLECT(KelvoEngine::FormerNamespaceAttribute)
{
    KELVO_FIELD(m_FormerNamespace).Private();
    KELVO_FIELD(m_OtherAssembly).Private();
}
KELVO_REFLECT(KelvoEngine::RequiresComponentsAttribute)
{
    KELVO_FIELD(type0);
    KELVO_FIELD(type1);
    KELVO_FIELD(type2);
}
KELVO_REFLECT(KelvoEngine::DefaultExecutionOrder)
{
    KELVO_FIELD(m_Order).Private();
}
KELVO_REFLECT(KelvoEngine::IntegerMarkerAttribute)
{
    KELVO_FIELD(m_Value).Private();
}
KELVO_REFLECT(KelvoEngine::Serialization::FormerlySerializedAsAttribute)
{
    KELVO_FIELD(m_OldName).Private();
}
KELVO_REFLECT(KelvoEngine::TrackedReference)
{
    KELVO_FIELD(m_Ptr);
}
KELVO_REFLECT(KelvoEngine::MissingObjectException) {}
KELVO_REFLECT(KelvoEngine::Resolution)
{
    KELVO_FIELD(m_Width).Private();
    KELVO_FIELD(m_Height).Private();
    KELVO_FIELD(m_RefreshRate).Private();
}
KELVO_REFLECT(KelvoEngine::BootConfigData)
{
    KELVO_FIELD(m_Ptr);
    KELVO_METHOD(WrapBootConfigData).Private();
}
KELVO_ASSERT_FIELD_OFFSET(KelvoEngine::TrackedReference, m_Ptr, 16);
KELVO_ASSERT_FIELD_OFFSET(KelvoEngine::BootConfigData, m_Ptr, 16);
