#include "engine/EngineWork.h"

#include "engine/EngineLayer.h"
#include "engine/EngineRuntime.h"
#include "engine/canvas/CoreFunctionWidget.h"
#include "engine/render/Layer.h"
#include "engine/render/PublishParams.h"
#include "engine/storage/AppPaths.h"
#include "engine/storage/DocumentContainer.h"
#include "engine/storage/DraftFolder.h"
#include "engine/storage/DraftLayout.h"
#include "engine/storage/EngineDraft.h"

#include <QFileInfo>

#include <cmath>

namespace {

/// What a room's canvas starts with, until the room tells its own size.
constexpr QSize RoomCanvasSize(1000, 800);

QList<EngineWork *> &registeredWorks()
{
    static QList<EngineWork *> works;
    return works;
}

bool fail(QString *error, const QString &text)
{
    if (error)
        *error = text;
    return false;
}

int roundHalfUp(float value)
{
    return int(std::floor(double(value) + 0.5));
}

int foldAngle(int degrees)
{
    const int rest = degrees % 180;
    if (degrees / 180 % 2 == 0)
        return rest;
    return degrees >= 0 ? rest - 180 : rest + 180;
}

} // namespace

EngineWork::EngineWork(bool noRegister, QObject *parent)
    : QObject(parent)
{
    if (!noRegister)
        registeredWorks().append(this);
}

EngineWork::~EngineWork()
{
    if (m_canvas) {
        m_canvas->removeTransformListener(this);
        m_canvas->disconnect(this);
        delete m_canvas;
    }
    if (m_draft)
        m_draft->setWork(nullptr);
    registeredWorks().removeOne(this);
}

const QList<EngineWork *> &EngineWork::openWorks()
{
    return registeredWorks();
}

bool EngineWork::initNewCanvas(const QString &title, int width, int height, int ppi)
{
    if (width < 1 || height < 1 || !bindNewDraft(title))
        return false;
    createCanvas(WorkCreateParams::forNewCanvas(width, height, ppi, m_draft->dataPath()));
    return true;
}

bool EngineWork::initTeamRoom(int roomId)
{
    auto draft = std::make_unique<EngineDraft>();
    if (!draft->createForRoom(roomId))
        return false;
    bindDraft(EngineDraft::keep(std::move(draft)));

    WorkCreateParams params = WorkCreateParams::forNewCanvas(RoomCanvasSize.width(), RoomCanvasSize.height(),
                                                             WorkCreateParams::DefaultPpi, m_draft->dataPath());
    params.team = true;
    createCanvas(std::move(params));
    return true;
}

bool EngineWork::initFromPicture(const QString &picturePath, QString *error)
{
    // The draft comes last, so that a refused picture leaves no folder behind.
    WorkCreateParams params = WorkCreateParams::forPicture(picturePath, {});
    if (!params.fitPicture(error) || !bindNewDraft("从图片创建的草稿"))
        return false;
    params.dataPath = m_draft->dataPath();
    createCanvas(std::move(params));
    return true;
}

bool EngineWork::initFromFile(const QString &path, QString *error, bool replay)
{
    // The runtime finds this work by its path when the reader asks for a draft.
    m_filePath = path;
    const auto bind = [](const QString &key, const QString &documentPath) {
        return appEngineRuntime()->bindDraft(key, documentPath);
    };
    QString reason;
    std::unique_ptr<DraftFolder> folder = DocumentContainer::read(path, AppPaths::exportDraftTempDir(), reason, bind);
    if (!folder) {
        // A draft made for this document that never got its files would stand in the list as a work that cannot open.
        if (m_draft && !QFileInfo::exists(DraftLayout::infoPathOf(m_draft->dataPath())))
            m_draft->markDamaged();
        return fail(error, reason);
    }
    createCanvas(WorkCreateParams::forDraft(std::move(folder), replay));
    if (!replay)
        forgetInterruptedSave();
    return true;
}

bool EngineWork::initFromDraft(EngineDraft *draft, QString *error)
{
    if (!draft || draft->work())
        return false;
    bindDraft(draft);
    // A draft recovered after a crash still belongs to the document it was opened from or saved to: saving it has to
    // bring that document up to date, not leave it behind a copy.
    m_filePath = draft->qyxPath();

    QString reason;
    std::unique_ptr<DraftFolder> folder = DraftFolder::open(draft->dataPath(), reason);
    if (!folder)
        return fail(error, reason);
    createCanvas(WorkCreateParams::forDraft(std::move(folder), false));
    draft->updateOpenTime();
    forgetInterruptedSave();
    return true;
}

void EngineWork::bindDraft(EngineDraft *draft)
{
    m_draft = draft;
    draft->setWork(this);
}

void EngineWork::forgetInterruptedSave() const
{
    // Only this work saves its document, and it has not begun yet: what lies beside it is a save that a crash cut off.
    if (!isUntitled())
        DocumentContainer::removeInterruptedWrite(CoreFunctionWidget::documentPathFor(m_filePath));
}

bool EngineWork::bindNewDraft(const QString &title)
{
    auto draft = std::make_unique<EngineDraft>();
    if (!draft->createDraft(title))
        return false;
    bindDraft(EngineDraft::keep(std::move(draft)));
    return true;
}

