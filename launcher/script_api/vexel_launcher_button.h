// VexelLauncherButton: a user button of a frame window as scripts see it. Its click handler lives
// in the button's own script table under _CLICK_KEY, so the handler goes with the button.
#pragma once

#include "script/script_object.h"

namespace Vexel {

class VexelLauncherButton : public ScriptObject {
public:
    static constexpr int _TYPE_ID = 30;
    static constexpr const char* _CLASS_NAME = "_LauncherButton";
    static constexpr int _CLICK_KEY = 16;

    // Binds the new object under "_LauncherButton" and reports it to the object-created hook.
    static ScriptObject* Create();

    // Replaces the handler with the function in argument slot argIndex of the native call in
    // progress; anything but a function leaves no handler.
    void StoreClickHandler(int argIndex);
    bool HasClickHandler() const { return mClickKey != 0; }
    // Calls the handler with the button as its only argument; false when there is none.
    bool Click();

private:
    int mClickKey = 0;
};

} // namespace Vexel
