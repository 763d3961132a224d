#pragma once

// The X extensions' client libraries that only some paths use (RECORD for watching keys, XTEST for
// typing, X-Resource for the process of a window) are opened the first time one of those paths
// runs, not linked: a start that does none of them maps none of these libraries. Each accessor is
// null when its library cannot be opened; the callers then treat the extension as missing.
#include <xcb/record.h>
#include <xcb/res.h>
#include <xcb/xtest.h>

namespace vl::platform {
class SystemLibrary;
}

namespace vl::platform::xcb {

struct RecordLibrary {
    xcb_extension_t* id = nullptr; // xcb_record_id
    decltype(&xcb_record_create_context_checked) createContextChecked = nullptr;
    decltype(&xcb_record_enable_context) enableContext = nullptr;
    decltype(&xcb_record_enable_context_data) enableContextData = nullptr;
    decltype(&xcb_record_enable_context_data_length) enableContextDataLength = nullptr;
    decltype(&xcb_record_disable_context) disableContext = nullptr;
    decltype(&xcb_record_free_context) freeContext = nullptr;

    bool resolve(const SystemLibrary& library);
};

struct TestLibrary {
    xcb_extension_t* id = nullptr; // xcb_test_id
    decltype(&xcb_test_fake_input_checked) fakeInputChecked = nullptr;

    bool resolve(const SystemLibrary& library);
};

struct ResourceLibrary {
    xcb_extension_t* id = nullptr; // xcb_res_id
    decltype(&xcb_res_query_version) queryVersion = nullptr;
    decltype(&xcb_res_query_version_reply) queryVersionReply = nullptr;
    decltype(&xcb_res_query_client_ids) queryClientIds = nullptr;
    decltype(&xcb_res_query_client_ids_reply) queryClientIdsReply = nullptr;
    decltype(&xcb_res_query_client_ids_ids_iterator) clientIdsIterator = nullptr;
    decltype(&xcb_res_client_id_value_next) clientIdValueNext = nullptr;
    decltype(&xcb_res_client_id_value_value) clientIdValueValue = nullptr;
    decltype(&xcb_res_client_id_value_value_length) clientIdValueValueLength = nullptr;

    bool resolve(const SystemLibrary& library);
};

const RecordLibrary* recordLibrary();
const TestLibrary* testLibrary();
const ResourceLibrary* resourceLibrary();

} // namespace vl::platform::xcb