void EngineWork::createCanvas(WorkCreateParams params)
{
    using Canvas = CoreFunctionWidget;
    m_canvas = new Canvas(std::move(params));

    if (m_canvas->isReplayWork()) {
        connect(m_canvas, &Canvas::replayProcessChanged, this, &EngineWork::playProgressChanged);
        connect(m_canvas, &Canvas::replayComplete, this, &EngineWork::playComplete);
        return;
    }

    m_canvas->addTransformListener(this);
    connect(m_canvas, &Canvas::layerCountChanged, this, &EngineWork::onLayersCountChanged);
    connect(m_canvas, &Canvas::layerClipMaskChanged, this, &EngineWork::refreshLayers);
    connect(m_canvas, &Canvas::notifyActiveLayerChanged, this, &EngineWork::refreshLayers);
    connect(m_canvas, &Canvas::autoSaveDataChanged, this, &EngineWork::onContentChanged);
    connect(m_canvas, &Canvas::notifyLockLayerOpt, this, &EngineWork::onLockLayerOpt);
    connect(m_canvas, &Canvas::notifyLayerOperateEnable, this, &EngineWork::onLayerOperateEnable);
    connect(m_canvas, &Canvas::notifyPublishWork, this, &EngineWork::canPublish);
    connect(m_canvas, &Canvas::textClicked, this, &EngineWork::textRequested);
    connectExports();
    connect(m_canvas, &Canvas::bgColorChanged, this, &EngineWork::teamBgChanged);
    connect(m_canvas, &Canvas::bgVisibleChanged, this, &EngineWork::teamBgChanged);
    if (m_canvas->roomMode()) {
        connect(m_canvas, &Canvas::notifyGetMPHistoryData, this, &EngineWork::teamLoadHistoryData);
        connect(m_canvas, &Canvas::notifyReloadAllLayersThumb, this, &EngineWork::teamLoadOver);
    } else {
        connect(m_canvas, &Canvas::checkShouldOpenGifMakeView, this, &EngineWork::gifShouldOpen);
        connect(m_canvas, &Canvas::notifyGifMakeViewDataSetChanged, this, &EngineWork::gifRefresh);
        connect(m_canvas, &Canvas::onStartPreviewGif, this, &EngineWork::gifStartPreview);
        connect(m_canvas, &Canvas::notifyImportImage, this, &EngineWork::importImage);
    }

    // A draft is offered for recovery once. One that came back may be offered again after the next crash. One that
    // failed keeps its mark, so it is not offered at every start, but it is not retired either: it may open on
    // another device, and its files stay where the user can find them.
    connect(m_canvas, &Canvas::draftRestored, this, [this] {
        if (m_draft && m_draft->hasAlertRecoverMark())
            m_draft->setAlertRecover(false);
    });
}

CoreFunctionWidget *EngineWork::canvas() const
{
    return m_canvas;
}

QObject *EngineWork::teaPaint() const
{
    return m_canvas ? m_canvas->teaPaint() : nullptr;
}

CoreFunctionWidget *EngineWork::canvasToEdit() const
{
    return m_canvas->isDocumentSetUp() && !m_canvas->isLoading() && !m_canvas->isReplayWork() ? m_canvas : nullptr;
}

CoreFunctionWidget *EngineWork::canvasToEdit(const EngineLayer *layer) const
{
    return layer && layer->layer() ? canvasToEdit() : nullptr;
}

int EngineWork::currentKey() const
{
    return m_canvas->ownKey();
}

const QList<EngineLayer *> &EngineWork::layersFor(int key)
{
    if (m_layers[key].isEmpty())
        rebuildLayers(key);
    return m_layers[key];
}

void EngineWork::rebuildLayers(int key)
{
    // The handle of a deleted layer is filed under null, so a new layer at the same address cannot inherit it.
    QHash<const Layer *, EngineLayer *> known;
    for (EngineLayer *handle : std::exchange(m_layers[key], {}))
        known.insert(handle->layer(), handle);

    for (Layer *layer : m_canvas->layerList(key)) {
        EngineLayer *handle = known.value(layer);
        if (!handle) {
            handle = new EngineLayer(this, layer, this);
            handle->setKey(key);
        }
        m_layers[key].prepend(handle);
    }
}

void EngineWork::onLayersCountChanged(int key)
{
    rebuildLayers(key);
    emit reloadLayers(key);
}

void EngineWork::onContentChanged()
{
    m_draft->markChanged();
}

void EngineWork::onLockLayerOpt(bool lock)
{
    m_layerOptLocked = lock;
    emit lockLayerOpt(lock);
}

void EngineWork::canvasTransformChanged(const CanvasTransformInfo &info)
{
    emit canvasMoved(info.horizontalRange, info.horizontalValue, info.horizontalPageStep, info.verticalRange,
                     info.verticalValue, info.verticalPageStep);
    emit canvasZoomed(roundHalfUp(info.zoom * 100));
    emit canvasRotated(foldAngle(roundHalfUp(info.rotation)));
}
