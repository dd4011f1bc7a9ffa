#pragma once

#include "engine/Params.h"

class Brush;
class BrushSuper;
struct BrushPackageEntry;

/// One brush of the library as named parameters. A changed number goes straight into the working pen or eraser brush
/// that the handle is bound to.
class EngineBrush : public Params
{
    Q_OBJECT

public:
    /// Binds the slot's pen brush. The library keeps owning the package and the slot.
    EngineBrush(BrushPackageEntry *package, BrushSuper *slot);

    BrushPackageEntry *package() const { return m_package; }
    BrushSuper *slot() const { return m_slot; }
    Brush *brush() const { return m_brush; }

    QString id() const;
    bool isBuiltIn() const;
    bool isEraser() const;

    /// Binds the other variant; the parameters follow only with the next loadParams().
    Brush *useEraserVariant(bool eraser);
    void loadParams();

    void saveAsDefault();
    void resetToDefault();
    void rename(const QString &name);

    QString previewImagePath() const;
    /// The stored reference; empty when the picture could not be stored.
    QString setShapeImage(const QString &path, bool builtIn);
    QString setTextureImage(const QString &path, bool builtIn);

private slots:
    void onChangedF(const QString &name, double newVal);

private:
    QString setImage(const QString &path, bool isTexture, bool builtIn);

    BrushPackageEntry *const m_package;
    BrushSuper *const m_slot;
    Brush *m_brush = nullptr;
    bool m_loading = false;
};
