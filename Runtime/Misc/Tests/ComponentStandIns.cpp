#include "Runtime/Misc/Tests/ComponentStandIns.h"

#include "Runtime/BaseClasses/MessageIdentifiers.h"

namespace GameObjectUtilityTestSupport
{
void RecordAdd(Object*, int32_t, MessageData& data)
{
    Witness::Journal().push_back(std::string("added ") + data.GetData<Kelvo::Component*>()->GetClassName());
}

void RecordRemove(Object*, int32_t, MessageData& data)
{
    Witness::Journal().push_back(std::string("removed ") + data.GetData<Kelvo::Component*>()->GetClassName());
}

void RecordQuit(Object* receiver, int32_t, MessageData&)
{
    Witness::Journal().push_back(std::string("quit ") + receiver->GetName());
}

std::vector<std::string>& Witness::Journal()
{
    static std::vector<std::string> journal;
    return journal;
}

void Witness::RegisterHandlers(MessageHandler& handler)
{
    handler.RegisterMessageCallback(GetTypeStatic(), kOnDidAddComponent, &RecordAdd, &Kelvo::Component::GetTypeStatic());
    handler.RegisterMessageCallback(GetTypeStatic(), kOnDidRemoveComponent, &RecordRemove, &Kelvo::Component::GetTypeStatic());
    handler.RegisterMessageCallback(GetTypeStatic(), kOnApplicationQuit, &RecordQuit, nullptr);
}

void Witness::OnAfterLoad(AfterLoadMode mode)
{
    if (mode == kAfterLoadActivated && onActivated)
        onActivated(*this);
}

void Witness::OnDeactivated(int32_t mode)
{
    Journal().push_back("deactivated " + std::to_string(mode) + " " + GetName());
    if (onDeactivated)
        onDeactivated(*this);
}

void Witness::WillDestroyComponent()
{
    Journal().push_back(std::string("destroying ") + GetName());
    m_Destroying = true;
    if (onDestroy)
        onDestroy(*this);
}

Witness::~Witness()
{
    if (!label.empty())
        Journal().push_back("freed " + label);
}
}

using namespace GameObjectUtilityTestSupport;
KELVO_IMPLEMENT_NO_FIELDS_TRANSFER(Witness)
KELVO_IMPLEMENT_CLASS(Witness, 903310, "GameObjectUtilityTests", false);
