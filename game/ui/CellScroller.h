#pragma once
// The game's recycling cell scroller. CellScrollerBase lays a small pool of cells along one
// axis for a long list of items: the visible span is 1.0 position units, cells sit `cellInterval`
// apart, and moving the position reuses the cells (by circular index) instead of making new
// ones. Cells are created on demand and never destroyed here; a cell out of range is only
// hidden. ScrollerCell is the cell it drives. The game's concrete scrollers and cells fill in
// the types. Main thread only.
//
// A cell interval of 0 or less, or NaN, would create cells without end: UpdatePosition logs
// kBadIntervalError, hides the cells and returns.

#include <cstdint>
#include "Platform/ClassLibrary/List.h"
#include "Platform/ScriptRuntime/ScriptRuntime.h"
#include "scriptapi/core/Component.h"
#include "scriptapi/core/Debug.h"
#include "scriptapi/core/Mathf.h"
#include "scriptapi/core/RectTransform.h"
#include "scriptapi/core/Transform.h"

namespace game
{
namespace CellScrollerDetail
{
constexpr const char* kBadIntervalError = "The cell interval must be above 0; the scroller hides its cells.";
}

// Virtual operations in slot order: SetContext, UpdateContent, UpdatePosition, SetVisible.
template<class TItem>
class ScrollerCell : public KelvoEngine::MonoBehaviour
{
    KELVO_GENERIC_CLASS(ScrollerCell, KelvoEngine::MonoBehaviour, "", "ScrollerCell`1")

public:
    virtual void SetContext(const managed::Ref<System::Object>& /*context*/) {}
    virtual void UpdateContent(const TItem& /*item*/) {}
    // The cell's place in [0, 1].
    virtual void UpdatePosition(float /*position*/) {}
    virtual void SetVisible(bool visible) { get_gameObject()->SetActive(visible); }

    int32_t get_DataIndex() const { return m_DataIndex; }
    void set_DataIndex(int32_t value) { m_DataIndex = value; }

    int32_t m_DataIndex = 0; // the item the cell shows
};

template<class TItem>
void ScrollerCell<TItem>::Reflect(managed::ClassBuilder<ScrollerCell>& c)
{
    KELVO_FIELD(m_DataIndex).Private();
}

// A cell that takes its context as TContext: the constructor only chains to the base.
template<class TItem, class TContext>
class ContextScrollerCell : public ScrollerCell<TItem>
{
    KELVO_GENERIC_CLASS(ContextScrollerCell, ScrollerCell<TItem>, "", "ContextScrollerCell`2")
};

template<class TItem, class TContext>
void ContextScrollerCell<TItem, TContext>::Reflect(managed::ClassBuilder<ContextScrollerCell>& c)
{
}

template<class TItem, class TCell>
class CellScrollerBase : public KelvoEngine::MonoBehaviour
{
    KELVO_GENERIC_CLASS(CellScrollerBase, KelvoEngine::MonoBehaviour, "", "CellScrollerBase`2")

public:
    void Ctor()
    {
        m_Cells = managed::New<System::Collections::Generic::List<managed::Ref<TCell>>>();
        m_Items = managed::New<System::Collections::Generic::List<TItem>>();
    }

    void HideTemplate() { m_CellTemplate->SetActive(false); }

    // Stores the context and hands it to every existing cell.
    void SetContext(const managed::Ref<System::Object>& context)
    {
        m_Context = context;
        for (int32_t i = 0; i < m_Cells->get_Count(); ++i)
            m_Cells->get_Item(i)->SetContext(context);
    }

    // A hidden copy of the template under the template's parent, keeping its scale (and, for a
    // rect transform, its size and offsets) through the re-parenting.
    managed::Ref<TCell> CreateCell()
    {
        managed::Ref<KelvoEngine::GameObject> copy = KelvoEngine::Object::Instantiate<KelvoEngine::GameObject>(m_CellTemplate);
        copy->SetActive(true);
        managed::Ref<TCell> cell = copy->template GetComponent<TCell>();
        managed::Ref<KelvoEngine::Transform> transform = copy->get_transform();
        const KelvoEngine::Vector3 scale = transform->get_localScale();
        managed::Ref<KelvoEngine::RectTransform> rect = managed::As<KelvoEngine::RectTransform>(transform);
        KelvoEngine::Vector2 sizeDelta, offsetMin, offsetMax;
        if (!rect.IsNull())
        {
            sizeDelta = rect->get_sizeDelta();
            offsetMin = rect->get_offsetMin();
            offsetMax = rect->get_offsetMax();
        }
        transform->SetParent(m_CellTemplate->get_transform()->get_parent(), true);
        transform->set_localScale(scale);
        if (!rect.IsNull())
        {
            rect->set_sizeDelta(sizeDelta);
            rect->set_offsetMin(offsetMin);
            rect->set_offsetMax(offsetMax);
        }
        cell->SetContext(m_Context);
        cell->SetVisible(false);
        return cell;
    }

