#pragma once
// Classes and reflection: what the bridge asks of a class, a method, a field and an image.
//
// A class object is made once per C++ class, on first use of T::StaticClass(), from the
// class's reflection line (Reflection.h). Images ("assemblies") are compiled in: every
// reflected class names its image, and opening an assembly is a lookup by file name.
// Class, method and field objects live as long as the process.

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>
#include "Platform/ScriptRuntime/Ref.h"

namespace managed
{
class Class;
class Image;
class Method;
class Field;

using ClassGetter = Class* (*)();

// Element type codes of the managed type system (ECMA-335 II.23.1.16).
enum class ElementType : uint8_t
{
    End = 0x00,
    Void = 0x01,
    Boolean = 0x02,
    Char = 0x03,
    I1 = 0x04,
    U1 = 0x05,
    I2 = 0x06,
    U2 = 0x07,
    I4 = 0x08,
    U4 = 0x09,
    I8 = 0x0a,
    U8 = 0x0b,
    R4 = 0x0c,
    R8 = 0x0d,
    String = 0x0e,
    Ptr = 0x0f,
    ByRef = 0x10,
    ValueType = 0x11,
    Class = 0x12,
    Var = 0x13,
    Array = 0x14,
    GenericInst = 0x15,
    I = 0x18,
    U = 0x19,
    Object = 0x1c,
    SZArray = 0x1d,
};

// Type attribute bits (II.23.1.15).
enum TypeAttributes : uint32_t
{
    kTypePublic = 0x1,
    kTypeNestedPublic = 0x2,
    kTypeInterface = 0x20,
    kTypeAbstract = 0x80,
    kTypeSealed = 0x100,
    kTypeSerializable = 0x2000,
};

// Field attribute bits (II.23.1.5).
enum FieldAttributes : uint32_t
{
    kFieldPrivate = 0x1,
    kFieldFamily = 0x4,
    kFieldPublic = 0x6,
    kFieldAccessMask = 0x7,
    kFieldStatic = 0x10,
    kFieldInitOnly = 0x20,
    kFieldLiteral = 0x40,
    kFieldNotSerialized = 0x80,
};

// Method attribute bits (II.23.1.10).
enum MethodAttributes : uint32_t
{
    kMethodPrivate = 0x1,
    kMethodPublic = 0x6,
    kMethodStatic = 0x10,
    kMethodVirtual = 0x40,
    kMethodAbstract = 0x400,
};

enum class ClassKind : uint8_t
{
    Class, // a reference type
    ValueType, // a struct, or a primitive such as System.Int32
    Enum,
    Interface,
    Array, // one-dimensional, zero-based
};

// A custom attribute attached to a class, field or method: its class, and how to make an
// instance (made on request, since reflection lines run during static initialisation).
struct AttributeInfo
{
    ClassGetter type;
    std::function<Ref<System::Object>()> create;
};

class Parameter
{
public:
    const char* GetName() const { return m_Name.c_str(); }
    Class* GetType() const { return m_Type != nullptr ? m_Type() : nullptr; }
    // Passed by reference ("ref" or "out"): the argument is the address of the caller's variable.
    bool IsByRef() const { return m_ByRef; }

private:
    friend class ClassBuilderBase;
    friend class MethodBuilder;
    std::string m_Name;
    ClassGetter m_Type = nullptr;
    bool m_ByRef = false;
};

// How a method is called at run time. The receiver is the object for a method of a
// reference type, the address of the data for a method of a value type, and ignored for a
// static method. Each argument is the address of its value, except for references, which
// are passed as the object pointer itself; a by-reference argument is the address of the
// caller's variable. The result is a new reference: the object returned, a box for a value,
// or null. Managed exceptions propagate as C++ exceptions.
using MethodInvoker = System::Object* (*)(const Method& method, void* receiver, void** arguments);

class Method
{
public:
    const char* GetName() const { return m_Name.c_str(); }
    Class* GetDeclaringClass() const { return m_DeclaringClass; }
    int32_t GetParameterCount() const { return static_cast<int32_t>(m_Parameters.size()); }
    const Parameter& GetParameter(int32_t index) const { return m_Parameters[static_cast<size_t>(index)]; }
    // The System.Void class for a method without a result.
    Class* GetReturnType() const;
    bool ReturnsVoid() const { return m_ReturnType == nullptr; }
    uint32_t GetFlags() const { return m_Flags; }
    bool IsStatic() const { return (m_Flags & kMethodStatic) != 0; }
    bool IsVirtual() const { return (m_Flags & kMethodVirtual) != 0; }
    // Generic method definitions are never listed: C++ templates are instantiated by use.
    bool IsGenericDefinition() const { return false; }
    bool HasAttribute(const Class* attributeClass) const;
    const std::vector<AttributeInfo>& GetAttributes() const { return m_Attributes; }
    // "Name(Type,Type)" with the managed type names of the parameters.
    std::string GetSignature() const;

