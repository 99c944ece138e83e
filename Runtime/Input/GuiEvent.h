#pragma once
// GuiEvent: one GUI event record (mouse, key and command events for the immediate-mode
// GUI; the script side sees it as its event type). A fresh record has type
// kGuiEventIgnore and every other field zero except the display index it was made for.
// The command name is owned: copies duplicate it, destruction frees it.

#include <cstdint>

enum GuiEventType : int32_t
{
    kGuiEventMouseDown = 0,
    kGuiEventMouseUp = 1,
    kGuiEventMouseMove = 2,
    kGuiEventMouseDrag = 3,
    kGuiEventKeyDown = 4,
    kGuiEventKeyUp = 5,
    kGuiEventIgnore = 11,
};

enum GuiEventModifiers : int32_t
{
    kGuiModifierShift = 1,
    kGuiModifierControl = 2,
    kGuiModifierAlt = 4,
    kGuiModifierCommand = 8,
};

struct GuiEvent
{
    int32_t type = kGuiEventIgnore;
    int32_t modifiers = 0;
    // y measured from the top of the display.
    float mousePosition[2] = {0.0f, 0.0f};
    float delta[2] = {0.0f, 0.0f};
    int32_t button = 0;
    float pressure = 0.0f;
    int32_t clickCount = 0;
    uint16_t character = 0;
    uint16_t keyCode = 0;
    int32_t displayIndex = 0;

    GuiEvent() = default;
    explicit GuiEvent(int32_t display) : displayIndex(display) {}
    GuiEvent(const GuiEvent& other);
    GuiEvent(GuiEvent&& other) noexcept;
    GuiEvent& operator=(const GuiEvent& other);
    GuiEvent& operator=(GuiEvent&& other) noexcept;
    ~GuiEvent();

    // Null when the event has none.
    const char* GetCommandName() const { return m_CommandName; }
    // Stores a copy (null clears it).
    void SetCommandName(const char* name);

private:
    char* m_CommandName = nullptr;
};
