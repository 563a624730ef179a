// Stack: an Array whose top is its last element.
#pragma once

#include "common/array.h"

namespace Vexel {

template <typename T>
class Stack : private Array<T> {
    using Base = Array<T>;

public:
    using Base::Length;
    using Base::IsIndexValid;
    using Base::Clear;
    using Base::operator[];

    void Push(const T& element) { Base::Append(element); }
    void Pop()
    {
        if (Base::mLength > 0)
            Base::RemoveAt(Base::mLength - 1);
    }
    T& Top() { return Base::Last(); }
};

} // namespace Vexel
