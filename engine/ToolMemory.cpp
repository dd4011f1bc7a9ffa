/*
 * Reads and writes the last tool, brush, eraser, package and colours through one QSettings object.
 * settings() creates it on first use, and the getters fall back to a default when an entry is
 * missing.
 */
#include "engine/ToolMemory.h"

#include "engine/BrushSlot.h"
#include "engine/render/CurrentBrushes.h"
#include "engine/util/FileUtils.h"
#include "services/Setting.h"

#include <QCoreApplication>
#include <QSettings>

namespace ToolMemory {
namespace {

constexpr char ToolTypeKey[] = "tool_type";
constexpr char LastBrushKey[] = "last_brush";
constexpr char LastEraserKey[] = "last_eraser";
constexpr char LastPackageKey[] = "last_pkg";

constexpr int DefaultToolType = 4;
constexpr int DefaultColor = int(0xFF000000);

// An unknown kind gives null. lastColor() then returns the default and setLastColor() writes
// nothing.
const char *colorKey(ColorKind kind)
{
    switch (kind) {
    case BrushColor:
        return "last_color";
    case WordsColor:
        return "last_words_color";
    }
    return nullptr;
}

} // namespace

QSettings *settings()
{
    // Built once and never deleted, so the pointer stays valid for the exit routine.
    static QSettings *const instance = [] {
        const QString path = appSetting()->runTime.enSettingPath();
        // The file must exist before QSettings opens it.
        if (!QFileInfo(path).isFile())
            ensureFile(path, true);
        // QSettings writes from the event loop, which no longer runs for what changed last.
        qAddPostRoutine([] { settings()->sync(); });
        return new QSettings(path, QSettings::IniFormat);
    }();
    return instance;
}

int toolType()
{
    // The default stands in only for a missing entry; text that is no number reads as 0.
    return settings()->value(ToolTypeKey, DefaultToolType).toInt();
}

void setToolType(int type)
{
    settings()->setValue(ToolTypeKey, type);
}

QString lastBrush()
{
    return settings()->value(LastBrushKey, DefaultPenBrushId).toString();
}

void setLastBrush(const QString &id)
{
    settings()->setValue(LastBrushKey, id);
}

QString lastEraser()
{
    return settings()->value(LastEraserKey, DefaultEraserBrushId).toString();
}

void setLastEraser(const QString &id)
{
    settings()->setValue(LastEraserKey, id);
}

QString lastPackage()
{
    return settings()->value(LastPackageKey, DefaultBrushPackageId).toString();
}

void setLastPackage(const QString &id)
{
    settings()->setValue(LastPackageKey, id);
}

int lastColor(ColorKind kind)
{
    const char *const key = colorKey(kind);
    // Opaque black as a signed int is -16777216, so callers must treat the result as ARGB bits and
    // not as a magnitude.
    return key ? settings()->value(key, DefaultColor).toInt() : DefaultColor;
}

void setLastColor(int argb, ColorKind kind)
{
    if (const char *const key = colorKey(kind))
        settings()->setValue(key, argb);
}

} // namespace ToolMemory
