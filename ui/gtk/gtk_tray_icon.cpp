/*
 * Shows one tray icon through either of two protocols and switches between them as the desktop
 * changes. Create builds the object and calls Start, which exports a D-Bus object, claims a bus
 * name and watches for the watcher; everything after that happens in callbacks from the GLib main
 * loop. TryRegister runs when the name is owned and when a watcher appears, and goes ahead once
 * both hold. OnRegistered then removes the GtkStatusIcon, while a refusal or a vanished watcher
 * brings it back. GLib holds a raw pointer to the object in all these callbacks, so the destructor
 * has to withdraw each of them.
 */
#include "ui/gtk/gtk_tray_icon.h"

#include "common/log.h"
#include "platform/native_path.h"

#include <gtk/gtk.h>
#include <unistd.h>

#include <algorithm>
#include <string>

namespace Vexel {

namespace {

constexpr const char* _WATCHER_NAME = "org.kde.StatusNotifierWatcher";
constexpr const char* _WATCHER_PATH = "/StatusNotifierWatcher";
constexpr const char* _ITEM_PATH = "/StatusNotifierItem";
constexpr const char* _ITEM_INTERFACE = "org.kde.StatusNotifierItem";

// GDBus checks incoming calls against this description before OnMethodCall sees them, and property
// reads end in OnGetProperty. A property added here needs a branch there that returns the same
// type.
constexpr const char* _ITEM_XML =
    "<node><interface name='org.kde.StatusNotifierItem'>"
    "<property name='Category' type='s' access='read'/>"
    "<property name='Id' type='s' access='read'/>"
    "<property name='Title' type='s' access='read'/>"
    "<property name='Status' type='s' access='read'/>"
    "<property name='IconName' type='s' access='read'/>"
    "<property name='IconPixmap' type='a(iiay)' access='read'/>"
    "<property name='ToolTip' type='(sa(iiay)ss)' access='read'/>"
    "<property name='ItemIsMenu' type='b' access='read'/>"
    "<method name='Activate'><arg name='x' type='i' direction='in'/><arg name='y' type='i' direction='in'/></method>"
    "<method name='SecondaryActivate'><arg name='x' type='i' direction='in'/><arg name='y' type='i' direction='in'/></method>"
    "<method name='ContextMenu'><arg name='x' type='i' direction='in'/><arg name='y' type='i' direction='in'/></method>"
    "<method name='Scroll'><arg name='delta' type='i' direction='in'/><arg name='orientation' type='s' direction='in'/></method>"
    "<signal name='NewTitle'/><signal name='NewIcon'/><signal name='NewToolTip'/>"
    "<signal name='NewStatus'><arg name='status' type='s'/></signal>"
    "</interface></node>";

// Each item of the process gets its own bus name.
int sItemCount = 0;

// The picture as the item protocol carries it: ARGB, not premultiplied, most significant byte first.
GVariant* PixmapVariant(const ImagePtr& icon)
{
    GVariantBuilder pixmaps;
    g_variant_builder_init(&pixmaps, G_VARIANT_TYPE("a(iiay)"));
    // Without a picture the array stays empty but keeps its type, so the property can still be
    // answered; ToolTip relies on this by passing null.
    if (icon != _null && icon->Width() > 0) {
        std::string bytes;
        bytes.reserve(std::size_t(icon->Width()) * std::size_t(icon->Height()) * 4);
        for (int y = 0; y < icon->Height(); y++)
            for (int x = 0; x < icon->Width(); x++) {
                _dword pixel = icon->Pixel(x, y);
                _dword alpha = pixel >> 24;
                auto channel = [&](int shift) {
                    _dword value = (pixel >> shift) & 0xFF;
                    // Undoes the premultiplication, rounding to nearest: with alpha 128 a stored
                    // 64 becomes (64 * 255 + 64) / 128 = 128. Alpha 0 has to be caught first, as
                    // it would divide by zero, and the minimum keeps a channel larger than its
                    // alpha from wrapping round in the cast to char.
                    return char(alpha == 0 ? 0 : std::min<_dword>(255, (value * 255 + alpha / 2) / alpha));
                };
                // Appending byte by byte fixes the order as A, R, G, B whatever the byte order of
                // the machine; copying whole pixels would reverse it on a little-endian one.
                bytes += char(alpha);
                bytes += channel(16);
                bytes += channel(8);
                bytes += channel(0);
            }
        // The array copies the bytes, so the string may go out of scope. The builder takes over
        // its floating reference, hence no unref here.
        GVariant* data = g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, bytes.data(), bytes.size(), 1);
        g_variant_builder_add(&pixmaps, "(ii@ay)", icon->Width(), icon->Height(), data);
    }
    return g_variant_builder_end(&pixmaps);
}

// The caller owns the returned pixbuf and must unref it; null means there is no usable picture.
GdkPixbuf* PixbufFromImage(const ImagePtr& icon)
{
    if (icon == _null || icon->Width() <= 0)
        return _null;
    // The surface borrows the image's pixels instead of copying them, and they are only read here,
    // which is why the const_cast does no harm. Cairo's ARGB32 is premultiplied, so the pixels go
    // in unchanged, unlike in PixmapVariant.
    cairo_surface_t* surface = cairo_image_surface_create_for_data(
        reinterpret_cast<unsigned char*>(const_cast<_dword*>(icon->Pixels())), CAIRO_FORMAT_ARGB32, icon->Width(),
        icon->Height(), icon->Stride());
    // Copies the pixels out, so the result depends on neither the surface nor the image.
    GdkPixbuf* pixbuf = gdk_pixbuf_get_from_surface(surface, 0, 0, icon->Width(), icon->Height());
    cairo_surface_destroy(surface);
    return pixbuf;
}

class StatusNotifierIcon : public GtkTrayIcon {
public:
    StatusNotifierIcon(StringPtr tip, const ImagePtr& icon, std::function<void()> onActivate)
        : mTip(NarrowText(tip)), mIcon(icon), mOnActivate(std::move(onActivate)), mCancel(g_cancellable_new())
    {
    }

