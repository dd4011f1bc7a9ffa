#pragma once

#include <QObject>
#include <QString>

#include <array>
#include <map>
#include <optional>
#include <utility>

class QKeyEvent;
class QTimer;

/// The actions that keyboard shortcuts start. The numbers are stored in the shortcuts file.
enum class ShortcutsId : int {
    NewFile = 1,
    OpenFile = 2,
    CloseFile = 3,
    SaveFile = 4,
    SaveFileAs = 5,
    ImageSize = 50,
    CanvasSize = 51,
    FlipCanvas = 52,
    NewLayer = 100,
    CopyLayer = 101,
    DeleteLayer = 102,
    ClearLayer = 103,
    MergeLayerDown = 104,
    FreeTransform = 105,
    HueSaturation = 150,
    Redo = 200,
    Undo = 201,
    BrushSettings = 202,
    BrushSmaller = 203,
    BrushLarger = 204,
    MoveCanvas = 205,
    ToolBrush = 250,
    ToolEraser = 251,
    ToolWillowPen = 252,
    ToolSelection = 253,
    ToolBucket = 254,
    ToolColorPicker = 255,
    ToolShape = 256,
    ToolText = 257,
    ToolRotate = 258,
    ToolZoom = 259,
    ZoomIn = 260,
    ZoomOut = 261,
};

/// Every action with a default shortcut, in ascending order.
const std::array<ShortcutsId, 33> &allShortcutIds();
/// The action's name as the shortcuts dialog lists it, e.g. "缩小笔刷".
QString shortcutName(ShortcutsId id);
/// The actions that are recorded and matched without Ctrl and Shift: the brush size, moving the canvas and the tools.
bool ignoresCtrlAndShift(ShortcutsId id);

/// One shortcut as four Qt key codes, filled from the front; 0 is no key.
struct ShortcutKeys
{
    std::array<int, 4> keys{};

    /// Ctrl, Shift and Alt as held (unless ignored), in this order, then the key unless it is itself one of them.
    static ShortcutKeys fromKeyEvent(const QKeyEvent &event, bool ignoreCtrl, bool ignoreShift, bool ignoreAlt);

    bool isEmpty() const { return keys == std::array<int, 4>{}; }
    bool operator<(const ShortcutKeys &other) const { return keys < other.keys; }
    bool operator==(const ShortcutKeys &other) const { return keys == other.keys; }
    bool operator!=(const ShortcutKeys &other) const { return keys != other.keys; }
};

/// "Ctrl+Shift+S"; empty for no keys.
QString shortcutText(const ShortcutKeys &keys);

/// The table of keyboard shortcuts, and, once installed on the application, their dispatch.
///
/// Dispatch matches each key press outside text fields and modal dialogs against the table and emits activated for
/// the action it finds, consuming the press. The brush size and zoom actions are emitted again every 50 ms while
/// their key stays down; released follows when the key of a held action comes up.
class Shortcuts : public QObject
{
    Q_OBJECT

public:
    using Table = std::map<ShortcutsId, ShortcutKeys>;

    /// Starts with the default table.
    explicit Shortcuts(QObject *parent = nullptr);
    /// Copies the table only: no parent, no connections, no dispatch.
    Shortcuts(const Shortcuts &other);
    Shortcuts &operator=(const Shortcuts &) = delete;
    ~Shortcuts() override;

    const Table &table() const { return m_table; }

    /// Inserts an empty entry when there is none.
    ShortcutKeys &keysOf(ShortcutsId id);
    bool setKeys(ShortcutsId id, int k0, int k1, int k2, int k3);
    /// Writes the defaults of the known actions, quietly; entries of other ids stay.
    void setDefaults();
    /// Takes the other's table and announces every entry in ascending order.
    void assign(const Shortcuts &other);

    /// A JSON array of {"id", "keys": [four codes]}, written under a temporary name first.
    bool save(const QString &path) const;
    /// Takes the entries of the file; those that differ are announced. A missing or unreadable file changes nothing.
    bool load(const QString &path);

    /// The first two actions, in ascending order of ids, that share a non-empty combination: the earlier one first.
    std::optional<std::pair<ShortcutsId, ShortcutsId>> firstConflict() const;

    /// The action of a combination; for the actions that ignore Ctrl and Shift, plainKeys is looked at too.
    std::optional<ShortcutsId> find(const ShortcutKeys &keys, const ShortcutKeys &plainKeys) const;

    /// Starts the dispatch of key presses of the whole application.
    void installDispatch();

signals:
    void shortcutsChanged(ShortcutsId id);
    void activated(ShortcutsId id);
    void released(ShortcutsId id);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool onKeyPress(QKeyEvent *event);
    bool onKeyRelease(QKeyEvent *event);
    void releaseHeld();

    Table m_table;
    QTimer *m_repeat = nullptr;
    std::optional<ShortcutsId> m_held;
    int m_heldKey = 0;
};

Q_DECLARE_METATYPE(ShortcutsId)

/// Made on first use with the default table; the main window loads the shortcuts file into it.
Shortcuts *appShortcuts();
