// Puts the installer together: morvatelle-pack <installer program> <folder> <output> <name>...
// The named files and folders of the folder become the payload behind the installer program.
#include "setup/Payload.h"

#include <QCoreApplication>
#include <QTextStream>

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    const QStringList arguments = application.arguments();
    QTextStream err(stderr);
    if (arguments.size() < 5) {
        err << "usage: morvatelle-pack <installer program> <folder> <output> <name>...\n";
        return 2;
    }
    QStringList missing;
    const QList<payload::Entry> entries = payload::collect(arguments[2], arguments.mid(4), &missing);
    if (!missing.isEmpty()) {
        err << "missing from " << arguments[2] << ": " << missing.join(", ") << '\n';
        return 1;
    }
    QByteArray archive;
    QString error;
    if (!payload::buildArchive(entries, &archive, &error)
        || !payload::writeInstaller(arguments[1], archive, arguments[3], &error)) {
        err << error << '\n';
        return 1;
    }
    return 0;
}
