#pragma once

#include "tests/support/ShownCanvas.h"

#include <QTemporaryDir>

#include <optional>

class EngineWork;

/// A work of the engine runtime on the screen, a new 300 x 200 one unless given. Letting it go flushes its auto-save
/// and releases it, without closing it, so the draft is left as a crash would leave it.
class ShownWork : public CanvasDriver
{
public:
    ShownWork();
    explicit ShownWork(EngineWork *work);
    ~ShownWork();
    Q_DISABLE_COPY_MOVE(ShownWork)

    EngineWork *work() const { return m_work; }

private:
    EngineWork *m_work;
};

/// Points the engine runtime at a new, empty data folder (kept in `folder`) and loads its draft list.
void useFreshDataFolder(std::optional<QTemporaryDir> &folder);
