#pragma once
// Reflection lines: how a class tells the runtime its fields, interfaces, attributes and the
// methods something reaches by name. One line per class, in its .cpp:
//
//     KELVO_REFLECT(game::Team)            // the image is the build's KELVO_ASSEMBLY_NAME
//     {
//         KELVO_FIELD(name);               // fields in declaration order
//         KELVO_FIELD(m_Players).Private().Attribute<KelvoEngine::SerializeField>();
//         KELVO_METHOD(OnGoal);            // reached by name (SendMessage, Invoke, ...)
//         c.Interface<System::IDisposable>();
//         c.Serializable();
//     }
//
// The namespace and name come from the C++ name ("KelvoEngine::UI::Button" is
// "KelvoEngine.UI"/"Button"; the game's namespace `game` maps to the empty namespace).
// Nested classes use KELVO_REFLECT_NESTED(Outer, Inner) and are found as "Outer/Inner".
// Engine message methods (Awake, Start, Update, OnEnable, OnTriggerEnter, ...) and the
// managed parameterless constructor (`void Ctor()`) are found at compile time when the
// class itself declares them; a delegate type's Invoke is listed by itself.

#include <cstring>
#include <initializer_list>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>
#include "Platform/ScriptRuntime/Box.h"
#include "Platform/ScriptRuntime/Class.h"
#include "Platform/ScriptRuntime/ClassOf.h"
#include "Platform/ScriptRuntime/Exception.h"
#include "Platform/ScriptRuntime/New.h"

namespace managed
{
class FieldBuilder
{
public:
    explicit FieldBuilder(Field& field) noexcept : m_Field(field) {}
    FieldBuilder& Private();
    FieldBuilder& Flags(uint32_t fieldAttributes);
    FieldBuilder& NotSerialized();
    template<class A, class... Args>
    FieldBuilder& Attribute(Args... args)
    {
        AddAttribute(AttributeInfo{&ClassOf<A>, [args...]() -> Ref<System::Object> { return New<A>(args...); }});
        return *this;
    }

private:
    void AddAttribute(AttributeInfo info);
    Field& m_Field;
};

class MethodBuilder
{
public:
    explicit MethodBuilder(Method& method) noexcept : m_Method(method) {}
    MethodBuilder& Private();
    MethodBuilder& Flags(uint32_t methodAttributes);
    MethodBuilder& ParameterNames(std::initializer_list<const char*> names);
    template<class A, class... Args>
    MethodBuilder& Attribute(Args... args)
    {
        AddAttribute(AttributeInfo{&ClassOf<A>, [args...]() -> Ref<System::Object> { return New<A>(args...); }});
        return *this;
    }

private:
    void AddAttribute(AttributeInfo info);
    Method& m_Method;
};

struct ParameterInfo
{
    ClassGetter type;
    bool byRef;
};

// The non-template half of the class builder.
class ClassBuilderBase
{
public:
    Class* GetClass() const noexcept { return m_Class; }
    // Type attributes.
    ClassBuilderBase& Serializable();
    ClassBuilderBase& Sealed();
    ClassBuilderBase& Abstract();
    // Marks the engine's object base class: its instances and its subclasses' get the alive
    // test (the native pointer at +16).
    ClassBuilderBase& EngineObject();
    // The class's VisitHiddenReferences lists references (the collector tracks its instances).
    ClassBuilderBase& HiddenReferences();

    // Creates the class object. `qualifiedName` is the C++ name ("game::Team") unless a
    // declaring class or an explicit namespace is given.
    static Class* BeginClass(ClassKind kind, const char* qualifiedName, const char* imageName, ClassGetter declaringClass,
        const char* explicitNamespace, Class* parent, int32_t size, int32_t alignment);
    // Registers the class in its image and completes its tables.
    static void FinishClass(Class* klass);

protected:
    explicit ClassBuilderBase(Class* klass) noexcept : m_Class(klass) {}

    Field& AddField(const char* name, int32_t offset, ClassGetter type, FieldStorage storage);
    Method& AddMethod(const char* name, MethodInvoker invoker, const void* target, size_t targetSize, uint32_t flags,
        ClassGetter returnType, std::initializer_list<ParameterInfo> parameters);
    bool HasMethod(const char* name) const;
    void AddInterface(ClassGetter type, int32_t offset);
    void AddAttribute(AttributeInfo info);
    void AddEnumValue(const char* name, int64_t value);
    void SetEnumUnderlying(ClassGetter underlying);
    void SetGeneric(Class* definition, const std::vector<ClassGetter>& arguments);
    void SetGenericDefinition();
    ClassOperations& Operations() noexcept;
    void SetOwnConstructor(void (*constructor)(System::Object*));
    void SetHasFinalizer();
    static void FatalLayoutError(const char* className, const char* what);

