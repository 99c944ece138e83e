#pragma once
// The table of all engine classes: persistent class id, name, namespace, base class and
// abstract flag of every class, in one place, plus the twelve pseudo types. Each class's
// static type record lives here too, so a class that is not built yet still has its id,
// its place in the class tree and its runtime type index.
//
// The module that owns a class attaches its factory, size, module name, hooks and
// attributes with a ClassRegistration (KELVO_IMPLEMENT_ENGINE_CLASS in ObjectDefines.h
// declares one). Classes outside the table (tests, tools) register a full record with
// KELVO_IMPLEMENT_CLASS. Engine initialisation then calls InitializeRuntimeTypes, which
// registers everything with the runtime type registry and numbers the classes.

#include <cstddef>
#include <cstdint>
#include "Runtime/BaseClasses/ClassIDs.h"
#include "Runtime/BaseClasses/RTTI.h"

class RuntimeTypeRegistry;

struct EngineClassRow
{
    int32_t persistentClassID;
    const char* className;
    const char* classNamespace;
    int32_t baseClassID; // -1 for roots
    bool isAbstract;
};

// kEngineClassCount rows in ascending class-id order; Object is row 0.
const EngineClassRow* GetEngineClassRows();
// kPseudoTypeCount rows, class ids 100000 to 100011.
const EngineClassRow* GetPseudoTypeRows();
// Row index of an engine class id (not a pseudo type), or -1.
int32_t FindEngineClassRow(int32_t persistentClassID);

// Type records in row order.
struct EngineTypeRecords
{
    RTTI classes[kEngineClassCount];
    RTTI pseudoTypes[kPseudoTypeCount];
};

// The process-wide records that the classes return from GetTypeDescriptor.
EngineTypeRecords& GetEngineTypeRecords();
// The process-wide record of an engine class or pseudo type; null for other ids.
RTTI* FindEngineTypeRecord(int32_t persistentClassID);
// Same, for ids that are in the table (anything else is a programming error: logged, and
// the record of Object is returned).
const RTTI& GetEngineClassType(int32_t persistentClassID);

// What a module tells the registry about one of its classes. Declared at namespace scope
// by the IMPLEMENT macros and linked into one list by its static initialiser.
struct ClassRegistration
{
    int32_t persistentClassID = -1;
    // True: name, namespace, base and abstract flag come from the engine class table.
    bool inEngineTable = true;
    // Classes outside the table: their own record, name, namespace and flags.
    RTTI* destination = nullptr;
    const char* className = nullptr;
    const char* classNamespace = "";
    bool isAbstract = false;
    bool isStripped = false;
    bool isSealed = false;
    bool isEditorOnly = false;
    // The record of the class's C++ base; checked against the table for engine classes.
    const RTTI* (*getSuperType)() = nullptr;
    ObjectFactoryFunction factory = nullptr;
    const char* moduleName = "undefined";
    int32_t size = 0;
    TypeHookFunction initialize = nullptr;
    TypeHookFunction postInitialize = nullptr;
    TypeHookFunction cleanup = nullptr;
    const TypeAttribute* attributes = nullptr;
    uint64_t attributeCount = 0;
    ClassRegistration* next = nullptr;
};

void AddClassRegistration(ClassRegistration& registration);
void RemoveClassRegistration(ClassRegistration& registration);
ClassRegistration* GetClassRegistrations();

// Registers the pseudo types, then every row of the engine class table (Object only when
// the registry does not hold it yet), then, with withModuleRegistrations, the classes
// outside the table. Rows get what their module attached when withModuleRegistrations is
// set; otherwise (and for classes no module attached yet) an abstract row gets a factory
// that yields null, a concrete one no factory, size 0 and module "undefined".
// `records` receives the records (GetEngineTypeRecords() for the engine; tests may number
// a private copy in a registry of their own).
void RegisterEngineClasses(RuntimeTypeRegistry& registry, EngineTypeRecords& records, bool withModuleRegistrations);

// Registers Object (class id 0, abstract, module "Core", no factory): the object system's
// start-up does this.
void RegisterObjectType(RuntimeTypeRegistry& registry, EngineTypeRecords& records);

// The class step of engine initialisation: registers every class with the process-wide
// registry and numbers them (RuntimeTypeRegistry::Initialize). Does nothing (true) when the
// registry is numbered already, so tests may call it freely. False (logged) before the
// object system started or when the classes do not fit into the runtime type table.
bool InitializeRuntimeTypes();

// The factory of abstract classes.
Object* ProduceNoObject(MemLabelId label, CreationMode mode);
