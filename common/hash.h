// Hash: buckets of chains sorted by ascending key hash, plus a list of every node in insertion
// order. Insert does not look for an equal key; callers that need unique keys Find first.
#pragma once

#include "common/assert.h"
#include "common/string.h"

#include <type_traits>

namespace Vexel {

// Key hashes: text by StringHash, integers by their value. Other key types (the digest) add an
// overload of HashOf beside their own type.
inline _dword HashOf(const String& key) { return key.Hash(); }
// Text must hash alike in all its forms, or a lookup by pointer would search the wrong bucket for
// a String key.
inline _dword HashOf(StringPtr key) { return key.Hash(); }
inline _dword HashOf(const char16_t* key) { return StringHash(key); }
// A 64-bit key keeps only its low 32 bits here, so 0x100000002 hashes like 2; Find still tells
// them apart by comparing the keys.
template <typename K, typename = std::enable_if_t<std::is_integral_v<K> || std::is_enum_v<K>>>
inline _dword HashOf(K key) { return _dword(key); }

// Each node is in two doubly linked lists, its bucket's chain and the insertion list, and every
// change must keep both intact. The table owns its nodes and never moves them, so a Node pointer
// holds until that node is removed or the table is cleared. The bucket count is fixed at
// construction; more entries only lengthen the chains.
template <typename K, typename V>
class Hash {
public:
    struct Node {
        K mKey;
        V mValue;
        Node* mPrev = _null;       // insertion order
        Node* mNext = _null;
        Node* mChainPrev = _null;  // bucket chain
        Node* mChainNext = _null;
        _dword mHash = 0xFFFFFFFF;
    };

    // Carries the node's neighbours too, so the current node may be removed while iterating.
    class Iterator {
    public:
        explicit Iterator(Node* node = _null) { Set(node); }
        Node* GetNode() const { return mNode; }
        explicit operator bool() const { return mNode != _null; }
        const K& Key() const { return mNode->mKey; }
        V& Value() const { return mNode->mValue; }
        Iterator& operator++() { Set(mNext); return *this; }
        // Stepping back from end() stays at end(), since an empty iterator has no neighbours;
        // start from Tail() to walk backwards.
        Iterator& operator--() { Set(mPrev); return *this; }
        Node& operator*() const { return *mNode; }
        bool operator==(const Iterator& other) const { return mNode == other.mNode; }

    private:
        void Set(Node* node)
        {
            // The neighbours are saved on arrival, so only the current node may be removed during
            // a walk: removing the saved next one would leave ++ with a freed node.
            mNode = node;
            mPrev = node != _null ? node->mPrev : _null;
            mNext = node != _null ? node->mNext : _null;
        }
        Node* mNode;
        Node* mPrev;
        Node* mNext;
    };

    explicit Hash(_dword divisor = 397) : mDivisor(divisor)
    {
        if (!VEXEL_CHECK(divisor > 0))
            mDivisor = 397;
    }
    // A copy would share the nodes, and both destructors would delete them.
    Hash(const Hash&) = delete;
    Hash& operator=(const Hash&) = delete;
    ~Hash() { Clear(); }

    _dword Length() const { return mLength; }
    Iterator Head() const { return Iterator(mHead); }
    Iterator Tail() const { return Iterator(mTail); }
    Iterator begin() const { return Iterator(mHead); }
    Iterator end() const { return Iterator(); }

    Iterator Insert(const K& key, const V& value)
    {
        // The buckets are allocated by the first Insert, and the trailing () sets them all to
        // null.
        if (mBuckets == _null)
            mBuckets = new Node*[mDivisor]();
        Node* node = new Node{key, value};
        node->mHash = HashOf(key);
        Node** bucket = &mBuckets[node->mHash % mDivisor];
        Node* before = _null;
        // Using <= puts a node behind those of equal hash, so Find meets the oldest duplicate
        // first. With 397 buckets, a second hash 3 goes between the existing 3 and 400.
        for (Node* at = *bucket; at != _null && at->mHash <= node->mHash; at = at->mChainNext)
            before = at;
        node->mChainPrev = before;
        node->mChainNext = before != _null ? before->mChainNext : *bucket;
        if (node->mChainNext != _null)
            node->mChainNext->mChainPrev = node;
        if (before != _null)
            before->mChainNext = node;
        else
            *bucket = node;
        node->mPrev = mTail;
        if (mTail != _null)
            mTail->mNext = node;
        else
            mHead = node;
        mTail = node;
        mLength++;
        return Iterator(node);
    }

    // Q may differ from K if it hashes alike and compares with it. The ascending order lets a miss
    // stop at the first larger hash.
    template <typename Q>
    Iterator Find(const Q& key) const
    {
        if (mBuckets == _null)
            return Iterator();
        _dword hash = HashOf(key);
        Node* at = mBuckets[hash % mDivisor];
        while (at != _null && at->mHash < hash)
            at = at->mChainNext;
        for (; at != _null && at->mHash == hash; at = at->mChainNext)
            if (at->mKey == key)
                return Iterator(at);
        return Iterator();
    }

    // Removes one node at most; with duplicate keys that is the oldest, and the others stay.
    template <typename Q>
    bool Remove(const Q& key)
    {
        Iterator found = Find(key);
        if (!found)
            return false;
        RemoveNode(found.GetNode());
        return true;
    }

    // The node must belong to this table and is deleted here. A null neighbour means the node is
    // at an end of that list, so the bucket, head or tail is changed instead.
    void RemoveNode(Node* node)
    {
        if (node->mChainPrev != _null)
            node->mChainPrev->mChainNext = node->mChainNext;
        else
            mBuckets[node->mHash % mDivisor] = node->mChainNext;
        if (node->mChainNext != _null)
            node->mChainNext->mChainPrev = node->mChainPrev;
        if (node->mPrev != _null)
            node->mPrev->mNext = node->mNext;
        else
            mHead = node->mNext;
        if (node->mNext != _null)
            node->mNext->mPrev = node->mPrev;
        else
            mTail = node->mPrev;
        mLength--;
        delete node;
    }

    // The insertion list reaches every node, so the chains need no walk. The table can be used
    // again, as the next Insert allocates new buckets.
    void Clear()
    {
        for (Node* node = mHead; node != _null;) {
            Node* next = node->mNext;
            delete node;
            node = next;
        }
        delete[] mBuckets;
        mBuckets = _null;
        mHead = mTail = _null;
        mLength = 0;
    }

private:
    Node* mHead = _null;
    Node* mTail = _null;
    _dword mLength = 0;
    _dword mDivisor;
    Node** mBuckets = _null;
};

} // namespace Vexel
