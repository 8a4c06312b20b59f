// catalogue-check [--dedicated] [FILE]
//
// Reads one answer of a server list endpoint from FILE (standard input when FILE is absent or
// "-") and prints, as JSON, what the client makes of it. Exit status: 0 when the client
// accepts the list, 1 when it refuses it, 2 when the input cannot be read.
#include "catalogue_report.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonDocument>
#include <QStringList>

#include <cstdio>

namespace {

void print(FILE *stream, const QByteArray &bytes)
{
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stream);
}

int usage()
{
    print(stderr, "usage: catalogue-check [--dedicated] [FILE]\n"
                  "  Prints what the client makes of one answer of /api/servers (or, with\n"
                  "  --dedicated, of /api/dedicated/servers). Reads standard input without FILE.\n");
    return 2;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    QStringList arguments = QCoreApplication::arguments().mid(1);
    const bool dedicated = arguments.removeAll(QStringLiteral("--dedicated")) > 0;
    if (arguments.size() > 1 || (!arguments.isEmpty() && arguments.first().startsWith(QLatin1String("--")))) {
        return usage();
    }

    QFile input;
    const bool fromStdin = arguments.isEmpty() || arguments.first() == QLatin1String("-");
    if (!fromStdin) {
        input.setFileName(arguments.first());
    }
    const bool opened = fromStdin ? input.open(stdin, QIODevice::ReadOnly) : input.open(QIODevice::ReadOnly);
    if (!opened) {
        const QByteArray source = fromStdin ? QByteArray("standard input") : arguments.first().toLocal8Bit();
        print(stderr, "catalogue-check: cannot read " + source + ": " + input.errorString().toLocal8Bit() + "\n");
        return 2;
    }

    const QJsonObject report = cataloguecheck::catalogueReport(
        input.readAll(), dedicated ? QStringLiteral("Dedicated server") : QStringLiteral("Server"));
    print(stdout, QJsonDocument(report).toJson(QJsonDocument::Indented));
    return report.value(QLatin1String("accepted")).toBool() ? 0 : 1;
}
