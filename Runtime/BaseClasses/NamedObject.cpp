#include "Runtime/BaseClasses/NamedObject.h"

#include <cstring>
#include "Runtime/BaseClasses/ObjectDefines.h"

NamedObject::~NamedObject()
{
}

void NamedObject::SetName(const char* name)
{
    if (name == nullptr)
        name = "";
    if (std::strcmp(name, m_Name.c_str()) == 0)
        return;
    m_Name.SetCString(name, GetMemoryLabel());
}

template<class TransferFunction>
void NamedObject::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    if constexpr (TransferFunction::IsRemapping())
    {
        // A name holds no references.
    }
    else if constexpr (TransferFunction::IsReading())
    {
        core::string name(kMemString);
        transfer.Transfer(name, "m_Name", kObjectNameMetaFlags);
        // An absent name (tolerant reader) or a damaged stream leaves the name as it is.
        if constexpr (requires { transfer.DidReadLastProperty(); })
        {
            if (!transfer.DidReadLastProperty())
                return;
        }
        if (transfer.HasFailed())
            return;
        m_Name.SetCString(name.c_str(), name.size(), kMemString);
    }
    else
    {
        core::string name(m_Name.c_str(), kMemTempAlloc);
        transfer.Transfer(name, "m_Name", kObjectNameMetaFlags);
    }
}

KELVO_IMPLEMENT_ENGINE_CLASS(NamedObject, kClassIDNamedObject, "Core");
