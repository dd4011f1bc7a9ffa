#pragma once

#include "engine/EngineRuntime.h"
#include "engine/protobuf/BrushModel.pb.h"

#include <QTemporaryDir>

#include <memory>

class BrushPkgManager;

/// The brush library as on a first start, in a folder of its own and with an empty tool memory.
class FreshBrushLibrary
{
public:
    FreshBrushLibrary();
    ~FreshBrushLibrary();

    /// Forgets whatever was not saved and starts again from the folder.
    void restart();

    BrushPkgManager *operator->() const;
    /// A runtime whose pen boxes last until the next restart.
    EngineRuntime &runtime() { return *m_runtime; }

    /// Null when no pen box has that brush.
    EngineBrush *pen(const QString &id);
    /// A place for the test's own files.
    QString path(const QString &name) const { return m_folder.filePath(name); }

private:
    QTemporaryDir m_folder;
    std::unique_ptr<EngineRuntime> m_runtime;
};

/// A brush as text, so that QCOMPARE shows the fields that differ.
inline QString describe(const Brush &brush)
{
    return QString::fromStdString(brush.Utf8DebugString());
}
