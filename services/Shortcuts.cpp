/*
 * Maps action ids to key combinations, stores that table as JSON and turns key events of the
 * application into signals. installDispatch puts the object in front of the application's events;
 * eventFilter passes presses and releases to onKeyPress and onKeyRelease. A press becomes a
 * ShortcutKeys value, find looks it up, and the action is remembered as held until releaseHeld
 * clears it. At most one action is held at a time, and the repeat timer emits for that one. The
 * table may change at any point through a signal's receiver, so the methods finish their own
 * changes before they emit.
 */
#include "services/Shortcuts.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QDebug>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSaveFile>
#include <QTextEdit>
#include <QTimer>

namespace {

// Twenty activations a second, independent of the keyboard's own repeat rate, whose events
// onKeyPress does not turn into activations.
constexpr int RepeatMs = 50;

struct Known
{
    ShortcutsId id;
    const char *name;
    ShortcutKeys defaults;
};

// Rows stand in ascending order of ids, and allShortcutIds copies them by position, so a new row
// needs its place in the order and a larger array size there. Within a row the keys must run Ctrl,
// Shift, Alt, then the other key, as fromKeyEvent builds them: combinations are compared slot by
// slot, and another order would never match.
const Known KnownShortcuts[] = {
    {ShortcutsId::NewFile, "新建", {{Qt::Key_Control, Qt::Key_N}}},
    {ShortcutsId::OpenFile, "打开", {{Qt::Key_Control, Qt::Key_O}}},
    {ShortcutsId::CloseFile, "关闭", {{Qt::Key_Control, Qt::Key_W}}},
    {ShortcutsId::SaveFile, "保存", {{Qt::Key_Control, Qt::Key_S}}},
    {ShortcutsId::SaveFileAs, "另存为", {{Qt::Key_Control, Qt::Key_Shift, Qt::Key_S}}},
    {ShortcutsId::ImageSize, "图像大小", {{Qt::Key_Control, Qt::Key_Alt, Qt::Key_I}}},
    {ShortcutsId::CanvasSize, "画布大小", {{Qt::Key_Control, Qt::Key_Alt, Qt::Key_C}}},
    {ShortcutsId::FlipCanvas, "水平翻转画布", {{Qt::Key_H}}},
    {ShortcutsId::NewLayer, "新建图层", {{Qt::Key_Control, Qt::Key_Shift, Qt::Key_N}}},
    {ShortcutsId::CopyLayer, "复制图层", {{Qt::Key_Control, Qt::Key_J}}},
    {ShortcutsId::DeleteLayer, "删除图层", {{Qt::Key_Delete}}},
    {ShortcutsId::ClearLayer, "清除图层", {{Qt::Key_Control, Qt::Key_Q}}},
    {ShortcutsId::MergeLayerDown, "向下合并图层", {{Qt::Key_Control, Qt::Key_E}}},
    {ShortcutsId::FreeTransform, "自由变换", {{Qt::Key_Control, Qt::Key_T}}},
    {ShortcutsId::HueSaturation, "色相饱和度明度对比度", {{Qt::Key_Control, Qt::Key_U}}},
    {ShortcutsId::Redo, "前进一步", {{Qt::Key_Control, Qt::Key_Shift, Qt::Key_Z}}},
    {ShortcutsId::Undo, "后退一步", {{Qt::Key_Control, Qt::Key_Z}}},
    {ShortcutsId::BrushSettings, "画笔/画笔设置", {{Qt::Key_F5}}},
    {ShortcutsId::BrushSmaller, "缩小笔刷", {{Qt::Key_BracketLeft}}},
    {ShortcutsId::BrushLarger, "放大笔刷", {{Qt::Key_BracketRight}}},
    {ShortcutsId::MoveCanvas, "移动画布", {{Qt::Key_Space}}},
    {ShortcutsId::ToolBrush, "画笔", {{Qt::Key_B}}},
    {ShortcutsId::ToolEraser, "橡皮", {{Qt::Key_E}}},
    {ShortcutsId::ToolWillowPen, "柳叶笔", {{Qt::Key_D}}},
    {ShortcutsId::ToolSelection, "选区", {{Qt::Key_L}}},
    {ShortcutsId::ToolBucket, "油漆桶", {{Qt::Key_G}}},
    {ShortcutsId::ToolColorPicker, "吸管工具", {{Qt::Key_Alt}}},
    {ShortcutsId::ToolShape, "形状工具", {{Qt::Key_U}}},
    {ShortcutsId::ToolText, "文字", {{Qt::Key_T}}},
    {ShortcutsId::ToolRotate, "旋转画布", {{Qt::Key_R}}},
    {ShortcutsId::ToolZoom, "放大镜", {{Qt::Key_Z}}},
    {ShortcutsId::ZoomIn, "放大", {{Qt::Key_Control, Qt::Key_Plus}}},
    {ShortcutsId::ZoomOut, "缩小", {{Qt::Key_Control, Qt::Key_Minus}}},
};

// Other actions are activated once per press, even when they last while the key is down, such as
// MoveCanvas.
bool repeats(ShortcutsId id)
{
    return id == ShortcutsId::BrushSmaller || id == ShortcutsId::BrushLarger || id == ShortcutsId::ZoomIn
           || id == ShortcutsId::ZoomOut;
}

Qt::KeyboardModifier modifierOfKey(int key)
{
    switch (key) {
    case Qt::Key_Control:
        return Qt::ControlModifier;
    case Qt::Key_Shift:
        return Qt::ShiftModifier;
    case Qt::Key_Alt:
        return Qt::AltModifier;
    default:
        return Qt::NoModifier;
    }
}

/// Key presses there are typing, not commands.
bool takesText(const QWidget *widget)
{
    // Without a focused widget there is nothing to type into, so shortcuts apply.
    if (!widget)
        return false;
    // The casts accept subclasses too, and read-only fields count as well.
    if (qobject_cast<const QLineEdit *>(widget) || qobject_cast<const QTextEdit *>(widget)
        || qobject_cast<const QPlainTextEdit *>(widget) || qobject_cast<const QAbstractSpinBox *>(widget))
        return true;
    // A combo box that only offers a list lets shortcuts through.
    const auto *combo = qobject_cast<const QComboBox *>(widget);
    return combo && combo->isEditable();
}

} // namespace

