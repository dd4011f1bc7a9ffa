#include "engine/BrushPkgManager.h"

#include <QDir>

void BrushPkgManager::setBuiltInFolder(const QString &root)
{
    m_builtInTextureFolder = QDir::toNativeSeparators(root + "/texture/");
    m_builtInShapeFolder = QDir::toNativeSeparators(root + "/shape/");
}