    // Calls the method; managed exceptions propagate.
    Ref<System::Object> Invoke(void* receiver, void** arguments) const;
    // Calls the method and hands a managed exception (or a native one, converted) to
    // `exception`; the result is then null. Never throws.
    Ref<System::Object> InvokeCatching(void* receiver, void** arguments, Ref<System::Object>* exception) const noexcept;

    // For the invoker thunks: the callable the method was bound to.
    const unsigned char* GetTargetBytes() const { return m_Target.data(); }
    static constexpr size_t kTargetSize = 16;

private:
    friend class ClassBuilderBase;
    friend class MethodBuilder;
    std::string m_Name;
    Class* m_DeclaringClass = nullptr;
    std::vector<Parameter> m_Parameters;
    ClassGetter m_ReturnType = nullptr;
    uint32_t m_Flags = kMethodPublic;
    std::vector<AttributeInfo> m_Attributes;
    MethodInvoker m_Invoker = nullptr;
    std::array<unsigned char, kTargetSize> m_Target{};
};

// What a field holds, as far as references go.
enum class FieldStorage : uint8_t
{
    Value, // no references
    Reference, // a Ref<T>
    Struct, // a value type that may itself hold references
};

class Field
{
public:
    const char* GetName() const { return m_Name.c_str(); }
    // Byte offset from the object's start (for a field of a value type: from the data's start).
    int32_t GetOffset() const { return m_Offset; }
    Class* GetType() const { return m_Type != nullptr ? m_Type() : nullptr; }
    uint32_t GetFlags() const { return m_Flags; }
    bool IsStatic() const { return (m_Flags & kFieldStatic) != 0; }
    Class* GetDeclaringClass() const { return m_DeclaringClass; }
    bool HasAttribute(const Class* attributeClass) const;
    const std::vector<AttributeInfo>& GetAttributes() const { return m_Attributes; }
    FieldStorage GetStorage() const { return m_Storage; }

private:
    friend class ClassBuilderBase;
    friend class FieldBuilder;
    std::string m_Name;
    int32_t m_Offset = 0;
    ClassGetter m_Type = nullptr;
    uint32_t m_Flags = kFieldPublic;
    Class* m_DeclaringClass = nullptr;
    std::vector<AttributeInfo> m_Attributes;
    FieldStorage m_Storage = FieldStorage::Value;
};

// What the runtime needs to make, box, copy and destroy instances of a class. Filled by the
// class builder from the C++ type.
struct ClassOperations
{
    // A new instance, C++-constructed, without the managed parameterless constructor.
    System::Object* (*createUninitialized)() = nullptr;
    // The class's own managed parameterless constructor (its "Ctor" member), if it declares one.
    void (*ownConstructor)(System::Object* object) = nullptr;
    // Boxes a value of a value type.
    System::Object* (*box)(const void* data) = nullptr;
    // Destroys a value in place (value types with references); null when trivial.
    void (*destroyValue)(void* data) = nullptr;
    // Throws the exception object as its own C++ type (exception classes only).
    void (*throwAs)(System::Object* exception) = nullptr;
    // A new exception of this class with a message (exception classes only).
    System::Object* (*createWithMessage)(System::String* message) = nullptr;
};

class Class
{
public:
    const char* GetName() const { return m_Name.c_str(); }
    const char* GetNamespace() const { return m_Namespace.c_str(); }
    // "Namespace.Name", nested classes as "Namespace.Outer/Inner", arrays as "Element[]".
    std::string GetFullName() const;
    Image* GetImage() const { return m_Image; }
    Class* GetParent() const { return m_Parent; }
    Class* GetDeclaringClass() const { return m_DeclaringClass; }
    const std::vector<Class*>& GetNestedClasses() const { return m_Nested; }
    const std::vector<Method*>& GetMethods() const { return m_Methods; }
    const std::vector<Field*>& GetFields() const { return m_Fields; }
    const std::vector<AttributeInfo>& GetAttributes() const { return m_Attributes; }
    ClassKind GetKind() const { return m_Kind; }
    uint32_t GetFlags() const { return m_Flags; }
    ElementType GetElementType() const { return m_ElementType; }

