#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>
#include "Runtime/BaseClasses/EngineClassTable.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Input/InputEventQueue.h"
#include "Runtime/Input/InputFeed.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Input/InputServices.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Testing/LogCapture.h"
#include "serialize/BinaryTransfer.h"
#include "serialize/Tests/TransferTestSupport.h"
#include "serialize/TypeTreeTransfer.h"

namespace InputManagerTestsDetail
{
float g_DeltaTime = 0.0f;
float FixedDeltaTime()
{
    return g_DeltaTime;
}

int32_t g_ScreenHeight = 480;
int32_t FixedScreenHeight()
{
    return g_ScreenHeight;
}

constexpr float kFarAway = 3.4028235e38f;

// Codes of the keys the tests press.
constexpr int32_t kRight = 275;
constexpr int32_t kLeft = 276;
constexpr int32_t kLeftShift = 304;
constexpr int32_t kLeftCtrl = 306;
constexpr int32_t kMouse0 = 323;
constexpr int32_t kMouse1 = 324;

// An independent FNV-1a, checked against the published vectors below.
uint32_t ReferenceFnv1a(const std::string& text)
{
    uint32_t hash = 2166136261u;
    for (unsigned char c : text)
    {
        hash ^= c;
        hash *= 16777619u;
    }
    return hash;
}

class InputManagerTests : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(InitializeRuntimeTypes());
        // The engine's start-up may have built the key-name map already; leave it then.
        m_BuiltKeyNames = KeyNameToCode("space") == 0;
        InputManager::InitializeClass();
        m_PreviousDelta = SetInputDeltaTimeFunction(&FixedDeltaTime);
        m_PreviousHeight = SetInputScreenHeightFunction(&FixedScreenHeight);
        m_PreviousTable = SetTouchTable(&m_Feed);
        g_DeltaTime = 0.1f;
        g_ScreenHeight = 480;
        ASSERT_NE(nullptr, GetInputEventQueue());
        GetInputEventQueue()->Clear();
        m_Manager = NewManager();
    }

    void TearDown() override
    {
        Object::DestroyAndFree(m_Manager);
        for (InputManager* extra : m_Extra)
            Object::DestroyAndFree(extra);
        GetInputEventQueue()->Clear();
        SetTouchTable(m_PreviousTable);
        SetInputScreenHeightFunction(m_PreviousHeight);
        SetInputDeltaTimeFunction(m_PreviousDelta);
        if (m_BuiltKeyNames)
            InputManager::CleanupClass();
    }

    InputManager* NewManager()
    {
        Object* object = Object::CreateFromType(&Object::GetTypeStatic(), &InputManager::GetTypeStatic(), 0, kMemBaseObject,
            kCreationModeDefault);
        InputManager* manager = dynamic_kelvo_cast<InputManager>(object);
        if (manager != nullptr)
            manager->ResetToDefaults();
        return manager;
    }
    InputManager& Extra()
    {
        m_Extra.push_back(NewManager());
        return *m_Extra.back();
    }

    void Key(int32_t code, bool down) { InputFeed::KeyTransition(*m_Manager, code, down); }
    // One frame: update, read the axis, clear the frame.
    float Frame(size_t axisIndex)
    {
        m_Manager->Update();
        const float value = m_Manager->GetAxes()[axisIndex].value;
        m_Manager->ClearFrameState();
        return value;
    }
    void Touches(std::initializer_list<Touch> touches)
    {
        m_Feed.SetTouches(touches.begin(), touches.size());
        InputFeed::EndTouchFrame(*m_Manager, 0);
    }
    std::vector<GuiEvent> TakeEvents()
    {
        std::vector<GuiEvent> events;
        GuiEvent event;
        while (GetInputEventQueue()->Pop(event))
            events.push_back(event);
        return events;
    }

    InputManager* m_Manager = nullptr;
    std::vector<InputManager*> m_Extra;
    InputFeed m_Feed;

private:
    InputDeltaTimeFunction m_PreviousDelta = nullptr;
    InputScreenHeightFunction m_PreviousHeight = nullptr;
    TouchTable* m_PreviousTable = nullptr;
    bool m_BuiltKeyNames = false;
};

// ---------------------------------------------------------------------------------------
// Key names

TEST_F(InputManagerTests, KeyNamesOfCodes)
{
    struct Case
    {
        int32_t code;
        const char* name;
    };
    const Case cases[] = {{0, ""}, {8, "backspace"}, {9, "tab"}, {12, "clear"}, {13, "return"}, {19, "pause"}, {27, "escape"},
        {32, "space"}, {33, "!"}, {48, "0"}, {64, "@"}, {65, ""}, {90, ""}, {91, "["}, {97, "a"}, {122, "z"}, {126, "~"},
        {127, "delete"}, {128, ""}, {160, "world 0"}, {255, "world 95"}, {256, "[0]"}, {265, "[9]"}, {266, "[.]"}, {267, "[/]"},
        {268, "[*]"}, {269, "[-]"}, {270, "[+]"}, {271, "enter"}, {272, "equals"}, {273, "up"}, {274, "down"},
        {275, "right"}, {276, "left"}, {277, "insert"}, {278, "home"}, {279, "end"}, {280, "page up"}, {281, "page down"},
        {282, "f1"}, {296, "f15"}, {297, ""}, {299, ""}, {300, "numlock"}, {301, "caps lock"}, {302, "scroll lock"},
        {303, "right shift"}, {304, "left shift"}, {305, "right ctrl"}, {306, "left ctrl"}, {307, "right alt"},
        {308, "left alt"}, {309, "right cmd"}, {310, "left cmd"}, {311, "left super"}, {312, "right super"}, {313, "alt gr"},
        {314, "compose"}, {315, "help"}, {316, "print screen"}, {317, "sys req"}, {318, "break"}, {319, "menu"},
        {320, "power"}, {321, "euro"}, {322, "undo"}, {323, "mouse 0"}, {329, "mouse 6"}, {330, "joystick button 0"},
        {349, "joystick button 19"}, {350, "joystick 1 button 0"}, {369, "joystick 1 button 19"}, {370, "joystick 2 button 0"},
        {669, "joystick 16 button 19"}, {670, ""}, {100000, ""}, {-1, ""}, {INT_MIN, ""}};
    for (const Case& c : cases)
        EXPECT_STREQ(c.name, KeyCodeToName(c.code).c_str()) << c.code;
}

