#pragma once

#include <QString>
#include <qopengl.h>

#include <deque>

/// The textures of brush images, by file. Needs a current GL context.
class TextureCache
{
public:
    static constexpr int Capacity = 100;

    static TextureCache *instance();

    TextureCache() = default;
    ~TextureCache();
    Q_DISABLE_COPY_MOVE(TextureCache)

    /// 0 when the image cannot be loaded; the next call tries again. The first load decides about mipmaps.
    ///
    /// A full cache deletes the texture that was loaded longest ago, but never the one it handed out last: a draw can
    /// ask for its two images and rely on both.
    GLuint textureFor(const QString &path, bool mipmap, bool enciphered);

    int size() const { return int(m_entries.size()); }

private:
    struct Entry
    {
        QString path;
        GLuint texture;
    };

    GLuint find(const QString &key) const;
    void insert(const QString &key, GLuint texture);

    /// Oldest first.
    std::deque<Entry> m_entries;
    GLuint m_lastHandedOut = 0;
};