const std::array<ShortcutsId, 33> &allShortcutIds()
{
    // Built on the first call and shared from then on, so the returned reference stays valid.
    static const std::array<ShortcutsId, 33> ids = [] {
        std::array<ShortcutsId, 33> all{};
        for (size_t i = 0; i < all.size(); ++i)
            all[i] = KnownShortcuts[i].id;
        return all;
    }();
    return ids;
}

// Gives a null string for an id without a row, which a loaded file can bring into the table.
QString shortcutName(ShortcutsId id)
{
    for (const Known &known : KnownShortcuts) {
        if (known.id == id)
            return QString::fromUtf8(known.name);
    }
    return QString();
}

// Works on the stored numbers: a new id from 250 to 259 joins the group by itself. ZoomIn and
// ZoomOut, 260 and 261, stay outside, as their defaults need Ctrl.
bool ignoresCtrlAndShift(ShortcutsId id)
{
    const int n = int(id);
    return n == 203 || n == 204 || n == 205 || (n >= 250 && n <= 259);
}

// Ctrl+Shift+S gives {Control, Shift, S, 0}, and {S, 0, 0, 0} with Ctrl and Shift ignored. Three
// modifiers and one key fill the four slots at most, so next cannot run past the end. Other
// modifiers, such as Meta, leave no trace in the result.
ShortcutKeys ShortcutKeys::fromKeyEvent(const QKeyEvent &event, bool ignoreCtrl, bool ignoreShift, bool ignoreAlt)
{
    ShortcutKeys result;
    size_t next = 0;
    const Qt::KeyboardModifiers modifiers = event.modifiers();
    if (!ignoreCtrl && modifiers.testFlag(Qt::ControlModifier))
        result.keys[next++] = Qt::Key_Control;
    if (!ignoreShift && modifiers.testFlag(Qt::ShiftModifier))
        result.keys[next++] = Qt::Key_Shift;
    if (!ignoreAlt && modifiers.testFlag(Qt::AltModifier))
        result.keys[next++] = Qt::Key_Alt;
    const int key = event.key();
    // A modifier key is already recorded through its flag; adding it here would list it twice. Alt
    // alone thus gives {Alt, 0, 0, 0}, the default of ToolColorPicker.
    if (key != Qt::Key_Shift && key != Qt::Key_Control && key != Qt::Key_Alt && key != 0 && key != Qt::Key_unknown)
        result.keys[next++] = key;
    return result;
}

