#pragma once
// The core module's attribute classes and small data carriers. Attributes mark script
// classes and fields and are read back through reflection (by the engine's class caches, the
// serialiser and AttributeHelperEngine); they hold only the data their constructors store.
// Also here: TrackedReference (the base of script wrappers around a native pointer),
// MissingObjectException, Resolution's members and the BootConfigData wrapper.

#include <cstdint>
#include "Platform/ScriptRuntime/ScriptRuntime.h"

namespace KelvoEngine
{
// ---- markers without data

class ExcludedFromDocumentationAttribute : public System::Attribute
{
    KELVO_CLASS(ExcludedFromDocumentationAttribute, System::Attribute)
};
// Attached by the attribute tables to many script classes; carries nothing.
class ClassMarkerAttribute : public System::Attribute
{
    KELVO_CLASS(ClassMarkerAttribute, System::Attribute)
};
class ComponentMarkerAttribute : public System::Attribute
{
    KELVO_CLASS(ComponentMarkerAttribute, System::Attribute)
};
class EffectMarkerAttribute : public System::Attribute
{
    KELVO_CLASS(EffectMarkerAttribute, System::Attribute)
};
// A component class with this (on itself or a base) allows one instance per game object.
class SingleInstanceComponentAttribute : public System::Attribute
{
    KELVO_CLASS(SingleInstanceComponentAttribute, System::Attribute)
};
// Run outside play mode; ExecuteAlways is tested first and gives mode 2, ExecuteInEditMode 1.
class ExecuteAlways : public System::Attribute
{
    KELVO_CLASS(ExecuteAlways, System::Attribute)
};
class ExecuteInEditMode : public System::Attribute
{
    KELVO_CLASS(ExecuteInEditMode, System::Attribute)
};
// Marks engine members that tools outside the player look at; no run-time reader.
class EngineMemberMarkerAttribute : public System::Attribute
{
    KELVO_CLASS(EngineMemberMarkerAttribute, System::Attribute)
};

// ---- attributes with data

class DefaultArgumentValueAttribute : public System::Attribute
{
    KELVO_CLASS(DefaultArgumentValueAttribute, System::Attribute)
public:
    DefaultArgumentValueAttribute() = default;
    explicit DefaultArgumentValueAttribute(const managed::Ref<System::String>& value) : DefaultValue(value) {}
    managed::Ref<System::Object> get_Value() const { return DefaultValue; }
    // Only another DefaultArgumentValueAttribute can be equal: two null values are, else the
    // value's own Equals decides.
    bool Equals(const managed::Ref<System::Object>& other) override;
    // The base hash for a null value, else the value's hash.
    int32_t GetHashCode() override;

