#pragma once

// The main thread is the thread of the QCoreApplication: observable models, views and the
// schedulers that drive them live there and must not be touched from elsewhere.

namespace vl::support {

// Precondition: a QCoreApplication exists and the calling thread is its thread.
void assertMainThread();

} // namespace vl::support
