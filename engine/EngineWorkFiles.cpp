#include "engine/EngineWork.h"

#include "engine/canvas/CoreFunctionWidget.h"
#include "engine/storage/EngineDraft.h"
#include "engine/util/AtomicFile.h"
#include "engine/util/TextUtils.h"
#include "services/Toast.h"

#include <QBuffer>
#include <QFileInfo>

#include <filesystem>

namespace {

/// Whether letter case tells two names apart is up to the file system, so it is the one to ask.
bool isSameFile(const QString &first, const QString &second)
{
    std::error_code missing;
    return first == second || std::filesystem::equivalent(toLocal8BitString(first), toLocal8BitString(second), missing);
}

} // namespace

bool EngineWork::isModified() const
{
    return m_draft && (m_canvas->isModified() || !m_draft->isSaved());
}

bool EngineWork::saveToFile(const QString &path)
{
    // A work that is painted on while its layers come in is saved whole.
    m_canvas->finishOpening();
    if (!canvasToEdit() || path.isEmpty())
        return false;

    const QString target = CoreFunctionWidget::documentPathFor(path);
    const QString own = isUntitled() ? target : CoreFunctionWidget::documentPathFor(m_filePath);
    const bool makesCopy = !isSameFile(own, target);
    if (!isUntitled() && !makesCopy && !isModified() && QFileInfo::exists(own))
        return true;

    const QString key = newUuidKey();
    const bool ownSaved = m_canvas->saveToFile(own, key);
    if (ownSaved) {
        m_filePath = own;
        m_draft->save(key, own);
    }
    if (!makesCopy)
        return ownSaved;

    // Tried in any case: a copy is how the user rescues a work whose own disk is full or gone. The work then still
    // counts as modified, because its own document is behind.
    if (!m_canvas->saveToFile(target, key) || !ownSaved)
        return false;
    m_draft->save(key, target);
    return true;
}

bool EngineWork::saveAsNewDraft(const QString &path, const QString &title)
{
    if (!canvasToEdit())
        return false;

    EngineDraft draft;
    if (!draft.createDraft(title)) {
        showToast("保存草稿失败");
        return false;
    }
    const QString key = newUuidKey();
    const QString document = CoreFunctionWidget::documentPathFor(path);
    if (!m_canvas->saveAsNewDraft(document, draft.dataPath(), title, key)) {
        draft.markDamaged();
        return false;
    }
    draft.save(key, document);
    return true;
}

bool EngineWork::saveImage(const QString &format, const QString &path)
{
    if (!canvasToEdit())
        return false;
    if (format == "psd")
        return m_canvas->exportPsd(path);
    if (format != "png" && format != "jpg")
        return false;

    QBuffer encoded;
    return m_canvas->snapshotImage(1, format == "png").save(&encoded, qPrintable(QFileInfo(path).suffix()))
           && writeFileAtomically(path, encoded.data());
}

void EngineWork::close()
{
    // The user has not seen a painting that was never shown, and so cannot have given it up; one painted on while its
    // layers came in has been seen.
    if (m_draft && m_canvas->isModified())
        m_canvas->finishOpening();
    if (!m_draft || !m_canvas->isDocumentSetUp())
        return;

    m_canvas->closeWork();
    if (isUntitled())
        m_draft->markDamaged();
    else
        m_draft->revert();
}
