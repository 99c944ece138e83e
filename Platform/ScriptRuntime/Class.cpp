#include "Platform/ScriptRuntime/Class.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <unordered_map>
#include "Platform/ScriptRuntime/Array.h"
#include "Platform/ScriptRuntime/Box.h"
#include "Platform/ScriptRuntime/Exception.h"
#include "Platform/ScriptRuntime/Reflection.h"
#include "Platform/ScriptRuntime/RuntimeInternal.h"
#include "Platform/ScriptRuntime/Type.h"

namespace managed
{
// Internal access to the class and image tables.
struct ClassAccess
{
    static Class* NewSpecialClass(const char* nameSpace, const char* name, ClassKind kind, ElementType elementType, int32_t size,
        int32_t alignment, Class* parent, System::Object* (*box)(const void*));
    static Class* NewArrayClass(Class* element);
    static Class* NewGenericDefinition(const char* nameSpace, const char* name, const char* imageName, int32_t parameterCount);
    static void Register(Class* klass);
    static std::vector<const Class*>& Ancestors(Class* klass) { return klass->m_Ancestors; }
};

namespace ClassFile
{
// Process-wide tables. Never destroyed: objects may die, and look their classes up, while
// the program's static objects are being destroyed.
struct Registry
{
    std::recursive_mutex mutex;
    std::vector<Image*> images;
    std::unordered_map<std::string, Image*> imagesByName;
    struct PendingClass
    {
        ClassGetter getter;
        const char* imageName;
    };
    std::vector<PendingClass> pending;
    size_t processed = 0;
    std::vector<Class*> genericDefinitions;
    Class* primitives[0x20] = {};
    Class* voidClass = nullptr;
    Class* valueTypeClass = nullptr;
    Class* enumClass = nullptr;
    std::vector<Class*> refusedDuplicates; // second classes of a name in an image
};

Registry& GetRegistry()
{
    static Registry* registry = new Registry();
    return *registry;
}

Image* GetOrCreateImage(const char* name)
{
    Registry& registry = GetRegistry();
    std::lock_guard<std::recursive_mutex> lock(registry.mutex);
    auto found = registry.imagesByName.find(name);
    if (found != registry.imagesByName.end())
        return found->second;
    Image* image = new Image(name);
    registry.images.push_back(image);
    registry.imagesByName.emplace(name, image);
    return image;
}

std::string TopLevelKey(std::string_view nameSpace, std::string_view name)
{
    std::string key(nameSpace);
    key.push_back('\0');
    key.append(name);
    return key;
}

void ParseQualifiedName(const char* text, std::string& nameSpace, std::string& name)
{
    std::string_view source(text);
    while (!source.empty() && (source.front() == ' ' || source.front() == ':'))
        source.remove_prefix(1);
    std::vector<std::string_view> parts;
    size_t start = 0;
    while (true)
    {
        size_t separator = source.find("::", start);
        if (separator == std::string_view::npos)
        {
            parts.push_back(source.substr(start));
            break;
        }
        parts.push_back(source.substr(start, separator - start));
        start = separator + 2;
    }
    name.assign(parts.back());
    parts.pop_back();
    // The game's namespace is the managed empty namespace.
    if (!parts.empty() && parts.front() == "game")
        parts.erase(parts.begin());
    nameSpace.clear();
    for (size_t i = 0; i < parts.size(); ++i)
    {
        if (i != 0)
            nameSpace.push_back('.');
        nameSpace.append(parts[i]);
    }
}

template<class V>
System::Object* BoxValue(const void* data)
{
    return detail::ConstructObject<Boxed<V>>(*static_cast<const V*>(data));
}

struct PrimitiveInfo
{
    ElementType type;
    const char* name;
    int32_t size;
    System::Object* (*box)(const void*);
};

const PrimitiveInfo kPrimitives[] = {
    {ElementType::Boolean, "Boolean", 1, &BoxValue<bool>},
    {ElementType::Char, "Char", 2, &BoxValue<char16_t>},
    {ElementType::I1, "SByte", 1, &BoxValue<int8_t>},
    {ElementType::U1, "Byte", 1, &BoxValue<uint8_t>},
    {ElementType::I2, "Int16", 2, &BoxValue<int16_t>},
    {ElementType::U2, "UInt16", 2, &BoxValue<uint16_t>},
    {ElementType::I4, "Int32", 4, &BoxValue<int32_t>},
    {ElementType::U4, "UInt32", 4, &BoxValue<uint32_t>},
    {ElementType::I8, "Int64", 8, &BoxValue<int64_t>},
    {ElementType::U8, "UInt64", 8, &BoxValue<uint64_t>},
    {ElementType::R4, "Single", 4, &BoxValue<float>},
    {ElementType::R8, "Double", 8, &BoxValue<double>},
    {ElementType::I, "IntPtr", 8, &BoxValue<void*>},
    {ElementType::U, "UIntPtr", 8, nullptr},
};

// System.ValueType, System.Enum, System.Void and the primitive value types.
void MakeBuiltinsOnce();

void MakeBuiltins()
{
    static std::once_flag once;
    std::call_once(once, &MakeBuiltinsOnce);
}

void MakeBuiltinsOnce()
{
    Registry& registry = GetRegistry();
    Class* object = System::Object::StaticClass();
    registry.valueTypeClass = ClassAccess::NewSpecialClass("System", "ValueType", ClassKind::Class, ElementType::Class,
        static_cast<int32_t>(sizeof(System::Object)), 8, object, nullptr);
    registry.enumClass = ClassAccess::NewSpecialClass("System", "Enum", ClassKind::Class, ElementType::Class,
        static_cast<int32_t>(sizeof(System::Object)), 8, registry.valueTypeClass, nullptr);
    registry.voidClass = ClassAccess::NewSpecialClass("System", "Void", ClassKind::ValueType, ElementType::Void, 1, 1, registry.valueTypeClass, nullptr);
    for (const PrimitiveInfo& info : kPrimitives)
        registry.primitives[static_cast<size_t>(info.type)] = ClassAccess::NewSpecialClass("System", info.name, ClassKind::ValueType, info.type,
            info.size, info.size, registry.valueTypeClass, info.box);
}

void EnsureRegistered()
{
    MakeBuiltins();
    Registry& registry = GetRegistry();
    for (;;)
    {
        std::vector<Registry::PendingClass> batch;
        {
            std::lock_guard<std::recursive_mutex> lock(registry.mutex);
            if (registry.processed == registry.pending.size())
                return;
            batch.assign(registry.pending.begin() + static_cast<ptrdiff_t>(registry.processed), registry.pending.end());
            registry.processed = registry.pending.size();
        }
        // No lock while classes are made: their construction takes function-local statics.
        for (const Registry::PendingClass& entry : batch)
            entry.getter();
    }
}

[[noreturn]] void Fatal(const char* text)
{
    std::fprintf(stderr, "managed runtime: %s\n", text);
    std::abort();
}
}

using ClassFile::GetRegistry;

// ---------------------------------------------------------------------------------------
// Special classes

Class* ClassAccess::NewSpecialClass(const char* nameSpace, const char* name, ClassKind kind, ElementType elementType, int32_t size,
    int32_t alignment, Class* parent, System::Object* (*box)(const void*))
{
    Class* klass = new Class();
    klass->m_Name = name;
    klass->m_Namespace = nameSpace;
    klass->m_Image = ClassFile::GetOrCreateImage(kCorlibName);
    klass->m_Kind = kind;
    klass->m_ElementType = elementType;
    klass->m_Parent = parent;
    klass->m_InstanceSize = size;
    klass->m_InstanceAlignment = alignment;
    klass->m_Flags = kTypePublic | kTypeSerializable | (kind == ClassKind::ValueType ? kTypeSealed : kTypeAbstract);
    klass->m_Operations.box = box;
    Register(klass);
    return klass;
}

void ClassAccess::Register(Class* klass)
{
    ClassFile::Registry& registry = ClassFile::GetRegistry();
    std::lock_guard<std::recursive_mutex> lock(registry.mutex);
    if (klass->m_Parent != nullptr)
    {
        klass->m_Ancestors = klass->m_Parent->m_Ancestors;
        klass->m_EngineObject = klass->m_EngineObject || klass->m_Parent->m_EngineObject;
        klass->m_HasHiddenReferences = klass->m_HasHiddenReferences || klass->m_Parent->m_HasHiddenReferences;
        klass->m_HasFinalizer = klass->m_HasFinalizer || klass->m_Parent->m_HasFinalizer;
    }
    klass->m_Ancestors.push_back(klass);
    if (klass->m_Image == nullptr)
        return;
    // A second top-level class of one namespace and name would make every lookup's answer
    // depend on the order of static initialisation: it stays usable from C++ but is never found.
    if (klass->m_DeclaringClass == nullptr && klass->m_Kind != ClassKind::Array && klass->m_GenericDefinition == nullptr)
    {
        for (const Class* existing : klass->m_Image->m_TopLevel)
        {
            if (existing->m_Name == klass->m_Name && existing->m_Namespace == klass->m_Namespace)
            {
                std::fprintf(stderr, "managed runtime: %s already holds a class %s%s%s; the second one is refused\n",
                    klass->m_Image->m_Name.c_str(), klass->m_Namespace.c_str(), klass->m_Namespace.empty() ? "" : ".", klass->m_Name.c_str());
                registry.refusedDuplicates.push_back(klass);
                return;
            }
        }
    }
    klass->m_Image->m_Classes.push_back(klass);
    if (klass->m_DeclaringClass != nullptr)
        klass->m_DeclaringClass->m_Nested.push_back(klass);
    else if (klass->m_Kind != ClassKind::Array && !klass->m_IsGenericDefinition && klass->m_GenericDefinition == nullptr)
        klass->m_Image->m_TopLevel.push_back(klass);
    else if (klass->m_IsGenericDefinition)
        klass->m_Image->m_TopLevel.push_back(klass);
}

Class* ClassAccess::NewArrayClass(Class* element)
{
    Class* klass = new Class();
    klass->m_Name = element->m_Name + "[]";
    klass->m_Namespace = element->m_Namespace;
    klass->m_Image = nullptr; // arrays are not listed in an image
    klass->m_Kind = ClassKind::Array;
    klass->m_ElementType = ElementType::SZArray;
    klass->m_ElementClass = element;
    klass->m_DeclaringClass = nullptr;
    klass->m_Parent = System::Array::StaticClass();
    klass->m_InstanceSize = static_cast<int32_t>(sizeof(System::Array));
    klass->m_Flags = kTypePublic | kTypeSealed | kTypeSerializable;
    klass->m_Ancestors = klass->m_Parent->m_Ancestors;
    klass->m_Ancestors.push_back(klass);
    return klass;
}

Class* GetVoidClass()
{
    ClassFile::MakeBuiltins();
    return GetRegistry().voidClass;
}

Class* GetPrimitiveClass(ElementType type)
{
    ClassFile::MakeBuiltins();
    size_t index = static_cast<size_t>(type);
    return index < 0x20 ? GetRegistry().primitives[index] : nullptr;
}

// ---------------------------------------------------------------------------------------
// Method, Field

Class* Method::GetReturnType() const
{
    return m_ReturnType != nullptr ? m_ReturnType() : GetVoidClass();
}

bool Method::HasAttribute(const Class* attributeClass) const
{
    for (const AttributeInfo& info : m_Attributes)
        if (info.type()->IsSubclassOf(attributeClass, false))
            return true;
    return false;
}

std::string Method::GetSignature() const
{
    std::string text = m_Name + "(";
    for (size_t i = 0; i < m_Parameters.size(); ++i)
    {
        if (i != 0)
            text.push_back(',');
        Class* type = m_Parameters[i].GetType();
        text += type != nullptr ? type->GetFullName() : std::string("?");
        if (m_Parameters[i].IsByRef())
            text.push_back('&');
    }
    text.push_back(')');
    return text;
}

Ref<System::Object> Method::Invoke(void* receiver, void** arguments) const
{
    ScriptCallScope scope;
    return Ref<System::Object>::Adopt(m_Invoker(*this, receiver, arguments));
}

Ref<System::Object> Method::InvokeCatching(void* receiver, void** arguments, Ref<System::Object>* exception) const noexcept
{
    if (exception != nullptr)
        exception->Reset();
    try
    {
        return Invoke(receiver, arguments);
    }
    catch (...)
    {
        Ref<System::Exception> caught = detail::CurrentExceptionAsManaged();
        if (exception != nullptr)
            *exception = caught;
        return Ref<System::Object>();
    }
}

bool Field::HasAttribute(const Class* attributeClass) const
{
    for (const AttributeInfo& info : m_Attributes)
        if (info.type()->IsSubclassOf(attributeClass, false))
            return true;
    return false;
}

// ---------------------------------------------------------------------------------------
// Class

std::string Class::GetFullName() const
{
    if (m_Kind == ClassKind::Array)
        return m_ElementClass->GetFullName() + "[]";
    std::string text;
    if (m_DeclaringClass != nullptr)
        text = m_DeclaringClass->GetFullName() + "/";
    else if (!m_Namespace.empty())
        text = m_Namespace + ".";
    text += m_Name;
    if (m_GenericDefinition != nullptr && !m_GenericArguments.empty())
    {
        text.push_back('<');
        for (size_t i = 0; i < m_GenericArguments.size(); ++i)
        {
            if (i != 0)
                text.push_back(',');
            text += m_GenericArguments[i]()->GetFullName();
        }
        text.push_back('>');
    }
    return text;
}

bool Class::HasAttribute(const Class* attributeClass) const
{
    for (const AttributeInfo& info : m_Attributes)
        if (info.type()->IsSubclassOf(attributeClass, false))
            return true;
    return false;
}

bool Class::IsSubclassOf(const Class* other, bool checkInterfaces) const
{
    if (other == nullptr)
        return false;
    if (other == this)
        return true;
    if (other->m_Kind == ClassKind::Interface)
        return checkInterfaces && ImplementsInterface(other);
    if (m_Kind == ClassKind::Array && other->m_Kind == ClassKind::Array)
    {
        // Arrays of references are covariant; arrays of values match only themselves.
        const Class* mine = m_ElementClass;
        const Class* theirs = other->m_ElementClass;
        if (mine->IsValueType() || theirs->IsValueType())
            return mine == theirs;
        return mine->IsSubclassOf(theirs, true);
    }
    size_t depth = other->m_Ancestors.size();
    return depth != 0 && m_Ancestors.size() >= depth && m_Ancestors[depth - 1] == other;
}

bool Class::ImplementsInterface(const Class* interfaceClass) const
{
    for (const Class* klass = this; klass != nullptr; klass = klass->m_Parent)
    {
        for (const InterfaceEntry& entry : klass->m_Interfaces)
        {
            Class* implemented = entry.type();
            if (implemented == interfaceClass || implemented->ImplementsInterface(interfaceClass))
                return true;
        }
    }
    return false;
}

int32_t Class::GetInterfaceOffset(const Class* interfaceClass) const
{
    for (const Class* klass = this; klass != nullptr; klass = klass->m_Parent)
    {
        for (const InterfaceEntry& entry : klass->m_Interfaces)
        {
            Class* implemented = entry.type();
            if (implemented == interfaceClass)
                return entry.offset;
            int32_t inner = implemented->GetInterfaceOffset(interfaceClass);
            if (inner >= 0)
                return entry.offset + inner;
        }
    }
    return -1;
}

const Method* Class::FindMethod(std::string_view name, int32_t parameterCount) const
{
    for (const Method* method : m_Methods)
        if (name == method->GetName() && (parameterCount < 0 || method->GetParameterCount() == parameterCount))
            return method;
    return nullptr;
}

const Field* Class::FindField(std::string_view name) const
{
    for (const Field* field : m_Fields)
        if (name == field->GetName())
            return field;
    return nullptr;
}

Class* Class::FindNestedClass(std::string_view name) const
{
    for (Class* nested : m_Nested)
        if (name == nested->m_Name)
            return nested;
    return nullptr;
}

Class* Class::GetArrayClass()
{
    Class* existing = m_ArrayClass.load(std::memory_order_acquire);
    if (existing != nullptr)
        return existing;
    std::lock_guard<std::recursive_mutex> lock(GetRegistry().mutex);
    existing = m_ArrayClass.load(std::memory_order_acquire);
    if (existing == nullptr)
    {
        existing = ClassAccess::NewArrayClass(this);
        m_ArrayClass.store(existing, std::memory_order_release);
    }
    return existing;
}

System::Type* Class::GetTypeObject()
{
    System::Type* existing = m_TypeObject.load(std::memory_order_acquire);
    if (existing != nullptr)
        return existing;
    std::lock_guard<std::recursive_mutex> lock(GetRegistry().mutex);
    existing = m_TypeObject.load(std::memory_order_acquire);
    if (existing == nullptr)
    {
        Ref<System::Type> made = New<System::Type>(this);
        made->SetObjectFlag(kObjectImmortal);
        existing = static_cast<System::Type*>(made.DetachObject());
        m_TypeObject.store(existing, std::memory_order_release);
    }
    return existing;
}

void Class::ComputeReferences()
{
    if (m_ReferencesComputed.load(std::memory_order_acquire) != 0)
        return;
    std::lock_guard<std::recursive_mutex> lock(GetRegistry().mutex);
    if (m_ReferencesComputed.load(std::memory_order_acquire) != 0)
        return;
    std::vector<int32_t> offsets;
    bool cycles = false;
    if (m_Kind == ClassKind::Array)
    {
        Class* element = m_ElementClass;
        cycles = !element->IsValueType() || !element->GetReferenceOffsets().empty();
    }
    else
    {
        if (m_Parent != nullptr && !IsValueType())
        {
            offsets = m_Parent->GetReferenceOffsets();
            cycles = m_Parent->MayFormCycles();
        }
        for (const Field* field : m_Fields)
        {
            if (field->IsStatic())
                continue;
            if (field->GetStorage() == FieldStorage::Reference)
                offsets.push_back(field->GetOffset());
            else if (field->GetStorage() == FieldStorage::Struct)
                for (int32_t inner : field->GetType()->GetReferenceOffsets())
                    offsets.push_back(field->GetOffset() + inner);
        }
        cycles = cycles || !offsets.empty() || m_HasHiddenReferences;
    }
    m_ReferenceOffsets = std::move(offsets);
    m_MayFormCycles = cycles;
    m_ReferencesComputed.store(1, std::memory_order_release);
}

const std::vector<int32_t>& Class::GetReferenceOffsets()
{
    ComputeReferences();
    return m_ReferenceOffsets;
}

Ref<System::Object> Class::CreateUninitialized()
{
    if (m_Operations.createUninitialized == nullptr || IsAbstract())
        return Ref<System::Object>();
    return Ref<System::Object>::Adopt(m_Operations.createUninitialized());
}

void Class::RunConstructors(System::Object* object) const
{
    for (const Class* klass : m_Ancestors)
        if (klass->m_Operations.ownConstructor != nullptr)
            klass->m_Operations.ownConstructor(object);
}

Ref<System::Object> Class::Box(const void* data) const
{
    if (m_Operations.box == nullptr)
        return Ref<System::Object>();
    return Ref<System::Object>::Adopt(m_Operations.box(data));
}

// ---------------------------------------------------------------------------------------
// Images and lookups

const std::vector<Class*>& Image::GetClasses() const
{
    ClassFile::EnsureRegistered();
    return m_Classes;
}

Class* Image::FindClass(std::string_view nameSpace, std::string_view name) const
{
    ClassFile::EnsureRegistered();
    std::lock_guard<std::recursive_mutex> lock(GetRegistry().mutex);
    std::string_view first = name.substr(0, name.find('/'));
    Class* found = nullptr;
    for (Class* klass : m_TopLevel)
    {
        if (klass->m_Name == first && klass->m_Namespace == nameSpace)
        {
            found = klass;
            break;
        }
    }
    // "Outer/Inner": walk the nested classes; a trailing "/" names the outer class.
    size_t position = first.size();
    while (found != nullptr && position < name.size())
    {
        ++position;
        size_t end = name.find('/', position);
        if (end == std::string_view::npos)
            end = name.size();
        std::string_view part = name.substr(position, end - position);
        if (part.empty())
            break;
        found = found->FindNestedClass(part);
        position = end;
    }
    return found;
}

Image* GetCorlib()
{
    ClassFile::EnsureRegistered();
    return ClassFile::GetOrCreateImage(kCorlibName);
}

Image* FindImage(std::string_view fileName)
{
    ClassFile::EnsureRegistered();
    size_t slash = fileName.find_last_of("/\\");
    if (slash != std::string_view::npos)
        fileName.remove_prefix(slash + 1);
    ClassFile::Registry& registry = GetRegistry();
    std::lock_guard<std::recursive_mutex> lock(registry.mutex);
    auto found = registry.imagesByName.find(std::string(fileName));
    return found != registry.imagesByName.end() ? found->second : nullptr;
}

Image* DeclareImage(const char* fileName)
{
    if (fileName == nullptr || fileName[0] == '\0')
        return nullptr;
    return ClassFile::GetOrCreateImage(fileName);
}

std::vector<Image*> GetImages()
{
    ClassFile::EnsureRegistered();
    ClassFile::Registry& registry = GetRegistry();
    std::lock_guard<std::recursive_mutex> lock(registry.mutex);
    return registry.images;
}

Class* FindClass(std::string_view imageName, std::string_view nameSpace, std::string_view name)
{
    Image* image = FindImage(imageName);
    return image != nullptr ? image->FindClass(nameSpace, name) : nullptr;
}

std::vector<Class*> GetRefusedDuplicateClasses()
{
    ClassFile::EnsureRegistered();
    ClassFile::Registry& registry = GetRegistry();
    std::lock_guard<std::recursive_mutex> lock(registry.mutex);
    return registry.refusedDuplicates;
}

ClassRegistrar::ClassRegistrar(ClassGetter getter, const char* imageName) noexcept
{
    ClassFile::Registry& registry = GetRegistry();
    std::lock_guard<std::recursive_mutex> lock(registry.mutex);
    registry.pending.push_back({getter, imageName});
    ClassFile::GetOrCreateImage(imageName);
}

// ---------------------------------------------------------------------------------------
// Builders

Class* ClassBuilderBase::BeginClass(ClassKind kind, const char* qualifiedName, const char* imageName, ClassGetter declaringClass,
    const char* explicitNamespace, Class* parent, int32_t size, int32_t alignment)
{
    Class* klass = new Class();
    if (declaringClass != nullptr)
    {
        klass->m_DeclaringClass = declaringClass();
        klass->m_Name = qualifiedName;
        klass->m_Namespace = klass->m_DeclaringClass->m_Namespace;
    }
    else if (explicitNamespace != nullptr)
    {
        klass->m_Name = qualifiedName;
        klass->m_Namespace = explicitNamespace;
    }
    else
        ClassFile::ParseQualifiedName(qualifiedName, klass->m_Namespace, klass->m_Name);
    klass->m_Image = ClassFile::GetOrCreateImage(imageName);
    klass->m_Kind = kind;
    klass->m_InstanceSize = size;
    klass->m_InstanceAlignment = alignment;
    klass->m_Flags = kTypePublic;
    switch (kind)
    {
        case ClassKind::Interface:
            klass->m_Flags |= kTypeInterface | kTypeAbstract;
            klass->m_ElementType = ElementType::Class;
            break;
        case ClassKind::ValueType:
            ClassFile::MakeBuiltins();
            parent = GetRegistry().valueTypeClass;
            klass->m_Flags |= kTypeSealed;
            klass->m_ElementType = ElementType::ValueType;
            break;
        case ClassKind::Enum:
            ClassFile::MakeBuiltins();
            parent = GetRegistry().enumClass;
            klass->m_Flags |= kTypeSealed | kTypeSerializable;
            klass->m_ElementType = ElementType::ValueType;
            break;
        default:
            klass->m_ElementType = ElementType::Class;
            break;
    }
    klass->m_Parent = parent;
    if (klass->m_DeclaringClass != nullptr && klass->m_Flags & kTypePublic)
        klass->m_Flags = (klass->m_Flags & ~kTypePublic) | kTypeNestedPublic;
    if (klass->m_Namespace == "System" && klass->m_Name == "String" && kind == ClassKind::Class)
        klass->m_ElementType = ElementType::String;
    if (klass->m_Namespace == "System" && klass->m_Name == "Object" && kind == ClassKind::Class)
        klass->m_ElementType = ElementType::Object;
    return klass;
}

void ClassBuilderBase::FinishClass(Class* klass)
{
    ClassAccess::Register(klass);
}

Field& ClassBuilderBase::AddField(const char* name, int32_t offset, ClassGetter type, FieldStorage storage)
{
    Field* field = new Field();
    field->m_Name = name;
    field->m_Offset = offset;
    field->m_Type = type;
    field->m_Storage = storage;
    field->m_DeclaringClass = m_Class;
    m_Class->m_Fields.push_back(field);
    return *field;
}

Method& ClassBuilderBase::AddMethod(const char* name, MethodInvoker invoker, const void* target, size_t targetSize, uint32_t flags,
    ClassGetter returnType, std::initializer_list<ParameterInfo> parameters)
{
    Method* method = new Method();
    method->m_Name = name;
    method->m_DeclaringClass = m_Class;
    method->m_Invoker = invoker;
    if (targetSize > Method::kTargetSize)
        ClassFile::Fatal("method target too large");
    std::memcpy(method->m_Target.data(), target, targetSize);
    method->m_Flags = flags;
    method->m_ReturnType = returnType;
    for (const ParameterInfo& info : parameters)
    {
        Parameter parameter;
        parameter.m_Type = info.type;
        parameter.m_ByRef = info.byRef;
        method->m_Parameters.push_back(parameter);
    }
    m_Class->m_Methods.push_back(method);
    return *method;
}

bool ClassBuilderBase::HasMethod(const char* name) const
{
    return m_Class->FindMethod(name) != nullptr;
}

void ClassBuilderBase::AddInterface(ClassGetter type, int32_t offset)
{
    m_Class->m_Interfaces.push_back({type, offset});
}

void ClassBuilderBase::AddAttribute(AttributeInfo info)
{
    m_Class->m_Attributes.push_back(std::move(info));
}

void ClassBuilderBase::AddEnumValue(const char* name, int64_t value)
{
    m_Class->m_EnumValues.emplace_back(name, value);
}

void ClassBuilderBase::SetEnumUnderlying(ClassGetter underlying)
{
    m_Class->m_EnumUnderlying = underlying;
}

void ClassBuilderBase::SetGeneric(Class* definition, const std::vector<ClassGetter>& arguments)
{
    m_Class->m_GenericDefinition = definition;
    m_Class->m_GenericArguments = arguments;
    m_Class->m_ElementType = ElementType::GenericInst;
}

void ClassBuilderBase::SetGenericDefinition()
{
    m_Class->m_IsGenericDefinition = true;
}

ClassOperations& ClassBuilderBase::Operations() noexcept
{
    return m_Class->m_Operations;
}

void ClassBuilderBase::SetOwnConstructor(void (*constructor)(System::Object*))
{
    m_Class->m_Operations.ownConstructor = constructor;
}

void ClassBuilderBase::SetHasFinalizer()
{
    m_Class->m_HasFinalizer = true;
}

ClassBuilderBase& ClassBuilderBase::Serializable()
{
    m_Class->m_Flags |= kTypeSerializable;
    return *this;
}

ClassBuilderBase& ClassBuilderBase::Sealed()
{
    m_Class->m_Flags |= kTypeSealed;
    return *this;
}

ClassBuilderBase& ClassBuilderBase::Abstract()
{
    m_Class->m_Flags |= kTypeAbstract;
    return *this;
}

ClassBuilderBase& ClassBuilderBase::EngineObject()
{
    m_Class->m_EngineObject = true;
    return *this;
}

ClassBuilderBase& ClassBuilderBase::HiddenReferences()
{
    m_Class->m_HasHiddenReferences = true;
    return *this;
}

void ClassBuilderBase::FatalLayoutError(const char* className, const char* what)
{
    std::fprintf(stderr, "managed runtime: class %s: %s\n", className, what);
    std::abort();
}

FieldBuilder& FieldBuilder::Private()
{
    m_Field.m_Flags = (m_Field.m_Flags & ~kFieldAccessMask) | kFieldPrivate;
    return *this;
}

FieldBuilder& FieldBuilder::Flags(uint32_t fieldAttributes)
{
    m_Field.m_Flags = fieldAttributes;
    return *this;
}

FieldBuilder& FieldBuilder::NotSerialized()
{
    m_Field.m_Flags |= kFieldNotSerialized;
    return *this;
}

void FieldBuilder::AddAttribute(AttributeInfo info)
{
    m_Field.m_Attributes.push_back(std::move(info));
}

MethodBuilder& MethodBuilder::Private()
{
    m_Method.m_Flags = (m_Method.m_Flags & ~7u) | kMethodPrivate;
    return *this;
}

MethodBuilder& MethodBuilder::Flags(uint32_t methodAttributes)
{
    m_Method.m_Flags = methodAttributes;
    return *this;
}

MethodBuilder& MethodBuilder::ParameterNames(std::initializer_list<const char*> names)
{
    size_t index = 0;
    for (const char* name : names)
    {
        if (index < m_Method.m_Parameters.size())
            m_Method.m_Parameters[index].m_Name = name;
        ++index;
    }
    return *this;
}

void MethodBuilder::AddAttribute(AttributeInfo info)
{
    m_Method.m_Attributes.push_back(std::move(info));
}

// ---------------------------------------------------------------------------------------
// Generic definitions, casts

void detail::RegisterGenericDefinition(const char* nameSpace, const char* name, const char* imageName, int32_t parameterCount)
{
    ClassAccess::NewGenericDefinition(nameSpace, name, imageName, parameterCount);
}

Class* ClassAccess::NewGenericDefinition(const char* nameSpace, const char* name, const char* imageName, int32_t parameterCount)
{
    Class* klass = new Class();
    ClassFile::Registry& registry = GetRegistry();
    klass->m_Name = name;
    klass->m_Namespace = nameSpace;
    klass->m_Image = ClassFile::GetOrCreateImage(imageName);
    klass->m_Kind = ClassKind::Class;
    klass->m_Flags = kTypePublic | kTypeAbstract;
    klass->m_IsGenericDefinition = true;
    klass->m_Parent = nullptr;
    klass->m_InstanceSize = static_cast<int32_t>(sizeof(System::Object));
    klass->m_GenericArguments.resize(static_cast<size_t>(parameterCount), nullptr);
    {
        std::lock_guard<std::recursive_mutex> lock(registry.mutex);
        registry.genericDefinitions.push_back(klass);
    }
    Register(klass);
    return klass;
}

Class* detail::FindGenericDefinition(const char* nameSpace, const char* name)
{
    ClassFile::Registry& registry = GetRegistry();
    std::lock_guard<std::recursive_mutex> lock(registry.mutex);
    for (Class* klass : registry.genericDefinitions)
        if (klass->GetNamespace() == std::string_view(nameSpace) && klass->GetName() == std::string_view(name))
            return klass;
    return nullptr;
}

void* detail::InterfaceCast(System::Object* object, Class* interfaceClass) noexcept
{
    int32_t offset = object->GetClass()->GetInterfaceOffset(interfaceClass);
    return offset < 0 ? nullptr : reinterpret_cast<char*>(object) + offset;
}

bool detail::IsInstanceOf(const System::Object* object, Class* target) noexcept
{
    return object != nullptr && object->GetClass()->IsSubclassOf(target, true);
}

Class* detail::GetArrayClassOf(Class* element)
{
    return element->GetArrayClass();
}

bool detail::ClassHasFinalizer(const Class* klass) noexcept
{
    return klass->HasFinalizer();
}
}
