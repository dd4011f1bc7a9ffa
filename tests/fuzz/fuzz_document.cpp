// A .qyx document, or the ZIP archive of an older one, as the open dialog hands it to the reader.

#include "engine/storage/DocumentContainer.h"
#include "engine/storage/DraftFolder.h"
#include "engine/util/FileUtils.h"
#include "tests/fuzz/FuzzEnvironment.h"

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    startFuzzEnvironment(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString path = writeFuzzInput(data, size, "input.qyx");
    const QString target = fuzzPath("opened");
    QString error;
    const std::unique_ptr<DraftFolder> folder = DocumentContainer::read(
        path, fuzzPath("scratch"), error, [&](const QString &, const QString &) { return target; });
    removePath(target);
    return 0;
}
