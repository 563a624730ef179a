// Every warning and critical of GTK, GDK and GLib fails the running test: each one is a fault of
// ours (a widget drawn before it was laid out, a call on a widget that is gone) that would else
// only scroll past in the output.
#pragma once

#include <gtest/gtest.h>
#include <glib.h>

#include <cstring>

namespace VexelTest {

inline GLogWriterOutput ToolkitLogWriter(GLogLevelFlags level, const GLogField* fields, gsize count, gpointer data)
{
    if ((level & (G_LOG_LEVEL_ERROR | G_LOG_LEVEL_CRITICAL | G_LOG_LEVEL_WARNING)) != 0) {
        const char* domain = "";
        const char* message = "";
        for (gsize i = 0; i < count; i++) {
            if (std::strcmp(fields[i].key, "GLIB_DOMAIN") == 0 && fields[i].length < 0)
                domain = static_cast<const char*>(fields[i].value);
            if (std::strcmp(fields[i].key, "MESSAGE") == 0 && fields[i].length < 0)
                message = static_cast<const char*>(fields[i].value);
        }
        for (const char* ours : {"Gtk", "Gdk", "GLib"})
            if (std::strncmp(domain, ours, std::strlen(ours)) == 0) {
                ADD_FAILURE() << domain << ((level & G_LOG_LEVEL_WARNING) != 0 ? " warning: " : " critical: ")
                              << message;
                break;
            }
    }
    return g_log_writer_default(level, fields, count, data);
}

// Installs the check; GLib takes one writer per process, set before anything logs.
inline void FailTestsOnToolkitComplaints()
{
    static bool sInstalled = [] {
        g_log_set_writer_func(ToolkitLogWriter, nullptr, nullptr);
        return true;
    }();
    (void)sInstalled;
}

} // namespace VexelTest