TEST_F(InputManagerTests, EveryNamedCodeMapsBackToItself)
{
    int named = 0;
    for (int32_t code = 0; code < kKeyCodeCount; ++code)
    {
        const core::string name = KeyCodeToName(code);
        if (name.empty())
            continue;
        ++named;
        EXPECT_EQ(code, KeyNameToCode(name)) << name.c_str();
        EXPECT_EQ(code, KeyNameToCode(name.c_str())) << name.c_str();
    }
    // 7 + 32 + 36 + 1 + 96 + 10 + 31 + 23 + 7 + 340 named codes.
    EXPECT_EQ(583, named);
}

TEST_F(InputManagerTests, EmptyAndUnknownNamesGiveCodeZero)
{
    for (const char* name : {"", "A", "Space", "joystick 17 button 0", "mouse 7", "unknown", " space"})
        EXPECT_EQ(0, KeyNameToCode(name)) << name;
    EXPECT_EQ(0, KeyNameToCode(static_cast<const char*>(nullptr)));
}

TEST_F(InputManagerTests, NamesReadAsZeroWithoutTheKeyNameMap)
{
    InputManager::CleanupClass();
    EXPECT_EQ(0, KeyNameToCode("space"));
    EXPECT_STREQ("space", KeyCodeToName(32).c_str());
    InputManager::InitializeClass();
    // A second initialise leaves the map as it is.
    InputManager::InitializeClass();
    EXPECT_EQ(32, KeyNameToCode("space"));
}

