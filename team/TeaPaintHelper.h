#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

class CoreFunctionWidget;
class EngineWork;
class Layer;
class QIODevice;
class QJsonObject;
class WebSocketDataEntity;
struct ControlRet;
struct HistoryPaintData;
struct ReqControlNotice;
struct RoomInitData;

/// The receiving half of the room protocol for one canvas: decodes what the room server sends, changes the room
/// state the canvas keeps and tells the room panel. It never answers the server. It also walks the room history.
class TeaPaintHelper : public QObject
{
    Q_OBJECT

public:
    TeaPaintHelper(CoreFunctionWidget *canvas, QObject *parent = nullptr);

    /// The handler of the work's canvas; null without one.
    static TeaPaintHelper *of(EngineWork *work);
    /// Has every new canvas make its handler and send through the room protocol's frame builders; once at start.
    /// `sendFrame` writes one frame to the current room's connection.
    static void install(std::function<bool(const QByteArray &frame)> sendFrame);

    /// One message of the room's socket: the bytes of a text message, a binary message as it came.
    void onSocketMessage(const QByteArray &message);
    void handleFrame(const char *frame, int blockSize);
    /// Takes the envelope.
    void dispatchMessage(WebSocketDataEntity *envelope);

    /// Walks the history from the entry at `index`. The data stays the caller's until the walk is over.
    void loadHistoryFrom(HistoryPaintData *data, int index);
    /// Takes the records of one downloaded history paint file to the canvas. Its archive is unpacked into a private
    /// folder of its own that goes again afterwards. False when the archive unpacks to more than the settings'
    /// bound (setting::RunTime::roomPaintFileLimit): such a file is damaged, and none of it is taken.
    bool applyPaintFile(const QString &localPath);

    /// One record of an unpacked history file.
    struct FileRecord
    {
        int paintSeq = 0;
        int senderId = 0;
        QByteArray chunk;
    };
    /// Reads the records of one unpacked history file from its start, in file order: every complete record, none
    /// read past the end. Each goes to `take` as soon as it is read, which says whether to go on.
    static void readFileRecords(QIODevice &file, const std::function<bool(FileRecord &&record)> &take);
    /// Whether an archive entry's name may be unpacked below a folder: relative, without "..", drive or backslash.
    static bool isSafeEntryName(const QString &name);

signals:
    void updateRoomInfo(RoomInitData *roomInfo);
    void setRoomLeftTimerTicker(qlonglong timeMs);
    void youAreKicked();
    void youAreKickedOff();
    void showRequestControlApplyDialog(ReqControlNotice *reqControlNotice);
    void showApplyControlRet(ControlRet *controlRet, bool isAgree, bool imController);
    void recieveMsgFromServer(QString msg);
    void controlsChanged(RoomInitData *roomInfo, QMap<int, Layer *> bottomLayers);
    void checkShowControlView(RoomInitData *roomInfo);
    void notifyDownloadPaintFile(QString fileUrl, HistoryPaintData *data, int index);
    void notifySyncPaintDataFailed();

public slots:
    void paintFileDownloadSuccess(QString localFileUrl, HistoryPaintData *data, int index);
    void paintFileDownloadFailed();

private:
    void handleAction(const QString &action, const QString &msgType, const QJsonObject &data);
    void handleControlAnswer(const QString &action, const QJsonObject &data);
    /// controlsChanged, then checkShowControlView.
    void notifyControls();
    /// One stretch of the walk, up to a paint file or the end of the list.
    void walkFrom(HistoryPaintData *data, int index);

    // QPointer: a slot of the room panel may run a modal box, during which the room can be left and the canvas go.
    const QPointer<CoreFunctionWidget> canvas;

    // A walk that goes on while an earlier step is still on the stack (a cached paint file answers at once) is left
    // here for that step's loop, so the stack does not grow with the history.
    bool m_walking = false;
    bool m_walkPending = false;
    HistoryPaintData *m_walkData = nullptr;
    int m_walkIndex = 0;
};
