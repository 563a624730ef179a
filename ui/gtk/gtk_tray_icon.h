// The tray icon: a StatusNotifierItem on the session bus, which current desktops show, or a
// GtkStatusIcon (the older system-tray protocol) where no StatusNotifierItem watcher runs.
//
// The item registers with the watcher whenever one appears on the bus; while none is there the
// status icon stands in. Activation (a left click) of either calls onActivate from the GLib loop.
#pragma once

#include "common/string.h"
#include "ui/window_system/image.h"

#include <functional>
#include <memory>

namespace Vexel {

class GtkTrayIcon {
public:
    // Null when neither kind of icon can be made.
    static std::unique_ptr<GtkTrayIcon> Create(StringPtr tip, const ImagePtr& icon, std::function<void()> onActivate);
    virtual ~GtkTrayIcon() = default;

    // True once a StatusNotifierItem watcher accepted the item.
    virtual bool IsRegistered() const = 0;
    // The bus name the item answers on ("" without a bus).
    virtual String BusName() const = 0;
};

} // namespace Vexel
