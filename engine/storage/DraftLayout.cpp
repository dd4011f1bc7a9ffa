/*
 * Builds the paths of a draft's folder by joining names to its root, touching the disk only to
 * choose the cover's name.
 */
#include "engine/storage/DraftLayout.h"

#include "engine/protobuf/Validation.h"

#include <QFile>

DraftLayout::DraftLayout(const QString &rootPath)
    : m_rootPath(rootPath)
{
}

QString DraftLayout::coverPath(bool forWriting) const
{
    const QString current = pathOf("cover");
    return forWriting || QFile::exists(current) ? current : pathOf("cover.jpg");
}

QString DraftLayout::layerFilePath(const std::string &layerId) const
{
    // Without the root check, the empty layers path plus '/' would name a file at the file
    // system's root.
    if (m_rootPath.isEmpty() || !isValidLayerId(layerId))
        return {};
    return layersPath() + '/' + QString::fromStdString(layerId);
}

QString DraftLayout::pathOf(const char *name) const
{
    if (m_rootPath.isEmpty())
        return {};
    return m_rootPath.endsWith('/') ? m_rootPath + name : m_rootPath + '/' + name;
}
