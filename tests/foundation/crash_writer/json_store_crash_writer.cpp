// The child of the JSON store's crash test: saves a store over and over, each time with a new
// generation number in every record, until it is killed. It reports on stdout before each save
// ("saving N") and after it ("saved N"), so the parent knows exactly which generations the file can hold.
//
//   vl_json_store_crash_writer <file> <first generation> <records>
#include "foundation/json_file_store.h"

#include <QString>
#include <QStringList>

#include <cstdio>
#include <vector>

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s <file> <first generation> <records>\n", argv[0]);
        return 2;
    }
    const QString path = QString::fromLocal8Bit(argv[1]);
    qint64 generation = QByteArray(argv[2]).toLongLong();
    const int records = QByteArray(argv[3]).toInt();

    vl::foundation::JSONFileStore<std::vector<QString>> store({.path = path, .name = QStringLiteral("crashTest")});
    store.load();
    for (;;) {
        ++generation;
        std::vector<QString> value;
        value.reserve(size_t(records));
        for (int index = 0; index < records; ++index)
            value.push_back(QStringLiteral("generation %1 record %2 with some text to make it snippet-sized")
                                .arg(generation)
                                .arg(index));
        std::printf("saving %lld\n", static_cast<long long>(generation));
        std::fflush(stdout);
        store.save(value);
        std::printf("saved %lld\n", static_cast<long long>(generation));
        std::fflush(stdout);
    }
}
