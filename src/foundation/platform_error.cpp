#include "foundation/platform_error.h"

#include "support/coding.h"

#include <cxxabi.h>

#include <cstdlib>
#include <memory>
#include <typeinfo>

namespace vl::foundation {

namespace {

QString typeName(const std::exception& error)
{
    const char* mangled = typeid(error).name();
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> demangled(abi::__cxa_demangle(mangled, nullptr, nullptr, &status),
                                                     std::free);
    return QString::fromLatin1(status == 0 && demangled ? demangled.get() : mangled);
}

} // namespace

PlatformError PlatformError::of(const std::exception& error)
{
    if (const auto* carrying = dynamic_cast<const DomainError*>(&error))
        return carrying->platformError();
    if (dynamic_cast<const support::DecodingError*>(&error))
        return {fileDomain, 4864, std::nullopt};
    if (dynamic_cast<const support::EncodingError*>(&error))
        return {fileDomain, 4866, std::nullopt};
    return {typeName(error), 1, std::nullopt};
}

} // namespace vl::foundation
