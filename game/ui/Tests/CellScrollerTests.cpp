// The game's cell scroller over the real core module: cells made from a template under the
// template's parent, placed along the span, reused by circular index, hidden past the items,
// and the refused interval.

#include <gtest/gtest.h>
#include <cmath>
#include <string>
#include <vector>
#include "Platform/ScriptRuntime/Reflection.h"
#include "Runtime/Scripting/ScriptingObjects.h"
#include "Runtime/Testing/LogCapture.h"
#include "game/ui/CellScroller.h"
#include "game/ui/Tests/GameUITestSupport.h"
#include "scriptapi/core/Component.h"
#include "scriptapi/core/RectTransform.h"

namespace CellScrollerTestsDetail
{
constexpr const char* kImage = "CellScrollerTests.Tests.dll";
using managed::Ref;
typedef Ref<System::String> Item;

class Cell : public game::ScrollerCell<Item>
{
    KELVO_CLASS(Cell, game::ScrollerCell<Item>)
public:
    void SetContext(const Ref<System::Object>& value) override { context = value; }
    void UpdateContent(const Item& item) override { content = managed::ToUtf8(item); }
    void UpdatePosition(float position) override { positions.push_back(position); }

    Ref<System::Object> context;
    std::string content;
    std::vector<float> positions;
};

using ScrollerBase = game::CellScrollerBase<Item, Cell>;
class Scroller : public ScrollerBase
{
    KELVO_CLASS(Scroller, ScrollerBase)
};

class CellScrollerTests : public GameUITesting::GameWorldFixture
{
protected:
    CellScrollerTests() : GameWorldFixture(kImage) {}
    void SetUp() override
    {
        GameWorldFixture::SetUp();
        if (HasFatalFailure())
            return;
        content = KelvoEngine::GameObject::Create(managed::Str("Content"));
        ::GameObject& made = scriptWorld.world->CreateEmptyGameObject("Template");
        scriptWorld.world->AddComponent<UI::RectTransform>(made);
        made.SetActive(true);
        cellTemplate = managed::Cast<KelvoEngine::GameObject>(Scripting::GetOrCreateScriptingWrapper(&made));
        cellTemplate->AddComponent(managed::TypeOf<Cell>());
        cellTemplate->get_transform()->SetParent(content->get_transform(), false);
        Ref<KelvoEngine::GameObject> holder = KelvoEngine::GameObject::Create(managed::Str("Scroller"));
        scroller = managed::Cast<Scroller>(holder->AddComponent(managed::TypeOf<Scroller>()));
        ASSERT_FALSE(scroller.IsNull());
        if (scroller->m_Cells.IsNull())
            scroller->Ctor();
        scroller->m_CellTemplate = cellTemplate;
        scroller->m_CellInterval = 0.25f;
        scroller->HideTemplate();
    }
    void AddItems(int32_t count)
    {
        for (int32_t i = 0; i < count; ++i)
            scroller->m_Items->Add(managed::Str(("item " + std::to_string(i)).c_str()));
    }
    Ref<Cell> CellAt(int32_t index) { return scroller->m_Cells->get_Item(index); }
    bool Visible(int32_t index) { return CellAt(index)->get_gameObject()->get_activeSelf(); }

    Ref<KelvoEngine::GameObject> content;
    Ref<KelvoEngine::GameObject> cellTemplate;
    Ref<Scroller> scroller;
};
}

KELVO_REFLECT_IN(CellScrollerTestsDetail::Cell, CellScrollerTestsDetail::kImage) {}
KELVO_REFLECT_IN(CellScrollerTestsDetail::Scroller, CellScrollerTestsDetail::kImage) {}

namespace
{
using namespace CellScrollerTestsDetail;

TEST(CellScrollerIndexTests, CircularIndexWrapsBothWaysAndLeavesAnEmptyCountAlone)
{
    struct Case
    {
        int32_t index;
        int32_t count;
        int32_t expected;
    };
    const Case cases[] = {{-1, 5, 4}, {5, 5, 0}, {7, 5, 2}, {3, 5, 3}, {4, 0, 4}, {-6, 5, 4}, {-5, 5, 0}, {0, 1, 0}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.index) + " of " + std::to_string(c.count));
        EXPECT_EQ(c.expected, ScrollerBase::CircularIndex(c.index, c.count));
    }
}

