#pragma once

#include <QString>

// Brush.maskTexPath and Brush.texPath refer to images. They come from documents, brush files and room peers, so a
// reference can only ever name a file directly inside the folder that its form stands for.

enum class BrushImageRole { Shape, Texture };

enum class BrushImageSource {
    None, ///< the reference is empty
    Package, ///< "textures...": among a built-in package's resources
    BuiltInShape, ///< "ps..."
    BuiltInTexture, ///< "pt..."
    User,
};

struct BrushImageFile
{
    BrushImageSource source = BrushImageSource::None;
    /// Empty when the reference is empty, would lead out of its folder or is in no package.
    QString path;

    bool isEnciphered() const { return source != BrushImageSource::None && source != BrushImageSource::User; }
};

BrushImageSource brushImageSource(const QString &reference);

/// A user image is looked for in `imageFolder` (a draft's textures folder) or, when that is empty, in the library's
/// folder for the role.
BrushImageFile resolveBrushImage(const QString &reference, BrushImageRole role, const QString &imageFolder = {});