QString shortcutText(const ShortcutKeys &keys)
{
    QStringList parts;
    // Looks for the modifiers in a fixed order, so {S, Control, 0, 0} also reads "Ctrl+S".
    for (const int modifier : {int(Qt::Key_Control), int(Qt::Key_Shift), int(Qt::Key_Alt)}) {
        if (std::find(keys.keys.begin(), keys.keys.end(), modifier) != keys.keys.end())
            parts.append(modifier == Qt::Key_Control ? "Ctrl" : modifier == Qt::Key_Shift ? "Shift" : "Alt");
    }
    for (const int key : keys.keys) {
        if (key != 0 && key != Qt::Key_Control && key != Qt::Key_Shift && key != Qt::Key_Alt)
            parts.append(QKeySequence(key).toString(QKeySequence::PortableText));
    }
    return parts.join('+');
}

Shortcuts::Shortcuts(QObject *parent)
    : QObject(parent)
{
    setDefaults();
}

Shortcuts::Shortcuts(const Shortcuts &other)
    : QObject(nullptr)
    , m_table(other.m_table)
{
}

Shortcuts::~Shortcuts() = default;

// Writing through the reference emits no shortcutsChanged; a caller who wants it announced uses
// setKeys.
ShortcutKeys &Shortcuts::keysOf(ShortcutsId id)
{
    return m_table[id];
}

// Stores the codes as given and announces them even when nothing changed. They must follow the
// slot order of fromKeyEvent, or find will not match them.
bool Shortcuts::setKeys(ShortcutsId id, int k0, int k1, int k2, int k3)
{
    m_table[id].keys = {k0, k1, k2, k3};
    emit shortcutsChanged(id);
    return true;
}

void Shortcuts::setDefaults()
{
    for (const Known &known : KnownShortcuts)
        m_table[known.id] = known.defaults;
}

void Shortcuts::assign(const Shortcuts &other)
{
    m_table = other.m_table;
    // A receiver may change the table while it hears of one entry, so the ids are taken first.
    std::vector<ShortcutsId> ids;
    for (const auto &entry : m_table)
        ids.push_back(entry.first);
    // Entries equal to the former ones are announced too, unlike in load.
    for (const ShortcutsId id : ids)
        emit shortcutsChanged(id);
}

bool Shortcuts::save(const QString &path) const
{
    QJsonArray entries;
    for (const auto &[id, keys] : m_table) {
        QJsonArray codes;
        for (const int key : keys.keys)
            codes.append(key);
        entries.append(QJsonObject{{"id", int(id)}, {"keys", codes}});
    }
    QSaveFile file(path);
    // QSaveFile replaces the target only in commit, so a failed write leaves the former file
    // untouched.
    if (!file.open(QIODevice::WriteOnly) || file.write(QJsonDocument(entries).toJson()) < 0 || !file.commit()) {
        qDebug() << "Cannot write the shortcuts to" << path;
        return false;
    }
    return true;
}

// Works in two stages: the whole file is read into a separate table, and only then merged. A
// broken entry near the end therefore leaves the current shortcuts as they were.
bool Shortcuts::load(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll());
    if (!document.isArray()) {
        qDebug() << "The shortcuts file is not readable:" << path;
        return false;
    }
    Table loaded;
    for (const QJsonValue &value : document.array()) {
        const QJsonObject entry = value.toObject();
        const QJsonArray codes = entry.value("keys").toArray();
        if (!entry.value("id").isDouble() || codes.size() != 4) {
            qDebug() << "The shortcuts file holds a broken entry:" << path;
            return false;
        }
        ShortcutKeys keys;
        // A code that is not a number becomes 0, an empty slot.
        for (int i = 0; i < 4; ++i)
            keys.keys[size_t(i)] = codes[i].toInt();
        // If an id occurs twice in the file, the later entry wins.
        loaded[ShortcutsId(entry.value("id").toInt())] = keys;
    }
    std::vector<ShortcutsId> changed;
    // A merge, not a replacement: actions the file does not name keep their keys.
    for (const auto &[id, keys] : loaded) {
        auto found = m_table.find(id);
        if (found == m_table.end() || found->second != keys)
            changed.push_back(id);
        m_table[id] = keys;
    }
    // Emitted after the merge, so a receiver that reads the table sees all the new entries.
    for (const ShortcutsId id : changed)
        emit shortcutsChanged(id);
    return true;
}

std::optional<std::pair<ShortcutsId, ShortcutsId>> Shortcuts::firstConflict() const
{
    // Ids come in ascending order and emplace keeps the first owner of a combination. If 4 and 100
    // share one and 5 and 50 share another, the result is (5, 50), because 50 is reached before
    // 100.
    std::map<ShortcutKeys, ShortcutsId> seen;
    for (const auto &[id, keys] : m_table) {
        if (keys.isEmpty())
            continue;
        const auto [found, inserted] = seen.emplace(keys, id);
        if (!inserted)
            return std::make_pair(found->second, id);
    }
    return std::nullopt;
}