TEST_F(InputManagerTests, JoystickButtonCodes)
{
    struct Case
    {
        int32_t joystick, button, code;
    };
    const Case cases[] = {{0, 0, 330}, {0, 19, 349}, {1, 0, 350}, {1, 19, 369}, {2, 5, 375}, {16, 19, 669}, {17, 0, 0},
        {0, 20, 0}, {-1, 0, 0}, {0, -1, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(c.code, JoystickButtonKeyCode(c.joystick, c.button)) << c.joystick << " " << c.button;
    for (int32_t n = 1; n <= 16; ++n)
    {
        for (int32_t b = 0; b < 20; ++b)
        {
            const std::string name = "joystick " + std::to_string(n) + " button " + std::to_string(b);
            EXPECT_EQ(330 + 20 * n + b, KeyNameToCode(name.c_str())) << name;
            EXPECT_EQ(JoystickButtonKeyCode(n, b), KeyNameToCode(name.c_str()));
        }
    }
}

TEST_F(InputManagerTests, NameHashIsFnv1a)
{
    // Published FNV-1a 32-bit vectors, then the reference over the default axis names.
    EXPECT_EQ(0x811C9DC5u, InputAxisNameHash("", 0));
    EXPECT_EQ(0xE40C292Cu, InputAxisNameHash("a", 1));
    EXPECT_EQ(0xBF9CF968u, InputAxisNameHash("foobar", 6));
    for (const InputAxis& axis : m_Manager->GetAxes())
        EXPECT_EQ(ReferenceFnv1a(axis.GetName().c_str()), axis.GetNameHash()) << axis.GetName().c_str();
    InputAxis fresh;
    EXPECT_EQ(0x811C9DC5u, fresh.GetNameHash());
}

// ---------------------------------------------------------------------------------------
// Default axes

TEST_F(InputManagerTests, DefaultAxes)
{
    struct Row
    {
        const char* name;
        int32_t type, axis;
        const char *positive, *negative, *altPositive, *altNegative;
        float gravity, dead, sensitivity;
        bool snap, invert;
    };
    const Row rows[] = {
        {"Horizontal", 0, 0, "right", "left", "d", "a", 3, 0.001f, 3, true, false},
        {"Vertical", 0, 0, "up", "down", "w", "s", 3, 0.001f, 3, true, false},
        {"Fire1", 0, 0, "left ctrl", "", "mouse 0", "", 1000, 0.001f, 1000, false, false},
        {"Fire2", 0, 0, "left alt", "", "mouse 1", "", 1000, 0.001f, 1000, false, false},
        {"Fire3", 0, 0, "left shift", "", "mouse 2", "", 1000, 0.001f, 1000, false, false},
        {"Jump", 0, 0, "space", "", "", "", 1000, 0.001f, 1000, false, false},
        {"Mouse X", 1, 0, "", "", "", "", 0, 0, 0.1f, false, false},
        {"Mouse Y", 1, 1, "", "", "", "", 0, 0, 0.1f, false, false},
        {"Mouse ScrollWheel", 1, 2, "", "", "", "", 0, 0, 0.1f, false, false},
        {"Horizontal", 2, 0, "", "", "", "", 0, 0.19f, 1, false, false},
        {"Vertical", 2, 1, "", "", "", "", 0, 0.19f, 1, false, true},
        {"Fire1", 0, 0, "joystick button 0", "", "", "", 1000, 0.001f, 1000, false, false},
        {"Fire2", 0, 0, "joystick button 1", "", "", "", 1000, 0.001f, 1000, false, false},
        {"Fire3", 0, 0, "joystick button 2", "", "", "", 1000, 0.001f, 1000, false, false},
        {"Jump", 0, 0, "joystick button 3", "", "", "", 1000, 0.001f, 1000, false, false},
        {"Submit", 0, 0, "return", "", "joystick button 0", "", 1000, 0.001f, 1000, false, false},
        {"Submit", 0, 0, "enter", "", "space", "", 1000, 0.001f, 1000, false, false},
        {"Cancel", 0, 0, "escape", "", "joystick button 1", "", 1000, 0.001f, 1000, false, false},
    };
    const dynamic_array<InputAxis>& axes = m_Manager->GetAxes();
    ASSERT_EQ(sizeof(rows) / sizeof(rows[0]), axes.size());
    for (size_t i = 0; i < axes.size(); ++i)
    {
        const Row& r = rows[i];
        const InputAxis& a = axes[i];
        SCOPED_TRACE(i);
        EXPECT_STREQ(r.name, a.GetName().c_str());
        EXPECT_EQ(r.type, a.type);
        EXPECT_EQ(r.axis, a.axis);
        EXPECT_EQ(0, a.joyNum);
        EXPECT_EQ(KeyNameToCode(r.positive), a.positiveButton);
        EXPECT_EQ(KeyNameToCode(r.negative), a.negativeButton);
        EXPECT_EQ(KeyNameToCode(r.altPositive), a.altPositiveButton);
        EXPECT_EQ(KeyNameToCode(r.altNegative), a.altNegativeButton);
        EXPECT_FLOAT_EQ(r.gravity, a.gravity);
        EXPECT_FLOAT_EQ(r.dead, a.dead);
        EXPECT_FLOAT_EQ(r.sensitivity, a.sensitivity);
        EXPECT_EQ(r.snap, a.snap);
        EXPECT_EQ(r.invert, a.invert);
        EXPECT_TRUE(a.descriptiveName.empty());
        EXPECT_EQ(0.0f, a.value);
    }
    EXPECT_EQ(275, axes[0].positiveButton); // the names resolved through the map
}

TEST_F(InputManagerTests, ResetToDefaultsRestoresTheAxesAndClearsTheComposition)
{
    m_Manager->GetAxes().clear();
    m_Manager->SetCompositionString(core::string("ka"));
    m_Manager->ResetToDefaults();
    EXPECT_EQ(18u, m_Manager->GetAxes().size());
    EXPECT_TRUE(m_Manager->GetCompositionString().empty());
    EXPECT_TRUE(m_Manager->GetSimulateMouseWithTouches());
    EXPECT_EQ(0, m_Manager->GetIMECompositionMode());
}

// ---------------------------------------------------------------------------------------
// Keys

TEST_F(InputManagerTests, KeyTransitions)
{
    Key(kRight, true);
    EXPECT_TRUE(m_Manager->GetKey(kRight));
    EXPECT_TRUE(m_Manager->GetKeyDown(kRight));
    EXPECT_FALSE(m_Manager->GetKeyUp(kRight));
    m_Manager->ClearFrameState();
    // A repeated down report does not press again.
    Key(kRight, true);
    EXPECT_TRUE(m_Manager->GetKey(kRight));
    EXPECT_FALSE(m_Manager->GetKeyDown(kRight));
    Key(kRight, false);
    EXPECT_FALSE(m_Manager->GetKey(kRight));
    EXPECT_TRUE(m_Manager->GetKeyUp(kRight));
    m_Manager->ClearFrameState();
    // A release of a key that is not held is no release.
    Key(kRight, false);
    EXPECT_FALSE(m_Manager->GetKeyUp(kRight));
}

TEST_F(InputManagerTests, PressAndReleaseWithinOneFrameReadsHeldPressedAndReleased)
{
    Key(kRight, true);
    Key(kRight, false);
    EXPECT_TRUE(m_Manager->GetKey(kRight));
    EXPECT_TRUE(m_Manager->GetKeyDown(kRight));
    EXPECT_TRUE(m_Manager->GetKeyUp(kRight));
    // The axis sees the key for that frame.
    EXPECT_FLOAT_EQ(0.3f, Frame(0));
    EXPECT_FALSE(m_Manager->GetKey(kRight));
}

TEST_F(InputManagerTests, KeyCodesOutsideTheTableAreIgnored)
{
    for (int32_t code : {-1, -32, 670, 671, 703, 10000, INT_MAX, INT_MIN})
    {
        m_Manager->SetKeyState(code, true);
        m_Manager->SetKeyState(code, false);
        EXPECT_FALSE(m_Manager->GetKey(code)) << code;
        EXPECT_FALSE(m_Manager->GetKeyDown(code)) << code;
        EXPECT_FALSE(m_Manager->GetKeyUp(code)) << code;
    }
    for (int32_t code = 0; code < kKeyCodeCount; ++code)
    {
        EXPECT_FALSE(m_Manager->GetKey(code)) << code;
        EXPECT_FALSE(m_Manager->GetKeyUp(code)) << code;
    }
}

TEST_F(InputManagerTests, KeyDownTypesCharactersOfCodesOneTo127)
{
    Key('h', true);
    Key('i', true);
    Key(kLeftShift, true);
    Key(0, true);
    Key('!', true);
    Key('h', false);
    EXPECT_STREQ("hi!", m_Manager->GetInputString().c_str());
    m_Manager->ClearFrameState();
    EXPECT_TRUE(m_Manager->GetInputString().empty());
}

// ---------------------------------------------------------------------------------------
// Axes

TEST_F(InputManagerTests, HorizontalSnapsThenMovesAtItsGravityToMinusOne)
{
    // dt 0.1: sensitivity 3 moves 0.3 a frame.
    Key(kRight, true);
    const float rising[] = {0.3f, 0.6f, 0.9f, 1.0f, 1.0f};
    for (float expected : rising)
        EXPECT_FLOAT_EQ(expected, Frame(0));
    // Both directions held: the value stays.
    Key(kLeft, true);
    EXPECT_FLOAT_EQ(1.0f, Frame(0));
    EXPECT_EQ(0.0f, m_Manager->GetAxes()[0].rawValue);
    // Only left: snap to 0 first, then down by 3 per second to -1.
    Key(kRight, false);
    const float falling[] = {0.0f, -0.3f, -0.6f, -0.9f, -1.0f, -1.0f};
    for (float expected : falling)
        EXPECT_FLOAT_EQ(expected, Frame(0));
    EXPECT_EQ(-1.0f, m_Manager->GetAxes()[0].rawValue);
    // Released: gravity 3 brings it back without crossing 0.
    Key(kLeft, false);
    const float resting[] = {-0.7f, -0.4f, -0.1f, 0.0f, 0.0f};
    for (float expected : resting)
        EXPECT_NEAR(expected, Frame(0), 1e-6f);
    EXPECT_EQ(0.0f, m_Manager->GetAxes()[0].rawValue);
}

TEST_F(InputManagerTests, WithoutSnapTheOppositeKeyAddsGravityUntilZero)
{
    InputAxis& vertical = m_Manager->GetAxes()[1];
    vertical.snap = false;
    vertical.value = 0.8f;
    // "down" with the value above 0: sensitivity and, while still above 0, gravity pull.
    Key(274, true);
    EXPECT_NEAR(0.2f, Frame(1), 1e-6f);
    EXPECT_NEAR(-0.1f, Frame(1), 1e-6f);
    EXPECT_NEAR(-0.4f, Frame(1), 1e-6f);
}

TEST_F(InputManagerTests, JoystickDeadZone)
{
    struct Case
    {
        float input, expected;
    };
    // "Horizontal" joystick axis: dead 0.19, sensitivity 1.
    const Case cases[] = {{0.0f, 0.0f}, {0.1f, 0.0f}, {-0.1f, 0.0f}, {0.189f, 0.0f}, {0.19f, 0.0f}, {0.595f, 0.5f},
        {-0.595f, -0.5f}, {1.0f, 1.0f}, {1.5f, 1.0f}, {-1.5f, -1.0f}};
    for (const Case& c : cases)
    {
        m_Manager->SetJoystickAxis(1, 0, c.input);
        m_Manager->Update();
        EXPECT_FLOAT_EQ(c.expected, m_Manager->GetAxes()[9].value) << c.input;
        EXPECT_FLOAT_EQ(c.input, m_Manager->GetAxes()[9].rawValue) << c.input;
    }
}

TEST_F(InputManagerTests, DeadZoneOfTheWholeRangeGivesZeroNotNaN)
{
    InputAxis& axis = m_Manager->GetAxes()[9];
    axis.dead = 1.0f;
    for (float input : {1.0f, -1.0f, 0.5f})
    {
        m_Manager->SetJoystickAxis(1, 0, input);
        m_Manager->Update();
        EXPECT_EQ(0.0f, axis.value) << input;
    }
}

TEST_F(InputManagerTests, JoystickRowZeroTakesTheLargestMagnitudeFirstWinsTies)
{
    struct Case
    {
        float row1, row2, row16, expected;
    };
    const Case cases[] = {{0.3f, -0.7f, 0.0f, -0.7f}, {0.5f, -0.5f, 0.0f, 0.5f}, {-0.5f, 0.5f, 0.0f, -0.5f},
        {0.0f, 0.0f, 0.25f, 0.25f}, {0.0f, 0.0f, 0.0f, 0.0f}};
    for (const Case& c : cases)
    {
        m_Manager->SetJoystickAxis(0, 3, 0.9f); // overwritten by the merge
        m_Manager->SetJoystickAxis(1, 3, c.row1);
        m_Manager->SetJoystickAxis(2, 3, c.row2);
        m_Manager->SetJoystickAxis(16, 3, c.row16);
        m_Manager->Update();
        EXPECT_EQ(c.expected, m_Manager->GetJoystickAxis(0, 3));
    }
}

TEST_F(InputManagerTests, JoystickRowsAndAxesOutOfRangeAreIgnored)
{
    const int32_t bad[][2] = {{-1, 0}, {17, 0}, {0, -1}, {0, 28}, {INT_MAX, 0}, {0, INT_MIN}};
    for (const auto& b : bad)
    {
        m_Manager->SetJoystickAxis(b[0], b[1], 0.75f);
        EXPECT_EQ(0.0f, m_Manager->GetJoystickAxis(b[0], b[1]));
    }
    m_Manager->SetJoystickAxis(16, 27, 0.75f);
    EXPECT_EQ(0.75f, m_Manager->GetJoystickAxis(16, 27));
}

TEST_F(InputManagerTests, InvertNegatesValueAndRawValueAndStillAccumulates)
{
    // The joystick "Vertical" is inverted.
    m_Manager->SetJoystickAxis(1, 1, 0.595f);
    m_Manager->Update();
    EXPECT_FLOAT_EQ(-0.5f, m_Manager->GetAxes()[10].value);
    EXPECT_FLOAT_EQ(-0.595f, m_Manager->GetAxes()[10].rawValue);

    InputAxis& horizontal = m_Manager->GetAxes()[0];
    horizontal.invert = true;
    Key(kRight, true);
    const float expected[] = {-0.3f, -0.6f, -0.9f, -1.0f};
    for (float e : expected)
    {
        EXPECT_FLOAT_EQ(e, Frame(0));
        EXPECT_EQ(-1.0f, horizontal.rawValue);
    }
}

TEST_F(InputManagerTests, MouseAxesFollowTheMovement)
{
    m_Manager->SetMouseDelta(10.0f, -20.0f);
    m_Manager->SetScrollDelta(3.0f, 5.0f);
    InputAxis& scrollX = m_Manager->GetAxes()[8];
    m_Manager->Update();
    EXPECT_FLOAT_EQ(1.0f, m_Manager->GetAxes()[6].value);
    EXPECT_FLOAT_EQ(-2.0f, m_Manager->GetAxes()[7].value);
    EXPECT_FLOAT_EQ(0.5f, m_Manager->GetAxes()[8].value); // axis 2: scroll y
    EXPECT_EQ(10.0f, m_Manager->GetAxes()[6].rawValue);
    scrollX.axis = 3;
    m_Manager->Update();
    EXPECT_FLOAT_EQ(0.3f, scrollX.value);
}

TEST_F(InputManagerTests, TimeScaleZeroFreezesKeyAxesOnly)
{
    g_DeltaTime = 0.0f;
    Key(kRight, true);
    m_Manager->SetMouseDelta(10.0f, 0.0f);
    m_Manager->SetJoystickAxis(1, 0, 0.595f);
    m_Manager->Update();
    EXPECT_EQ(0.0f, m_Manager->GetAxes()[0].value);
    EXPECT_EQ(1.0f, m_Manager->GetAxes()[0].rawValue);
    EXPECT_FLOAT_EQ(1.0f, m_Manager->GetAxes()[6].value);
    EXPECT_FLOAT_EQ(0.5f, m_Manager->GetAxes()[9].value);
}

TEST_F(InputManagerTests, GetAxisRawTakesTheLargestMagnitudeKeyboardWinsTies)
{
    const core::string horizontal("Horizontal");
    struct Case
    {
        bool right;
        float joystick, expected;
    };
    const Case cases[] = {{true, -1.0f, 1.0f}, {false, -1.0f, -1.0f}, {true, 0.3f, 1.0f}, {false, 0.595f, 0.5f},
        {false, 0.0f, 0.0f}};
    for (const Case& c : cases)
    {
        m_Manager->ResetInputAxes();
        if (c.right)
            Key(kRight, true);
        m_Manager->SetJoystickAxis(1, 0, c.joystick);
        m_Manager->Update();
        EXPECT_FLOAT_EQ(c.expected, m_Manager->GetAxisRaw(horizontal)) << c.right << " " << c.joystick;
    }
    EXPECT_EQ(0.0f, m_Manager->GetAxisRaw(core::string("No Such Axis")));
    EXPECT_FALSE(m_Manager->HasAxis(core::string("No Such Axis")));
    EXPECT_TRUE(m_Manager->HasAxis(horizontal));
}

TEST_F(InputManagerTests, ButtonsByName)
{
    const core::string fire1("Fire1");
    const struct
    {
        int32_t code;
    } presses[] = {{kLeftCtrl}, {kMouse0}, {330}};
    for (const auto& p : presses)
    {
        SCOPED_TRACE(p.code);
        Key(p.code, true);
        EXPECT_TRUE(m_Manager->GetButtonDown(fire1));
        EXPECT_TRUE(m_Manager->GetButton(fire1));
        EXPECT_FALSE(m_Manager->GetButtonUp(fire1));
        m_Manager->ClearFrameState();
        EXPECT_FALSE(m_Manager->GetButtonDown(fire1));
        EXPECT_TRUE(m_Manager->GetButton(fire1));
        Key(p.code, false);
        EXPECT_TRUE(m_Manager->GetButtonUp(fire1));
        m_Manager->ClearFrameState();
        EXPECT_FALSE(m_Manager->GetButtonUp(fire1));
    }
    // Mouse axes are no buttons, whatever their key fields say.
    m_Manager->GetAxes()[6].positiveButton = kRight;
    Key(kRight, true);
    EXPECT_FALSE(m_Manager->GetButtonDown(core::string("Mouse X")));
    EXPECT_FALSE(m_Manager->GetButtonDown(core::string("Fire9")));
}

TEST_F(InputManagerTests, ClearFrameStateAndResetInputAxes)
{
    Key(kRight, true);
    Key('a', true);
    m_Manager->SetMouseDelta(1.0f, 2.0f);
    m_Manager->SetScrollDelta(3.0f, 4.0f);
    m_Manager->SetMousePosition(5.0f, 6.0f);
    m_Manager->SetJoystickAxis(3, 4, 0.5f);
    m_Manager->Update();
    m_Manager->ClearFrameState();
    EXPECT_TRUE(m_Manager->GetKey(kRight));
    EXPECT_FALSE(m_Manager->GetKeyDown(kRight));
    EXPECT_EQ(0.0f, m_Manager->GetMouseDelta()[0]);
    EXPECT_EQ(0.0f, m_Manager->GetScrollDelta()[1]);
    EXPECT_EQ(5.0f, m_Manager->GetMousePosition()[0]);
    EXPECT_TRUE(m_Manager->GetInputString().empty());
    EXPECT_EQ(0.5f, m_Manager->GetJoystickAxis(3, 4));

    Key(kLeft, true);
    m_Manager->SetMouseDelta(1.0f, 2.0f);
    m_Manager->CheckConsistency(); // resets all runtime input state
    EXPECT_FALSE(m_Manager->GetKey(kRight));
    EXPECT_FALSE(m_Manager->GetKeyDown(kLeft));
    EXPECT_EQ(0.0f, m_Manager->GetJoystickAxis(3, 4));
    EXPECT_EQ(0.0f, m_Manager->GetMouseDelta()[1]);
    for (const InputAxis& axis : m_Manager->GetAxes())
        EXPECT_EQ(0.0f, axis.value) << axis.GetName().c_str();
}

TEST_F(InputManagerTests, QuitRequestAndCancel)
{
    m_Manager->RequestQuit(3);
    EXPECT_TRUE(m_Manager->IsQuitRequested());
    EXPECT_EQ(3, m_Manager->GetExitCode());
    m_Manager->CancelQuit();
    EXPECT_FALSE(m_Manager->IsQuitRequested());
}

TEST_F(InputManagerTests, GetInputManagerReadsSlotOne)
{
    Object* previous = GetManagerFromContext(kManagerInputManager);
    StoreManagerInContext(kManagerInputManager, m_Manager);
    EXPECT_EQ(m_Manager, GetInputManager());
    StoreManagerInContext(kManagerInputManager, nullptr);
    EXPECT_EQ(nullptr, GetInputManager());
    UpdateMouseFromTouches(0); // no manager: nothing happens
    StoreManagerInContext(kManagerInputManager, previous);
}

// ---------------------------------------------------------------------------------------
// Stored form

TEST_F(InputManagerTests, StoredLayout)
{
    TypeTree tree;
    GenerateTypeTree(*m_Manager, tree, kNoTransferFlags);
    const TypeTreeIterator root = tree.Root();
    EXPECT_STREQ("InputManager", root.Type());
    EXPECT_EQ(2, root.GetNode().m_Version);
    const TypeTreeIterator axes = root.FindByPath("m_Axes");
    ASSERT_FALSE(axes.IsNull());
    EXPECT_STREQ("vector", axes.Type());
    const TypeTreeIterator element = axes.FindByPath("Array.data");
    ASSERT_FALSE(element.IsNull());
    EXPECT_STREQ("InputAxis", element.Type());
    EXPECT_EQ(3, element.GetNode().m_Version);
    const char* const names[] = {"m_Name", "descriptiveName", "descriptiveNegativeName", "negativeButton", "positiveButton",
        "altNegativeButton", "altPositiveButton", "gravity", "dead", "sensitivity", "snap", "invert", "type", "axis", "joyNum"};
    const char* const types[] = {"string", "string", "string", "string", "string", "string", "string", "float", "float", "float",
        "bool", "bool", "int", "int", "int"};
    size_t i = 0;
    for (TypeTreeIterator field = element.Children(); !field.IsNull(); field = field.Next(), ++i)
    {
        ASSERT_LT(i, sizeof(names) / sizeof(names[0]));
        EXPECT_STREQ(names[i], field.Name());
        EXPECT_STREQ(types[i], field.Type());
    }
    EXPECT_EQ(15u, i);
    // The stream is aligned after "invert".
    EXPECT_NE(0u, element.FindByPath("invert").GetNode().m_MetaFlag & kAlignBytesFlag);
}

TEST_F(InputManagerTests, RoundTripStoresKeysByName)
{
    InputAxis& custom = m_Manager->GetAxes()[5];
    custom.descriptiveName = "leap";
    custom.negativeButton = JoystickButtonKeyCode(3, 7);
    custom.joyNum = 3;
    custom.invert = true;
    custom.dead = 0.25f;
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    ASSERT_TRUE(WriteObjectToBuffer(*m_Manager, bytes, kNoTransferFlags));
    // The key is stored as its name.
    const char name[] = "joystick 3 button 7";
    EXPECT_NE(bytes.end(), std::search(bytes.begin(), bytes.end(), name, name + sizeof(name) - 1));

    InputManager& other = Extra();
    other.GetAxes().clear();
    ASSERT_TRUE(ReadObjectFromBuffer(other, bytes, kNoTransferFlags));
    ASSERT_EQ(18u, other.GetAxes().size());
    for (size_t i = 0; i < 18; ++i)
    {
        const InputAxis& a = m_Manager->GetAxes()[i];
        const InputAxis& b = other.GetAxes()[i];
        SCOPED_TRACE(i);
        EXPECT_STREQ(a.GetName().c_str(), b.GetName().c_str());
        EXPECT_EQ(a.GetNameHash(), b.GetNameHash());
        EXPECT_STREQ(a.descriptiveName.c_str(), b.descriptiveName.c_str());
        EXPECT_EQ(a.positiveButton, b.positiveButton);
        EXPECT_EQ(a.negativeButton, b.negativeButton);
        EXPECT_EQ(a.altPositiveButton, b.altPositiveButton);
        EXPECT_EQ(a.altNegativeButton, b.altNegativeButton);
        EXPECT_EQ(a.type, b.type);
        EXPECT_EQ(a.axis, b.axis);
        EXPECT_EQ(a.joyNum, b.joyNum);
        EXPECT_EQ(a.gravity, b.gravity);
        EXPECT_EQ(a.dead, b.dead);
        EXPECT_EQ(a.sensitivity, b.sensitivity);
        EXPECT_EQ(a.snap, b.snap);
        EXPECT_EQ(a.invert, b.invert);
    }
}

TEST_F(InputManagerTests, UnnamedAndOutOfTableCodesStoreAsEmptyAndReadAsZero)
{
    m_Manager->GetAxes().resize(1);
    InputAxis& axis = m_Manager->GetAxes()[0];
    axis.positiveButton = 700;
    axis.negativeButton = 298;
    axis.altPositiveButton = -5;
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    ASSERT_TRUE(WriteObjectToBuffer(*m_Manager, bytes, kNoTransferFlags));
    InputManager& other = Extra();
    ASSERT_TRUE(ReadObjectFromBuffer(other, bytes, kNoTransferFlags));
    ASSERT_EQ(1u, other.GetAxes().size());
    EXPECT_EQ(0, other.GetAxes()[0].positiveButton);
    EXPECT_EQ(0, other.GetAxes()[0].negativeButton);
    EXPECT_EQ(0, other.GetAxes()[0].altPositiveButton);
    EXPECT_EQ(KeyNameToCode("a"), other.GetAxes()[0].altNegativeButton);
}

// Stored data of manager version `version` holding the 15 axes that came before Submit and
// Cancel, read through its type tree.
void ReadOldData(InputManager& source, InputManager& target, int16_t version)
{
    source.GetAxes().resize(15);
    TypeTree tree;
    GenerateTypeTree(source, tree, kNoTransferFlags);
    tree.GetNode(static_cast<size_t>(0)).m_Version = version;
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    ASSERT_TRUE(WriteObjectToBuffer(source, bytes, kNoTransferFlags));
    target.GetAxes().clear();
    ASSERT_TRUE(SafeReadObjectFromBuffer(target, tree, bytes));
}

TEST_F(InputManagerTests, OldDataWithFifteenAxesUpgradesToEighteen)
{
    struct Case
    {
        int16_t version;
        size_t axes;
    };
    const Case cases[] = {{1, 18}, {0, 18}, {2, 15}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.version);
        InputManager& source = Extra();
        InputManager& target = Extra();
        ReadOldData(source, target, c.version);
        ASSERT_EQ(c.axes, target.GetAxes().size());
        EXPECT_STREQ("Jump", target.GetAxes()[14].GetName().c_str());
        if (c.axes == 18)
        {
            EXPECT_STREQ("Submit", target.GetAxes()[15].GetName().c_str());
            EXPECT_EQ(KeyNameToCode("return"), target.GetAxes()[15].positiveButton);
            EXPECT_EQ(KeyNameToCode("space"), target.GetAxes()[16].altPositiveButton);
            EXPECT_STREQ("Cancel", target.GetAxes()[17].GetName().c_str());
        }
    }
}

// An older stored axis layout: name and one key only.
struct OldAxis
{
    core::string m_Name;
    core::string positiveButton;
    static const char* GetTypeString() { return "InputAxis"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(3);
        transfer.Transfer(m_Name, "m_Name");
        transfer.Transfer(positiveButton, "positiveButton");
    }
};

struct OldManager
{
    dynamic_array<OldAxis> m_Axes;
    static const char* GetTypeString() { return "InputManager"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(2);
        transfer.Transfer(m_Axes, "m_Axes");
    }
};

TEST_F(InputManagerTests, TolerantReadKeepsKeysWhoseFieldsAreMissing)
{
    // Stored axes without "altPositiveButton": the key keeps the value it had.
    OldManager old;
    OldAxis& axis = old.m_Axes.emplace_back();
    axis.m_Name = "Swing";
    axis.positiveButton = "space";
    TypeTree tree;
    BuildTypeTree(old, tree);
    dynamic_array<uint8_t> bytes = WriteToBuffer(old);

    InputManager& target = Extra();
    target.GetAxes().resize(1);
    target.GetAxes()[0].altPositiveButton = 99;
    ASSERT_TRUE(SafeReadObjectFromBuffer(target, tree, bytes));
    ASSERT_EQ(1u, target.GetAxes().size());
    const InputAxis& read = target.GetAxes()[0];
    EXPECT_STREQ("Swing", read.GetName().c_str());
    EXPECT_EQ(InputAxisNameHash("Swing", 5), read.GetNameHash());
    EXPECT_EQ(32, read.positiveButton);
    EXPECT_EQ(99, read.altPositiveButton);
}

TEST_F(InputManagerTests, DamagedStreamFailsWithoutHarm)
{
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    ASSERT_TRUE(WriteObjectToBuffer(*m_Manager, bytes, kNoTransferFlags));
    // An axis count far larger than the stream.
    const int32_t huge = 0x7FFFFFF0;
    std::memcpy(bytes.data(), &huge, sizeof(huge));
    InputManager& other = Extra();
    LogCapture log;
    EXPECT_FALSE(ReadObjectFromBuffer(other, bytes, kNoTransferFlags));
    EXPECT_EQ(18u, other.GetAxes().size());
    // Cut short in the middle of the axes.
    dynamic_array<uint8_t> cut(bytes.begin(), bytes.begin() + bytes.size() / 2, kMemTempAlloc);
    int32_t count = 18;
    std::memcpy(cut.data(), &count, sizeof(count));
    EXPECT_FALSE(ReadObjectFromBuffer(other, cut, kNoTransferFlags));
    for (const InputAxis& axis : other.GetAxes())
        EXPECT_TRUE(axis.positiveButton >= 0 && axis.positiveButton < kKeyCodeCount);
}

// ---------------------------------------------------------------------------------------
// Touch emulation

TEST_F(InputManagerTests, TouchEmulationPostsMoveDragDownAndUp)
{
    // Frame 1: a finger comes down at (100, 200).
    Touches({InputFeed::MakeTouch(100, 200, kTouchPhaseBegan)});
    EXPECT_TRUE(m_Manager->GetKeyDown(kMouse0));
    EXPECT_EQ(100.0f, m_Manager->GetMousePosition()[0]);
    EXPECT_EQ(200.0f, m_Manager->GetMousePosition()[1]);
    EXPECT_EQ(100.0f, m_Manager->GetMouseDelta()[0]);
    std::vector<GuiEvent> events = TakeEvents();
    ASSERT_EQ(2u, events.size());
    EXPECT_EQ(kGuiEventMouseMove, events[0].type);
    EXPECT_EQ(100.0f, events[0].mousePosition[0]);
    EXPECT_EQ(280.0f, events[0].mousePosition[1]); // y from the top of a 480 pixel screen
    EXPECT_EQ(100.0f, events[0].delta[0]);
    EXPECT_EQ(200.0f, events[0].delta[1]);
    EXPECT_EQ(1.0f, events[0].pressure);
    EXPECT_EQ(1, events[0].clickCount);
    EXPECT_EQ(kGuiEventMouseDown, events[1].type);
    EXPECT_EQ(0, events[1].button);
    EXPECT_EQ(0, events[1].displayIndex);
    m_Manager->ClearFrameState();

    // Frame 2: it moves: a drag of button 0.
    Touches({InputFeed::MakeTouch(110, 195, kTouchPhaseMoved)});
    EXPECT_TRUE(m_Manager->GetKey(kMouse0));
    EXPECT_FALSE(m_Manager->GetKeyDown(kMouse0));
    events = TakeEvents();
    ASSERT_EQ(1u, events.size());
    EXPECT_EQ(kGuiEventMouseDrag, events[0].type);
    EXPECT_EQ(0, events[0].button);
    EXPECT_EQ(10.0f, events[0].delta[0]);
    EXPECT_EQ(-5.0f, events[0].delta[1]);
    m_Manager->ClearFrameState();

    // Frame 3: it stays: nothing to post.
    Touches({InputFeed::MakeTouch(110, 195, kTouchPhaseStationary)});
    EXPECT_TRUE(TakeEvents().empty());
    m_Manager->ClearFrameState();

    // Frame 4: it lifts where it was: an up event, then the pointer leaves.
    Touches({InputFeed::MakeTouch(110, 195, kTouchPhaseEnded)});
    EXPECT_TRUE(m_Manager->GetKeyUp(kMouse0));
    EXPECT_FALSE(m_Manager->GetKey(kMouse0));
    events = TakeEvents();
    ASSERT_EQ(2u, events.size());
    EXPECT_EQ(kGuiEventMouseUp, events[0].type);
    EXPECT_EQ(110.0f, events[0].mousePosition[0]);
    EXPECT_EQ(kGuiEventMouseUp, events[1].type);
    EXPECT_EQ(kFarAway, events[1].mousePosition[0]);
    EXPECT_EQ(kFarAway, events[1].mousePosition[1]);
    m_Manager->ClearFrameState();

    // Frame 5: no touches: the pointer stays, nothing is posted, the button is left alone.
    Touches({});
    EXPECT_TRUE(TakeEvents().empty());
    EXPECT_FALSE(m_Manager->GetKeyUp(kMouse0));
    EXPECT_EQ(110.0f, m_Manager->GetMousePosition()[0]);
}

TEST_F(InputManagerTests, TouchAverageCountsOnlyTheTouchesSummed)
{
    // The indirect touch is neither summed nor counted.
    Touches({InputFeed::MakeTouch(100, 100), InputFeed::MakeTouch(300, 300, kTouchPhaseMoved, kTouchTypeIndirect)});
    EXPECT_EQ(100.0f, m_Manager->GetMousePosition()[0]);
    EXPECT_EQ(100.0f, m_Manager->GetMousePosition()[1]);
    Touches({InputFeed::MakeTouch(100, 100), InputFeed::MakeTouch(200, 300, kTouchPhaseMoved, kTouchTypeStylus)});
    EXPECT_EQ(150.0f, m_Manager->GetMousePosition()[0]);
    EXPECT_EQ(200.0f, m_Manager->GetMousePosition()[1]);
    EXPECT_EQ(50.0f, m_Manager->GetMouseDelta()[0]);
    // Only indirect touches: no position to follow, the pointer stays.
    m_Manager->ClearFrameState();
    Touches({InputFeed::MakeTouch(500, 500, kTouchPhaseMoved, kTouchTypeIndirect)});
    EXPECT_EQ(150.0f, m_Manager->GetMousePosition()[0]);
    EXPECT_FALSE(m_Manager->GetKey(kMouse0)); // indirect touches press no button
}

TEST_F(InputManagerTests, CancelledTouchSendsThePointerAway)
{
    Touches({InputFeed::MakeTouch(100, 100)});
    TakeEvents();
    Touches({InputFeed::MakeTouch(50, 50), InputFeed::MakeTouch(100, 100, kTouchPhaseCanceled)});
    EXPECT_EQ(kFarAway, m_Manager->GetMousePosition()[0]);
    EXPECT_EQ(kFarAway, m_Manager->GetMousePosition()[1]);
    // Touch 0 is still down (the cancelled one is not active).
    EXPECT_TRUE(m_Manager->GetKey(kMouse0));
}

TEST_F(InputManagerTests, SecondTouchIsButtonOne)
{
    Touches({InputFeed::MakeTouch(100, 100), InputFeed::MakeTouch(200, 100)});
    std::vector<GuiEvent> events = TakeEvents();
    ASSERT_EQ(3u, events.size());
    EXPECT_EQ(kGuiEventMouseMove, events[0].type);
    EXPECT_EQ(kGuiEventMouseDown, events[1].type);
    EXPECT_EQ(0, events[1].button);
    EXPECT_EQ(kGuiEventMouseDown, events[2].type);
    EXPECT_EQ(1, events[2].button);
    EXPECT_TRUE(m_Manager->GetKeyDown(kMouse1));
    Touches({InputFeed::MakeTouch(110, 100), InputFeed::MakeTouch(210, 100)});
    events = TakeEvents();
    ASSERT_EQ(1u, events.size());
    EXPECT_EQ(kGuiEventMouseDrag, events[0].type);
    EXPECT_EQ(1, events[0].button);
    // The second finger lifts: up for button 1 and the pointer-away record.
    Touches({InputFeed::MakeTouch(120, 100), InputFeed::MakeTouch(210, 100, kTouchPhaseEnded)});
    events = TakeEvents();
    ASSERT_EQ(3u, events.size());
    EXPECT_EQ(kGuiEventMouseDrag, events[0].type);
    EXPECT_EQ(0, events[0].button);
    EXPECT_EQ(kGuiEventMouseUp, events[1].type);
    EXPECT_EQ(1, events[1].button);
    EXPECT_EQ(kFarAway, events[2].mousePosition[0]);
}

TEST_F(InputManagerTests, ClickCountAndModifiers)
{
    Key(kLeftShift, true);
    Key(kLeftCtrl, true);
    Key(308, true);
    Touches({InputFeed::MakeTouch(10, 10, kTouchPhaseBegan, kTouchTypeDirect, 3),
        InputFeed::MakeTouch(20, 20, kTouchPhaseBegan, kTouchTypeDirect, 2)});
    std::vector<GuiEvent> events = TakeEvents();
    ASSERT_EQ(3u, events.size());
    EXPECT_EQ(3, events[0].clickCount);
    EXPECT_EQ(kGuiModifierShift | kGuiModifierControl | kGuiModifierAlt, events[0].modifiers);
    EXPECT_EQ(3, events[1].clickCount);
}

TEST_F(InputManagerTests, WithoutSimulationTouchesPressNoMouseButton)
{
    m_Manager->SetSimulateMouseWithTouches(false);
    Touches({InputFeed::MakeTouch(10, 10)});
    EXPECT_FALSE(m_Manager->GetKey(kMouse0));
    // The pointer and the GUI events still follow.
    EXPECT_EQ(10.0f, m_Manager->GetMousePosition()[0]);
    EXPECT_EQ(2u, TakeEvents().size());
}

TEST_F(InputManagerTests, NoTouchTableMeansNoTouches)
{
    SetTouchTable(nullptr);
    UpdateMouseFromTouches(*m_Manager, 0);
    EXPECT_TRUE(TakeEvents().empty());
    SetTouchTable(&m_Feed);
}
}