    Class* m_Class;
};

namespace detail
{
[[noreturn]] void ThrowArgumentMismatch(const System::Object* object, Class* target);
[[noreturn]] void ThrowReceiverMismatch(const System::Object* object, Class* target);

// Parameter and result conversion for the invoker thunks.
template<class A>
struct Argument
{
    using Plain = std::remove_cvref_t<A>;
    static constexpr bool kRefParameter = IsRef<Plain>::value;
    static constexpr bool kByRef = std::is_lvalue_reference_v<A> && !std::is_const_v<std::remove_reference_t<A>>;

    static decltype(auto) From(void* slot)
    {
        if constexpr (kRefParameter && kByRef)
            return *static_cast<Plain*>(slot); // the caller's reference variable
        else if constexpr (kRefParameter)
            return CheckedReference(static_cast<System::Object*>(slot));
        else if constexpr (std::is_lvalue_reference_v<A>)
            return *static_cast<Plain*>(slot);
        else
            return Plain(*static_cast<const Plain*>(slot));
    }
    static Plain CheckedReference(System::Object* object)
    {
        using Target = typename Plain::ElementType;
        if (object != nullptr && !std::is_same_v<Target, System::Object> && !IsInstanceOf(object, RefTargetClass<Target>::Get()))
            ThrowArgumentMismatch(object, RefTargetClass<Target>::Get());
        return Plain::Adopt(object != nullptr ? (object->AddReference(), object) : nullptr);
    }
    static ClassGetter Type() { return &ClassOf<Plain>; }
};

template<class R>
System::Object* ResultToObject(R&& result)
{
    using Plain = std::remove_cvref_t<R>;
    if constexpr (IsRef<Plain>::value)
    {
        Plain moved(std::forward<R>(result));
        return moved.DetachObject();
    }
    else
        return New<Boxed<Plain>>(result).DetachObject();
}

template<class R>
ClassGetter ReturnType()
{
    if constexpr (std::is_void_v<R>)
        return nullptr;
    else
        return &ClassOf<std::remove_cvref_t<R>>;
}

// The receiver of a member call: the object or the data of a value type. Method::Invoke's
// script-call scope keeps the object alive during the call.
template<class C>
struct Receiver
{
    C* self = nullptr;

