#pragma once

#include "engine/render/BrushPackageEntry.h"

#include <QObject>
#include <QString>

#include <memory>
#include <vector>

/// What the brush renderer and the brush preview need of the brush library, which lives above them: the folders and
/// packages where brush images are found, and the library's requests for previews. The library registers itself here
/// when it is made.
class BrushImageLibrary : public QObject
{
    Q_OBJECT

public:
    using Packages = std::vector<std::unique_ptr<BrushPackageEntry>>;

    /// The library of the process; null before it exists.
    static BrushImageLibrary *current();

    /// A built-in package's folder below ":/engine/resource/"; ends with a separator.
    static QString packageFolder(const BrushPackageEntry &package);

    virtual const Packages &packages() const = 0;
    /// The user's shape images.
    virtual QString shapeFolder() const = 0;
    /// The user's texture images.
    virtual QString texFolder() const = 0;
    /// Ends with a separator.
    virtual QString builtInShapeFolder() const = 0;
    /// Ends with a separator.
    virtual QString builtInTextureFolder() const = 0;

signals:
    /// A user brush has no preview image yet; the brush preview draws one into the file.
    void notifyGenPreview(const QString &brushId, const QString &savePath);
    /// The brush preview wrote the image that notifyGenPreview() asked for.
    void previewImageWritten(const QString &brushId, const QString &path);
    void brushColorChanged();

protected:
    BrushImageLibrary();
    ~BrushImageLibrary() override;
};
