#include "platform/engines/engine_modules.h"

#include "support/log.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <dlfcn.h>
#include <map>
#include <mutex>
#include <string>

namespace vl::platform {

namespace {

const support::Log& modulesLog()
{
    static const support::Log instance(QStringLiteral("engines"));
    return instance;
}

struct OpenedModules {
    std::mutex mutex;
    // Every module asked for, with its table (null: it could not be opened; not asked again).
    std::map<std::string, const void*> tables;
};

OpenedModules& opened()
{
    static OpenedModules* const modules = new OpenedModules;
    return *modules;
}

QString executableFolder()
{
    if (QCoreApplication::instance())
        return QCoreApplication::applicationDirPath();
    return QFileInfo(QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath()).absolutePath();
}

} // namespace

QString EngineModules::folder()
{
    const QString configured = qEnvironmentVariable("VL_ENGINES_DIR");
    if (!configured.isEmpty())
        return configured;
    return QDir(executableFolder()).filePath(QStringLiteral("engines"));
}

QString EngineModules::pathOf(const char* name)
{
    return QDir(folder()).filePath(QString::fromLatin1(name) + QStringLiteral(".so"));
}

const void* EngineModules::table(const char* name)
{
    OpenedModules& modules = opened();
    std::lock_guard lock(modules.mutex);
    const auto found = modules.tables.find(name);
    if (found != modules.tables.end())
        return found->second;
    const QString path = pathOf(name);
    const void* table = nullptr;
    // Kept for the life of the process: its objects may be anywhere by now.
    if (void* handle = ::dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL)) {
        using Entry = const void* (*)();
        const std::string entry = std::string("vl_engine_") + name;
        if (const auto function = reinterpret_cast<Entry>(::dlsym(handle, entry.c_str())))
            table = function();
        if (table)
            modulesLog().info(QStringLiteral("engine opened name=%1").arg(QLatin1String(name)));
        else
            modulesLog().error(QStringLiteral("engine has no table name=%1").arg(QLatin1String(name)));
    } else {
        modulesLog().error(QStringLiteral("engine not opened name=%1 reason=%2")
                               .arg(QLatin1String(name), QString::fromLocal8Bit(::dlerror())));
    }
    modules.tables.emplace(name, table);
    return table;
}

bool EngineModules::isOpen(const char* name)
{
    OpenedModules& modules = opened();
    std::lock_guard lock(modules.mutex);
    const auto found = modules.tables.find(name);
    return found != modules.tables.end() && found->second;
}

} // namespace vl::platform