    Receiver([[maybe_unused]] const Method& method, void* receiver)
    {
        if constexpr (kIsObjectClass<C> || kIsInterface<C>)
        {
            System::Object* object = static_cast<System::Object*>(receiver);
            if (object == nullptr)
                ThrowNullReference();
            // The common case is an instance of the very class that lists the method (which
            // derives from C); the full test covers the rest.
            if (object->GetClass() != method.GetDeclaringClass() && !IsInstanceOf(object, C::StaticClass()))
                ThrowReceiverMismatch(object, C::StaticClass());
            if constexpr (kIsInterface<C>)
            {
                void* subobject = InterfaceCast(object, C::StaticClass());
                self = subobject != nullptr ? static_cast<C*>(subobject) : dynamic_cast<C*>(object);
            }
            else
                self = static_cast<C*>(object);
        }
        else
        {
            if (receiver == nullptr)
                ThrowNullReference();
            self = static_cast<C*>(receiver);
        }
    }
};

template<class... A> struct TypeList {};
template<class F> struct FunctionTraits;
template<class R, class... A>
struct FunctionTraits<R (*)(A...)>
{
    using Return = R;
    using Owner = void;
    using Arguments = TypeList<A...>;
    static constexpr bool kStatic = true;
};
template<class R, class... A>
struct FunctionTraits<R (*)(A...) noexcept> : FunctionTraits<R (*)(A...)> {};
template<class R, class C, class... A>
struct FunctionTraits<R (C::*)(A...)>
{
    using Return = R;
    using Owner = C;
    using Arguments = TypeList<A...>;
    static constexpr bool kStatic = false;
};
template<class R, class C, class... A>
struct FunctionTraits<R (C::*)(A...) const> : FunctionTraits<R (C::*)(A...)> {};
template<class R, class C, class... A>
struct FunctionTraits<R (C::*)(A...) noexcept> : FunctionTraits<R (C::*)(A...)> {};
template<class R, class C, class... A>
struct FunctionTraits<R (C::*)(A...) const noexcept> : FunctionTraits<R (C::*)(A...)> {};

template<class F, class R, class List> struct Invoker;
template<class F, class R, class... A>
struct Invoker<F, R, TypeList<A...>>
{
    template<size_t... I>
    static System::Object* CallMember(const Method& method, void* receiver, void** arguments, std::index_sequence<I...>)
    {
        using C = typename FunctionTraits<F>::Owner;
        F function;
        std::memcpy(static_cast<void*>(&function), method.GetTargetBytes(), sizeof(F));
        Receiver<C> target(method, receiver);
        if constexpr (std::is_void_v<R>)
        {
            (target.self->*function)(Argument<A>::From(arguments[I])...);
            return nullptr;
        }
        else
            return ResultToObject<R>((target.self->*function)(Argument<A>::From(arguments[I])...));
    }
    template<size_t... I>
    static System::Object* CallStatic(const Method& method, void*, void** arguments, std::index_sequence<I...>)
    {
        F function;
        std::memcpy(static_cast<void*>(&function), method.GetTargetBytes(), sizeof(F));
        if constexpr (std::is_void_v<R>)
        {
            function(Argument<A>::From(arguments[I])...);
            return nullptr;
        }
        else
            return ResultToObject<R>(function(Argument<A>::From(arguments[I])...));
    }
    static System::Object* Invoke(const Method& method, void* receiver, void** arguments)
    {
        if constexpr (FunctionTraits<F>::kStatic)
            return CallStatic(method, receiver, arguments, std::index_sequence_for<A...>());
        else
            return CallMember(method, receiver, arguments, std::index_sequence_for<A...>());
    }
};

// Byte offset of a data member (the Itanium ABI stores a data member pointer as the offset).
template<class C, class M>
int32_t MemberOffset(M C::*member) noexcept
{
    static_assert(sizeof(member) == sizeof(ptrdiff_t), "data member pointers are offsets");
    ptrdiff_t offset;
    std::memcpy(&offset, &member, sizeof(offset));
    return static_cast<int32_t>(offset);
}

// Byte offset of base B inside T (non-virtual bases only).
template<class T, class B>
int32_t BaseOffset() noexcept
{
    constexpr uintptr_t kFake = 0x10000; // any alignment divides it
    T* derived = reinterpret_cast<T*>(kFake);
    return static_cast<int32_t>(reinterpret_cast<uintptr_t>(static_cast<B*>(derived)) - kFake);
}

template<class M>
constexpr FieldStorage StorageOf()
{
    if constexpr (IsRef<M>::value)
        return FieldStorage::Reference;
    else if constexpr (!std::is_arithmetic_v<M> && !std::is_enum_v<M> && !std::is_pointer_v<M> && requires { M::StaticClass(); })
        return FieldStorage::Struct;
    else
        return FieldStorage::Value;
}

template<class T, class = void> struct HasDelegateSignature : std::false_type {};
template<class T> struct HasDelegateSignature<T, std::void_t<typename T::DelegateSignature>> : std::true_type {};

template<class T> struct TemplateArguments
{
    static std::vector<ClassGetter> Get() { return {}; }
};
template<template<class...> class X, class... A>
struct TemplateArguments<X<A...>>
{
    static std::vector<ClassGetter> Get() { return {&ClassOf<A>...}; }
};

Class* FindGenericDefinition(const char* nameSpace, const char* name);
void RegisterGenericDefinition(const char* nameSpace, const char* name, const char* imageName, int32_t parameterCount);
}

template<class T>
class ClassBuilder : public ClassBuilderBase
{
public:
    static constexpr bool kObjectClass = detail::kIsObjectClass<T>;
    static constexpr bool kInterface = detail::kIsInterface<T>;

    // A field, in declaration order.
    template<class M, class C>
    FieldBuilder Field(const char* name, M C::*member)
    {
        static_assert(std::is_base_of_v<C, T>, "the field is not a member of this class");
        static_assert(!std::is_member_function_pointer_v<M C::*>, "use KELVO_METHOD for member functions");
        M T::*own = member;
        return FieldBuilder(AddField(name, detail::MemberOffset(own), &ClassOf<M>, detail::StorageOf<M>()));
    }

