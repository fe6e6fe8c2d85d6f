// libwayland-client, loaded when the Wayland backend opens rather than with the program, which
// also starts on X11. Every unit of the backend includes this header instead of
// <wayland-client.h>, and before any protocol's header: the functions libwayland-client exports
// are pointers of one table here, and the protocols' inline requests (the core protocol's and
// the generated ones) call through them. The protocols' interfaces are data of the program's
// own, generated from the same XML files (the core one included), so nothing of the library is
// needed before it is loaded.
#pragma once

#include <wayland-client-core.h>

#include <string>

#include "vcl/platform/dl/Library.h"

// clang-format off
#define GLIDEBOX_WAYLAND_CLIENT_FUNCTIONS(F) \
    F(wl_display_connect) \
    F(wl_display_disconnect) \
    F(wl_display_get_fd) \
    F(wl_display_prepare_read) \
    F(wl_display_cancel_read) \
    F(wl_display_read_events) \
    F(wl_display_dispatch_pending) \
    F(wl_display_flush) \
    F(wl_display_get_error) \
    F(wl_display_get_protocol_error) \
    F(wl_log_set_handler_client) \
    F(wl_proxy_marshal_flags) \
    F(wl_proxy_add_listener) \
    F(wl_proxy_destroy) \
    F(wl_proxy_get_version) \
    F(wl_proxy_get_user_data) \
    F(wl_proxy_set_user_data)
// clang-format on

namespace vcl::platform::wayland {

GLIDEBOX_DL_TABLE(TWaylandClient, GLIDEBOX_WAYLAND_CLIENT_FUNCTIONS);

// Filled by LoadClient; null pointers until then.
inline TWaylandClient Wl;

// Loads libwayland-client once; false, with `error` naming what is missing, when it cannot be.
bool LoadClient(std::string& error);

}  // namespace vcl::platform::wayland

#define wl_display_connect (::vcl::platform::wayland::Wl.wl_display_connect)
#define wl_display_disconnect (::vcl::platform::wayland::Wl.wl_display_disconnect)
#define wl_display_get_fd (::vcl::platform::wayland::Wl.wl_display_get_fd)
#define wl_display_prepare_read (::vcl::platform::wayland::Wl.wl_display_prepare_read)
#define wl_display_cancel_read (::vcl::platform::wayland::Wl.wl_display_cancel_read)
#define wl_display_read_events (::vcl::platform::wayland::Wl.wl_display_read_events)
#define wl_display_dispatch_pending (::vcl::platform::wayland::Wl.wl_display_dispatch_pending)
#define wl_display_flush (::vcl::platform::wayland::Wl.wl_display_flush)
#define wl_display_get_error (::vcl::platform::wayland::Wl.wl_display_get_error)
#define wl_display_get_protocol_error (::vcl::platform::wayland::Wl.wl_display_get_protocol_error)
#define wl_log_set_handler_client (::vcl::platform::wayland::Wl.wl_log_set_handler_client)
#define wl_proxy_marshal_flags (::vcl::platform::wayland::Wl.wl_proxy_marshal_flags)
#define wl_proxy_add_listener (::vcl::platform::wayland::Wl.wl_proxy_add_listener)
#define wl_proxy_destroy (::vcl::platform::wayland::Wl.wl_proxy_destroy)
#define wl_proxy_get_version (::vcl::platform::wayland::Wl.wl_proxy_get_version)
#define wl_proxy_get_user_data (::vcl::platform::wayland::Wl.wl_proxy_get_user_data)
#define wl_proxy_set_user_data (::vcl::platform::wayland::Wl.wl_proxy_set_user_data)

#include <wayland-client-protocol.h>
#include <wayland-client.h>
