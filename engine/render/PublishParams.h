#pragma once

#include <QHash>
#include <QString>

/// What the canvas prepared for publishing a work.
struct PublishParams
{
    QString coverPath;
    QString dataPath;
    qint64 dataSize = 0;
    /// Empty when the work is published as a picture.
    QString videoPath;
    int totalLineCount = 0;
    int coverWidth = 0;
    int coverHeight = 0;
    int animFrameCount = 0;
    int cropWidth = 0;
    int cropHeight = 0;
    /// "cutX", "cutY", "cutWidth" and "cutHeight"; empty when the cover needs no cropping.
    QHash<QString, int> cropParams;
    bool hasPic = false;
    int activeId = 0;
    int width = 0;
    int height = 0;
    QString device;
    int targetType = 0;
    int paintVer = 0;
};