    // A method reached by name: a member function (virtual ones dispatch on the receiver)
    // or a static function.
    template<class F>
    MethodBuilder Method(const char* name, F function)
    {
        using Traits = detail::FunctionTraits<F>;
        using Return = typename Traits::Return;
        static_assert(sizeof(F) <= managed::Method::kTargetSize, "callable too large");
        if constexpr (!Traits::kStatic)
            static_assert(std::is_base_of_v<typename Traits::Owner, T>, "the method is not a member of this class");
        return MethodBuilder(AddMethodTyped<F, Return>(name, function, typename Traits::Arguments()));
    }

    template<class I>
    ClassBuilder& Interface()
    {
        static_assert(detail::kIsInterface<I>, "not an interface");
        static_assert(std::is_base_of_v<I, T>, "the class does not derive from the interface");
        AddInterface(&I::StaticClass, detail::BaseOffset<T, I>());
        return *this;
    }

    template<class A, class... Args>
    ClassBuilder& Attribute(Args... args)
    {
        AddAttribute(AttributeInfo{&ClassOf<A>, [args...]() -> Ref<System::Object> { return New<A>(args...); }});
        return *this;
    }

    // Runs after T::Reflect: compile-time detection and the class's operations.
    void Complete()
    {
        if constexpr (!std::is_enum_v<T>)
            static_assert(std::is_same_v<typename T::ThisClass, T>, "the class's declaration macro names another class");
        if constexpr (kObjectClass && !std::is_same_v<T, System::Object>)
            static_assert(std::is_base_of_v<typename T::Super, T> && !std::is_same_v<typename T::Super, T>, "KELVO_CLASS names a base the class does not derive from");
        if constexpr (kObjectClass)
        {
            if (detail::BaseOffset<T, System::Object>() != 0)
                FatalLayoutError(GetClass()->GetName(), "System::Object must be the first base class");
            DetectMessages();
            if constexpr (detail::HasDelegateSignature<T>::value)
                if (!HasMethod("Invoke"))
                    Method("Invoke", &T::Invoke);
            if constexpr (requires { &T::Ctor; })
                if constexpr (std::is_same_v<decltype(&T::Ctor), void (T::*)()>)
                    SetOwnConstructor([](System::Object* object) { static_cast<T*>(object)->Ctor(); });
            if constexpr (!std::is_same_v<decltype(&T::Finalize), void (System::Object::*)()>)
                SetHasFinalizer();
            if constexpr (std::is_abstract_v<T>)
                Abstract();
        }
        SetOperations();
    }

private:
    template<class F, class R, class... A>
    managed::Method& AddMethodTyped(const char* name, F function, detail::TypeList<A...>)
    {
        using Traits = detail::FunctionTraits<F>;
        return AddMethod(name, &detail::Invoker<F, R, detail::TypeList<A...>>::Invoke, &function, sizeof(F),
            kMethodPublic | (Traits::kStatic ? kMethodStatic : 0u), detail::ReturnType<R>(),
            {ParameterInfo{detail::Argument<A>::Type(), detail::Argument<A>::kByRef}...});
    }

    void DetectMessages();

