// Array: contiguous elements copied by assignment; capacity grows 16, 32, 64, ...
#pragma once

#include "common/assert.h"
#include "common/types.h"

#include <utility>

namespace Vexel {

// The growth rule shared by Array, Stack and Queue: double, starting at 16.
inline _dword GrownCapacity(_dword capacity)
{
    // Gives 16 for an empty container, then 32, 64 and so on.
    return capacity == 0 ? 16 : capacity * 2;
}

// Slots from mLength up to mCapacity hold constructed elements too, since the block comes from new
// T[]. T therefore needs a default constructor and assignment, and adding an element assigns to an
// existing slot.
template <typename T>
class Array {
public:
    Array() = default;
    // The member initialisers have already made this array empty, so the assignment has nothing
    // stale to free.
    Array(const Array& other) { *this = other; }
    Array(Array&& other) noexcept { Swap(other); }
    ~Array() { delete[] mData; }

    // The copy grows by its own appends and does not take over the source's capacity: 20 elements
    // copied from a capacity of 64 end up in 32. The self check matters because Clear would
    // destroy the source.
    Array& operator=(const Array& other)
    {
        if (this != &other) {
            Clear(true);
            for (_dword i = 0; i < other.mLength; i++)
                Append(other.mData[i]);
        }
        return *this;
    }
    // Clearing first means the swap hands the other array an empty state.
    Array& operator=(Array&& other) noexcept
    {
        if (this != &other) {
            Clear(true);
            Swap(other);
        }
        return *this;
    }

    _dword Length() const { return mLength; }
    _dword Capacity() const { return mCapacity; }
    bool IsIndexValid(_dword index) const { return index < mLength; }

    // A bad index is reported and yields the fallback element, so a write through it never reaches
    // the array.
    T& operator[](_dword index)
    {
        if (!VEXEL_CHECK(IsIndexValid( index )))
            return Fallback();
        return mData[index];
    }
    const T& operator[](_dword index) const { return const_cast<Array*>(this)->operator[](index); }
    T& First()
    {
        if (!VEXEL_CHECK(mLength > 0))
            return Fallback();
        return mData[0];
    }
    T& Last()
    {
        if (!VEXEL_CHECK(mLength > 0))
            return Fallback();
        return mData[mLength - 1];
    }

    _dword Append(const T& element)
    {
        if (mLength == mCapacity)
            Grow();
        mData[mLength] = element;
        return mLength++;
    }
    _dword Append(T&& element)
    {
        if (mLength == mCapacity)
            Grow();
        mData[mLength] = std::move(element);
        return mLength++;
    }

    // Keeps the order by moving later elements down one place: removing index 1 from a, b, c, d
    // leaves a, c, d.
    bool RemoveAt(_dword index)
    {
        if (index >= mLength)
            return _false;
        for (_dword i = index; i + 1 < mLength; i++)
            mData[i] = std::move(mData[i + 1]);
        // Resetting the vacated slot releases whatever the element held, as the slot itself stays
        // constructed.
        mData[--mLength] = T();
        return _true;
    }
    // Removes the first equal element only; later duplicates stay.
    bool Remove(const T& element)
    {
        int index = IndexOf(element);
        return index >= 0 && RemoveAt(_dword(index));
    }
    int IndexOf(const T& element) const
    {
        for (_dword i = 0; i < mLength; i++)
            if (mData[i] == element)
                return int(i);
        return -1;
    }
    // Without freeMemory the block is kept for reuse, but the elements are still reset so that
    // they let go of their resources.
    void Clear(bool freeMemory = false)
    {
        for (_dword i = 0; i < mLength; i++)
            mData[i] = T();
        mLength = 0;
        if (freeMemory) {
            delete[] mData;
            mData = _null;
            mCapacity = 0;
        }
    }

    T* begin() { return mData; }
    T* end() { return mData + mLength; }
    const T* begin() const { return mData; }
    const T* end() const { return mData + mLength; }

protected:
    // Moves the elements to a larger block, so pointers, references and iterators into the old one
    // become invalid.
    void Grow()
    {
        _dword capacity = GrownCapacity(mCapacity);
        T* data = new T[capacity];
        for (_dword i = 0; i < mLength; i++)
            data[i] = std::move(mData[i]);
        delete[] mData;
        mData = data;
        mCapacity = capacity;
    }
    void Swap(Array& other)
    {
        std::swap(mCapacity, other.mCapacity);
        std::swap(mLength, other.mLength);
        std::swap(mData, other.mData);
    }
    // What a failed access returns: a default element that lives outside the array.
    static T& Fallback()
    {
        static thread_local T sFallback;
        sFallback = T();
        return sFallback;
    }

    _dword mCapacity = 0;
    _dword mLength = 0;
    T* mData = _null;
};

} // namespace Vexel
