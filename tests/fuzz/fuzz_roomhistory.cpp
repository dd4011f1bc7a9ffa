// A downloaded history paint file: the ZIP archive is unpacked into a private folder, each file is read as records,
// and their chunks are put back together into payloads. Nothing may land outside that folder.

// The unpacking is file-local to the history walk, so its source is compiled in here rather than opened up.
#include "team/RoomHistoryLoad.cpp"

#include "engine/canvas/RoomChunks.h"
#include "engine/protobuf/DrawModel.pb.h"
#include "engine/protobuf/LayerAction.pb.h"
#include "engine/protobuf/RoomBatch.h"
#include "team/PaintDataPacking.h"
#include "tests/fuzz/FuzzEnvironment.h"

#include <QDirIterator>
#include <QSet>

namespace {

/// Every file and link below the private folder, but those of the folder `except`.
QSet<QString> filesBelow(const QString &root, const QString &except)
{
    QSet<QString> files;
    QDirIterator it(root, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (!path.startsWith(except + '/'))
            files.insert(path);
    }
    return files;
}

/// A bound far below the program's own keeps each input quick while still reaching the refusal of larger ones.
constexpr qint64 UnpackLimit = 16 << 20;

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    startFuzzEnvironment(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString archive = writeFuzzInput(data, size, "history.zip");
    QTemporaryDir folder(fuzzPath("unpack-XXXXXX"));
    if (!folder.isValid())
        return 0;
    const QString inside = QFileInfo(folder.path()).canonicalFilePath();
    const QSet<QString> before = filesBelow(fuzzPath(), folder.path());

    const QStringList files = unpackArchive(archive, folder.path(), UnpackLimit);
    for (const QString &path : files) {
        const QFileInfo info(path);
        if (!QFileInfo(info.absolutePath()).canonicalFilePath().startsWith(inside) || info.isSymLink())
            __builtin_trap();
    }
    if (filesBelow(fuzzPath(), folder.path()) != before)
        __builtin_trap();

    PaintChunkAssembler assembler;
    for (const QString &path : files) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            continue;
        TeaPaintHelper::readFileRecords(file, [&](TeaPaintHelper::FileRecord &&record) {
            const QByteArray payload = assembler.addChunk(record.chunk, record.senderId);
            MPSendMsg batch;
            if (!payload.isEmpty() && parseAnyFromBytes(payload.constData(), payload.size()).UnpackTo(&batch)) {
                DrawData autoRecord;
                BrushData brushes;
                receiveRoomBatch(autoRecord, brushes, batch, std::nullopt);
            }
            return true;
        });
    }
    return 0;
}
