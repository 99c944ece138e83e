#pragma once
// The sorts of the class library.
//
// IntrospectiveSort is the managed library's unstable introsort (median-of-three quicksort,
// insertion sort for ranges of at most 16, heapsort past a depth of 2 * (log2(n) + 1)), so
// equal elements end up in the same order as there. It stays within the range and terminates
// with a comparer that is not consistent, and it only ever swaps elements, so the range holds
// a permutation of its elements even when the comparer throws.
//
// StableSort keeps equal elements in their order (a merge sort), for the places that ask
// for a stable order.

#include <cstdint>
#include <utility>
#include <vector>

namespace managed::collections
{
namespace detail
{
template<class T>
inline void SwapElements(T* keys, int32_t i, int32_t j)
{
    if (i != j)
    {
        using std::swap;
        swap(keys[i], keys[j]);
    }
}

template<class T, class C>
inline void SwapIfGreater(T* keys, C& compare, int32_t i, int32_t j)
{
    if (i != j && compare(keys[i], keys[j]) > 0)
        SwapElements(keys, i, j);
}

template<class T, class C>
void InsertionSort(T* keys, int32_t lo, int32_t hi, C& compare)
{
    for (int32_t i = lo; i < hi; ++i)
    {
        // The element that moves down sits at j + 1.
        for (int32_t j = i; j >= lo && compare(keys[j + 1], keys[j]) < 0; --j)
            SwapElements(keys, j, j + 1);
    }
}

template<class T, class C>
void DownHeap(T* keys, int32_t i, int32_t n, int32_t lo, C& compare)
{
    // The element that sinks sits at lo + i - 1.
    while (i <= n / 2)
    {
        int32_t child = 2 * i;
        if (child < n && compare(keys[lo + child - 1], keys[lo + child]) < 0)
            child++;
        if (!(compare(keys[lo + i - 1], keys[lo + child - 1]) < 0))
            break;
        SwapElements(keys, lo + i - 1, lo + child - 1);
        i = child;
    }
}

template<class T, class C>
void HeapSort(T* keys, int32_t lo, int32_t hi, C& compare)
{
    int32_t n = hi - lo + 1;
    for (int32_t i = n / 2; i >= 1; --i)
        DownHeap(keys, i, n, lo, compare);
    for (int32_t i = n; i > 1; --i)
    {
        SwapElements(keys, lo, lo + i - 1);
        DownHeap(keys, 1, i - 1, lo, compare);
    }
}

template<class T, class C>
int32_t PickPivotAndPartition(T* keys, int32_t lo, int32_t hi, C& compare)
{
    int32_t middle = lo + ((hi - lo) >> 1);
    SwapIfGreater(keys, compare, lo, middle);
    SwapIfGreater(keys, compare, lo, hi);
    SwapIfGreater(keys, compare, middle, hi);
    SwapElements(keys, middle, hi - 1);
    // The pivot stays at hi - 1 until the end: the scans below never reach it.
    const T& pivot = keys[hi - 1];
    int32_t left = lo;
    int32_t right = hi - 1;
    while (left < right)
    {
        // With a consistent comparer the pivot and keys[lo] stop the scans; the bounds only
        // matter for one that is not.
        while (left < hi - 1 && compare(keys[++left], pivot) < 0)
        {
        }
        while (right > lo && compare(pivot, keys[--right]) < 0)
        {
        }
        if (left >= right)
            break;
        SwapElements(keys, left, right);
    }
    SwapElements(keys, left, hi - 1);
    return left;
}

template<class T, class C>
void IntroSort(T* keys, int32_t lo, int32_t hi, int32_t depthLimit, C& compare)
{
    while (hi > lo)
    {
        int32_t partitionSize = hi - lo + 1;
        if (partitionSize <= 16)
        {
            if (partitionSize == 2)
            {
                SwapIfGreater(keys, compare, lo, hi);
                return;
            }
            if (partitionSize == 3)
            {
                SwapIfGreater(keys, compare, lo, hi - 1);
                SwapIfGreater(keys, compare, lo, hi);
                SwapIfGreater(keys, compare, hi - 1, hi);
                return;
            }
            InsertionSort(keys, lo, hi, compare);
            return;
        }
        if (depthLimit == 0)
        {
            HeapSort(keys, lo, hi, compare);
            return;
        }
        depthLimit--;
        int32_t p = PickPivotAndPartition(keys, lo, hi, compare);
        IntroSort(keys, p + 1, hi, depthLimit, compare);
        hi = p - 1;
    }
}

inline int32_t BitLength(uint32_t n)
{
    int32_t result = 0;
    while (n != 0)
    {
        ++result;
        n >>= 1;
    }
    return result;
}

template<class T, class C>
void MergeSort(T* keys, T* scratch, int32_t lo, int32_t hi, C& compare)
{
    if (hi - lo < 1)
        return;
    if (hi - lo < 12)
    {
        InsertionSort(keys, lo, hi, compare);
        return;
    }
    int32_t middle = lo + ((hi - lo) >> 1);
    MergeSort(keys, scratch, lo, middle, compare);
    MergeSort(keys, scratch, middle + 1, hi, compare);
    if (!(compare(keys[middle + 1], keys[middle]) < 0))
        return;
    int32_t a = lo;
    int32_t b = middle + 1;
    int32_t out = lo;
    while (a <= middle && b <= hi)
    {
        // Take from the right run only when strictly smaller: equal elements keep their order.
        if (compare(keys[b], keys[a]) < 0)
            scratch[out++] = keys[b++];
        else
            scratch[out++] = keys[a++];
    }
    // Copies until the last comparison: a comparer that throws leaves the keys as they were.
    while (a <= middle)
        scratch[out++] = keys[a++];
    while (b <= hi)
        scratch[out++] = keys[b++];
    for (int32_t i = lo; i <= hi; ++i)
        keys[i] = std::move(scratch[i]);
}
}

// Sorts keys[index .. index + length - 1]. `compare(a, b)` returns the order of a and b.
template<class T, class C>
void IntrospectiveSort(T* keys, int32_t index, int32_t length, C&& compare)
{
    if (length < 2)
        return;
    detail::IntroSort(keys, index, index + length - 1, 2 * detail::BitLength(static_cast<uint32_t>(length)), compare);
}

template<class T, class C>
void StableSort(T* keys, int32_t index, int32_t length, C&& compare)
{
    if (length < 2)
        return;
    std::vector<T> scratch(static_cast<size_t>(index + length));
    detail::MergeSort(keys, scratch.data(), index, index + length - 1, compare);
}
}
