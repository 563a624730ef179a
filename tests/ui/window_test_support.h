// A window procedure that records what it is given, and a clock the test moves by hand.
#pragma once

#include "ui/headless/headless_window_system.h"

#include <functional>
#include <vector>

namespace VexelTest {

class RecordingProcedure : public Vexel::IWindowProcedure {
public:
    using Handler = std::function<bool(const Vexel::WindowMessage&, std::intptr_t&)>;

    bool OnMessage(const Vexel::WindowMessage& message, std::intptr_t& result) override
    {
        mSeen.push_back(message);
        return mHandler ? mHandler(message, result) : false;
    }
    // The message numbers seen, in order.
    std::vector<Vexel::_dword> Numbers() const
    {
        std::vector<Vexel::_dword> numbers;
        for (const Vexel::WindowMessage& message : mSeen)
            numbers.push_back(message.mMessage);
        return numbers;
    }

    std::vector<Vexel::WindowMessage> mSeen;
    Handler mHandler;
};

struct FakeClock {
    Vexel::_dword mNow = 1000;
    Vexel::HeadlessWindowSystem::Clock Function()
    {
        return [this] { return mNow; };
    }
};

// Takes and dispatches every message that is ready; returns how many there were.
inline int Pump(Vexel::IWindowSystem& windows)
{
    int count = 0;
    Vexel::WindowMessage message;
    while (windows.PeekMessage(message)) {
        windows.Dispatch(message);
        count++;
    }
    return count;
}

inline Vexel::WindowDesc Desc(Vexel::WindowKind kind, Vexel::IWindowProcedure* procedure, Vexel::WindowHandle parent = 0)
{
    Vexel::WindowDesc desc;
    desc.mKind = kind;
    desc.mProcedure = procedure;
    desc.mParent = parent;
    desc.mStyle = parent != 0 ? Vexel::_STYLE_CHILD | Vexel::_STYLE_VISIBLE : Vexel::_STYLE_POPUP;
    desc.mWidth = 800;
    desc.mHeight = 600;
    return desc;
}

} // namespace VexelTest
