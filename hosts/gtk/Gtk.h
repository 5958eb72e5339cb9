#pragma once

// glib names two of its types GString and GList, as the utility library
// names its own. Every GTK, WebKit and GIO header of this host is included
// here, with glib's two renamed: its functions have C linkage, so they link
// by name whatever their parameter types are called.
#define GString GLibString
#define GList GLibList
#include <canberra-gtk.h>
#include <gio/gio.h>
#include <gtk/gtk.h>
#include <libsoup/soup.h>
#include <webkit2/webkit2.h>
#undef GString
#undef GList
