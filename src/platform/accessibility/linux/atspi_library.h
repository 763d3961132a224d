#pragma once

// libatspi's functions, from the library opened when the accessibility bus is first asked for
// (AtspiConnection::isConnected) rather than linked: a start whose capabilities never ask maps
// none of it. Every call into libatspi goes through `atspiLibrary()`.
//
// Private to the AT-SPI backend.
#include <atspi/atspi.h>

namespace vl::platform {
class SystemLibrary;
}

namespace vl::platform::atspi {

struct AtspiLibrary {
    decltype(&::atspi_accessible_get_accessible_id) atspi_accessible_get_accessible_id = nullptr;
    decltype(&::atspi_accessible_get_action_iface) atspi_accessible_get_action_iface = nullptr;
    decltype(&::atspi_accessible_get_attributes) atspi_accessible_get_attributes = nullptr;
    decltype(&::atspi_accessible_get_child_at_index) atspi_accessible_get_child_at_index = nullptr;
    decltype(&::atspi_accessible_get_child_count) atspi_accessible_get_child_count = nullptr;
    decltype(&::atspi_accessible_get_component_iface) atspi_accessible_get_component_iface = nullptr;
    decltype(&::atspi_accessible_get_description) atspi_accessible_get_description = nullptr;
    decltype(&::atspi_accessible_get_document_iface) atspi_accessible_get_document_iface = nullptr;
    decltype(&::atspi_accessible_get_editable_text_iface) atspi_accessible_get_editable_text_iface = nullptr;
    decltype(&::atspi_accessible_get_localized_role_name) atspi_accessible_get_localized_role_name = nullptr;
    decltype(&::atspi_accessible_get_name) atspi_accessible_get_name = nullptr;
    decltype(&::atspi_accessible_get_parent) atspi_accessible_get_parent = nullptr;
    decltype(&::atspi_accessible_get_process_id) atspi_accessible_get_process_id = nullptr;
    decltype(&::atspi_accessible_get_role) atspi_accessible_get_role = nullptr;
    decltype(&::atspi_accessible_get_state_set) atspi_accessible_get_state_set = nullptr;
    decltype(&::atspi_accessible_get_text_iface) atspi_accessible_get_text_iface = nullptr;
    decltype(&::atspi_accessible_get_toolkit_name) atspi_accessible_get_toolkit_name = nullptr;
    decltype(&::atspi_accessible_get_value_iface) atspi_accessible_get_value_iface = nullptr;
    decltype(&::atspi_action_do_action) atspi_action_do_action = nullptr;
    decltype(&::atspi_action_get_action_name) atspi_action_get_action_name = nullptr;
    decltype(&::atspi_action_get_key_binding) atspi_action_get_key_binding = nullptr;
    decltype(&::atspi_action_get_n_actions) atspi_action_get_n_actions = nullptr;
    decltype(&::atspi_component_get_accessible_at_point) atspi_component_get_accessible_at_point = nullptr;
    decltype(&::atspi_component_get_extents) atspi_component_get_extents = nullptr;
    decltype(&::atspi_component_grab_focus) atspi_component_grab_focus = nullptr;
    decltype(&::atspi_component_set_position) atspi_component_set_position = nullptr;
    decltype(&::atspi_component_set_size) atspi_component_set_size = nullptr;
    decltype(&::atspi_dbus_connection_setup_with_g_main) atspi_dbus_connection_setup_with_g_main = nullptr;
    decltype(&::atspi_document_get_document_attribute_value) atspi_document_get_document_attribute_value = nullptr;
    decltype(&::atspi_editable_text_set_text_contents) atspi_editable_text_set_text_contents = nullptr;
    decltype(&::atspi_event_get_type) atspi_event_get_type = nullptr;
    decltype(&::atspi_get_a11y_bus) atspi_get_a11y_bus = nullptr;
    decltype(&::atspi_get_desktop) atspi_get_desktop = nullptr;
    decltype(&::atspi_init) atspi_init = nullptr;
    decltype(&::atspi_set_main_context) atspi_set_main_context = nullptr;
    decltype(&::atspi_set_timeout) atspi_set_timeout = nullptr;
    decltype(&::atspi_state_set_get_states) atspi_state_set_get_states = nullptr;
    decltype(&::atspi_text_get_character_count) atspi_text_get_character_count = nullptr;
    decltype(&::atspi_text_get_text) atspi_text_get_text = nullptr;
    decltype(&::atspi_value_get_current_value) atspi_value_get_current_value = nullptr;
    decltype(&::atspi_value_set_current_value) atspi_value_set_current_value = nullptr;

    bool resolve(const SystemLibrary& library);

    // Opens the library on the first call; null when it cannot be opened (no accessibility).
    static const AtspiLibrary* load();
};

// The opened library's functions. Only for calls on objects and events libatspi handed out, or
// after `load()` returned the library: it is open then.
const AtspiLibrary& atspiLibrary();

} // namespace vl::platform::atspi
