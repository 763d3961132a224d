#include "platform/search/file_searching.h"

namespace vl::platform {

FileSearching::~FileSearching() = default;

} // namespace vl::platform