// Exact matches go first over the whole table. With the defaults, Ctrl+E finds MergeLayerDown
// although plain E is ToolEraser, while Shift+B has no exact match and falls back to ToolBrush.
// When several entries match, the lowest id wins.
std::optional<ShortcutsId> Shortcuts::find(const ShortcutKeys &keys, const ShortcutKeys &plainKeys) const
{
    for (const auto &[id, entry] : m_table) {
        if (!keys.isEmpty() && entry == keys)
            return id;
    }
    for (const auto &[id, entry] : m_table) {
        if (ignoresCtrlAndShift(id) && !plainKeys.isEmpty() && entry == plainKeys)
            return id;
    }
    return std::nullopt;
}

void Shortcuts::installDispatch()
{
    // The timer doubles as the mark that dispatch is installed, so a second call does nothing. The
    // application object must exist by now.
    if (m_repeat)
        return;
    m_repeat = new QTimer(this);
    m_repeat->setInterval(RepeatMs);
    connect(m_repeat, &QTimer::timeout, this, [this] {
        if (m_held)
            emit activated(*m_held);
    });
    qApp->installEventFilter(this);
}

bool Shortcuts::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::KeyPress:
        // The same key event also passes through the filter on its way to the window object;
        // acting only on widgets keeps it from being handled there as well.
        return watched->isWidgetType() && onKeyPress(static_cast<QKeyEvent *>(event));
    case QEvent::KeyRelease:
        return watched->isWidgetType() && onKeyRelease(static_cast<QKeyEvent *>(event));
    case QEvent::ApplicationDeactivate:
        // The release of a key pressed before would go to another program.
        releaseHeld();
        return false;
    default:
        return false;
    }
}

bool Shortcuts::onKeyPress(QKeyEvent *event)
{
    // Repeats of the held key are swallowed, so the focused widget does not receive them; repeats
    // of other keys pass on.
    if (event->isAutoRepeat())
        return m_held && event->key() == m_heldKey;
    if (QApplication::activeModalWidget() || QApplication::activePopupWidget()
        || takesText(QApplication::focusWidget()))
        return false;
    // Whichever way the platform reports the press of a modifier key, it counts as held. (The event flips the bit
    // of its own modifier key when asked for its modifiers, so the bit goes in cleared.)
    const QKeyEvent press(QEvent::KeyPress, event->key(), event->modifiers() & ~modifierOfKey(event->key()));
    const std::optional<ShortcutsId> id = find(ShortcutKeys::fromKeyEvent(press, false, false, false),
                                               ShortcutKeys::fromKeyEvent(press, true, true, false));
    if (!id)
        return false;
    // The former action gets its released before the new one is activated, so receivers never see
    // two held at once.
    releaseHeld();
    m_held = id;
    m_heldKey = event->key();
    emit activated(*id);
    // A receiver of activated may have ended the hold, for instance by something that deactivated
    // the application. Starting the timer then would leave it running with nothing held.
    if (repeats(*id) && m_held == id)
        m_repeat->start();
    return true;
}

bool Shortcuts::onKeyRelease(QKeyEvent *event)
{
    // Some platforms send a release with each automatic repeat; it does not end the hold.
    if (!m_held || event->isAutoRepeat())
        return m_held && event->key() == m_heldKey;
    const bool heldKey = event->key() == m_heldKey;
    const int code = event->key();
    const ShortcutKeys &combination = keysOf(*m_held);
    // Any key of the combination ends the hold. With ZoomIn held by Ctrl+Plus, letting go of Ctrl
    // first stops the zoom, but that release is still passed on, as only the held key's own is
    // consumed. Shift pressed along with Space is not part of MoveCanvas, so its release changes
    // nothing.
    if (heldKey || std::find(combination.keys.begin(), combination.keys.end(), code) != combination.keys.end()) {
        releaseHeld();
        return heldKey;
    }
    return false;
}

// Does nothing visible when no action is held, so it may be called at any time, even before
// installDispatch.
void Shortcuts::releaseHeld()
{
    if (m_repeat)
        m_repeat->stop();
    // The hold is cleared before the signal goes out, so a receiver that leads back here does not
    // cause a second released.
    if (const std::optional<ShortcutsId> id = std::exchange(m_held, std::nullopt)) {
        m_heldKey = 0;
        emit released(*id);
    }
}

// The object has no parent and is not deleted, so its destructor does not run after the
// application object is gone.
Shortcuts *appShortcuts()
{
    static auto *const instance = new Shortcuts;
    return instance;
}
