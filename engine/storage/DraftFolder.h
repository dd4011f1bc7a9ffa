#pragma once

#include "engine/storage/SaveJob.h"

#include <map>
#include <memory>
#include <optional>

/// What a draft keeps of the room it is painted in.
struct DraftRoom
{
    int id = 0;
    int paintVersion = 0;
};

/// What a save job takes from the live work. The pointers are only read while the job is built.
struct WorkSnapshot
{
    using Actions = std::vector<const google::protobuf::Any *>;

    /// By member key, bottom layer first.
    std::map<int, MpLayers> layers;
    /// Empty keeps what the record says.
    std::string activeLayerId;
    /// For an auto-save the whole history with its undo and redo steps, for a full save the actions in effect.
    Actions history;
    /// The own actions that the room has not acknowledged, and the numbers of the first and the last.
    Actions transferQueue;
    int firstTransferNumber = 0;
    int lastTransferNumber = 0;
    const GifAllFrameData *frames = nullptr;
};

/// The data folder of a draft and its five records in memory. GUI thread only; what goes to the auto-save thread is a
/// SaveJob.
class DraftFolder : public DraftLayout
{
public:
    static constexpr char UnreadableText[] = "草稿数据文件读取异常";

    static std::unique_ptr<DraftFolder> create(const std::optional<DraftRoom> &room, const QString &folderName);
    static std::unique_ptr<DraftFolder> createNew() { return create(std::nullopt, {}); }
    static std::unique_ptr<DraftFolder> createForRoom(const DraftRoom &room) { return create(room, {}); }
    static QString makeFolderName(const std::optional<DraftRoom> &room, const QString &folderName);
    static QString roomFolderName(const DraftRoom &room);

    /// Completes a save that was interrupted and loads the folder. Null, with the reason in `errorText`, when the
    /// description or a record is missing or damaged.
    static std::unique_ptr<DraftFolder> open(const QString &dataFolder, QString &errorText);

    DraftFolder(const DraftFolder &) = delete;
    DraftFolder &operator=(const DraftFolder &) = delete;

    void setRootPath(const QString &path);
    QString folderName() const;

    /// The pointers are never null and stay the same for the life of the object.
    ExportDraftInfo *info() { return &m_info; }
    const ExportDraftInfo *info() const { return &m_info; }
    /// The state at the last full save.
    DrawData *drawData() { return &m_drawData; }
    const DrawData *drawData() const { return &m_drawData; }
    BrushData *brushData() { return &m_brushData; }
    const BrushData *brushData() const { return &m_brushData; }
    /// The live record of the work since then. Append to its allActions freely; after any other change to that list
    /// call forgetSerializedActions().
    DrawData *autoDrawData() { return &m_autoDrawData; }
    const DrawData *autoDrawData() const { return &m_autoDrawData; }
    BrushData *autoBrushData() { return &m_autoBrushData; }
    const BrushData *autoBrushData() const { return &m_autoBrushData; }

    /// Set by the replay when it hands out the first of the live record's otherReplayActions; the history removes that
    /// action when it files the next entry.
    bool pendingOtherReplay = false;

    void copyInfo(const ExportDraftInfo &source);
    /// Into the live record and the description; `initial` also makes it the size that the work began with.
    void setCanvasSize(int width, int height, int coverWidth, int coverHeight, int rateType, bool initial);
    void storeBrush(const std::string &penId, const Brush &brush);
    bool hasNoActions() const;
    /// The strokes of the last full save; those in an envelope are also counted by user id.
    int countStrokes(std::map<int, int> *memberCounts = nullptr) const;

    // These create the folder they name; texturesDir() only the first time.
    QString ensurePhotosDir() const;
    QString layersDir() const;
    QString texturesDir() const;

    /// Reads the records, once; later calls repeat the result. A folder whose records do not load is sealed.
    bool loadData();

    /// Building a full save leaves the live records alone, so nothing is lost when it cannot be written.
    SaveJob buildSaveJob(const WorkSnapshot &work, bool autoSave);
    /// Writes the job on this thread. Once a full save is committed (see isCommitted), its records are the saved ones,
    /// the live ones start anew and the caller has to empty the history.
    SaveStep writeSaveJob(SaveJob job);
    void forgetSerializedActions();

    bool saveInfo();
    /// Only once the description on disk no longer refers to them.
    void removeAutoSaveFiles();
    /// Removes the layer and photo files that the saved record does not name.
    void removeUnusedFiles();
    /// Also seals the folder.
    void removeFolder();

    /// From now on nothing in the folder is written or removed: for a work that is closed, or that could not be shown
    /// and so must not be mistaken for an empty one.
    void seal() { m_sealed = true; }

private:
    DraftFolder() = default;

    bool readRecords();
    void snapshotAutoRecords(SaveJob &job, const WorkSnapshot &work);
    void snapshotFullRecords(SaveJob &job, const WorkSnapshot &work) const;
    void serializeNewActions();

    ExportDraftInfo m_info;
    DrawData m_drawData;
    BrushData m_brushData;
    DrawData m_autoDrawData;
    BrushData m_autoBrushData;

    /// The first m_serializedCount of the live record's allActions, as auto-save jobs carry them.
    std::vector<QByteArray> m_serializedActions;
    int m_serializedCount = 0;

    std::optional<bool> m_loaded;
    bool m_sealed = false;
    mutable bool m_texturesDirMade = false;
};

/// Whether the action is a stroke, bare or in an envelope; one in an envelope is counted under its user's id.
bool isStrokeAction(const google::protobuf::Any &action, std::map<int, int> *memberCounts = nullptr);
