#include "Runtime/BaseClasses/MessageIdentifier.h"

#include <algorithm>
#include <cstring>
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryManager.h"

namespace MessageIdentifierDetail
{
MessageIdentifierList* g_Identifiers = nullptr;
int32_t g_CountWithMaskBit = 0;

void CreateList(void*)
{
    if (g_Identifiers == nullptr)
        g_Identifiers = KELVO_NEW(MessageIdentifierList, kMemPermanent)(kMemDynamicArray);
    g_CountWithMaskBit = 0;
}

void DestroyList(void*)
{
    if (g_Identifiers != nullptr)
        KELVO_DELETE(g_Identifiers, kMemPermanent);
    g_CountWithMaskBit = 0;
}

void AppendIdentifier(void* userData)
{
    MessageIdentifier* identifier = static_cast<MessageIdentifier*>(userData);
    if (g_Identifiers != nullptr)
        g_Identifiers->push_back(identifier);
}

// Before the identifiers' own records (order 0).
constexpr int32_t kListOrder = -1;
constexpr int32_t kIdentifierOrder = 0;

bool SameText(const char* a, const char* b)
{
    if (a == nullptr || b == nullptr)
        return a == b;
    return std::strcmp(a, b) == 0;
}

bool ComesBefore(const MessageIdentifier* a, const MessageIdentifier* b)
{
    const bool aMasked = a->HasOption(MessageIdentifier::kUseMessageMask);
    const bool bMasked = b->HasOption(MessageIdentifier::kUseMessageMask);
    if (aMasked != bMasked)
        return aMasked;
    return std::strcmp(a->messageName, b->messageName) < 0;
}

bool NameLess(const MessageIdentifier* a, const MessageIdentifier* b)
{
    return std::strcmp(a->messageName, b->messageName) < 0;
}

void ReportConflictingDefinition(const MessageIdentifier& identifier)
{
    ErrorStringMsg("There are conflicting definitions of the message: %s. The parameter of one message has to be the same across all definitions of that message.",
        identifier.messageName);
}

// Each difference is its own report.
void ReportConflicts(const MessageIdentifier& first, const MessageIdentifier& later)
{
    if (first.parameterType != later.parameterType)
        ReportConflictingDefinition(later);
    if (!SameText(first.scriptParameterClassName, later.scriptParameterClassName))
        ReportConflictingDefinition(later);
    if (first.options != later.options)
        ErrorStringMsg("There are conflicting options of the message: %s", later.messageName);
}
}

KELVO_REGISTER_INITIALIZE_AND_CLEANUP(MessageIdentifierList, MessageIdentifierDetail::CreateList, MessageIdentifierDetail::DestroyList,
    MessageIdentifierDetail::kListOrder);

MessageIdentifier::MessageIdentifier(const char* name, uint32_t options_, const RTTI* parameterType_, const char* scriptParameterClassName_)
    : messageName(name)
    , scriptParameterClassName(scriptParameterClassName_)
    , parameterType(parameterType_)
    , options(options_)
    , messageID(-1)
    , m_Record()
    , m_Listed(true)
{
    RegisterInitializeAndCleanup(m_Record, &MessageIdentifierDetail::AppendIdentifier, nullptr, MessageIdentifierDetail::kIdentifierOrder, this);
}

MessageIdentifier::MessageIdentifier(Unlisted, const char* name, uint32_t options_, const RTTI* parameterType_, const char* scriptParameterClassName_)
    : messageName(name)
    , scriptParameterClassName(scriptParameterClassName_)
    , parameterType(parameterType_)
    , options(options_)
    , messageID(-1)
    , m_Record()
    , m_Listed(false)
{
}

MessageIdentifier::~MessageIdentifier()
{
    if (m_Listed)
        UnregisterInitializeAndCleanup(m_Record);
}

MessageIdentifierList* GetMessageIdentifiersPtr()
{
    return MessageIdentifierDetail::g_Identifiers;
}

MessageIdentifierList& GetMessageIdentifiers()
{
    return *MessageIdentifierDetail::g_Identifiers;
}

int32_t GetMessageIdentifierCountWithMaskBit()
{
    return MessageIdentifierDetail::g_CountWithMaskBit;
}

const MessageIdentifier* GetMessageIdentifier(int32_t messageID)
{
    const MessageIdentifierList* list = MessageIdentifierDetail::g_Identifiers;
    if (list == nullptr || messageID < 0 || static_cast<size_t>(messageID) >= list->size())
        return nullptr;
    return (*list)[static_cast<size_t>(messageID)];
}

int32_t InitializeMessageIdentifierList(MessageIdentifierList& list)
{
    using namespace MessageIdentifierDetail;
    // The first identifier seen for each name, sorted by name.
    dynamic_array<MessageIdentifier*> firstByName(kMemTempAlloc);
    firstByName.reserve(list.size());
    for (MessageIdentifier* identifier : list)
    {
        MessageIdentifier** place = std::lower_bound(firstByName.begin(), firstByName.end(), identifier, &NameLess);
        if (place != firstByName.end() && std::strcmp((*place)->messageName, identifier->messageName) == 0)
        {
            ReportConflicts(**place, *identifier);
            continue;
        }
        const size_t index = static_cast<size_t>(place - firstByName.begin());
        firstByName.push_back(identifier);
        std::rotate(firstByName.begin() + index, firstByName.end() - 1, firstByName.end());
    }

    // Stable: duplicates keep their registration order, so numbering is repeatable.
    std::stable_sort(list.begin(), list.end(), &ComesBefore);
    int32_t masked = 0;
    for (size_t i = 0; i < list.size(); ++i)
    {
        list[i]->messageID = static_cast<int32_t>(i);
        if (list[i]->HasOption(MessageIdentifier::kUseMessageMask))
            ++masked;
    }
    if (masked > MessageIdentifier::kMaxMaskedMessages)
        ErrorStringMsg("%d messages are counted in the handled-message mask; only the first %d fit into it.", masked,
            MessageIdentifier::kMaxMaskedMessages);
    return masked;
}

void InitializeMessageIdentifiers()
{
    using namespace MessageIdentifierDetail;
    if (g_Identifiers == nullptr)
    {
        ErrorString("Message identifiers cannot be initialised before the start-up registrations have run.");
        return;
    }
    g_CountWithMaskBit = InitializeMessageIdentifierList(*g_Identifiers);
}
