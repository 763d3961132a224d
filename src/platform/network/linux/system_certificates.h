#pragma once

// TLS trust that follows the variables OpenSSL programs honour, so that a test CA or a company's
// own authority reaches every HTTPS client of the program (updates, crash reports, sync, share links, the speech model).

namespace vl::platform {

// Adds the certificates of SSL_CERT_FILE (and the files of SSL_CERT_DIR) to the default TLS
// configuration's authorities, as OpenSSL programs honour them. Verification stays on. Reads the
// variables again only when they changed since the last call; main thread.
void honourSystemCertificateVariables();

} // namespace vl::platform
