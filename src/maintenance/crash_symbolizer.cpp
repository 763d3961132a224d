#include "maintenance/crash_symbolizer.h"

#include "platform/engines/system_library.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include <cxxabi.h>
#include <elfutils/libdwfl.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <sys/stat.h>

#ifndef VL_SOURCE_ROOT
#define VL_SOURCE_ROOT ""
#endif

namespace vl::maintenance {

namespace {

struct MapsLine {
    quint64 start = 0;
    quint64 end = 0;
    quint64 inode = 0;
    QString path;
    QByteArray raw;
};

std::vector<MapsLine> readMaps(const QString& path)
{
    std::vector<MapsLine> lines;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return lines;
    for (const QByteArray& raw : file.readAll().split('\n')) {
        const QList<QByteArray> fields = raw.simplified().split(' ');
        if (fields.size() < 5)
            continue;
        MapsLine line;
        const QList<QByteArray> range = fields[0].split('-');
        if (range.size() != 2)
            continue;
        line.start = range[0].toULongLong(nullptr, 16);
        line.end = range[1].toULongLong(nullptr, 16);
        line.inode = fields[4].toULongLong();
        if (fields.size() >= 6)
            line.path = QString::fromLocal8Bit(fields.mid(5).join(' '));
        line.raw = raw;
        lines.push_back(line);
    }
    return lines;
}

QString demangled(const char* name)
{
    int status = 0;
    char* result = abi::__cxa_demangle(name, nullptr, nullptr, &status);
    QString text = QString::fromUtf8(status == 0 && result ? result : name);
    std::free(result);
    return text;
}

QString hexBytes(const unsigned char* bytes, int length)
{
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(bytes), length).toHex());
}

// The build id as a debug id: the first 16 bytes as a little-endian GUID, as crash servers read ELF ids.
QString debugIdOf(const unsigned char* bytes, int length)
{
    QByteArray id(16, 0);
    for (int i = 0; i < 16 && i < length; ++i)
        id[i] = static_cast<char>(bytes[i]);
    std::swap(id[0], id[3]);
    std::swap(id[1], id[2]);
    std::swap(id[4], id[5]);
    std::swap(id[6], id[7]);
    const QByteArray hex = id.toHex();
    return QString::fromLatin1(hex.mid(0, 8) + '-' + hex.mid(8, 4) + '-' + hex.mid(12, 4) + '-' + hex.mid(16, 4) + '-'
                               + hex.mid(20, 12));
}

// libdw (with libelf) is opened when a crash left at the last run is named, not at every start.
struct DwflFunctions {
    decltype(&dwfl_linux_proc_find_elf) procFindElf = nullptr;
    decltype(&dwfl_build_id_find_debuginfo) buildIdFindDebuginfo = nullptr;
    decltype(&dwfl_begin) begin = nullptr;
    decltype(&dwfl_report_begin) reportBegin = nullptr;
    decltype(&dwfl_linux_proc_maps_report) procMapsReport = nullptr;
    decltype(&dwfl_report_end) reportEnd = nullptr;
    decltype(&dwfl_addrmodule) addrModule = nullptr;
    decltype(&dwfl_module_info) moduleInfo = nullptr;
    decltype(&dwfl_module_addrname) moduleAddrname = nullptr;
    decltype(&dwfl_module_getsrc) moduleGetsrc = nullptr;
    decltype(&dwfl_lineinfo) lineinfo = nullptr;
    decltype(&dwfl_line_comp_dir) lineCompDir = nullptr;
    decltype(&dwfl_module_build_id) moduleBuildId = nullptr;
    decltype(&dwfl_end) end = nullptr;

    bool resolve(const platform::SystemLibrary& library)
    {
        return library.resolve(procFindElf, "dwfl_linux_proc_find_elf") &&
               library.resolve(buildIdFindDebuginfo, "dwfl_build_id_find_debuginfo") &&
               library.resolve(begin, "dwfl_begin") && library.resolve(reportBegin, "dwfl_report_begin") &&
               library.resolve(procMapsReport, "dwfl_linux_proc_maps_report") &&
               library.resolve(reportEnd, "dwfl_report_end") && library.resolve(addrModule, "dwfl_addrmodule") &&
               library.resolve(moduleInfo, "dwfl_module_info") &&
               library.resolve(moduleAddrname, "dwfl_module_addrname") &&
               library.resolve(moduleGetsrc, "dwfl_module_getsrc") && library.resolve(lineinfo, "dwfl_lineinfo") &&
               library.resolve(lineCompDir, "dwfl_line_comp_dir") &&
               library.resolve(moduleBuildId, "dwfl_module_build_id") && library.resolve(end, "dwfl_end");
    }
};

