#pragma once

#include <QImage>
#include <QString>

#include <memory>
#include <string>

class DraftFolder;

/// Tells a new canvas how to start.
struct WorkCreateParams
{
    enum Mode {
        NewCanvas = 1, ///< blank, of a room or from a picture
        ExistingDraft = 2,
        ReplayCopy = 3,
    };

    static constexpr int MinSide = 200;
    static constexpr int MaxSide = 6000;
    static constexpr int DefaultPpi = 300;

    static WorkCreateParams forNewCanvas(int width, int height, int ppi, const QString &dataPath);
    static WorkCreateParams forDraft(std::unique_ptr<DraftFolder> folder, bool replay);
    static WorkCreateParams forPicture(const QString &picturePath, const QString &dataPath);

    WorkCreateParams();
    WorkCreateParams(WorkCreateParams &&) noexcept;
    WorkCreateParams &operator=(WorkCreateParams &&) noexcept;
    ~WorkCreateParams();

    /// Sets the canvas size to the picture's, scaled into MinSide..MaxSide. The picture itself keeps its size.
    bool fitPicture(QString *error);

    Mode mode = NewCanvas;
    int width = 0;
    int height = 0;
    int ppi = 0;
    std::unique_ptr<DraftFolder> draftFolder; ///< what to load; the canvas takes it over
    QString dataPath; ///< the data folder of a new canvas's draft
    bool team = false;
    std::string activeName;
    int activeId = 0;
    QImage picture; ///< premultiplied RGBA 8888
};
