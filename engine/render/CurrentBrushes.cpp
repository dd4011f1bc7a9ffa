#include "engine/render/CurrentBrushes.h"

#include "engine/protobuf/LineTypes.h"

std::recursive_mutex &CurrentBrushes::libraryMutex()
{
    static std::recursive_mutex mutex;
    return mutex;
}

CurrentBrushes &CurrentBrushes::instance()
{
    // Never destroyed: the brush library still calls it while the static objects go.
    static CurrentBrushes &table = *new CurrentBrushes;
    return table;
}

Brush *CurrentBrushes::brushFor(int key, bool selectionPainting, int lineType)
{
    if (selectionPainting)
        return &selectionBrush;
    return isLeafPen(lineType) ? leafPenBrush(key) : penBrush(key);
}

Brush *CurrentBrushes::penBrush(int key) const
{
    const auto entry = m_penBrushes.find(key);
    return entry == m_penBrushes.end() ? nullptr : entry->second;
}

void CurrentBrushes::setPenBrush(int key, Brush *libraryBrush)
{
    m_penBrushes[key] = libraryBrush;
}

void CurrentBrushes::forgetPenBrush(const Brush *libraryBrush, Brush *replacement)
{
    for (auto &[key, brush] : m_penBrushes) {
        if (brush == libraryBrush)
            brush = replacement;
    }
}

Brush *CurrentBrushes::leafPenBrush(int key)
{
    const auto entry = m_leafPenBrushes.find(key);
    return entry == m_leafPenBrushes.end() ? nullptr : &entry->second;
}

void CurrentBrushes::setLeafPenBrush(int key, const Brush &brush)
{
    m_leafPenBrushes[key] = brush;
}
