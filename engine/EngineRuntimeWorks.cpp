/*
 * Makes and ends works, ties them to the navigator and finds the draft for a document being
 * opened. The functions that make a work pass their own initialization to makeWork(), which hands
 * the work out only if that succeeds. For a file, control comes back here before makeWork() is
 * done: EngineWork::initFromFile() has the reader call bindDraft(), which looks the half-opened
 * work up by its path.
 */
#include "engine/EngineRuntime.h"

#include "engine/EngineWork.h"
#include "engine/canvas/CoreFunctionWidget.h"
#include "engine/render/NavigatorMap.h"
#include "engine/storage/EngineDraft.h"

namespace {

template <typename Predicate, typename Item>
Item *firstOf(const QList<Item *> &items, Predicate matches)
{
    const auto found = std::find_if(items.begin(), items.end(), matches);
    return found == items.end() ? nullptr : *found;
}

} // namespace

EngineWork *EngineRuntime::createWork(const QString &title, int width, int height, int ppi)
{
    return makeWork(false, [&](EngineWork &work) { return work.initNewCanvas(title, width, height, ppi); });
}

EngineWork *EngineRuntime::createTeamWork(int roomId)
{
    return makeWork(false, [&](EngineWork &work) { return work.initTeamRoom(roomId); });
}

EngineWork *EngineRuntime::createWorkFromImage(const QString &picturePath, QString *error)
{
    return makeWork(false, [&](EngineWork &work) { return work.initFromPicture(picturePath, error); });
}

EngineWork *EngineRuntime::openWorkFile(const QString &path, QString *error, bool forReplay)
{
    // The flag is needed twice: makeWork() keeps a replay out of the open works and off the
    // navigator, and initFromFile() sets up the canvas for playing.
    return makeWork(forReplay, [&](EngineWork &work) { return work.initFromFile(path, error, forReplay); });
}

EngineWork *EngineRuntime::openDraftWork(EngineDraft *draft, QString *error)
{
    return makeWork(false, [&](EngineWork &work) { return work.initFromDraft(draft, error); });
}

void EngineRuntime::releaseWork(EngineWork *work)
{
    // The destructor also deletes the canvas, frees the draft for another work and takes the work
    // off the open list.
    delete work;
}

EngineWork *EngineRuntime::makeWork(bool forReplay, const std::function<bool(EngineWork &)> &init)
{
    // The constructor registers the work before init runs, so bindDraft() can find it. If init
    // fails, the destructor undoes the registration and lets go of a draft already bound.
    auto work = std::make_unique<EngineWork>(forReplay);
    if (!init(*work))
        return nullptr;

    if (!forReplay) {
        const CoreFunctionWidget *canvas = work->canvas();
        // Each editable work is connected to the one shared navigator, which is made here if there
        // is none yet. Qt drops the connections when either side is destroyed.
        connect(canvas, &CoreFunctionWidget::refreshNavMap, navigatorMap(), qOverload<>(&QWidget::update));
        connect(navigatorMap(), &NavigatorMap::viewAreaChanged, canvas, &CoreFunctionWidget::onViewAreaChanged);
        connect(canvas, &CoreFunctionWidget::pickColorComplete, this, &EngineRuntime::pickNewColor);
    }
    return work.release();
}

NavigatorMap *EngineRuntime::navigatorMap()
{
    if (!m_navigatorMap)
        m_navigatorMap = new NavigatorMap;
    return static_cast<NavigatorMap *>(m_navigatorMap.data());
}

void EngineRuntime::setViewMirrored(bool on)
{
    // Does nothing while no source is set or the source has no work to give.
    if (const EngineWork *work = m_currentWork ? m_currentWork() : nullptr)
        work->canvas()->setViewMirrored(on);
}

QString EngineRuntime::dataFolder() const
{
    return EngineDraft::dataRoot();
}

void EngineRuntime::setDataFolder(const QString &path)
{
    EngineDraft::setDataRoot(path);
}

void EngineRuntime::loadDrafts()
{
    EngineDraft::loadAll();
}

const QList<EngineDraft *> &EngineRuntime::drafts() const
{
    return EngineDraft::all();
}

EngineDraft *EngineRuntime::findDraft(const QString &name) const
{
    return EngineDraft::find(name);
}

QString EngineRuntime::bindDraft(const QString &key, const QString &path)
{
    // A work that has a draft already is editing this document, not opening it.
    EngineWork *opening = firstOf(EngineWork::openWorks(),
                                  [&](const EngineWork *work) { return work->filePath() == path && !work->draft(); });

    // The document replaces all that the draft holds, so one with work left to recover is passed over.
    EngineDraft *draft = firstOf(drafts(), [&](const EngineDraft *candidate) {
        // An empty key never matches, so such a document gets a new draft. A draft in use is
        // skipped too: if two documents with the same key are open, the second does not share the
        // first one's folder.
        return !key.isEmpty() && candidate->matchKey(key) && !candidate->work() && candidate->isSaved()
               && !candidate->checkDamaged();
    });

    if (draft) {
        draft->addEvent("match", path);
        // A replay is not among the open works, so no work is found for it and the draft stays
        // unbound.
        if (!opening)
            draft->addEvent("nowork");
        draft->addEvent("key", key).flushEvents();
        draft->updateOpenTime();
    } else {
        auto created = std::make_unique<EngineDraft>();
        // The new draft joins the list only once its folder exists; on failure it is discarded
        // here and the empty path tells the reader.
        if (!created->createFromQyx(path, key))
            return {};
        draft = EngineDraft::keep(std::move(created));
    }
    // Binding marks the draft as in use, which keeps later calls from choosing it while the work
    // is open.
    if (opening)
        opening->bindDraft(draft);
    return draft->dataPath();
}
