/*
 * Loads brush images into GL textures on first request and hands out the same texture afterwards,
 * making room by load order and not by use.
 */
#include "engine/render/TextureCache.h"

#include "engine/render/GlTexture.h"
#include "engine/storage/EncryptedFile.h"

#include <QImage>

TextureCache *TextureCache::instance()
{
    // Never destroyed: GL is gone before the static objects go.
    static TextureCache *cache = new TextureCache;
    return cache;
}

TextureCache::~TextureCache()
{
    for (const Entry &entry : m_entries)
        deleteTexture(entry.texture);
}

GLuint TextureCache::textureFor(const QString &path, bool mipmap, bool enciphered)
{
    // Both spellings of a path share one entry, since this key serves the lookup as well as the
    // loading.
    const QString key = QString(path).replace('\\', '/');
    GLuint texture = find(key);
    if (!texture) {
        const QImage image = enciphered ? QImage::fromData(readEncryptedFile(key, false, true)) : QImage(key);
        if (image.isNull())
            return 0;
        texture = createTexture(image, mipmap);
        insert(key, texture);
    }
    return m_lastHandedOut = texture;
}

GLuint TextureCache::find(const QString &key) const
{
    for (const Entry &entry : m_entries) {
        if (entry.path == key)
            return entry.texture;
    }
    return 0;
}

void TextureCache::insert(const QString &key, GLuint texture)
{
    if (size() == Capacity) {
        auto oldest = m_entries.begin();
        // Steps over the texture handed out last. If the front entry is that one, the second goes
        // and the front stays first in line for the next eviction.
        if (oldest->texture == m_lastHandedOut)
            ++oldest;
        deleteTexture(oldest->texture);
        m_entries.erase(oldest);
    }
    m_entries.push_back({key, texture});
}
