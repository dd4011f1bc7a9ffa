#include "engine/canvas/WorkCreateParams.h"

#include "engine/storage/DraftFolder.h"
#include "engine/util/ImageUtils.h"

WorkCreateParams::WorkCreateParams() = default;
WorkCreateParams::WorkCreateParams(WorkCreateParams &&) noexcept = default;
WorkCreateParams &WorkCreateParams::operator=(WorkCreateParams &&) noexcept = default;
WorkCreateParams::~WorkCreateParams() = default;

WorkCreateParams WorkCreateParams::forNewCanvas(int width, int height, int ppi, const QString &dataPath)
{
    WorkCreateParams params;
    params.width = width;
    params.height = height;
    params.ppi = ppi;
    params.dataPath = dataPath;
    return params;
}

WorkCreateParams WorkCreateParams::forDraft(std::unique_ptr<DraftFolder> folder, bool replay)
{
    WorkCreateParams params;
    params.mode = replay ? ReplayCopy : ExistingDraft;
    params.draftFolder = std::move(folder);
    return params;
}

WorkCreateParams WorkCreateParams::forPicture(const QString &picturePath, const QString &dataPath)
{
    const QImage picture = loadImageRgba(picturePath).convertToFormat(QImage::Format_RGBA8888_Premultiplied);
    WorkCreateParams params = forNewCanvas(picture.width(), picture.height(), DefaultPpi, dataPath);
    params.picture = picture;
    return params;
}

bool WorkCreateParams::fitPicture(QString *error)
{
    const auto fail = [error](const char *text) {
        if (error)
            *error = text;
        return false;
    };
    if (picture.isNull())
        return fail("图片加载失败");

    // Whole numbers keep a square picture square; a rounded quotient would not.
    qint64 shorter = std::min(picture.width(), picture.height());
    qint64 longer = std::max(picture.width(), picture.height());
    if (shorter < MinSide) {
        longer = longer * MinSide / shorter;
        shorter = MinSide;
    } else if (longer > MaxSide) {
        shorter = shorter * MaxSide / longer;
        longer = MaxSide;
    }
    if (shorter < MinSide || longer > MaxSide) {
        picture = {};
        return fail("图片宽高比例超出限制");
    }

    const bool wide = picture.width() > picture.height();
    width = int(wide ? longer : shorter);
    height = int(wide ? shorter : longer);
    return true;
}
