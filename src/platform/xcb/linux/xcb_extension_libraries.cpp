#include "platform/xcb/linux/xcb_extension_libraries.h"

#include "platform/engines/system_library.h"

namespace vl::platform::xcb {

bool RecordLibrary::resolve(const SystemLibrary& library)
{
    return library.resolve(id, "xcb_record_id") &&
           library.resolve(createContextChecked, "xcb_record_create_context_checked") &&
           library.resolve(enableContext, "xcb_record_enable_context") &&
           library.resolve(enableContextData, "xcb_record_enable_context_data") &&
           library.resolve(enableContextDataLength, "xcb_record_enable_context_data_length") &&
           library.resolve(disableContext, "xcb_record_disable_context") &&
           library.resolve(freeContext, "xcb_record_free_context");
}

bool TestLibrary::resolve(const SystemLibrary& library)
{
    return library.resolve(id, "xcb_test_id") && library.resolve(fakeInputChecked, "xcb_test_fake_input_checked");
}

bool ResourceLibrary::resolve(const SystemLibrary& library)
{
    return library.resolve(id, "xcb_res_id") && library.resolve(queryVersion, "xcb_res_query_version") &&
           library.resolve(queryVersionReply, "xcb_res_query_version_reply") &&
           library.resolve(queryClientIds, "xcb_res_query_client_ids") &&
           library.resolve(queryClientIdsReply, "xcb_res_query_client_ids_reply") &&
           library.resolve(clientIdsIterator, "xcb_res_query_client_ids_ids_iterator") &&
           library.resolve(clientIdValueNext, "xcb_res_client_id_value_next") &&
           library.resolve(clientIdValueValue, "xcb_res_client_id_value_value") &&
           library.resolve(clientIdValueValueLength, "xcb_res_client_id_value_value_length");
}

const RecordLibrary* recordLibrary()
{
    return SystemLibrary::functions<RecordLibrary>("libxcb-record.so.0");
}

const TestLibrary* testLibrary()
{
    return SystemLibrary::functions<TestLibrary>("libxcb-xtest.so.0");
}

const ResourceLibrary* resourceLibrary()
{
    return SystemLibrary::functions<ResourceLibrary>("libxcb-res.so.0");
}

} // namespace vl::platform::xcb