    ~StatusNotifierIcon() override
    {
        // A registration call may still be under way with this object as its data. Cancelling
        // makes it finish with the cancelled error, on which OnRegistered leaves the pointer
        // alone.
        g_cancellable_cancel(mCancel);
        if (mWatchId != 0)
            g_bus_unwatch_name(mWatchId);
        if (mOwnerId != 0)
            g_bus_unown_name(mOwnerId);
        // Needs the connection, so it comes before the unref of mBus.
        if (mObjectId != 0)
            g_dbus_connection_unregister_object(mBus, mObjectId);
        DropStatusIcon();
        if (mBus != _null)
            g_object_unref(mBus);
        g_object_unref(mCancel);
    }

    // On the bus path true means only that the set-up was made: no icon may be visible yet.
    // Without a bus or an exported object, the result depends on the status icon alone.
    bool Start()
    {
        GError* error = _null;
        mBus = g_bus_get_sync(G_BUS_TYPE_SESSION, _null, &error);
        if (mBus == _null) {
            TraceLog(u"[MC] No session bus for the tray icon: %ls", WideText(error->message).Text());
            g_error_free(error);
            ShowStatusIcon();
            return mStatusIcon != _null;
        }
        static GDBusNodeInfo* sNode = g_dbus_node_info_new_for_xml(_ITEM_XML, _null);
        static const GDBusInterfaceVTable sVTable = {OnMethodCall, OnGetProperty, _null, {}};
        // The object is exported before the name is claimed, so whoever finds the name can already
        // read the properties.
        mObjectId = g_dbus_connection_register_object(mBus, _ITEM_PATH, sNode->interfaces[0], &sVTable, this, _null,
                                                      &error);
        if (mObjectId == 0) {
            TraceLog(u"[MC] Tray item not registered on the bus: %ls", WideText(error->message).Text());
            g_error_free(error);
            ShowStatusIcon();
            return mStatusIcon != _null;
        }
        // For process 4321 the first item is "org.kde.StatusNotifierItem-4321-1", the second ends
        // in "-2".
        mName = std::string(_ITEM_INTERFACE) + "-" + std::to_string(getpid()) + "-" + std::to_string(++sItemCount);
        mOwnerId = g_bus_own_name_on_connection(mBus, mName.c_str(), G_BUS_NAME_OWNER_FLAGS_NONE, OnNameAcquired,
                                                _null, this, _null);
        // GLib reports the present state soon after this call, not just later changes: with no
        // watcher running, OnWatcherVanished comes and shows the status icon.
        mWatchId = g_bus_watch_name_on_connection(mBus, _WATCHER_NAME, G_BUS_NAME_WATCHER_FLAGS_NONE, OnWatcherAppeared,
                                                  OnWatcherVanished, this, _null);
        return true;
    }

    bool IsRegistered() const override { return mRegistered; }
    String BusName() const override { return WideText(mName.c_str()); }

private:
    static void OnMethodCall(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method, GVariant*,
                             GDBusMethodInvocation* invocation, gpointer data)
    {
        auto* self = static_cast<StatusNotifierIcon*>(data);
        // Answered before the callback runs, so the caller does not wait for whatever the callback
        // does. Every method gets this empty reply, including those that do nothing.
        g_dbus_method_invocation_return_value(invocation, _null);
        // A left click; the other actions have nothing to show.
        if (g_strcmp0(method, "Activate") == 0)
            self->mOnActivate();
    }

    static GVariant* OnGetProperty(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* property,
                                   GError**, gpointer data)
    {
        auto* self = static_cast<StatusNotifierIcon*>(data);
        if (g_strcmp0(property, "Category") == 0)
            return g_variant_new_string("ApplicationStatus");
        if (g_strcmp0(property, "Id") == 0)
            return g_variant_new_string(g_get_prgname() != _null ? g_get_prgname() : "vexel-launcher");
        if (g_strcmp0(property, "Title") == 0)
            return g_variant_new_string(self->mTip.c_str());
        if (g_strcmp0(property, "Status") == 0)
            return g_variant_new_string("Active");
        if (g_strcmp0(property, "IconName") == 0)
            return g_variant_new_string("");
        if (g_strcmp0(property, "IconPixmap") == 0)
            return PixmapVariant(self->mIcon);
        if (g_strcmp0(property, "ToolTip") == 0)
            return g_variant_new("(s@a(iiay)ss)", "", PixmapVariant(_null), self->mTip.c_str(), "");
        if (g_strcmp0(property, "ItemIsMenu") == 0)
            return g_variant_new_boolean(FALSE);
        return _null;
    }

