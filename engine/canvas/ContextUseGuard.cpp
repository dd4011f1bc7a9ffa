/*
 * Ties one level of the canvas's nested context use to a guard's lifetime.
 */
#include "engine/canvas/ContextUseGuard.h"

#include "engine/canvas/CoreFunctionWidget.h"

ContextUseGuard::ContextUseGuard(CoreFunctionWidget *canvas)
    : m_canvas(canvas)
{
    m_canvas->makeCurrentNested();
}

ContextUseGuard::~ContextUseGuard()
{
    m_canvas->doneCurrentNested();
}
