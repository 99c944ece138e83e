#pragma once
// A growable array stored in fixed pages of BlockSize elements: elements never move once
// added, so references to them stay valid while the array lives, and growing never
// copies what is already there.

#include <cstddef>
#include <new>
#include <utility>
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Utilities/dynamic_array.h"

template<typename T, size_t BlockSize>
class dynamic_block_array
{
public:
    typedef dynamic_array<T> block_type;

    explicit dynamic_block_array(MemLabelId label = kMemDynamicArray)
        : m_Size(0), m_Label(label), m_Blocks(label)
    {
    }
    ~dynamic_block_array() { clear_dealloc(); }
    dynamic_block_array(const dynamic_block_array&) = delete;
    dynamic_block_array& operator=(const dynamic_block_array&) = delete;

    size_t size() const { return m_Size; }
    bool empty() const { return m_Size == 0; }
    size_t block_count() const { return m_Blocks.size(); }
    MemLabelId get_memory_label() const { return m_Label; }

    T& operator[](size_t i) { return (*m_Blocks[i / BlockSize])[i % BlockSize]; }
    const T& operator[](size_t i) const { return (*m_Blocks[i / BlockSize])[i % BlockSize]; }
    T& back() { return (*this)[m_Size - 1]; }

    // Appends a value-initialised element. Null (nothing added, the failure logged by
    // the array) when a new page cannot be had.
    T* emplace_back_checked()
    {
        if (m_Size == m_Blocks.size() * BlockSize)
        {
            if (!m_Blocks.reserve(m_Blocks.size() + 1, false))
                return nullptr;
            block_type* block = KELVO_NEW(block_type, m_Label)(m_Label);
            if (!block->reserve(BlockSize))
            {
                KELVO_DELETE(block, m_Label);
                return nullptr;
            }
            m_Blocks.push_back(block);
        }
        block_type& block = *m_Blocks[m_Size / BlockSize];
        T& added = block.emplace_back();
        ++m_Size;
        return &added;
    }

    T& emplace_back()
    {
        T* added = emplace_back_checked();
        if (added == nullptr)
            dynamic_array_detail::GrowthFailed();
        return *added;
    }

    void push_back(const T& value) { emplace_back() = value; }

    void clear_dealloc()
    {
        for (block_type*& block : m_Blocks)
            KELVO_DELETE(block, m_Label);
        m_Blocks.clear_dealloc();
        m_Size = 0;
    }

private:
    size_t m_Size;
    MemLabelId m_Label;
    dynamic_array<block_type*> m_Blocks;
};