    static void OnNameAcquired(GDBusConnection*, const gchar*, gpointer data)
    {
        auto* self = static_cast<StatusNotifierIcon*>(data);
        self->mNameOwned = true;
        self->TryRegister();
    }

    static void OnWatcherAppeared(GDBusConnection*, const gchar*, const gchar*, gpointer data)
    {
        auto* self = static_cast<StatusNotifierIcon*>(data);
        self->mWatcherPresent = true;
        self->TryRegister();
    }

    // Clearing both flags lets a restarted watcher go through TryRegister again, since a new
    // watcher knows nothing of the earlier registration.
    static void OnWatcherVanished(GDBusConnection*, const gchar*, gpointer data)
    {
        auto* self = static_cast<StatusNotifierIcon*>(data);
        self->mWatcherPresent = false;
        self->mRegistered = false;
        self->ShowStatusIcon();
    }

    static void OnRegistered(GObject* source, GAsyncResult* result, gpointer data)
    {
        GError* error = _null;
        GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
        if (reply == _null) {
            // A cancelled call belongs to an icon that is gone.
            if (!g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED)) {
                TraceLog(u"[MC] Tray watcher refused the item: %ls", WideText(error->message).Text());
                static_cast<StatusNotifierIcon*>(data)->ShowStatusIcon();
            }
            g_error_free(error);
            return;
        }
        g_variant_unref(reply);
        auto* self = static_cast<StatusNotifierIcon*>(data);
        self->mRegistered = true;
        self->DropStatusIcon();
    }

    // The name and the watcher can turn up in either order, so both callbacks come here and the
    // earlier one returns without effect.
    void TryRegister()
    {
        if (!mNameOwned || !mWatcherPresent)
            return;
        g_dbus_connection_call(mBus, _WATCHER_NAME, _WATCHER_PATH, _WATCHER_NAME, "RegisterStatusNotifierItem",
                               g_variant_new("(s)", mName.c_str()), _null, G_DBUS_CALL_FLAGS_NONE, -1, mCancel,
                               OnRegistered, this);
    }

    static void OnStatusIconActivate(GtkStatusIcon*, gpointer data)
    {
        static_cast<StatusNotifierIcon*>(data)->mOnActivate();
    }

    // Does nothing when the icon is already there, so each fallback path can call it without
    // checking.
    void ShowStatusIcon()
    {
        if (mStatusIcon != _null)
            return;
        G_GNUC_BEGIN_IGNORE_DEPRECATIONS
        GdkPixbuf* pixbuf = PixbufFromImage(mIcon);
        mStatusIcon = pixbuf != _null ? gtk_status_icon_new_from_pixbuf(pixbuf)
                                      : gtk_status_icon_new_from_icon_name("application-x-executable");
        // The status icon keeps its own reference to the pixbuf.
        if (pixbuf != _null)
            g_object_unref(pixbuf);
        gtk_status_icon_set_tooltip_text(mStatusIcon, mTip.c_str());
        gtk_status_icon_set_title(mStatusIcon, mTip.c_str());
        G_GNUC_END_IGNORE_DEPRECATIONS
        g_signal_connect(mStatusIcon, "activate", G_CALLBACK(OnStatusIconActivate), this);
    }

    void DropStatusIcon()
    {
        if (mStatusIcon == _null)
            return;
        // Disconnected first, as the unref gives up only this object's reference: an icon held
        // elsewhere would otherwise still call back into this one.
        g_signal_handlers_disconnect_by_data(mStatusIcon, this);
        g_object_unref(mStatusIcon);
        // Null lets ShowStatusIcon make a new one when the watcher goes away later.
        mStatusIcon = _null;
    }

    std::string mTip;
    ImagePtr mIcon;
    std::function<void()> mOnActivate;
    GCancellable* mCancel;
    GDBusConnection* mBus = _null;
    // GLib gives no valid id of 0, so 0 marks a step that Start did not reach or that failed, and
    // the destructor skips it.
    guint mObjectId = 0;
    guint mOwnerId = 0;
    guint mWatchId = 0;
    std::string mName;
    bool mNameOwned = false;
    bool mWatcherPresent = false;
    bool mRegistered = false;
    GtkStatusIcon* mStatusIcon = _null;
};

} // namespace

std::unique_ptr<GtkTrayIcon> GtkTrayIcon::Create(StringPtr tip, const ImagePtr& icon, std::function<void()> onActivate)
{
    auto tray = std::make_unique<StatusNotifierIcon>(tip, icon, std::move(onActivate));
    // On failure the destructor runs here and releases whatever Start had acquired.
    if (!tray->Start())
        return nullptr;
    return tray;
}

} // namespace Vexel
