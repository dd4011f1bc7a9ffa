#pragma once

#include <QtGlobal>

class CoreFunctionWidget;

/// Keeps a canvas's GL context current for as long as it lives. Guards nest: the outermost one releases the context.
class ContextUseGuard
{
public:
    explicit ContextUseGuard(CoreFunctionWidget *canvas);
    ~ContextUseGuard();
    Q_DISABLE_COPY_MOVE(ContextUseGuard)

private:
    CoreFunctionWidget *const m_canvas;
};
