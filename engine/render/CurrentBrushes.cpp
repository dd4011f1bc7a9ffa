/*
 * Looks up the brush a stroke is painted with by member key, and lets an owner set a member's pen
 * brush aside and take it back. Pen brushes are held as bare pointers in two maps, current and
 * kept, so a brush about to be freed has to be replaced in both. Lookups answer null for an
 * unknown key rather than adding an entry.
 */
#include "engine/render/CurrentBrushes.h"

#include "engine/protobuf/LineTypes.h"

// Recursive, so a thread that already holds it can call code that locks it again.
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

// The brush is only compared by address, never read. Entries stay in place: without a replacement
// they hold null, which penBrush() reports just like a missing entry.
void CurrentBrushes::forgetPenBrush(const Brush *libraryBrush, Brush *replacement)
{
    for (auto &[key, brush] : m_penBrushes) {
        if (brush == libraryBrush)
            brush = replacement;
    }
    for (auto &[owner, kept] : m_keptPenBrushes) {
        for (auto &[key, brush] : kept) {
            if (brush == libraryBrush)
                brush = replacement;
        }
    }
}

// A member without a pen brush is recorded too, as null, so hasKeptPenBrush() can be true where
// takeKeptPenBrush() gives null.
void CurrentBrushes::keepPenBrush(const void *owner, int key)
{
    m_keptPenBrushes[owner][key] = penBrush(key);
}

Brush *CurrentBrushes::takeKeptPenBrush(const void *owner, int key)
{
    const auto kept = m_keptPenBrushes.find(owner);
    if (kept == m_keptPenBrushes.end())
        return nullptr;
    const auto entry = kept->second.find(key);
    Brush *brush = entry == kept->second.end() ? nullptr : entry->second;
    if (entry != kept->second.end())
        kept->second.erase(entry);
    // An owner's map goes with its last brush, so no empty maps pile up under canvas addresses.
    if (kept->second.empty())
        m_keptPenBrushes.erase(kept);
    return brush;
}

bool CurrentBrushes::hasKeptPenBrush(const void *owner, int key) const
{
    const auto kept = m_keptPenBrushes.find(owner);
    return kept != m_keptPenBrushes.end() && kept->second.count(key) != 0;
}

void CurrentBrushes::dropKeptPenBrushes(const void *owner)
{
    m_keptPenBrushes.erase(owner);
}

// The pointer leads into the map itself and stays good while other keys are added; setting the
// same key changes the brush behind it.
Brush *CurrentBrushes::leafPenBrush(int key)
{
    const auto entry = m_leafPenBrushes.find(key);
    return entry == m_leafPenBrushes.end() ? nullptr : &entry->second;
}

void CurrentBrushes::setLeafPenBrush(int key, const Brush &brush)
{
    m_leafPenBrushes[key] = brush;
}