const DwflFunctions* dwflFunctions()
{
    return platform::SystemLibrary::functions<DwflFunctions>("libdw.so.1");
}

} // namespace

QString CrashSymbolizer::buildSourceRoot()
{
    return QStringLiteral(VL_SOURCE_ROOT);
}

SymbolizedCrash CrashSymbolizer::symbolize(const std::vector<std::uint64_t>& addresses, const QString& mapsPath,
                                           const QString& sourceRoot)
{
    SymbolizedCrash result;
    const std::vector<MapsLine> maps = readMaps(mapsPath);

    // Modules whose file is still the one that was mapped; the others keep bare addresses.
    QTemporaryFile unchanged;
    std::map<QString, bool> sameFile;
    if (unchanged.open()) {
        for (const MapsLine& line : maps) {
            if (!line.path.startsWith(QLatin1Char('/')))
                continue;
            auto found = sameFile.find(line.path);
            if (found == sameFile.end()) {
                struct stat info{};
                const bool same = ::stat(QFile::encodeName(line.path).constData(), &info) == 0 && info.st_ino == line.inode;
                found = sameFile.emplace(line.path, same).first;
            }
            if (found->second)
                unchanged.write(line.raw + '\n');
        }
        unchanged.flush();
    }

    static char* debuginfoPath = nullptr;
    // Without libdw every frame keeps its bare address and module path.
    const DwflFunctions* f = dwflFunctions();
    // Used by the Dwfl until its end.
    const Dwfl_Callbacks callbacks{f ? f->procFindElf : nullptr, f ? f->buildIdFindDebuginfo : nullptr, nullptr,
                                   &debuginfoPath};
    Dwfl* dwfl = f ? f->begin(&callbacks) : nullptr;
    if (dwfl) {
        f->reportBegin(dwfl);
        if (FILE* file = std::fopen(QFile::encodeName(unchanged.fileName()).constData(), "r")) {
            f->procMapsReport(dwfl, file);
            std::fclose(file);
        }
        f->reportEnd(dwfl, nullptr, nullptr);
    }

    std::map<quint64, CrashDebugImage> images;
    std::vector<CrashFrame> frames;
    for (size_t i = 0; i < addresses.size(); ++i) {
        const quint64 address = addresses[i];
        // Return addresses point after the call: look up the call itself.
        const quint64 lookup = i == 0 ? address : address - 1;
        CrashFrame frame;
        frame.instructionAddress = address;
        for (const MapsLine& line : maps) {
            if (lookup >= line.start && lookup < line.end && !line.path.isEmpty()) {
                frame.imagePath = line.path;
                break;
            }
        }
        Dwfl_Module* module = dwfl ? f->addrModule(dwfl, lookup) : nullptr;
        if (module) {
            Dwarf_Addr low = 0;
            Dwarf_Addr high = 0;
            const char* name = f->moduleInfo(module, nullptr, &low, &high, nullptr, nullptr, nullptr, nullptr);
            if (name)
                frame.imagePath = QString::fromLocal8Bit(name);
            if (const char* symbol = f->moduleAddrname(module, lookup))
                frame.function = demangled(symbol);
            if (Dwfl_Line* line = f->moduleGetsrc(module, lookup)) {
                int lineNumber = 0;
                if (const char* source = f->lineinfo(line, nullptr, &lineNumber, nullptr, nullptr, nullptr)) {
                    QString file = QString::fromLocal8Bit(source);
                    if (!file.startsWith(QLatin1Char('/'))) {
                        if (const char* compDir = f->lineCompDir(line))
                            file = QString::fromLocal8Bit(compDir) + QLatin1Char('/') + file;
                    }
                    file = QDir::cleanPath(file);
                    if (!sourceRoot.isEmpty() && file.startsWith(sourceRoot + QLatin1Char('/')))
                        file = file.mid(sourceRoot.size() + 1);
                    frame.fileName = file;
                    if (lineNumber > 0)
                        frame.line = lineNumber;
                }
            }
            if (!images.count(low)) {
                const unsigned char* bits = nullptr;
                GElf_Addr vaddr = 0;
                const int length = f->moduleBuildId(module, &bits, &vaddr);
                CrashDebugImage image;
                image.codeFile = frame.imagePath;
                image.imageAddress = low;
                image.imageSize = high - low;
                if (length > 0) {
                    image.codeId = hexBytes(bits, length);
                    image.debugId = debugIdOf(bits, length);
                }
                images.emplace(low, image);
            }
        }
        frames.push_back(std::move(frame));
    }
    if (dwfl)
        f->end(dwfl);
    result.stacktrace.frames.assign(frames.rbegin(), frames.rend());
    for (auto& [address, image] : images)
        result.images.push_back(std::move(image));
    return result;
}

} // namespace vl::maintenance