    // Without looping, an index outside the items hides the cell.
    void UpdateCell(const managed::Ref<TCell>& cell, int32_t index)
    {
        if (m_Loop)
        {
            index = CircularIndex(index, m_Items->get_Count());
        }
        else if (index < 0 || index > m_Items->get_Count() - 1)
        {
            cell->SetVisible(false);
            return;
        }
        cell->SetVisible(true);
        cell->set_DataIndex(index);
        cell->UpdateContent(m_Items->get_Item(index));
    }

    // i wrapped into 0..count - 1 (the remainder keeps the dividend's sign); a count of 0 or
    // less leaves it unchanged.
    static int32_t CircularIndex(int32_t index, int32_t count)
    {
        if (count <= 0)
            return index;
        if (index < 0)
            return count - 1 + (index + 1) % count;
        if (index >= count)
            return index % count;
        return index;
    }

    void Refresh() { UpdatePosition(m_CurrentPosition); }

    // Places the cells for the position: enough cells for the span, the first one `start`
    // into it, each next one an interval further while it lies within [0, 1]; the remaining
    // cells are hidden.
    void UpdatePosition(float position)
    {
        m_CurrentPosition = position;
        if (!(m_CellInterval > 0.0f))
        {
            KelvoEngine::Debug::LogError(managed::Ref<System::Object>(managed::Str(CellScrollerDetail::kBadIntervalError)));
            for (int32_t k = 0; k < m_Cells->get_Count(); ++k)
                m_Cells->get_Item(k)->SetVisible(false);
            return;
        }
        const float x = position - m_CellOffset / m_CellInterval;
        const int32_t first = KelvoEngine::Mathf::CeilToInt(x);
        const float start = (static_cast<float>(first) - x) * m_CellInterval;
        int32_t i = 0;
        if (start <= 1.0f)
        {
            float c = start;
            for (int32_t j = 0;; ++j)
            {
                if (j >= m_Cells->get_Count())
                    m_Cells->Add(CreateCell());
                c += m_CellInterval;
                if (c > 1.0f)
                    break;
            }
            for (float e = start; e <= 1.0f; e += m_CellInterval)
            {
                managed::Ref<TCell> cell = m_Cells->get_Item(CircularIndex(first + i, m_Cells->get_Count()));
                if (cell->get_gameObject()->get_activeSelf())
                    cell->UpdatePosition(e);
                UpdateCell(cell, first + i);
                ++i;
            }
        }
        for (; i < m_Cells->get_Count(); ++i)
            m_Cells->get_Item(CircularIndex(first + i, m_Cells->get_Count()))->SetVisible(false);
    }

    float m_CellInterval = 0.0f; // between two cells; the visible span is 1.0
    float m_CellOffset = 0.0f;
    bool m_Loop = false;
    managed::Ref<KelvoEngine::GameObject> m_CellTemplate;
    float m_CurrentPosition = 0.0f;
    managed::Ref<System::Collections::Generic::List<managed::Ref<TCell>>> m_Cells;
    managed::Ref<System::Object> m_Context;
    managed::Ref<System::Collections::Generic::List<TItem>> m_Items;
};

template<class TItem, class TCell>
void CellScrollerBase<TItem, TCell>::Reflect(managed::ClassBuilder<CellScrollerBase>& c)
{
    KELVO_FIELD(m_CellInterval).Private();
    KELVO_FIELD(m_CellOffset).Private();
    KELVO_FIELD(m_Loop).Private();
    KELVO_FIELD(m_CellTemplate).Private();
    KELVO_FIELD(m_CurrentPosition).Private();
    KELVO_FIELD(m_Cells).Private();
    KELVO_FIELD(m_Context).Private();
    KELVO_FIELD(m_Items).Private();
}

// A scroller whose cells take a TContext: the constructor only chains to the base.
template<class TItem, class TCell, class TContext>
class CellScroller : public CellScrollerBase<TItem, TCell>
{
    using CellScrollerSuper = CellScrollerBase<TItem, TCell>;
    KELVO_GENERIC_CLASS(CellScroller, CellScrollerSuper, "", "CellScroller`3")
};

template<class TItem, class TCell, class TContext>
void CellScroller<TItem, TCell, TContext>::Reflect(managed::ClassBuilder<CellScroller>& c)
{
}
}
