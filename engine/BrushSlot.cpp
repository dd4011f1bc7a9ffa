#include "engine/BrushSlot.h"

Brush *makeEraserBrush(Brush *brush)
{
    brush->set_eraser(true);
    brush->set_transmit(false);
    return brush;
}

std::unique_ptr<BrushSuper> makeBrushSlot(const Brush &working, const Brush &defaults)
{
    auto slot = std::make_unique<BrushSuper>();
    slot->set_id(working.id());
    for (const bool defaultCopy : {false, true}) {
        Brush &pen = *brushVariant(*slot, false, defaultCopy) = defaultCopy ? defaults : working;
        pen.set_eraser(false);
        Brush &eraser = *brushVariant(*slot, true, defaultCopy) = pen;
        makeEraserBrush(&eraser);
    }
    return slot;
}

Brush *brushVariant(BrushSuper &slot, bool eraser, bool defaultCopy)
{
    if (defaultCopy)
        return eraser ? slot.mutable_brusheraserori() : slot.mutable_brushori();
    return eraser ? slot.mutable_brusheraser() : slot.mutable_brush();
}

std::array<Brush *, 4> brushVariants(BrushSuper &slot)
{
    return {slot.mutable_brush(), slot.mutable_brushori(), slot.mutable_brusheraser(), slot.mutable_brusheraserori()};
}
