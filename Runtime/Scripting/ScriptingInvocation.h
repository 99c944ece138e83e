#pragma once
// Calling a script method from native code: fill a ScriptingInvocation with the method, the
// receiver and up to twelve arguments, then Invoke. A managed exception never crosses into
// native code: it is logged against the context object (unless logging is switched off)
// and handed back through the exception out argument, and the result is null.
//
// The argument block is fixed-size and lives on the caller's stack; references added to it
// are held until the invocation goes away.

#include <cstdint>
#include "Runtime/Scripting/ScriptingTypes.h"

enum ScriptingArgumentKind : int32_t
{
    kScriptingArgumentBoolean = 0,
    kScriptingArgumentInt = 1,
    kScriptingArgumentFloat = 2,
    kScriptingArgumentDouble = 3,
    kScriptingArgumentString = 4,
    kScriptingArgumentObject = 5,
    kScriptingArgumentStruct = 6,
    kScriptingArgumentArray = 7,
    kScriptingArgumentEnum = 8,
    kScriptingArgumentLong = 9,
    kScriptingArgumentIntPtr = 10,
    kScriptingArgumentULong = 11,
    kScriptingArgumentOutReference = 12,
};

class ScriptingArguments
{
public:
    static constexpr int32_t kMaxArguments = 12;

    ScriptingArguments();
    // Copies every argument with its kind; value kinds point at this block's own slots.
    ScriptingArguments(const ScriptingArguments& other);
    ScriptingArguments& operator=(const ScriptingArguments& other);

    // Each adder refuses an argument past kMaxArguments, logging "A script call takes at most
    // 12 arguments: argument 13 was refused." and leaving the block as it was.
    // The low byte of the value is stored (pass 0 or 1: a copy keeps only 1 as true).
    void AddBoolean(int32_t value);
    void AddInt(int32_t value);
    void AddFloat(float value);
    void AddDouble(double value);
    // A new managed string from UTF-8 text.
    void AddString(const char* utf8);
    void AddManagedString(const ScriptingStringPtr& string);
    void AddObject(const ScriptingObjectPtr& object);
    // The value type's data, passed by reference; it must outlive the call.
    void AddStruct(void* data);
    void AddArray(const ScriptingArrayPtr& array);
    void AddEnum(int32_t value);
    void AddLong(int64_t value);
    // The script receives the address as a number.
    void AddIntPtr(void* pointer);
    void AddULong(uint64_t value);
    // An out or ref parameter of reference type: the method stores into *variable.
    void AddOutReference(ScriptingObjectPtr* variable);

    void Reset();
    void CopyFrom(const ScriptingArguments& other);

    int32_t GetCount() const { return m_Count; }
    int32_t GetKind(int32_t index) const { return m_Kinds[index]; }
    void** GetArgumentList() { return m_Arguments; }
    const uint64_t& GetValueSlot(int32_t index) const { return m_Values[index]; }
    // The argument as an object for the converting call (values boxed by their kind).
    ScriptingObjectPtr GetArgumentAsObject(int32_t index) const;

protected:
    // The next slot with its kind set, or -1 (logged) when all are taken.
    int32_t ClaimSlot(int32_t kind);
    void AddValue(int32_t kind, const void* value, size_t size);
    void AddReference(int32_t kind, const ScriptingObjectPtr& object);
    void AddPointer(int32_t kind, void* pointer);

    uint64_t m_Values[kMaxArguments];
    void* m_Arguments[kMaxArguments];
    int32_t m_Kinds[kMaxArguments];
    int32_t m_Count;
    // Keeps referenced arguments alive until the call.
    ScriptingObjectPtr m_References[kMaxArguments];
};

class ScriptingInvocation : public ScriptingArguments
{
public:
    explicit ScriptingInvocation(ScriptingMethodPtr method);
    // An instance method on target.
    ScriptingInvocation(const ScriptingObjectPtr& target, ScriptingMethodPtr method);
    // The first method of that name (any parameter count) of the target's class or its bases;
    // the method may be null.
    ScriptingInvocation(const ScriptingObjectPtr& target, const char* methodName);
    // The same lookup in a class (not null).
    ScriptingInvocation(ScriptingClassPtr klass, const char* methodName);

    // Lowers the argument count to the method's parameter count (surplus arguments ignored).
    void AdjustArgumentCount();
    // False for a null method (logged) or an argument count other than the parameter count.
    bool Check() const;

    // The call. `exception` receives the exception or null (may be null itself); with
    // `convertArguments` the runtime converts the arguments to the parameter types.
    ScriptingObjectPtr Invoke(ScriptingExceptionPtr* exception, bool convertArguments = false);
    ScriptingObjectPtr Invoke() { return Invoke(nullptr, false); }
    // Check, then Invoke; without an out argument an exception is only logged.
    ScriptingObjectPtr InvokeChecked(ScriptingExceptionPtr* exception = nullptr);
    bool InvokeBool(ScriptingExceptionPtr* exception = nullptr);
    int32_t InvokeInt(ScriptingExceptionPtr* exception = nullptr);
    ScriptingStringPtr InvokeString(ScriptingExceptionPtr* exception = nullptr);

    ScriptingMethodPtr method = nullptr;
    ScriptingObjectPtr targetObject;
    // The receiver's data for a value-type receiver, used when targetObject is null.
    void* valueTarget = nullptr;
    // The engine object an exception is logged against (0 for none).
    int32_t contextInstanceID = 0;
    bool logException = true;
};
