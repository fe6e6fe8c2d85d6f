// libdbus, loaded when it is first needed: a program that never meets an accessibility bus never
// maps it (nor libsystemd and the five libraries that come with it), so start-up and memory stay
// as they are without one. The functions keep the header's own names and types.
#pragma once

#include <dbus/dbus.h>

#include "vcl/platform/dl/Library.h"

namespace vcl::platform::atspi {

// The functions the bridge uses; listed once here, loaded and typed from this list.
#define GLIDEBOX_DBUS_FUNCTIONS(F)                 \
    F(dbus_error_init)                             \
    F(dbus_error_free)                             \
    F(dbus_error_is_set)                           \
    F(dbus_connection_open_private)                \
    F(dbus_connection_close)                       \
    F(dbus_connection_unref)                       \
    F(dbus_connection_set_exit_on_disconnect)      \
    F(dbus_connection_get_is_connected)            \
    F(dbus_connection_get_socket)                  \
    F(dbus_connection_read_write)                  \
    F(dbus_connection_dispatch)                    \
    F(dbus_connection_get_dispatch_status)         \
    F(dbus_connection_has_messages_to_send)        \
    F(dbus_connection_send)                        \
    F(dbus_connection_flush)                       \
    F(dbus_connection_send_with_reply_and_block)   \
    F(dbus_connection_add_filter)                  \
    F(dbus_connection_set_max_received_size)       \
    F(dbus_bus_register)                           \
    F(dbus_bus_get_unique_name)                    \
    F(dbus_bus_add_match)                          \
    F(dbus_message_new_method_call)                \
    F(dbus_message_new_method_return)              \
    F(dbus_message_new_error)                      \
    F(dbus_message_new_signal)                     \
    F(dbus_message_unref)                          \
    F(dbus_message_get_type)                       \
    F(dbus_message_get_path)                       \
    F(dbus_message_get_interface)                  \
    F(dbus_message_get_member)                     \
    F(dbus_message_get_signature)                  \
    F(dbus_message_get_error_name)                 \
    F(dbus_message_get_no_reply)                   \
    F(dbus_message_set_auto_start)                 \
    F(dbus_message_is_signal)                      \
    F(dbus_message_iter_init)                      \
    F(dbus_message_iter_init_append)               \
    F(dbus_message_iter_get_arg_type)              \
    F(dbus_message_iter_get_basic)                 \
    F(dbus_message_iter_next)                      \
    F(dbus_message_iter_recurse)                   \
    F(dbus_message_iter_open_container)            \
    F(dbus_message_iter_close_container)           \
    F(dbus_message_iter_abandon_container_if_open) \
    F(dbus_message_iter_append_basic)              \
    F(dbus_shutdown)

GLIDEBOX_DL_TABLE(TDBus, GLIDEBOX_DBUS_FUNCTIONS);

// The library, loaded on the first call (from any thread); null when it is not installed or
// lacks a function. It stays loaded for the life of the process.
const TDBus* LoadDBus();

}  // namespace vcl::platform::atspi
