#include "platform/engines/system_library.h"

#include "support/log.h"

#include <dlfcn.h>

namespace vl::platform {

namespace {

const support::Log& systemLibraryLog()
{
    static const support::Log instance(QStringLiteral("engines"));
    return instance;
}

} // namespace

SystemLibrary::SystemLibrary(const char* soname) : m_soname(soname)
{
    // Kept open for the life of the process, like the engine modules: the functions resolved from
    // it are held in statics.
    m_handle = ::dlopen(soname, RTLD_NOW | RTLD_LOCAL);
    if (m_handle)
        systemLibraryLog().info(QStringLiteral("library opened name=%1").arg(QLatin1String(soname)));
    else
        systemLibraryLog().error(QStringLiteral("library not opened name=%1 reason=%2")
                                     .arg(QLatin1String(soname), QString::fromLocal8Bit(::dlerror())));
}

void* SystemLibrary::symbol(const char* name) const
{
    if (!m_handle)
        return nullptr;
    void* found = ::dlsym(m_handle, name);
    if (!found)
        systemLibraryLog().error(QStringLiteral("library lacks a function name=%1 function=%2")
                                     .arg(QLatin1String(m_soname), QLatin1String(name)));
    return found;
}

bool SystemLibrary::isMapped(const char* soname)
{
    // RTLD_NOLOAD: a handle only when it is loaded already; the reference it takes is given back.
    void* handle = ::dlopen(soname, RTLD_LAZY | RTLD_LOCAL | RTLD_NOLOAD);
    if (!handle)
        return false;
    ::dlclose(handle);
    return true;
}

} // namespace vl::platform