TEST_F(CellScrollerTests, FiveCellsCoverTheSpanAtAQuarterInterval)
{
    AddItems(10);
    scroller->UpdatePosition(0.0f);
    ASSERT_EQ(5, scroller->m_Cells->get_Count());
    for (int32_t i = 0; i < 5; ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_TRUE(Visible(i));
        EXPECT_EQ(i, CellAt(i)->get_DataIndex());
        EXPECT_EQ("item " + std::to_string(i), CellAt(i)->content);
        // Placed only once shown: the new cells were hidden when the pass reached them.
        EXPECT_TRUE(CellAt(i)->positions.empty());
    }
    scroller->Refresh();
    EXPECT_EQ(5, scroller->m_Cells->get_Count());
    const float expected[] = {0.0f, 0.25f, 0.5f, 0.75f, 1.0f};
    for (int32_t i = 0; i < 5; ++i)
    {
        SCOPED_TRACE(i);
        ASSERT_EQ(1u, CellAt(i)->positions.size());
        EXPECT_EQ(expected[i], CellAt(i)->positions[0]);
    }
    // Every cell is a copy under the template's parent; the template stays hidden.
    EXPECT_FALSE(cellTemplate->get_activeSelf());
    for (int32_t i = 0; i < 5; ++i)
        EXPECT_EQ(content->get_transform().Get(), CellAt(i)->get_transform()->get_parent().Get()) << i;
}

TEST_F(CellScrollerTests, WithoutLoopingCellsPastTheLastItemAreHiddenAndWithLoopingTheyWrap)
{
    AddItems(3);
    scroller->UpdatePosition(0.0f);
    ASSERT_EQ(5, scroller->m_Cells->get_Count());
    const bool shown[] = {true, true, true, false, false};
    for (int32_t i = 0; i < 5; ++i)
        EXPECT_EQ(shown[i], Visible(i)) << i;

    scroller->m_Loop = true;
    scroller->Refresh();
    for (int32_t i = 0; i < 5; ++i)
        EXPECT_TRUE(Visible(i)) << i;
    EXPECT_EQ(0, CellAt(3)->get_DataIndex());
    EXPECT_EQ(1, CellAt(4)->get_DataIndex());
}

TEST_F(CellScrollerTests, ACreatedCellKeepsItsScaleAndRectValuesUnderTheNewParent)
{
    content->get_transform()->set_localScale(KelvoEngine::Vector3(0.5f, 0.5f, 0.5f));
    Ref<KelvoEngine::RectTransform> rect = managed::Cast<KelvoEngine::RectTransform>(cellTemplate->get_transform());
    rect->set_localScale(KelvoEngine::Vector3(2.0f, 3.0f, 1.0f));
    rect->set_sizeDelta(KelvoEngine::Vector2(50.0f, 20.0f));
    rect->set_offsetMin(KelvoEngine::Vector2(-4.0f, -6.0f));
    rect->set_offsetMax(KelvoEngine::Vector2(8.0f, 12.0f));
    const KelvoEngine::Vector2 sizeDelta = rect->get_sizeDelta();
    const KelvoEngine::Vector2 offsetMin = rect->get_offsetMin();
    const KelvoEngine::Vector2 offsetMax = rect->get_offsetMax();

    Ref<Cell> cell = scroller->CreateCell();
    Ref<KelvoEngine::RectTransform> made = managed::Cast<KelvoEngine::RectTransform>(cell->get_transform());
    const KelvoEngine::Vector3 scale = made->get_localScale();
    EXPECT_EQ(2.0f, scale.x);
    EXPECT_EQ(3.0f, scale.y);
    EXPECT_EQ(1.0f, scale.z);
    EXPECT_EQ(sizeDelta.x, made->get_sizeDelta().x);
    EXPECT_EQ(sizeDelta.y, made->get_sizeDelta().y);
    EXPECT_EQ(offsetMin.x, made->get_offsetMin().x);
    EXPECT_EQ(offsetMin.y, made->get_offsetMin().y);
    EXPECT_EQ(offsetMax.x, made->get_offsetMax().x);
    EXPECT_EQ(offsetMax.y, made->get_offsetMax().y);
    // Made hidden, with the scroller's context.
    EXPECT_FALSE(cell->get_gameObject()->get_activeSelf());
}

TEST_F(CellScrollerTests, TheContextReachesEveryCellAndLaterOnes)
{
    AddItems(2);
    scroller->UpdatePosition(0.0f);
    Ref<System::Object> context = managed::New<System::Object>();
    scroller->SetContext(context);
    for (int32_t i = 0; i < scroller->m_Cells->get_Count(); ++i)
        EXPECT_EQ(context.Get(), CellAt(i)->context.Get()) << i;
    EXPECT_EQ(context.Get(), scroller->CreateCell()->context.Get());
}

TEST_F(CellScrollerTests, AnIntervalOfZeroOrLessOrNaNLogsHidesTheCellsAndCreatesNone)
{
    AddItems(4);
    scroller->UpdatePosition(0.0f);
    const int32_t made = scroller->m_Cells->get_Count();
    for (float interval : {0.0f, -0.25f, std::nanf("")})
    {
        SCOPED_TRACE(interval);
        scroller->m_CellInterval = interval;
        LogCapture log;
        scroller->UpdatePosition(0.5f);
        EXPECT_EQ(1, log.CountContaining("The cell interval must be above 0"));
        EXPECT_EQ(made, scroller->m_Cells->get_Count());
        for (int32_t i = 0; i < made; ++i)
            EXPECT_FALSE(Visible(i)) << i;
        EXPECT_EQ(0.5f, scroller->m_CurrentPosition);
    }
}
}
