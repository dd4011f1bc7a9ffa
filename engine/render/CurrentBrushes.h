#pragma once

#include "engine/protobuf/BrushModel.pb.h"

#include <QString>

#include <map>
#include <mutex>

inline constexpr char DefaultPenBrushId[] = "32QEt7_uSUqMoDZTjjxTnA";
inline constexpr char DefaultEraserBrushId[] = "q94wviccTHeFAL-9n7fzoA";

/// What each member paints with. One table serves the process, on the GUI thread.
///
/// Only the pen brushes are borrowed, from the brush library, so that an edit in the brush panel is painted with at
/// once. Everything else is a copy of the table's own: nothing in it points into a work that may close. A replayed
/// or received stroke brings its brush along and never enters the table.
class CurrentBrushes
{
public:
    static CurrentBrushes &instance();

    /// The brush of a member's stroke of a DrawLine.LineType; null when the member has none.
    Brush *brushFor(int key, bool selectionPainting, int lineType);

    /// The library brush that the member picked, or null.
    Brush *penBrush(int key) const;
    /// Null removes the entry. The library has to call forgetPenBrush() before it frees the brush.
    void setPenBrush(int key, Brush *libraryBrush);
    /// Puts `replacement`, or nothing, wherever the brush is a member's pen brush, kept ones included.
    void forgetPenBrush(const Brush *libraryBrush, Brush *replacement = nullptr);

    /// Keeps the member's pen brush for `owner` (a canvas) to give back later, so that a brush the library frees
    /// meanwhile is never given back.
    void keepPenBrush(const void *owner, int key);
    /// The kept brush, which is no longer kept; null when none was kept or it was freed.
    Brush *takeKeptPenBrush(const void *owner, int key);
    bool hasKeptPenBrush(const void *owner, int key) const;
    void dropKeptPenBrushes(const void *owner);

    Brush *leafPenBrush(int key);
    void setLeafPenBrush(int key, const Brush &brush);

    /// Shared by all members for painting a selection.
    Brush selectionBrush;
    /// The plain round brush that outlines leaf-pen strokes.
    Brush fixedBrush;
    /// ARGB.
    int currentColor = int(0xFF000000);
    /// 0 outside rooms.
    int localKey = 0;
    /// The id of the current brush's package.
    QString currentPackage;
    /// The opacities of the bucket and of the leaf pen, which the tool bars set for every work.
    double bucketOpacity = 1.0;
    double leafPenOpacity = 1.0;

    /// Keeps the saver thread away from the brush library. Hold it to change any brush of the library, the pen brushes
    /// of this table included.
    static std::recursive_mutex &libraryMutex();

private:
    std::map<int, Brush *> m_penBrushes;
    std::map<const void *, std::map<int, Brush *>> m_keptPenBrushes;
    std::map<int, Brush> m_leafPenBrushes;
};
