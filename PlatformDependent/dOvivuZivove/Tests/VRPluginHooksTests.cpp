// The VR plug-in hooks with no plug-in, with a class that answers nothing, and with a test
// plug-in that records what it receives.

#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "Platform/iOS/Foundation/ObjCClasses.h"
#include "PlatformDependent/dOvivuZivove/VRPluginHooks.h"

namespace VRPluginHooksTestsDetail
{
class RecordingPlugin final : public ObjCClass
{
public:
    explicit RecordingPlugin(std::vector<std::string> answers, bool loadAnswer = true)
        : m_Answers(std::move(answers)), m_LoadAnswer(loadAnswer) {}
    bool respondsToSelector(const std::string& selector) const override
    {
        for (const std::string& answered : m_Answers)
            if (answered == selector)
                return true;
        return false;
    }
    std::any performSelector(const std::string& selector, const std::vector<std::any>& arguments) override
    {
        sent.push_back(selector);
        this->arguments = arguments;
        if (selector == "loadPlugin:withName:")
            return NSNumber{m_LoadAnswer};
        return std::any();
    }
    std::vector<std::string> sent;
    std::vector<std::any> arguments;

private:
    std::vector<std::string> m_Answers;
    bool m_LoadAnswer;
};

// Links a class for one test.
class Linked
{
public:
    Linked(const char* name, ObjCClass* objcClass) : m_Name(name) { IOSHost::RegisterObjCClass(name, objcClass); }
    ~Linked() { IOSHost::RegisterObjCClass(m_Name, nullptr); }

private:
    std::string m_Name;
};
}

using namespace VRPluginHooksTestsDetail;

TEST(VRPluginHooks, WithoutPluginsEveryHookAnswersNo)
{
    for (const char* name : {"KelvoXRPlugin", kCardboardIntegrationClass, kVuforiaIntegrationClass, "", static_cast<const char*>(nullptr)})
        EXPECT_EQ(0, LoadPluginByClassName(name)) << (name != nullptr ? name : "null");
    void* slot = nullptr;
    EXPECT_FALSE(CardboardLoadPlugin(&slot, "gvr"));
    EXPECT_FALSE(VuforiaLoadPlugin(&slot, "VuforiaWrapper"));
    CardboardSetEnableTransitionView(true);
    CardboardVREnableStatusChanged(false);
}

TEST(VRPluginHooks, AClassThatDoesNotAnswerCountsAsAbsentAndGetsNoMessage)
{
    RecordingPlugin silent({});
    Linked linked("KelvoXRPlugin", &silent);
    EXPECT_EQ(0, LoadPluginByClassName("KelvoXRPlugin"));
    EXPECT_TRUE(silent.sent.empty());

    RecordingPlugin loader({"loadPlugin"});
    Linked other("KelvoOtherPlugin", &loader);
    EXPECT_EQ(1, LoadPluginByClassName("KelvoOtherPlugin"));
    EXPECT_EQ(std::vector<std::string>{"loadPlugin"}, loader.sent);
}

TEST(VRPluginHooks, ALoadHookBoxesBothPointersAndAnswersThePluginsAnswer)
{
    void* slot = nullptr;
    const char* name = "gvr";
    for (bool answer : {true, false})
    {
        RecordingPlugin cardboard({"loadPlugin:withName:", "setEnableTransitionView:"}, answer);
        Linked linked(kCardboardIntegrationClass, &cardboard);
        EXPECT_EQ(answer, CardboardLoadPlugin(&slot, name));
        ASSERT_EQ(2u, cardboard.arguments.size());
        EXPECT_EQ(static_cast<const void*>(&slot), std::any_cast<NSValue>(cardboard.arguments[0]).pointerValue);
        EXPECT_EQ(static_cast<const void*>(name), std::any_cast<NSValue>(cardboard.arguments[1]).pointerValue);
        EXPECT_FALSE(VuforiaLoadPlugin(&slot, "VuforiaWrapper")) << "another class";

        CardboardSetEnableTransitionView(true);
        EXPECT_TRUE(std::any_cast<NSNumber>(cardboard.arguments.at(0)).boolValue);
        CardboardVREnableStatusChanged(true); // not answered: not sent
        EXPECT_EQ((std::vector<std::string>{"loadPlugin:withName:", "setEnableTransitionView:"}), cardboard.sent);
    }
    RecordingPlugin vuforia({"loadPlugin:withName:"});
    Linked linked(kVuforiaIntegrationClass, &vuforia);
    EXPECT_TRUE(VuforiaLoadPlugin(&slot, "VuforiaWrapper"));
}