    managed::Ref<System::Object> DefaultValue;
};

class InspectorPropertyAttribute : public System::Attribute
{
    KELVO_CLASS(InspectorPropertyAttribute, System::Attribute)
};

class TooltipTextAttribute : public InspectorPropertyAttribute
{
    KELVO_CLASS(TooltipTextAttribute, InspectorPropertyAttribute)
public:
    TooltipTextAttribute() = default;
    explicit TooltipTextAttribute(const managed::Ref<System::String>& text) : tooltip(text) {}
    managed::Ref<System::String> tooltip;
};

class MultilineTextAreaAttribute : public InspectorPropertyAttribute
{
    KELVO_CLASS(MultilineTextAreaAttribute, InspectorPropertyAttribute)
public:
    MultilineTextAreaAttribute() = default;
    MultilineTextAreaAttribute(int32_t minLines, int32_t maxLines) : minLines(minLines), maxLines(maxLines) {}
    // Three lines at least and at most.
    void Ctor() { minLines = maxLines = 3; }
    int32_t minLines = 0;
    int32_t maxLines = 0;
};

class ColorFieldAttribute : public InspectorPropertyAttribute
{
    KELVO_CLASS(ColorFieldAttribute, InspectorPropertyAttribute)
public:
    ColorFieldAttribute() = default;
    explicit ColorFieldAttribute(bool inShowAlpha) : showAlpha(inShowAlpha) {}
    ColorFieldAttribute(bool inShowAlpha, bool inHdr) : showAlpha(inShowAlpha), hdr(inHdr) {}
    bool showAlpha = true;
    bool hdr = false;
    float minBrightness = 0.0f;
    float maxBrightness = 8.0f;
    float minExposure = 0.125f;
    float maxExposure = 3.0f;
};

class ValueRangeAttribute : public InspectorPropertyAttribute
{
    KELVO_CLASS(ValueRangeAttribute, InspectorPropertyAttribute)
public:
    ValueRangeAttribute() = default;
    ValueRangeAttribute(float inMin, float inMax) : min(inMin), max(inMax) {}
    float min = 0.0f;
    float max = 0.0f;
};

class FieldHeaderAttribute : public InspectorPropertyAttribute
{
    KELVO_CLASS(FieldHeaderAttribute, InspectorPropertyAttribute)
public:
    FieldHeaderAttribute() = default;
    explicit FieldHeaderAttribute(const managed::Ref<System::String>& inHeader) : header(inHeader) {}
    managed::Ref<System::String> header;
};

class HideInInspector : public System::Attribute
{
    KELVO_CLASS(HideInInspector, System::Attribute)
};

// ---- serialization

// A private field with this is serialized like a public one.
class SerializeField : public System::Attribute
{
    KELVO_CLASS(SerializeField, System::Attribute)
};

// A class whose instances the serializer tells before it writes them and after it has filled
// them (the engine finds both methods by name).
class ISerializationCallbackReceiver : public managed::Interface
{
    KELVO_INTERFACE(ISerializationCallbackReceiver)
public:
    virtual void OnBeforeSerialize() = 0;
    virtual void OnAfterDeserialize() = 0;
};

class ApiCompatibilityVersionAttribute : public System::Attribute
{
    KELVO_CLASS(ApiCompatibilityVersionAttribute, System::Attribute)
public:
    ApiCompatibilityVersionAttribute() = default;
    explicit ApiCompatibilityVersionAttribute(const managed::Ref<System::String>& version) : m_Version(version) {}
    managed::Ref<System::String> m_Version;
};

class ReturnTypeRuleAttribute : public System::Attribute
{
    KELVO_CLASS(ReturnTypeRuleAttribute, System::Attribute)
public:
    ReturnTypeRuleAttribute() = default;
    explicit ReturnTypeRuleAttribute(const managed::Ref<System::String>& rule) : m_Rule(rule) {}
    // The boxed enum value's own text.
    explicit ReturnTypeRuleAttribute(const managed::Ref<System::Object>& boxedRule) : m_Rule(boxedRule->ToString()) {}
    managed::Ref<System::String> ToString() override { return m_Rule; }
    managed::Ref<System::String> m_Rule;
};

class ComponentMenuAttribute : public System::Attribute
{
    KELVO_CLASS(ComponentMenuAttribute, System::Attribute)
public:
    ComponentMenuAttribute() = default;
    explicit ComponentMenuAttribute(const managed::Ref<System::String>& menuPath) : m_MenuPath(menuPath) {}
    ComponentMenuAttribute(const managed::Ref<System::String>& menuPath, int32_t order) : m_MenuPath(menuPath), m_Order(order) {}
    managed::Ref<System::String> m_MenuPath; // slash-separated, such as "UI/Button"
    int32_t m_Order = 0;
};

class FormerNamespaceAttribute : public System::Attribute
{
    KELVO_CLASS(FormerNamespaceAttribute, System::Attribute)
public:
    FormerNamespaceAttribute() = default;
    explicit FormerNamespaceAttribute(const managed::Ref<System::String>& formerNamespace) : m_FormerNamespace(formerNamespace) {}
    FormerNamespaceAttribute(const managed::Ref<System::String>& formerNamespace, bool otherAssembly)
        : m_FormerNamespace(formerNamespace), m_OtherAssembly(otherAssembly)
    {
    }
    void set_formerNamespace(const managed::Ref<System::String>& value) { m_FormerNamespace = value; }
    void set_otherAssembly(bool value) { m_OtherAssembly = value; }
    managed::Ref<System::String> m_FormerNamespace;
    bool m_OtherAssembly = false;
};

// The type fields are type objects; any may be null. A class may carry several.
class RequiresComponentsAttribute : public System::Attribute
{
    KELVO_CLASS(RequiresComponentsAttribute, System::Attribute)
public:
    RequiresComponentsAttribute() = default;
    explicit RequiresComponentsAttribute(const managed::Ref<System::Type>& t0) : type0(t0) {}
    RequiresComponentsAttribute(const managed::Ref<System::Type>& t0, const managed::Ref<System::Type>& t1) : type0(t0), type1(t1) {}
    RequiresComponentsAttribute(const managed::Ref<System::Type>& t0, const managed::Ref<System::Type>& t1, const managed::Ref<System::Type>& t2)
        : type0(t0), type1(t1), type2(t2)
    {
    }
    managed::Ref<System::Type> type0;
    managed::Ref<System::Type> type1;
    managed::Ref<System::Type> type2;
};

class DefaultExecutionOrder : public System::Attribute
{
    KELVO_CLASS(DefaultExecutionOrder, System::Attribute)
public:
    DefaultExecutionOrder() = default;
    explicit DefaultExecutionOrder(int32_t order) : m_Order(order) {}
    int32_t get_order() const { return m_Order; }
    int32_t m_Order = 0;
};

class IntegerMarkerAttribute : public System::Attribute
{
    KELVO_CLASS(IntegerMarkerAttribute, System::Attribute)
public:
    IntegerMarkerAttribute() = default;
    explicit IntegerMarkerAttribute(int32_t value) : m_Value(value) {}
    int32_t get_value() const { return m_Value; }
    void set_value(int32_t value) { m_Value = value; }
    int32_t m_Value = 0;
};

namespace Serialization
{
class FormerlySerializedAsAttribute : public System::Attribute
{
    KELVO_CLASS(FormerlySerializedAsAttribute, System::Attribute)
public:
    FormerlySerializedAsAttribute() = default;
    explicit FormerlySerializedAsAttribute(const managed::Ref<System::String>& oldName) : m_OldName(oldName) {}
    // The form reflection lines use: `.Attribute<FormerlySerializedAsAttribute>("oldName")`.
    explicit FormerlySerializedAsAttribute(const char* oldName) : m_OldName(managed::Str(oldName)) {}
    managed::Ref<System::String> get_oldName() const { return m_OldName; }
    managed::Ref<System::String> m_OldName; // the field's former serialised name (null allowed)
};
}

// ---- small data carriers

// The base of script objects wrapping a native pointer (0 when there is no native side).
// Comparing with null means "pointer 0", as the engine's alive test for these wrappers.
class TrackedReference : public System::Object
{
    KELVO_CLASS(TrackedReference, System::Object)
public:
    static bool op_Equality(const managed::Ref<TrackedReference>& x, const managed::Ref<TrackedReference>& y);
    static bool op_Inequality(const managed::Ref<TrackedReference>& x, const managed::Ref<TrackedReference>& y) { return !op_Equality(x, y); }
    // o taken as a TrackedReference (null when it is none), compared on the left.
    bool Equals(const managed::Ref<System::Object>& o) override;
    int32_t GetHashCode() override { return static_cast<int32_t>(reinterpret_cast<intptr_t>(m_Ptr)); }
    // False for null and for a reference whose pointer is 0.
    static bool op_Implicit(const managed::Ref<TrackedReference>& exists) { return op_Inequality(exists, nullptr); }

