#include "Runtime/Input/GuiEvent.h"

#include <cstring>
#include <utility>
#include "Runtime/Memory/MemoryManager.h"

namespace GuiEventDetail
{
char* Duplicate(const char* text)
{
    if (text == nullptr)
        return nullptr;
    const size_t length = std::strlen(text);
    char* copy = static_cast<char*>(KELVO_MALLOC(kMemString, length + 1));
    if (copy != nullptr)
        std::memcpy(copy, text, length + 1);
    return copy;
}

void Release(char*& text)
{
    if (text != nullptr)
        KELVO_FREE(kMemString, text);
    text = nullptr;
}
}

GuiEvent::GuiEvent(const GuiEvent& other)
    : type(other.type), modifiers(other.modifiers), mousePosition{other.mousePosition[0], other.mousePosition[1]},
      delta{other.delta[0], other.delta[1]}, button(other.button), pressure(other.pressure), clickCount(other.clickCount),
      character(other.character), keyCode(other.keyCode), displayIndex(other.displayIndex),
      m_CommandName(GuiEventDetail::Duplicate(other.m_CommandName))
{
}

GuiEvent::GuiEvent(GuiEvent&& other) noexcept
    : type(other.type), modifiers(other.modifiers), mousePosition{other.mousePosition[0], other.mousePosition[1]},
      delta{other.delta[0], other.delta[1]}, button(other.button), pressure(other.pressure), clickCount(other.clickCount),
      character(other.character), keyCode(other.keyCode), displayIndex(other.displayIndex),
      m_CommandName(std::exchange(other.m_CommandName, nullptr))
{
}

GuiEvent& GuiEvent::operator=(const GuiEvent& other)
{
    if (this != &other)
    {
        GuiEvent copy(other);
        *this = std::move(copy);
    }
    return *this;
}

GuiEvent& GuiEvent::operator=(GuiEvent&& other) noexcept
{
    if (this != &other)
    {
        GuiEventDetail::Release(m_CommandName);
        type = other.type;
        modifiers = other.modifiers;
        mousePosition[0] = other.mousePosition[0];
        mousePosition[1] = other.mousePosition[1];
        delta[0] = other.delta[0];
        delta[1] = other.delta[1];
        button = other.button;
        pressure = other.pressure;
        clickCount = other.clickCount;
        character = other.character;
        keyCode = other.keyCode;
        displayIndex = other.displayIndex;
        m_CommandName = std::exchange(other.m_CommandName, nullptr);
    }
    return *this;
}

GuiEvent::~GuiEvent()
{
    GuiEventDetail::Release(m_CommandName);
}

void GuiEvent::SetCommandName(const char* name)
{
    char* copy = GuiEventDetail::Duplicate(name);
    GuiEventDetail::Release(m_CommandName);
    m_CommandName = copy;
}
