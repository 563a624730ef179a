// Link: an intrusive doubly linked list. Nodes carry mPrev/mNext themselves and are not owned.
#pragma once

#include "common/assert.h"
#include "common/types.h"

namespace Vexel {

template <typename T>
struct LinkNode {
    T* mPrev = _null;
    T* mNext = _null;
};

// mHead and mTail are both null or both set. A node has one pair of links, so it can be in one
// list at a time.
template <typename T>
class Link {
public:
    T* Head() const { return mHead; }
    T* Tail() const { return mTail; }
    _dword Length() const { return mLength; }

    void Append(T* node)
    {
        if (!VEXEL_CHECK(node != _null))
            return;
        node->mPrev = mTail;
        node->mNext = _null;
        if (mTail != _null)
            mTail->mNext = node;
        else
            mHead = node;
        mTail = node;
        mLength++;
    }
    void Remove(T* node)
    {
        if (!VEXEL_CHECK(node != _null))
            return;
        // The node must be in this list: a null mPrev is taken to mean it is the head, and a null
        // mNext the tail.
        if (node->mPrev != _null)
            node->mPrev->mNext = node->mNext;
        else
            mHead = node->mNext;
        if (node->mNext != _null)
            node->mNext->mPrev = node->mPrev;
        else
            mTail = node->mPrev;
        // A loop that removes nodes must read mNext before this call.
        node->mPrev = node->mNext = _null;
        mLength--;
    }

private:
    T* mHead = _null;
    T* mTail = _null;
    _dword mLength = 0;
};

} // namespace Vexel