    void* m_Ptr = nullptr;
};

class MissingObjectException : public System::Exception
{
    KELVO_CLASS(MissingObjectException, System::Exception)
public:
    static constexpr int32_t kHResult = static_cast<int32_t>(0x80004003u); // E_POINTER
    KELVO_EXCEPTION_CONSTRUCTORS(MissingObjectException, System::Exception, "The object looked up is missing.")
    int32_t get_HResult() const { return kHResult; }
};

struct Resolution
{
    KELVO_STRUCT(Resolution)

    int32_t m_Width = 0;
    int32_t m_Height = 0;
    int32_t m_RefreshRate = 0;

    int32_t get_width() const { return m_Width; }
    int32_t get_height() const { return m_Height; }
    // "W x H @ RHz".
    managed::Ref<System::String> ToString() const;
};

// The script object of the engine's boot configuration, made by the engine by name.
class BootConfigData : public System::Object
{
    KELVO_CLASS(BootConfigData, System::Object)
public:
    BootConfigData() = default;
    // ArgumentException for a zero handle; nothing is made then.
    explicit BootConfigData(void* nativeHandle);
    static managed::Ref<BootConfigData> WrapBootConfigData(void* nativeHandle) { return managed::New<BootConfigData>(nativeHandle); }

    void* m_Ptr = nullptr; // the engine's boot configuration, owned by the engine
};
}
