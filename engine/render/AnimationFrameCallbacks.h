#pragma once

#include <QList>
#include <QString>

#include <functional>

/// The commands through which the animation panel drives a canvas, which installs them.
struct AnimationFrameCallbacks
{
    std::function<void()> openAnimation;
    std::function<void(std::function<void()> onFinished)> startPreview;
    std::function<void()> stopPreview;
    std::function<void(int frameId)> selectFrame;
    /// After the selected frame.
    std::function<void()> addFrame;
    std::function<void()> deleteSelectedFrame;
    std::function<void(const QList<int> &frameIds)> deleteFrames;
    std::function<void()> deleteAllFrames;
    std::function<void()> closeAnimation;
    /// Called by the frames model when it was emptied.
    std::function<void()> framesCleared;
    std::function<void()> framesChanged;
    std::function<void(int fromIndex, int toIndex)> moveFrame;
    /// One frame per layer, after the selected frame.
    std::function<void()> addFramesFromLayers;
    std::function<void()> saveSnapshot;
    std::function<void(const QString &path)> exportVideo;
    std::function<void(const QString &path)> exportGif;
};