    bool IsInterface() const { return m_Kind == ClassKind::Interface; }
    bool IsValueType() const { return m_Kind == ClassKind::ValueType || m_Kind == ClassKind::Enum; }
    bool IsEnum() const { return m_Kind == ClassKind::Enum; }
    bool IsArray() const { return m_Kind == ClassKind::Array; }
    bool IsAbstract() const { return (m_Flags & kTypeAbstract) != 0; }
    bool IsSealed() const { return (m_Flags & kTypeSealed) != 0; }
    bool IsSerializable() const { return (m_Flags & kTypeSerializable) != 0; }
    bool IsGenericDefinition() const { return m_IsGenericDefinition; }
    bool IsGenericInstance() const { return m_GenericDefinition != nullptr; }
    Class* GetGenericDefinition() const { return m_GenericDefinition; }
    const std::vector<ClassGetter>& GetGenericArguments() const { return m_GenericArguments; }
    // An enum's underlying integer class.
    Class* GetEnumUnderlyingClass() const { return m_EnumUnderlying != nullptr ? m_EnumUnderlying() : nullptr; }
    const std::vector<std::pair<std::string, int64_t>>& GetEnumValues() const { return m_EnumValues; }
    // The element class of an array class.
    Class* GetElementClass() const { return m_ElementClass; }
    // Instances of this class (and its subclasses) are engine objects.
    bool IsEngineObjectClass() const { return m_EngineObject; }
    // The class (or a base) overrides Finalize.
    bool HasFinalizer() const { return m_HasFinalizer; }
    // The class (or a base) lists references in VisitHiddenReferences.
    bool HasHiddenReferences() const { return m_HasHiddenReferences; }
    // Depth in the class hierarchy (System.Object is 0).
    int32_t GetDepth() const { return static_cast<int32_t>(m_Ancestors.size()) - 1; }
    bool HasAttribute(const Class* attributeClass) const;

    // The class itself, a parent, or (when asked) an implemented interface. Array classes
    // follow the managed covariance of reference elements.
    bool IsSubclassOf(const Class* other, bool checkInterfaces = true) const;
    bool ImplementsInterface(const Class* interfaceClass) const;
    // The interface subobject's offset from the object's start, or -1.
    int32_t GetInterfaceOffset(const Class* interfaceClass) const;

    // This class's own methods and fields (not the parents').
    const Method* FindMethod(std::string_view name, int32_t parameterCount = -1) const;
    const Field* FindField(std::string_view name) const;
    Class* FindNestedClass(std::string_view name) const;

    // Bytes of an instance (objects: the whole object; value types: the data).
    int32_t GetInstanceSize() const { return m_InstanceSize; }
    int32_t GetInstanceAlignment() const { return m_InstanceAlignment; }
    // Bytes that a field or an array element of this type takes: a pointer for reference
    // types, the data for value types.
    int32_t GetStorageSize() const { return IsValueType() ? m_InstanceSize : static_cast<int32_t>(sizeof(void*)); }

    // The one-dimensional array class of this element class (made on first request).
    Class* GetArrayClass();
    // The reflection type object (made on first request; lives as long as the class).
    System::Type* GetTypeObject();

    // Offsets of every reference this class's instances hold where reflection sees them:
    // from the object's start for reference types, from the data's start for value types.
    const std::vector<int32_t>& GetReferenceOffsets();
    // Instances may take part in reference cycles (the collector tracks them).
    bool MayFormCycles()
    {
        // Asked on every New: the answer is computed once.
        if (m_ReferencesComputed.load(std::memory_order_acquire) == 0)
            ComputeReferences();
        return m_MayFormCycles;
    }

