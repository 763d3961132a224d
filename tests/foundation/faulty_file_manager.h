#pragma once

// A file manager that works on real files but fails the steps a test chooses, with the error
// number it chooses: the way to provoke failures that permissions cannot provoke for root.
#include "foundation/file_manager.h"

#include <QHash>
#include <QString>

#include <functional>

namespace vl::test {

class FaultyFileManager : public foundation::FileManager {
public:
    enum class Step {
        status, makeFolder, createExclusively, writeAll, synchronise, close, rename, renameExclusively,
        removeItem, setPermissions, contentsOfFolder, readFile
    };

    // Returns the error number for a step on a path, or 0 to let the real call run.
    std::function<int(Step, const QString& path)> fault = [](Step, const QString&) { return 0; };

    // Fails every call of one step.
    void failAlways(Step failing, int errorNumber)
    {
        fault = [failing, errorNumber](Step step, const QString&) { return step == failing ? errorNumber : 0; };
    }

    int calls(Step step) const { return m_calls.value(int(step)); }
    QStringList paths(Step step) const { return m_paths.value(int(step)); }

    int status(const QString& path, struct stat* result) override
    {
        return run(Step::status, path, [&] { return FileManager::status(path, result); });
    }
    int makeFolder(const QString& path, mode_t mode) override
    {
        return run(Step::makeFolder, path, [&] { return FileManager::makeFolder(path, mode); });
    }
    int createExclusively(const QString& path, mode_t mode, int* descriptor) override
    {
        return run(Step::createExclusively, path,
                   [&] { return FileManager::createExclusively(path, mode, descriptor); });
    }
    int writeAll(int descriptor, const QByteArray& bytes) override
    {
        return run(Step::writeAll, {}, [&] { return FileManager::writeAll(descriptor, bytes); });
    }
    int synchronise(int descriptor) override
    {
        return run(Step::synchronise, {}, [&] { return FileManager::synchronise(descriptor); });
    }
    int close(int descriptor) override
    {
        // The descriptor is released even when the close is to report a failure.
        const int real = FileManager::close(descriptor);
        return run(Step::close, {}, [&] { return real; });
    }
    int rename(const QString& from, const QString& to) override
    {
        return run(Step::rename, to, [&] { return FileManager::rename(from, to); });
    }
    int renameExclusively(const QString& from, const QString& to) override
    {
        return run(Step::renameExclusively, to, [&] { return FileManager::renameExclusively(from, to); });
    }
    int removeItem(const QString& path) override
    {
        return run(Step::removeItem, path, [&] { return FileManager::removeItem(path); });
    }
    int setPermissions(const QString& path, mode_t mode) override
    {
        return run(Step::setPermissions, path, [&] { return FileManager::setPermissions(path, mode); });
    }
    int contentsOfFolder(const QString& path, QStringList* names) override
    {
        return run(Step::contentsOfFolder, path, [&] { return FileManager::contentsOfFolder(path, names); });
    }
    int readFile(const QString& path, QByteArray* bytes) override
    {
        return run(Step::readFile, path, [&] { return FileManager::readFile(path, bytes); });
    }

private:
    template <class Call>
    int run(Step step, const QString& path, Call call)
    {
        ++m_calls[int(step)];
        m_paths[int(step)].append(path);
        if (const int error = fault(step, path); error != 0)
            return error;
        return call();
    }

    QHash<int, int> m_calls;
    QHash<int, QStringList> m_paths;
};

} // namespace vl::test
