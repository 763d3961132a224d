#include "platform/accessibility/linux/atspi_library.h"

#include "platform/engines/system_library.h"

#include <QtGlobal>

namespace vl::platform::atspi {

bool AtspiLibrary::resolve(const SystemLibrary& library)
{
    return library.resolve(atspi_accessible_get_accessible_id, "atspi_accessible_get_accessible_id") &&
               library.resolve(atspi_accessible_get_action_iface, "atspi_accessible_get_action_iface") &&
               library.resolve(atspi_accessible_get_attributes, "atspi_accessible_get_attributes") &&
               library.resolve(atspi_accessible_get_child_at_index, "atspi_accessible_get_child_at_index") &&
               library.resolve(atspi_accessible_get_child_count, "atspi_accessible_get_child_count") &&
               library.resolve(atspi_accessible_get_component_iface, "atspi_accessible_get_component_iface") &&
               library.resolve(atspi_accessible_get_description, "atspi_accessible_get_description") &&
               library.resolve(atspi_accessible_get_document_iface, "atspi_accessible_get_document_iface") &&
               library.resolve(atspi_accessible_get_editable_text_iface, "atspi_accessible_get_editable_text_iface") &&
               library.resolve(atspi_accessible_get_localized_role_name, "atspi_accessible_get_localized_role_name") &&
               library.resolve(atspi_accessible_get_name, "atspi_accessible_get_name") &&
               library.resolve(atspi_accessible_get_parent, "atspi_accessible_get_parent") &&
               library.resolve(atspi_accessible_get_process_id, "atspi_accessible_get_process_id") &&
               library.resolve(atspi_accessible_get_role, "atspi_accessible_get_role") &&
               library.resolve(atspi_accessible_get_state_set, "atspi_accessible_get_state_set") &&
               library.resolve(atspi_accessible_get_text_iface, "atspi_accessible_get_text_iface") &&
               library.resolve(atspi_accessible_get_toolkit_name, "atspi_accessible_get_toolkit_name") &&
               library.resolve(atspi_accessible_get_value_iface, "atspi_accessible_get_value_iface") &&
               library.resolve(atspi_action_do_action, "atspi_action_do_action") &&
               library.resolve(atspi_action_get_action_name, "atspi_action_get_action_name") &&
               library.resolve(atspi_action_get_key_binding, "atspi_action_get_key_binding") &&
               library.resolve(atspi_action_get_n_actions, "atspi_action_get_n_actions") &&
               library.resolve(atspi_component_get_accessible_at_point, "atspi_component_get_accessible_at_point") &&
               library.resolve(atspi_component_get_extents, "atspi_component_get_extents") &&
               library.resolve(atspi_component_grab_focus, "atspi_component_grab_focus") &&
               library.resolve(atspi_component_set_position, "atspi_component_set_position") &&
               library.resolve(atspi_component_set_size, "atspi_component_set_size") &&
               library.resolve(atspi_dbus_connection_setup_with_g_main, "atspi_dbus_connection_setup_with_g_main") &&
               library.resolve(atspi_document_get_document_attribute_value, "atspi_document_get_document_attribute_value") &&
               library.resolve(atspi_editable_text_set_text_contents, "atspi_editable_text_set_text_contents") &&
               library.resolve(atspi_event_get_type, "atspi_event_get_type") &&
               library.resolve(atspi_get_a11y_bus, "atspi_get_a11y_bus") &&
               library.resolve(atspi_get_desktop, "atspi_get_desktop") &&
               library.resolve(atspi_init, "atspi_init") &&
               library.resolve(atspi_set_main_context, "atspi_set_main_context") &&
               library.resolve(atspi_set_timeout, "atspi_set_timeout") &&
               library.resolve(atspi_state_set_get_states, "atspi_state_set_get_states") &&
               library.resolve(atspi_text_get_character_count, "atspi_text_get_character_count") &&
               library.resolve(atspi_text_get_text, "atspi_text_get_text") &&
               library.resolve(atspi_value_get_current_value, "atspi_value_get_current_value") &&
               library.resolve(atspi_value_set_current_value, "atspi_value_set_current_value");
}

const AtspiLibrary* AtspiLibrary::load()
{
    return SystemLibrary::functions<AtspiLibrary>("libatspi.so.0");
}

const AtspiLibrary& atspiLibrary()
{
    const AtspiLibrary* library = AtspiLibrary::load();
    // Nothing reaches here without the connection, which is made only with the library open.
    if (!library)
        qFatal("vellumet: libatspi.so.0 is used without being open");
    return *library;
}

} // namespace vl::platform::atspi
