#pragma once
// Stand-ins for engine classes whose modules are not built yet: a factory installed on the
// class's record for as long as a test needs it, and a plain object of that class (it takes
// the class's record as its own, so the registry's is-a tests see an object of the class).

#include <new>
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/EngineClassTable.h"
#include "Runtime/Memory/MemoryManager.h"

namespace KelvoTesting
{
// Installs a factory on an engine class's record and restores the previous one.
class StandInFactory
{
public:
    StandInFactory(int32_t classID, ObjectFactoryFunction factory) : m_Record(FindEngineTypeRecord(classID))
    {
        m_Previous = m_Record->factory;
        m_Record->factory = factory;
    }
    ~StandInFactory() { m_Record->factory = m_Previous; }
    StandInFactory(const StandInFactory&) = delete;
    StandInFactory& operator=(const StandInFactory&) = delete;

private:
    RTTI* m_Record;
    ObjectFactoryFunction m_Previous;
};

template<int32_t ClassID, class Base>
class EngineClassStandIn : public Base
{
public:
    EngineClassStandIn(MemLabelId label, CreationMode mode) : Base(label, mode) {}
    const RTTI& GetTypeDescriptor() const override { return GetEngineClassType(ClassID); }

    static Object* Produce(MemLabelId label, CreationMode mode)
    {
        void* memory = KELVO_MALLOC_ALIGNED(label, sizeof(EngineClassStandIn), 16);
        return memory != nullptr ? new (memory) EngineClassStandIn(label, mode) : nullptr;
    }

protected:
    ~EngineClassStandIn() override {}
};
}