    const ClassOperations& GetOperations() const { return m_Operations; }
    // A new instance without its managed constructor; null for abstract classes,
    // interfaces and value types.
    Ref<System::Object> CreateUninitialized();
    // Runs the managed parameterless constructors on an existing instance.
    void RunConstructors(System::Object* object) const;
    // Boxes a value of this value type; null for other classes.
    Ref<System::Object> Box(const void* data) const;

private:
    friend class ClassBuilderBase;
    friend class Image;
    friend struct ClassAccess;
    void ComputeReferences();

    std::string m_Name;
    std::string m_Namespace;
    Image* m_Image = nullptr;
    Class* m_Parent = nullptr;
    Class* m_DeclaringClass = nullptr;
    std::vector<Class*> m_Nested;
    std::vector<Method*> m_Methods;
    std::vector<Field*> m_Fields;
    std::vector<AttributeInfo> m_Attributes;
    struct InterfaceEntry
    {
        Class* (*type)();
        int32_t offset;
    };
    std::vector<InterfaceEntry> m_Interfaces;
    ClassKind m_Kind = ClassKind::Class;
    uint32_t m_Flags = kTypePublic;
    ElementType m_ElementType = ElementType::Class;
    bool m_IsGenericDefinition = false;
    bool m_EngineObject = false;
    bool m_HasHiddenReferences = false;
    bool m_HasFinalizer = false;
    Class* m_GenericDefinition = nullptr;
    std::vector<ClassGetter> m_GenericArguments;
    ClassGetter m_EnumUnderlying = nullptr;
    std::vector<std::pair<std::string, int64_t>> m_EnumValues;
    Class* m_ElementClass = nullptr;
    int32_t m_InstanceSize = 0;
    int32_t m_InstanceAlignment = 8;
    // Ancestors by depth (self last), for the constant-time subclass test.
    std::vector<const Class*> m_Ancestors;
    ClassOperations m_Operations;
    std::atomic<Class*> m_ArrayClass{nullptr};
    std::atomic<System::Type*> m_TypeObject{nullptr};
    std::atomic<int8_t> m_ReferencesComputed{0};
    bool m_MayFormCycles = false;
    std::vector<int32_t> m_ReferenceOffsets;
};

// An image: the classes of one compiled-in assembly.
class Image
{
public:
    // The assembly's file name, such as "KelvoEngine.CoreModule.dll".
    const char* GetName() const { return m_Name.c_str(); }
    // The image's classes in registration order (nested ones included).
    const std::vector<Class*>& GetClasses() const;
    // By namespace and name; "Outer/Inner" names a nested class.
    Class* FindClass(std::string_view nameSpace, std::string_view name) const;

    explicit Image(std::string name) : m_Name(std::move(name)) {}

private:
    friend class ClassBuilderBase;
    friend struct ClassAccess;
    std::string m_Name;
    std::vector<Class*> m_Classes;
    std::vector<Class*> m_TopLevel;
};

// The class library's image, "mscorlib.dll".
Image* GetCorlib();
constexpr const char* kCorlibName = "mscorlib.dll";
// Opening an assembly: the image of that file name (a path is reduced to its last
// component), or null when no such image is compiled in.
Image* FindImage(std::string_view fileName);
// Makes sure an image of that file name exists, also for an assembly without classes of its
// own (one that only forwards to others); returns it.
Image* DeclareImage(const char* fileName);
// Every image, in order of first registration.
std::vector<Image*> GetImages();
// A class by image name, namespace and name; null when missing.
Class* FindClass(std::string_view imageName, std::string_view nameSpace, std::string_view name);
// Classes refused because their image already held a top-level class of that namespace and
// name (each logged when it registered): they work from C++ but no lookup finds them.
std::vector<Class*> GetRefusedDuplicateClasses();

// Classes the runtime itself makes: System.Void and the primitive value types.
Class* GetVoidClass();
Class* GetPrimitiveClass(ElementType type);

// Registration from static initialisers (used by KELVO_REFLECT).
class ClassRegistrar
{
public:
    ClassRegistrar(ClassGetter getter, const char* imageName) noexcept;
};
}
