#pragma once

#include "engine/render/BrushImageLibrary.h"

#include <QList>
#include <QObject>
#include <QString>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

class Brush;
class BrushSuper;
class EngineBrush;

/// The brush library: the packages with their brush slots, the files they live in, and what the local painter paints
/// with.
///
/// Used from the GUI thread, except that the saver thread calls saveAll(). Whatever changes a package or one of its
/// brushes therefore holds EngineRuntime::mutex(); reading on the GUI thread needs no lock.
class BrushPkgManager : public BrushImageLibrary
{
    Q_OBJECT

public:
    static BrushPkgManager *instance();
    /// Destroys the library and takes its brushes out of the table of current brushes.
    static void release();
    ~BrushPkgManager() override;

    /// Loads the library from its folder and makes the remembered brush and colour current.
    void initialize(const QString &dataFolder);

    // Folders

    /// Changes only the paths: the packages stay, and the next save writes into the new folder.
    void setDataFolder(const QString &root);
    void setBuiltInFolder(const QString &root);

    QString brushesFile() const { return m_brushesFile; }
    QString iconFolder() const { return m_iconFolder; }
    QString previewFolder() const { return m_previewFolder; }
    /// The user's shape images.
    QString shapeFolder() const override { return m_shapeFolder; }
    /// The user's texture images.
    QString texFolder() const override { return m_texFolder; }
    /// Ends with a separator.
    QString builtInShapeFolder() const override { return m_builtInShapeFolder; }
    /// Ends with a separator.
    QString builtInTextureFolder() const override { return m_builtInTextureFolder; }

    // Loading and saving

    /// Loads the brushes file, merges the built-in packages, upgrades old brushes and saves if that changed anything.
    void loadAll();
    /// Appends the packages of a brushes file.
    bool loadPackagesFile(const QString &path);
    /// Merges an enciphered settings file if it is newer than its package; true when it was.
    bool loadPackageSetting(const QString &path);
    /// Any thread. Holds the runtime's mutex only to copy the packages, so no edit waits for the disk.
    bool saveAll();
    /// Writes the first package as a plain settings file, "brushSetting.txt" in the data folder.
    bool exportPenSetting() const;

    /// Brings a user brush to the current drawing rules; true when that changed it.
    static bool upgradeBrush(BrushSuper *slot);
    bool upgradeAllBrushes();

    // Packages and brushes

    const Packages &packages() const override { return m_packages; }
    BrushPackageEntry *addPackage(const QString &name);
    bool removePackage(const QString &id);
    /// Falls back to the first package; null only in an empty library.
    BrushPackageEntry *findPackage(const QString &id) const;

    bool containsBrush(const std::string &brushId) const;
    /// Falls back to the package's first brush; null only for an empty package.
    static Brush *findBrushInPackage(BrushPackageEntry *package, const QString &brushId, bool eraser, bool defaultCopy);
    /// Null for an unknown package.
    Brush *findBrush(const QString &packageId, const QString &brushId, bool eraser, bool defaultCopy) const;

    /// Without a package the first one is taken, without a template a plain round brush.
    BrushSuper *addBrush(const QString &name, BrushPackageEntry *package, const Brush *templateBrush);
    /// Built-in brushes stay. True when at least one brush went.
    bool removeBrushes(const QList<BrushSuper *> &brushSlots);

    void saveAsDefault(const Brush *brush);
    /// Keeps the current colour.
    void resetToDefault(Brush *brush);
    void renameBrush(Brush *brush, const QString &name);

    // The current brush

    void selectBrush(EngineBrush *handle);
    void setColor(int argb);
    static QString lastBrushId();
    static QString lastEraserId();
    static Brush *currentPenBrush();
    static void resetFixedBrush();

    // Brush images

    /// The file behind a reference, empty for an image in a package's resources. Built-in files are enciphered.
    QString shapeFilePath(const QString &reference, bool *builtIn = nullptr) const;
    QString textureFilePath(const QString &reference, bool *builtIn = nullptr) const;
    /// Makes a picture the brush's texture or shape: a built-in one by reference, any other as a copy of its own.
    /// A built-in pick has to be a ".png" directly in a "shape" folder or a ".jpg" directly in a "texture" folder;
    /// any other leaves the brush as it is and gives false.
    bool setBrushImage(Brush *brush, const QString &path, bool isTexture, bool builtIn);
    /// Asks for a missing preview of a user brush through notifyGenPreview().
    QString previewImagePath(const Brush *brush);

    // Brush files

    bool exportBrushes(const QList<const Brush *> &brushes, const QString &path) const;
    /// The new slots in file order; none when the file is refused.
    QList<BrushSuper *> importBrushes(const QString &path, BrushPackageEntry *package);

private:
    BrushPkgManager();

    /// Milliseconds since the epoch, but never the same number twice: files are named after it.
    qint64 uniqueTime();

    BrushPackageEntry *packageWithId(const QString &id) const;
    BrushPackageEntry *firstPackageWithBrushes() const;
    Brush *defaultCopyOf(const Brush *brush) const;
    /// Hands whoever paints with a slot that has left the library another brush.
    void stopPaintingWith(const BrushSuper &slot);
    void retire(std::unique_ptr<BrushSuper> slot);

    Packages m_packages;
    // What was removed stays allocated, because pen boxes and strokes under way may still point into it.
    Packages m_retiredPackages;
    std::vector<std::unique_ptr<BrushSuper>> m_retiredSlots;

    QString m_dataFolder;
    QString m_brushesFile;
    QString m_iconFolder;
    QString m_previewFolder;
    QString m_shapeFolder;
    QString m_texFolder;
    QString m_builtInTextureFolder;
    QString m_builtInShapeFolder;
    qint64 m_lastTime = 0;

    quint64 m_snapshotsTaken = 0; ///< guarded by the runtime's mutex
    std::mutex m_fileMutex;
    quint64 m_snapshotOnDisk = 0; ///< guarded by m_fileMutex
};
