// Queue: a ring of capacity + 1 slots (one always stays free); grows like Array, linearising
// the elements so that the oldest lands in slot 0.
#pragma once

#include "common/array.h"

namespace Vexel {

template <typename T>
class Queue {
public:
    Queue() = default;
    Queue(const Queue&) = delete;
    Queue& operator=(const Queue&) = delete;
    ~Queue() { delete[] mData; }

    _dword Length() const { return mLength; }
    _dword Capacity() const { return mCapacity; }
    bool IsIndexValid(_dword index) const
    {
        // A slot index is valid when it holds an element of the ring.
        if (mLength == 0 || index > mCapacity)
            return false;
        _dword offset = (index + mCapacity + 1 - mFront) % (mCapacity + 1);
        return offset < mLength;
    }

    void Enqueue(const T& element)
    {
        if (mLength == mCapacity)
            Grow();
        mData[mBack] = element;
        mBack = (mBack + 1) % (mCapacity + 1);
        mLength++;
    }
    T& Front()
    {
        if (!VEXEL_CHECK(IsIndexValid( mFront ))) {
            static thread_local T sFallback;
            sFallback = T();
            return sFallback;
        }
        return mData[mFront];
    }
    void Dequeue()
    {
        if (mLength == 0)
            return;
        mData[mFront] = T();
        mLength--;
        mFront = (mFront + 1) % (mCapacity + 1);
    }
    void Clear()
    {
        while (mLength > 0)
            Dequeue();
        mFront = mBack = 0;
    }

private:
    void Grow()
    {
        _dword capacity = GrownCapacity(mCapacity);
        T* data = new T[capacity + 1];
        for (_dword i = 0; i < mLength; i++)
            data[i] = std::move(mData[(mFront + i) % (mCapacity + 1)]);
        delete[] mData;
        mData = data;
        mCapacity = capacity;
        mFront = 0;
        mBack = mLength;
    }

    _dword mCapacity = 0;
    _dword mLength = 0;
    _dword mFront = 0;
    _dword mBack = 0;
    T* mData = _null;
};

} // namespace Vexel
