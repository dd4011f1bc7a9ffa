#include "engine/render/CurrentBrushes.h"

#include "engine/protobuf/DrawModel.pb.h"

namespace {

Brush *find(std::map<int, Brush> &brushes, int key)
{
    const auto entry = brushes.find(key);
    return entry == brushes.end() ? nullptr : &entry->second;
}

} // namespace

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
    if (Brush *recorded = find(m_recordedBrushes, key))
        return recorded;
    const bool leafPen = lineType == DrawLine::SALIXLEAF || lineType == DrawLine::SALIXLEAF_SOLID;
    return leafPen ? leafPenBrush(key) : penBrush(key);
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
    return find(m_leafPenBrushes, key);
}

void CurrentBrushes::setLeafPenBrush(int key, const Brush &brush)
{
    m_leafPenBrushes[key] = brush;
}

Brush *CurrentBrushes::setRecordedBrush(int key, const Brush &brush)
{
    return &(m_recordedBrushes[key] = brush);
}
