#pragma once

#include <QString>

/// Where things lie in a draft's data folder. Every path is empty while there is no root.
class DraftLayout
{
public:
    DraftLayout() = default;
    explicit DraftLayout(const QString &rootPath);

    QString rootPath() const { return m_rootPath; }

    static QString infoPathOf(const QString &folder) { return DraftLayout(folder).infoPath(); }

    QString infoPath() const { return pathOf("info"); }
    QString tmpInfoPath() const { return pathOf("tmp_info"); }
    QString helperPath() const { return pathOf("helper"); }

    // The records of the last full save.
    QString paintPath() const { return pathOf("paint.dat"); }
    QString paintTmpPath() const { return pathOf("paintTmp.dat"); }
    QString brushPath() const { return pathOf("brush.dat"); }
    QString brushTmpPath() const { return pathOf("brushTmp.dat"); }

    // The records of the work since then.
    QString paintAsPath() const { return pathOf("paint_as.dat"); }
    QString paintTmpAsPath() const { return pathOf("paintTmp_as.dat"); }
    QString brushAsPath() const { return pathOf("brush_as.dat"); }
    QString brushTmpAsPath() const { return pathOf("brushTmp_as.dat"); }

    /// For reading, the name that older drafts use when there is no file under the current one.
    QString coverPath(bool forWriting) const;

    QString photosPath() const { return pathOf("photos"); }
    QString layersPath() const { return pathOf("layers"); }
    QString texturesPath() const { return pathOf("textures"); }

    /// Empty for an id that cannot name a file.
    QString layerFilePath(const std::string &layerId) const;

    /// Where the layer files and the cover of a full save wait for its commit, laid out like a data folder.
    DraftLayout staging() const { return DraftLayout(pathOf("staged")); }

protected:
    QString pathOf(const char *name) const;

    QString m_rootPath;
};