    void SetOperations()
    {
        ClassOperations& ops = Operations();
        if constexpr (kObjectClass)
        {
            if constexpr (!std::is_abstract_v<T> && std::is_default_constructible_v<T>)
                ops.createUninitialized = []() -> System::Object* { return detail::ConstructObject<T>(); };
            if constexpr (std::is_base_of_v<System::Exception, T>)
            {
                ops.throwAs = &detail::ThrowAs<T>;
                if constexpr (std::is_constructible_v<T, const Ref<System::String>&>)
                    ops.createWithMessage = [](System::String* message) -> System::Object* {
                        return detail::ConstructObject<T>(Ref<System::String>(message));
                    };
            }
        }
        else if constexpr (!kInterface)
        {
            ops.box = [](const void* data) -> System::Object* { return detail::ConstructObject<Boxed<T>>(*static_cast<const T*>(data)); };
            if constexpr (!std::is_trivially_destructible_v<T>)
                ops.destroyValue = [](void* data) { static_cast<T*>(data)->~T(); };
        }
    }

public:
    explicit ClassBuilder(Class* klass) noexcept : ClassBuilderBase(klass) {}
    using ClassBuilderBase::SetGeneric;
    using ClassBuilderBase::SetGenericDefinition;
    using ClassBuilderBase::AddEnumValue;
    using ClassBuilderBase::SetEnumUnderlying;
};

// The engine's message method names, detected when a class declares them itself.
#define KELVO_MESSAGE_METHODS(X)                                                                                       \
    X(Update) X(LateUpdate) X(FixedUpdate) X(Awake) X(Start) X(Main) X(OnRenderObject) X(OnEnable) X(OnEnableINTERNAL)  \
    X(OnDisable) X(OnDisableINTERNAL) X(OnRenderImage) X(OnDrawGizmos) X(OnGUI) X(OnValidate) X(OnDestroy)             \
    X(OnAudioFilterRead) X(OnDidApplyAnimationProperties) X(OnStateEnter) X(OnStateExit) X(OnStateUpdate)              \
    X(OnStateMove) X(OnStateIK) X(OnStateMachineEnter) X(OnStateMachineExit) X(OnCanvasGroupChanged)                   \
    X(OnCanvasHierarchyChanged) X(OnControllerColliderHit) X(OnTerrainChanged) X(OnPreCull) X(OnPostRender)            \
    X(OnPreRender) X(OnWillRenderObject) X(OnAnimatorMove) X(OnAnimatorIK) X(OnTriggerEnter) X(OnTriggerExit)           \
    X(OnTriggerStay) X(OnCollisionEnter) X(OnCollisionExit) X(OnCollisionStay) X(OnJointBreak) X(OnParticleCollision)  \
    X(OnParticleTrigger) X(OnParticleSystemStopped) X(OnApplicationPause) X(OnApplicationFocus) X(OnApplicationQuit)   \
    X(OnLevelWasLoaded) X(OnRectTransformRemoved) X(OnRectTransformDimensionsChange) X(OnCollisionEnter2D)             \
    X(OnCollisionExit2D) X(OnCollisionStay2D) X(OnTriggerEnter2D) X(OnTriggerExit2D) X(OnTriggerStay2D)                 \
    X(OnJointBreak2D) X(OnBeforeTransformParentChanged) X(OnTransformParentChanged) X(OnTransformChildrenChanged)      \
    X(OnMouseEnter) X(OnMouseOver) X(OnMouseExit) X(OnMouseDown) X(OnMouseUp) X(OnMouseUpAsButton) X(OnMouseDrag)

#define KELVO_DETECT_MESSAGE_METHOD(Name)                                                                              \
    if constexpr (requires { &U::Name; })                                                                              \
        if constexpr (std::is_member_function_pointer_v<decltype(&U::Name)>)                                           \
            if constexpr (std::is_same_v<typename detail::FunctionTraits<decltype(&U::Name)>::Owner, U>)              \
                if (!HasMethod(#Name))                                                                                 \
                    Method(#Name, &U::Name);

template<class T>
void ClassBuilder<T>::DetectMessages()
{
    using U = T;
    KELVO_MESSAGE_METHODS(KELVO_DETECT_MESSAGE_METHOD)
}

namespace detail
{
// A class is named either by its qualified name (namespace split off by the builder) or
// by an explicit namespace and name.
template<class T>
Class* CreateClassNamed(const char* name, const char* imageName, ClassGetter declaringClass, const char* nameSpace)
{
    ClassKind kind = kIsInterface<T> ? ClassKind::Interface : kIsObjectClass<T> ? ClassKind::Class : ClassKind::ValueType;
    Class* parent = nullptr;
    if constexpr (kIsObjectClass<T> && !std::is_same_v<T, System::Object>)
        parent = T::Super::StaticClass();
    Class* klass = ClassBuilderBase::BeginClass(kind, name, imageName, declaringClass, nameSpace, parent, static_cast<int32_t>(sizeof(T)),
        static_cast<int32_t>(alignof(T)));
    ClassBuilder<T> builder(klass);
    T::Reflect(builder);
    builder.Complete();
    ClassBuilderBase::FinishClass(klass);
    return klass;
}

template<class T>
Class* CreateClass(const char* qualifiedName, const char* imageName, ClassGetter declaringClass)
{
    return CreateClassNamed<T>(qualifiedName, imageName, declaringClass, nullptr);
}

template<class T>
Class* CreateNamedClass(const char* nameSpace, const char* name, const char* imageName)
{
    return CreateClassNamed<T>(name, imageName, nullptr, nameSpace);
}

// Instances of a generic class template: "List`1" in its namespace, linked to the generic
// definition registered with KELVO_REFLECT_GENERIC_DEFINITION.
template<class T>
Class* CreateGenericClass(const char* nameSpace, const char* name)
{
    Class* parent = T::Super::StaticClass();
    Class* definition = FindGenericDefinition(nameSpace, name);
    const char* imageName = definition != nullptr && definition->GetImage() != nullptr ? definition->GetImage()->GetName() : kCorlibName;
    Class* klass = ClassBuilderBase::BeginClass(kIsInterface<T> ? ClassKind::Interface : ClassKind::Class, name, imageName, nullptr, nameSpace, parent,
        static_cast<int32_t>(sizeof(T)), static_cast<int32_t>(alignof(T)));
    ClassBuilder<T> builder(klass);
    builder.SetGeneric(definition, TemplateArguments<T>::Get());
    T::Reflect(builder);
    builder.Complete();
    ClassBuilderBase::FinishClass(klass);
    return klass;
}

template<class E>
Class* CreateEnumClass(const char* qualifiedName, const char* imageName, std::initializer_list<std::pair<const char*, E>> values)
{
    using Underlying = std::underlying_type_t<E>;
    Class* klass = ClassBuilderBase::BeginClass(ClassKind::Enum, qualifiedName, imageName, nullptr, nullptr, nullptr, static_cast<int32_t>(sizeof(E)),
        static_cast<int32_t>(alignof(E)));
    ClassBuilder<E> builder(klass);
    builder.SetEnumUnderlying(&ClassOf<Underlying>);
    for (const auto& [name, value] : values)
        builder.AddEnumValue(name, static_cast<int64_t>(value));
    builder.Complete();
    ClassBuilderBase::FinishClass(klass);
    return klass;
}
}
}

#define KELVO_CONCAT_INNER(a, b) a##b
#define KELVO_CONCAT(a, b) KELVO_CONCAT_INNER(a, b)
#define KELVO_UNIQUE(prefix) KELVO_CONCAT(prefix, __COUNTER__)

// The reflection line of a class in image `imageName`; the braces that follow are its body.
#define KELVO_REFLECT_IN(Type, imageName)                                                                              \
    ::managed::Class* Type::StaticClass()                                                                              \
    {                                                                                                                  \
        static ::managed::Class* const kelvoClass = ::managed::detail::CreateClass<Type>(#Type, imageName, nullptr);    \
        return kelvoClass;                                                                                             \
    }                                                                                                                  \
    static const ::managed::ClassRegistrar KELVO_UNIQUE(kelvoClassRegistrar_)(&Type::StaticClass, imageName);          \
    void Type::Reflect([[maybe_unused]] ::managed::ClassBuilder<Type>& c)

// The build names the image of each script library (KELVO_ASSEMBLY_NAME).
#define KELVO_REFLECT(Type) KELVO_REFLECT_IN(Type, KELVO_ASSEMBLY_NAME)

// A nested class: found as "Outer/Inner" in the outer class's namespace.
#define KELVO_REFLECT_NESTED_IN(Outer, Inner, imageName)                                                               \
    ::managed::Class* Outer::Inner::StaticClass()                                                                      \
    {                                                                                                                  \
        static ::managed::Class* const kelvoClass =                                                                    \
            ::managed::detail::CreateClass<Outer::Inner>(#Inner, imageName, &Outer::StaticClass);                     \
        return kelvoClass;                                                                                             \
    }                                                                                                                  \
    static const ::managed::ClassRegistrar KELVO_UNIQUE(kelvoClassRegistrar_)(&Outer::Inner::StaticClass, imageName);  \
    void Outer::Inner::Reflect([[maybe_unused]] ::managed::ClassBuilder<Outer::Inner>& c)
#define KELVO_REFLECT_NESTED(Outer, Inner) KELVO_REFLECT_NESTED_IN(Outer, Inner, KELVO_ASSEMBLY_NAME)

// A class reflected under a managed namespace and name of its own choosing, independent of
// its C++ name (for classes whose C++ name cannot be the managed one).
#define KELVO_REFLECT_AS_IN(Type, nameSpace, name, imageName)                                                          \
    ::managed::Class* Type::StaticClass()                                                                              \
    {                                                                                                                  \
        static ::managed::Class* const kelvoClass = ::managed::detail::CreateNamedClass<Type>(nameSpace, name, imageName); \
        return kelvoClass;                                                                                             \
    }                                                                                                                  \
    static const ::managed::ClassRegistrar KELVO_UNIQUE(kelvoClassRegistrar_)(&Type::StaticClass, imageName);          \
    void Type::Reflect([[maybe_unused]] ::managed::ClassBuilder<Type>& c)

// Inside a reflection body.
#define KELVO_FIELD(member) c.Field(#member, &ThisClass::member)
#define KELVO_METHOD(member) c.Method(#member, &ThisClass::member)
#define KELVO_METHOD_NAMED(name, member) c.Method(name, &ThisClass::member)
// One overload of an overloaded member: KELVO_METHOD_OVERLOAD(Add, void(int32_t)); const
// members use KELVO_CONST_METHOD_OVERLOAD, static ones KELVO_STATIC_METHOD_OVERLOAD.
#define KELVO_METHOD_OVERLOAD(member, Signature) \
    c.Method(#member, static_cast<typename ::managed::detail::MemberFunctionOf<ThisClass, Signature>::type>(&ThisClass::member))
#define KELVO_CONST_METHOD_OVERLOAD(member, Signature) \
    c.Method(#member, static_cast<typename ::managed::detail::MemberFunctionOf<ThisClass, Signature>::const_type>(&ThisClass::member))
#define KELVO_STATIC_METHOD_OVERLOAD(member, Signature) c.Method(#member, static_cast<Signature*>(&ThisClass::member))

// A generic class template, declared in its body (the reflection body is the class's own
// static Reflect, defined in the header):
//     template<class T> class List : public System::Object
//     { KELVO_GENERIC_CLASS(List, System::Object, "System.Collections.Generic", "List`1") ... };
#define KELVO_GENERIC_CLASS(Self, Base, nameSpace, name)                                                               \
public:                                                                                                                \
    using ThisClass = Self;                                                                                            \
    using Super = Base;                                                                                                \
    friend class ::managed::ClassBuilder<Self>;                                                                        \
    static ::managed::Class* StaticClass()                                                                             \
    {                                                                                                                  \
        static ::managed::Class* const kelvoClass = ::managed::detail::CreateGenericClass<Self>(nameSpace, name);       \
        return kelvoClass;                                                                                             \
    }                                                                                                                  \
    ::managed::Class* GetClass() const override { return Self::StaticClass(); }                                       \
    static void Reflect(::managed::ClassBuilder<Self>& c);

// The open generic class ("List`1") that lookups by name find, in a .cpp.
#define KELVO_REFLECT_GENERIC_DEFINITION_IN(nameSpace, name, parameterCount, imageName)                                \
    static const bool KELVO_UNIQUE(kelvoGenericDefinition_) =                                                          \
        (::managed::detail::RegisterGenericDefinition(nameSpace, name, imageName, parameterCount), true);

// Enums: declare at global scope after the enum, reflect in a .cpp with its value names.
//     KELVO_ENUM(game::Position);
//     KELVO_REFLECT_ENUM_IN(game::Position, "Game.dll", {"Pitcher", game::Position::Pitcher}, ...);
#define KELVO_ENUM(E)                                                                                                  \
    template<>                                                                                                         \
    struct managed::EnumClassOf<E>                                                                                     \
    {                                                                                                                  \
        static ::managed::Class* Get();                                                                                \
    }
#define KELVO_REFLECT_ENUM_IN(E, imageName, ...)                                                                       \
    ::managed::Class* managed::EnumClassOf<E>::Get()                                                                   \
    {                                                                                                                  \
        static ::managed::Class* const kelvoClass = ::managed::detail::CreateEnumClass<E>(#E, imageName, {__VA_ARGS__}); \
        return kelvoClass;                                                                                             \
    }                                                                                                                  \
    static const ::managed::ClassRegistrar KELVO_UNIQUE(kelvoClassRegistrar_)(&::managed::EnumClassOf<E>::Get, imageName);

namespace managed::detail
{
template<class T, class Signature> struct MemberFunctionOf;
template<class T, class R, class... A>
struct MemberFunctionOf<T, R(A...)>
{
    using type = R (T::*)(A...);
    using const_type = R (T::*)(A...) const;
};
}
